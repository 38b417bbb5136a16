// A control-mode client of a test's tmux server: reads the screen in about a
// millisecond, so that notes of 60 ms can be seen lit one by one.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace testsupport {

class TmuxControl {
 public:
  // server: the -L name of a running server whose session is "velmor".
  explicit TmuxControl(const std::string& server);
  ~TmuxControl();
  TmuxControl(const TmuxControl&) = delete;
  TmuxControl& operator=(const TmuxControl&) = delete;

  bool Ok() const { return pid_ > 0 && !gone_; }
  // Rows first..last of the pane, empty when the client has gone.
  std::vector<std::string> Rows(int first, int last);

 private:
  std::string Command(const std::string& line);
  std::string ReadBlock();
  pid_t pid_ = -1;
  bool gone_ = false;  // its output has ended
  int in_ = -1, out_ = -1;
  std::string pending_;
};

}  // namespace testsupport
