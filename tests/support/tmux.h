// A program run inside a private tmux server, for end-to-end tests: keys in,
// screen text and colours out, exit status and signal at the end.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// Asks done every 20 ms until it is true; false once timeoutMs have passed.
bool Until(const std::function<bool()>& done, int timeoutMs = 5000);

class TmuxSession {
 public:
  struct Options {
    int width = 80;
    int height = 25;
    std::string cwd;  // working directory of the command; "" = ours
    std::string term = "tmux-256color";
    std::vector<std::string> env;  // extra "NAME=value" for the command
  };

  // Starts a server of its own (-L unique name, -f /dev/null, escape-time 10,
  // remain-on-exit on) and runs command (a shell command line) in its pane.
  explicit TmuxSession(const std::string& command);
  TmuxSession(const std::string& command, const Options& options);
  ~TmuxSession();  // kills the server
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // The server and the pane came up.
  bool Ok() const { return ok_; }
  const std::string& Server() const { return server_; }

  // Named keys as tmux knows them: "F1", "M-x", "C-Left", "Enter", "BTab", "5".
  void SendKeys(const std::vector<std::string>& keys);
  // Bytes passed unchanged (send-keys -l), e.g. an SGR mouse report.
  void SendLiteral(const std::string& bytes);
  // Press and release of the left button at a zero-based cell.
  void Click(int x, int y);

  // The screen as text, rows joined by '\n'; one row alone.
  std::string Capture();
  std::string CaptureRow(int y);
  // The same with SGR colour escapes (capture-pane -e).
  std::string CaptureColors();
  std::string CaptureRowColors(int y);
  // The character shown at a zero-based cell; a space past the row's end.
  char32_t CharAt(int x, int y);

  // Polls the screen every 20 ms until it contains text; false after timeoutMs.
  bool WaitFor(const std::string& text, int timeoutMs = 5000);
  bool WaitForRow(int y, const std::string& text, int timeoutMs = 5000);
  // Waits until the command has ended.
  bool WaitUntilDead(int timeoutMs = 5000);

  bool PaneDead();
  int DeadStatus();  // exit status once dead
  int DeadSignal();  // terminating signal once dead, 0 if none
  // A tmux format of the pane, e.g. "#{alternate_on}".
  std::string Format(const std::string& format);
  void Resize(int width, int height);

  // Any tmux command on this server; its standard output, status in *status.
  std::string Tmux(const std::vector<std::string>& args, int* status = nullptr);

 private:
  std::string server_;
  std::string target_ = "velmor";
  bool ok_ = false;
};

}  // namespace testsupport
