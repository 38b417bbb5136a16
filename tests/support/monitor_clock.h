// A recording of the private server's null sink that tells when each sample
// left the sink, by the monotonic clock: tests/support/monitor_recorder
// beside the server's own recorder, whose marks (the recorder's own latency
// of 20-50 ms not counted) place a sound only roughly.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/sound_server.h"

namespace testsupport {

// A program run beside the test with a sound server's environment, until
// Stop (SIGTERM, then SIGKILL after 5 s) or the end of its life.
class ServerClient {
 public:
  // args[0]: the program's path.
  ServerClient(const SoundServer& server, const std::vector<std::string>& args);
  ~ServerClient() { Stop(); }
  ServerClient(const ServerClient&) = delete;
  ServerClient& operator=(const ServerClient&) = delete;

  bool Started() const { return pid_ > 0; }
  // False once it has ended (its status in *status).
  bool Running(int* status);
  void Stop();

 private:
  pid_t pid_ = -1;
};

class MonitorClock {
 public:
  // Starts recorder (the path of velmor_monitor_recorder) on server, a
  // SoundServer of kind ("pulse", "pipewire" or "pipewire-pulse") that runs,
  // and waits until its recording runs.
  MonitorClock(const SoundServer& server, const std::string& kind, const std::string& recorder);
  ~MonitorClock();  // stops it
  MonitorClock(const MonitorClock&) = delete;
  MonitorClock& operator=(const MonitorClock&) = delete;

  bool Ok() const { return ok_; }
  const std::string& Error() const { return error_; }
  // Ends the recording, so that it is complete.
  void Stop();

  std::vector<int16_t> Recording() const;
  // When sample left the sink, in monotonic milliseconds; NaN where no mark
  // is near it.
  double LeftMs(int64_t sample) const;

 private:
  struct Mark {
    int64_t ns;         // when a read ended
    int64_t samples;    // samples recorded by then
    int64_t leftAgoNs;  // how long before ns the next sample left the sink
  };

  std::string dir_, error_;
  std::vector<Mark> marks_;
  ServerClient recorder_;
  bool ok_ = false;
};

}  // namespace testsupport
