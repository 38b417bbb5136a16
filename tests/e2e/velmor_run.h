// The game binary run from a private directory inside tmux, for the end-to-end
// tests: its settings file, its process id, and what the shell saw at its end.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"
#include "tests/support/tmux.h"

namespace e2e {

// Tunes off and speed 23 (fast melodies); speed 1 for long ones.
inline const std::string kFastSettings("\x15\x27\x08\x00\x01\x00\x17\x00", 8);
inline const std::string kSlowSettings("\x15\x27\x08\x00\x01\x00\x01\x00", 8);

using testsupport::Until;

// Kills every process that runs the program bin, and waits until they are
// gone: a game a test left running would otherwise save into its directory
// while the directory is removed (a game ended by the tmux server's hangup
// saves, as a player's does), and the directory would stay behind.
inline void KillGamesOf(const std::string& bin) {
  std::vector<std::string> exes;
  DIR* d = opendir("/proc");
  if (!d) return;
  while (dirent* e = readdir(d)) {
    char* end;
    const long pid = std::strtol(e->d_name, &end, 10);
    if (*end != '\0' || pid <= 0) continue;
    const std::string exe = "/proc/" + std::string(e->d_name) + "/exe";
    char target[4096];
    const ssize_t n = readlink(exe.c_str(), target, sizeof target - 1);
    if (n <= 0 || bin != std::string(target, size_t(n))) continue;
    kill(pid_t(pid), SIGKILL);
    exes.push_back(exe);
  }
  closedir(d);
  // A zombie's exe link reads no more: it can write nothing either.
  char target[4096];
  for (const std::string& exe : exes)
    Until([&] { return readlink(exe.c_str(), target, sizeof target) < 0; }, 2000);
}

// A directory of its own with a copy of the game (so its settings file lives
// there), readable and searchable by everyone; removed with its contents.
class GameDir {
 public:
  explicit GameDir(const std::string& settings) {
    path_ = testsupport::MakeScratchDir("e2e").string();
    if (path_.empty()) return;
    chmod(path_.c_str(), 0755);
    std::ifstream in(VELMOR_BIN, std::ios::binary);
    std::ofstream out(Bin(), std::ios::binary);
    out << in.rdbuf();
    out.close();
    chmod(Bin().c_str(), 0755);
    if (!settings.empty()) WriteSettings(settings);
    ok_ = in.good() && out.good();
  }
  // With what a test put there (a locale, a link...), and where a test took
  // the write permission away.
  ~GameDir() {
    if (path_.empty()) return;
    std::error_code ec;
    KillGamesOf(std::filesystem::weakly_canonical(Bin(), ec).string());
    chmod(path_.c_str(), 0755);
    std::filesystem::remove_all(path_, ec);
  }
  GameDir(const GameDir&) = delete;
  GameDir& operator=(const GameDir&) = delete;

  bool Ok() const { return ok_; }
  const std::string& Path() const { return path_; }
  std::string Bin() const { return path_ + "/velmor"; }
  std::string SettingsPath() const { return path_ + "/VELMOR.SET"; }

  void WriteSettings(const std::string& bytes) const {
    std::ofstream f(SettingsPath(), std::ios::binary | std::ios::trunc);
    f << bytes;
    f.close();
    chmod(SettingsPath().c_str(), 0644);
  }
  // The settings file's bytes; "<none>" when there is none, "<not a file>"
  // for a pipe, a directory... (never blocks on one).
  std::string ReadSettings() const {
    struct stat st;
    if (stat(SettingsPath().c_str(), &st) != 0) return "<none>";
    if (!S_ISREG(st.st_mode)) return "<not a file>";
    std::ifstream f(SettingsPath(), std::ios::binary);
    if (!f) return "<none>";
    return std::string(std::istreambuf_iterator<char>(f), {});
  }

