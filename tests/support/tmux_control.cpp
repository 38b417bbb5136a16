// The control-mode client.
#include "tests/support/tmux_control.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace testsupport {

// Each pipe has its read end at index 0 and its write end at 1: to carries commands to the client,
// from carries its answers. An early return leaves pid_ at -1, so Ok() is false and Command()
// sends nothing.
TmuxControl::TmuxControl(const std::string& server) {
  int to[2], from[2];
  if (pipe(to) != 0) return;
  if (pipe(from) != 0) {
    close(to[0]);
    close(to[1]);
    return;
  }
  pid_t pid = fork();
  if (pid == 0) {
    dup2(to[0], STDIN_FILENO);
    dup2(from[1], STDOUT_FILENO);
    close(to[0]);
    // The child must not keep a write end of its own input, or it would not see end of file when
    // the destructor closes in_.
    close(to[1]);
    close(from[0]);
    close(from[1]);
    // tmux refuses a nested attach while TMUX is set.
    unsetenv("TMUX");
    setenv("LANG", "C.UTF-8", 1);
    execlp("tmux", "tmux", "-u", "-L", server.c_str(), "-f", "/dev/null", "-C", "attach", "-t", "velmor",
           static_cast<char*>(nullptr));
    // After a failed exec this closes the pipe, which ReadBlock() sees as end of file and records
    // in gone_.
    _exit(127);
  }
  close(to[0]);
  close(from[1]);
  if (pid < 0) {
    close(to[1]);
    close(from[0]);
    return;
  }
  pid_ = pid;
  in_ = to[1];
  out_ = from[0];
  // The attach itself answers with a block first. Then no copy of the pane's
  // output: only the answers to our commands.
  ReadBlock();
  Command("refresh-client -f no-output");
}

TmuxControl::~TmuxControl() {
  if (in_ >= 0) close(in_);
  if (out_ >= 0) close(out_);
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int ws;
    while (waitpid(pid_, &ws, 0) < 0 && errno == EINTR) {
    }
  }
}

// Sends one command and returns its output block (between %begin and %end);
// "" after 2 s without an answer.
std::string TmuxControl::Command(const std::string& line) {
  if (!Ok()) return "";
  std::string cmd = line + "\n";
  if (write(in_, cmd.data(), cmd.size()) != ssize_t(cmd.size())) return "";
  return ReadBlock();
}

// Lines outside a block, such as notifications, are dropped. Bytes read past the closing line stay
// in pending_ for the next call. %error closes a block just as %end does, so a refused command
// returns its message.
std::string TmuxControl::ReadBlock() {
  std::string block;
  bool inBlock = false;
  for (;;) {
    size_t nl;
    while ((nl = pending_.find('\n')) != std::string::npos) {
      std::string l = pending_.substr(0, nl);
      pending_.erase(0, nl + 1);
      if (!inBlock) {
        if (l.rfind("%begin", 0) == 0) inBlock = true;
        continue;
      }
      if (l.rfind("%end", 0) == 0 || l.rfind("%error", 0) == 0) return block;
      block += l + "\n";
    }
    pollfd p{out_, POLLIN, 0};
    // The 2 s limit applies to each wait for more bytes, not to the block as a whole.
    if (poll(&p, 1, 2000) <= 0) return "";
    char buf[8192];
    ssize_t n = read(out_, buf, sizeof buf);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      gone_ = true;  // the pid stays, for the destructor to reap
      return "";
    }
    pending_.append(buf, size_t(n));
  }
}

std::vector<std::string> TmuxControl::Rows(int first, int last) {
  std::string text = Command("capture-pane -p -N -t velmor -S " + std::to_string(first) + " -E " +
                             std::to_string(last));
  std::vector<std::string> rows;
  size_t at = 0;
  // Empty rows are kept and the final newline adds none: "a\n\nb\n" gives "a", "" and "b".
  while (at < text.size()) {
    size_t nl = text.find('\n', at);
    if (nl == std::string::npos) nl = text.size();
    rows.push_back(text.substr(at, nl - at));
    at = nl + 1;
  }
  return rows;
}

}  // namespace testsupport
