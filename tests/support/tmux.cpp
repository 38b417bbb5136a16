// Driving a private tmux server for end-to-end tests.
#include "tests/support/tmux.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/utf8.h"

extern char** environ;

namespace testsupport {
namespace {

// Tells apart the sessions of one process, which share its process id.
std::atomic<int> counter{0};

// Our environment for tmux: no outer tmux, a UTF-8 locale.
std::vector<std::string> TmuxEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string s = *e;
    // The "=" keeps the match to whole names, so TMUX_TMPDIR passes through; the destructor's
    // fallback path counts on that. LC_ALL and LC_CTYPE go because they would override the LANG
    // set below.
    for (const char* drop : {"TMUX=", "TMUX_PANE=", "LC_ALL=", "LANG=", "LC_CTYPE="}) {
      if (s.rfind(drop, 0) == 0) s.clear();
    }
    if (!s.empty()) env.push_back(s);
  }
  env.push_back("LANG=C.UTF-8");
  return env;
}

// An empty answer becomes -1, so that "no status" cannot be taken for exit status 0.
int ToInt(const std::string& s) { return s.empty() ? -1 : std::atoi(s.c_str()); }

}  // namespace

TmuxSession::TmuxSession(const std::string& command) : TmuxSession(command, Options()) {}

TmuxSession::TmuxSession(const std::string& command, const Options& o) {
  // Process ids come round again on a busy machine, and a server left by a
  // test that died would answer to the same name: the start time makes it new.
  const auto t = std::chrono::steady_clock::now().time_since_epoch();
  server_ = "velmor-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + "-" +
            std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(t).count());
  int st = -1;
  // A placeholder first, so that the options hold before the command runs.
  Tmux({"new-session", "-d", "-s", target_, "-x", std::to_string(o.width), "-y", std::to_string(o.height),
        "sleep 600"},
       &st);
  if (st != 0) return;
  Tmux({"set", "-s", "escape-time", "10"});
  // Without this the pane would close with the command, and its last screen and exit status would
  // be lost.
  Tmux({"set", "-g", "remain-on-exit", "on"});
  Tmux({"set", "-g", "default-terminal", o.term});
  Tmux({"set", "-g", "status", "off"});
  Tmux({"resize-window", "-t", target_, "-x", std::to_string(o.width), "-y", std::to_string(o.height)});
  // Replaces the placeholder in the same pane; -k kills the sleep that is still running there. The
  // new process starts with default-terminal already set.
  std::vector<std::string> args = {"respawn-pane", "-k", "-t", target_};
  if (!o.cwd.empty()) args.insert(args.end(), {"-c", o.cwd});
  for (const auto& e : o.env) args.insert(args.end(), {"-e", e});
  // The command comes last, after all the options, as one argument that tmux hands to a shell.
  args.push_back(command);
  Tmux(args, &st);
  ok_ = st == 0;
}

TmuxSession::~TmuxSession() {
  // The server leaves its socket file behind when killed: remove it too. A
  // server that died already cannot name it: then it is where tmux puts it.
  std::string socket = Tmux({"display-message", "-p", "#{socket_path}"});
  while (!socket.empty() && (socket.back() == '\n' || socket.back() == '\r')) socket.pop_back();
  if (socket.empty()) {
    const char* dir = std::getenv("TMUX_TMPDIR");
    socket = std::string(dir && *dir ? dir : "/tmp") + "/tmux-" + std::to_string(getuid()) + "/" + server_;
  }
  // The path had to be asked for before this, since a killed server cannot answer.
  Tmux({"kill-server"});
  // Only a path holding this session's unique name is removed, never another server's socket.
  if (socket.find(server_) != std::string::npos) ::unlink(socket.c_str());
}