 private:
  std::string path_;
  bool ok_ = false;
};

// A settings file the game could have written: 8 bytes, the type number,
// values in range, booleans 0 or 1.
inline bool ValidSettings(const std::string& b) {
  if (b.size() != 8 || b[0] != '\x15' || b[1] != '\x27') return false;
  auto i16 = [&](int at) { return int16_t(uint16_t(uint8_t(b[at]) | (uint8_t(b[at + 1]) << 8))); };
  return i16(2) >= 3 && i16(2) <= 10 && i16(6) >= 1 && i16(6) <= 23 && uint8_t(b[4]) <= 1 &&
         uint8_t(b[5]) <= 1;
}

inline std::string Hex(const std::string& b) {
  std::string s;
  char buf[4];
  for (unsigned char c : b) {
    std::snprintf(buf, sizeof buf, "%02x ", c);
    s += buf;
  }
  return s;
}

// Waits for the game's screen with its panel of numKeys keys (3 to 9), as the
// settings it loaded say: "" once it is there, else what was seen.
inline std::string WaitForKeys(testsupport::TmuxSession& tmux, int numKeys) {
  if (!tmux.WaitForRow(24, " F1 Help")) return "no status line:\n" + tmux.Capture();
  if (!tmux.WaitFor(" " + std::to_string(numKeys) + " ")) return "no key " + std::to_string(numKeys) + ":\n" + tmux.Capture();
  if (tmux.Capture().find(" " + std::to_string(numKeys + 1) + " ") != std::string::npos)
    return "more than " + std::to_string(numKeys) + " keys:\n" + tmux.Capture();
  return "";
}

// A shell line that runs cmd and then prints whether the tty modes are back
// as they were and the exit status as the shell saw it. The shell stays, so
// the pane's terminal modes can still be read (a dead pane hides the cursor).
inline std::string Wrapped(const std::string& cmd) {
  return "trap : INT QUIT; before=$(stty -g); " + cmd +
         "; st=$?; if [ \"$(stty -g)\" = \"$before\" ]; then t=same; else t=changed; fi; "
         "echo \"tty=$t status=$st\"; exec sleep 60";
}

// What the wrapper printed: "tty=same status=0"; "" if it did not come in time.
inline std::string WaitForEnd(testsupport::TmuxSession& tmux, int timeoutMs) {
  std::string line;
  Until(
      [&] {
        std::string s = tmux.Capture();
        size_t at = s.find("tty=");
        if (at == std::string::npos) return false;
        // Only up to the number: after the window grew while the game ran,
        // tmux leaves rows of the alternate screen behind the text.
        size_t num = s.find("status=", at);
        if (num == std::string::npos) return false;
        num += 7;
        size_t end = s.find_first_not_of("0123456789", num);
        line = s.substr(at, (end == std::string::npos ? s.size() : end) - at);
        return true;
      },
      timeoutMs);
  return line;
}

// /proc/PID/stat, "" once the process is gone. Read with plain calls: a
// process that ends between the open and the read makes the read fail with
// ESRCH, which a stream turns into an exception.
inline std::string ProcStat(const std::string& pid) {
  const int fd = open(("/proc/" + pid + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  char buf[512];
  const ssize_t n = read(fd, buf, sizeof buf);
  close(fd);
  return n > 0 ? std::string(buf, size_t(n)) : "";
}

// The process named velmor whose parent is pid, 0 if none.
inline pid_t ChildGame(pid_t parent) {
  pid_t found = 0;
  DIR* d = opendir("/proc");
  if (!d) return 0;
  while (dirent* e = readdir(d)) {
    char* end;
    long pid = std::strtol(e->d_name, &end, 10);
    if (*end != '\0' || pid <= 0) continue;
    const std::string stat = ProcStat(e->d_name);
    if (stat.empty()) continue;
    // pid (comm) state ppid ...
    size_t close = stat.rfind(')');
    size_t open = stat.find('(');
    if (close == std::string::npos || open == std::string::npos) continue;
    std::string comm = stat.substr(open + 1, close - open - 1);
    long ppid = std::strtol(stat.c_str() + close + 3, nullptr, 10);
    if (ppid == parent && comm == "velmor") {
      found = pid_t(pid);
      break;
    }
  }
  closedir(d);
  return found;
}

// The game running in the pane (a child of the pane's shell), 0 if none came.
inline pid_t GamePid(testsupport::TmuxSession& tmux, int timeoutMs = 3000) {
  pid_t shell = pid_t(std::atoi(tmux.Format("#{pane_pid}").c_str()));
  pid_t game = 0;
  if (shell > 0) Until([&] { return (game = ChildGame(shell)) != 0; }, timeoutMs);
  return game;
}

// Whether pid is a game still running (not gone, not a zombie).
inline bool GameRuns(pid_t pid) {
  const std::string stat = ProcStat(std::to_string(pid));
  const size_t close = stat.rfind(')'), open = stat.find('(');
  if (close == std::string::npos || open == std::string::npos || close + 2 >= stat.size()) return false;
  return stat.substr(open + 1, close - open - 1) == "velmor" && stat[close + 2] != 'Z';
}

// Ends the game if it still runs in the pane (SIGTERM, then SIGKILL after a
// short wait), so that it cannot save into a directory being removed: the
// game under the pane's shell, or the pane's own process when the shell
// made way for it.
inline void EndGame(testsupport::TmuxSession& tmux) {
  pid_t shell = pid_t(std::atoi(tmux.Format("#{pane_pid}").c_str()));
  if (shell <= 0) return;
  pid_t game = ChildGame(shell);
  if (game == 0 && GameRuns(shell)) game = shell;
  if (game == 0) return;
  kill(game, SIGTERM);
  if (!Until([&] { return !GameRuns(game); }, 2000)) kill(game, SIGKILL);
  Until([&] { return !GameRuns(game); }, 2000);
}

// Ends the game when the test leaves its scope; declared after the session.
struct GameReaper {
  testsupport::TmuxSession& tmux;
  ~GameReaper() { EndGame(tmux); }
};

// The pane's terminal is back in its ordinary modes: main screen, no mouse
// reports, cursor shown.
inline std::string TerminalModes(testsupport::TmuxSession& tmux) {
  return tmux.Format("alt=#{alternate_on} mouse=#{mouse_any_flag} sgr=#{mouse_sgr_flag} cursor=#{cursor_flag}");
}
inline const char* const kPlainModes = "alt=0 mouse=0 sgr=0 cursor=1";

}  // namespace e2e
