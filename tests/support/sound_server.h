// The private sound server of scripts/sound-server for end-to-end tests, and
// the notes heard in its recording.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

class SoundServer {
 public:
  // kind: "pulse", "pipewire" or "pipewire-pulse" (see scripts/sound-server);
  // script: the path of scripts/sound-server.
  // Starts the server, its null sink, keeper and recorder in a directory of
  // its own.
  SoundServer(const std::string& kind, const std::string& script);
  ~SoundServer();  // stops all of it
  SoundServer(const SoundServer&) = delete;
  SoundServer& operator=(const SoundServer&) = delete;

  bool Ok() const { return ok_; }
  // What the script said when it could not start.
  const std::string& Error() const { return error_; }
  const std::string& Dir() const { return dir_; }
  // "NAME=value" lines a client needs to play on this server.
  const std::vector<std::string>& Env() const { return env_; }

  bool KillServer();
  bool Revive();
  // Ends the keeper only: the sink falls idle, and the next stream on it is
  // one that the server is slow to start.
  void StopKeeper();
  // Stops everything, so that the recording is complete.
  void Stop();

  // The recording so far: 48 kHz mono samples.
  std::vector<int16_t> Recording() const;
  // Each recorder start: wall-clock (CLOCK_REALTIME) nanoseconds and the
  // sample count of the recording seen then.
  struct Mark {
    int64_t realtimeNs;
    int64_t sample;
  };
  std::vector<Mark> Marks() const;

 private:
  int Script(const std::vector<std::string>& args, std::string* out);
  std::string dir_, kind_, script_, error_;
  std::vector<std::string> env_;
  bool ok_ = false, stopped_ = false;
};

// Whether tests that need a sound server must run (CI=true): then a server
// that cannot start is a failure, elsewhere a reason to skip.
bool SoundServerRequired();

// A note as the recording has it: sound between silences of 1 ms or more,
// or parted from its neighbour by a fade to near silence (a change of pitch).
struct HeardNote {
  int64_t begin = 0, end = 0;  // samples
  double hz = 0;
  int64_t silenceBefore = -1;  // samples of silence before it, -1 after a fade-over
  double Ms() const { return (end - begin) / 48.0; }
};
std::vector<HeardNote> HeardNotes(const std::vector<int16_t>& rec, int64_t from = 0);

}  // namespace testsupport