// Runs tmux directly, without a shell, so arguments need no quoting. -L keeps to this session's
// server and -f /dev/null leaves out the user's configuration. Status is -1 when tmux could not be
// started or was ended by a signal, and 127 when exec failed.
std::string TmuxSession::Tmux(const std::vector<std::string>& args, int* status) {
  std::vector<std::string> all = {"tmux", "-u", "-L", server_, "-f", "/dev/null"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers lead into the strings of all, which must not change or go away before the exec.
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Built before the fork: in a process with threads the child should not allocate memory before
  // exec.
  std::vector<std::string> env = TmuxEnvironment();
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  int out[2];
  if (pipe(out) != 0) {
    if (status) *status = -1;
    return "";
  }
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    // Error messages are thrown away, so a caller learns of a failed command by its status alone.
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, STDIN_FILENO);
      dup2(null, STDERR_FILENO);
    }
    close(out[0]);
    close(out[1]);
    execvpe("tmux", argv.data(), envp.data());
    _exit(127);
  }
  // While the parent held the write end, the read below would never see the end of the output.
  // After a failed fork this close ends the read at once.
  close(out[1]);
  std::string result;
  char buf[4096];
  ssize_t n;
  // Everything is read before the wait, or a child with more output than the pipe holds would
  // block and never exit.
  while ((n = read(out[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)) {
    if (n > 0) result.append(buf, size_t(n));
  }
  close(out[0]);
  int ws = 0;
  // The check on pid matters after a failed fork: waitpid with -1 would take any child of the
  // test.
  while (pid > 0 && waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
  }
  if (status) *status = pid > 0 && WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
  return result;
}

void TmuxSession::SendKeys(const std::vector<std::string>& keys) {
  std::vector<std::string> args = {"send-keys", "-t", target_};
  args.insert(args.end(), keys.begin(), keys.end());
  Tmux(args);
}

void TmuxSession::SendLiteral(const std::string& bytes) { Tmux({"send-keys", "-t", target_, "-l", bytes}); }

void TmuxSession::Click(int x, int y) {
  // SGR mouse reports count cells from 1, so Click(4, 2) sends 5;3. The final M is the press and
  // the small m the release.
  std::string pos = std::to_string(x + 1) + ";" + std::to_string(y + 1);
  SendLiteral("\033[<0;" + pos + "M\033[<0;" + pos + "m");
}

// -N keeps trailing spaces, which capture-pane would otherwise cut from each row.
std::string TmuxSession::Capture() { return Tmux({"capture-pane", "-p", "-N", "-t", target_}); }

std::string TmuxSession::CaptureRow(int y) {
  std::string s = Tmux({"capture-pane", "-p", "-N", "-t", target_, "-S", std::to_string(y), "-E", std::to_string(y)});
  if (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

std::string TmuxSession::CaptureColors() { return Tmux({"capture-pane", "-p", "-N", "-e", "-t", target_}); }

std::string TmuxSession::CaptureRowColors(int y) {
  std::string s =
      Tmux({"capture-pane", "-p", "-N", "-e", "-t", target_, "-S", std::to_string(y), "-E", std::to_string(y)});
  if (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

char32_t TmuxSession::CharAt(int x, int y) {
  // Decoded first because a character may take several bytes. The index counts code points, so it
  // matches the column only while each character before it is one cell wide.
  const std::u32string row = platform::DecodeUtf8(CaptureRow(y));
  return x < int(row.size()) ? row[size_t(x)] : U' ';
}

bool Until(const std::function<bool()>& done, int timeoutMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Asked before the clock is looked at, so even a timeout of 0 tries once, and there is a last
    // try after the final sleep.
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool TmuxSession::WaitFor(const std::string& text, int timeoutMs) {
  return Until([&] { return Capture().find(text) != std::string::npos; }, timeoutMs);
}

bool TmuxSession::WaitForRow(int y, const std::string& text, int timeoutMs) {
  return Until([&] { return CaptureRow(y).find(text) != std::string::npos; }, timeoutMs);
}

bool TmuxSession::WaitUntilDead(int timeoutMs) {
  // tmux 3.3a can mark a pane dead before it has reaped the process, and then
  // reports no exit status until it sees another SIGCHLD: nudge it.
  return Until(
      [&] {
        if (!PaneDead()) return false;
        if (!Format("#{pane_dead_status}#{pane_dead_signal}").empty()) return true;
        int server = ToInt(Format("#{pid}"));
        // ToInt gives -1 for an empty answer, and kill with -1 would signal every process the user
        // may signal.
        if (server > 0) ::kill(server, SIGCHLD);
        return false;
      },
      timeoutMs);
}

std::string TmuxSession::Format(const std::string& format) {
  std::string s = Tmux({"display-message", "-p", "-t", target_, format});
  if (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

bool TmuxSession::PaneDead() { return Format("#{pane_dead}") == "1"; }
int TmuxSession::DeadStatus() {
  // The result is not checked: if the command still runs after the wait, tmux has no status to
  // give and the answer is -1.
  WaitUntilDead();
  return ToInt(Format("#{pane_dead_status}"));
}
int TmuxSession::DeadSignal() {
  WaitUntilDead();
  int s = ToInt(Format("#{pane_dead_signal}"));
  // No signal reads as -1 from ToInt and is given out as 0.
  return s < 0 ? 0 : s;
}

void TmuxSession::Resize(int width, int height) {
  Tmux({"resize-window", "-t", target_, "-x", std::to_string(width), "-y", std::to_string(height)});
}

}  // namespace testsupport
