// The real game for the benchmarks: a copy of build/velmor in a fresh
// directory (so the settings are the ones written here and no player's file
// is touched), started on a pseudo-terminal of a given size, its output read
// into a terminal model, its threads' CPU read from /proc.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/vt.h"
#include "tests/support/proc_threads.h"

namespace bench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

inline const char* GameBinary() {
  const char* bin = std::getenv("VELMOR_BIN");
  return bin && *bin ? bin : VELMOR_BIN;
}

inline std::string MakeTempDir(const char* what) {
  std::string t = (fs::temp_directory_path() / (std::string("velmor-bench-") + what + "-XXXXXX")).string();
  return mkdtemp(t.data()) ? t : std::string();
}

// The 8-byte settings file: type number, keys, fixed start, tunes, speed.
struct Settings {
  int16_t numKeys = 8;
  bool fixedStart = true;
  bool playTunes = true;
  int16_t speed = 12;
};

inline bool WriteSettings(const std::string& dir, const Settings& s) {
  const uint8_t b[8] = {0x15, 0x27, uint8_t(s.numKeys), uint8_t(s.numKeys >> 8), uint8_t(s.fixedStart),
                        uint8_t(s.playTunes), uint8_t(s.speed), uint8_t(s.speed >> 8)};
  std::ofstream f(dir + "/VELMOR.SET", std::ios::binary);
  f.write(reinterpret_cast<const char*>(b), 8);
  return bool(f);
}

// ---- /proc ----

inline std::string ReadFile(const std::string& path) {
  std::ifstream f(path);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

using testsupport::ProcThread;
using testsupport::ProcThreads;

inline double ProcessCpuNs(pid_t pid) {
  double ns = 0;
  for (auto& [tid, s] : ProcThreads(pid)) ns += double(s.cpuNs);
  return ns;
}

// A field in kB of /proc/PID/status (or of another file there, smaps_rollup say).
inline long StatusKiB(pid_t pid, const char* field, const char* file = "status") {
  std::istringstream st(ReadFile("/proc/" + std::to_string(pid) + "/" + file));
  for (std::string line; std::getline(st, line);)
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
  return -1;
}

// The machine's load, for the report: the 1-minute load average.
inline double LoadAverage() {
  double l = -1;
  std::istringstream(ReadFile("/proc/loadavg")) >> l;
  return l;
}

// ---- strace ----

// strace attached to a running process: every thread (lines "TID SECONDS
// call...") or the one thread tid (lines "SECONDS call..."), into log.
class Tracer {
 public:
  Tracer(pid_t tid, const std::string& log, bool allThreads) {
    const std::string id = std::to_string(tid);
    pid_ = fork();
    if (pid_ == 0) {
      if (allThreads)
        execlp("strace", "strace", "-f", "-qq", "-ttt", "-o", log.c_str(), "-p", id.c_str(), static_cast<char*>(nullptr));
      else
        execlp("strace", "strace", "-qq", "-ttt", "-o", log.c_str(), "-p", id.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Tracer() { Stop(); }
  Tracer(const Tracer&) = delete;
  Tracer& operator=(const Tracer&) = delete;
  bool ok() const { return pid_ > 0; }
  // Detaches, and waits until the log is complete.
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGINT);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

// ---- The private sound server ----

// scripts/sound-server: a private server with a null sink and a recorder.
class SoundServer {
 public:
  explicit SoundServer(const std::string& kind = "pulse") : kind_(kind) {
    dir_ = MakeTempDir("sound");
    if (dir_.empty()) return;
    const std::string cmd = std::string(VELMOR_SOURCE_DIR) + "/scripts/sound-server start " + dir_ + " " + kind +
                            " >" + dir_ + "/start.log 2>&1";
    if (std::system(cmd.c_str()) != 0) {
      error_ = ReadFile(dir_ + "/start.log");
      return;
    }
    std::istringstream env(ReadFile(dir_ + "/env"));
    for (std::string line; std::getline(env, line);) {
      const size_t eq = line.find('=');
      if (eq != std::string::npos) env_.emplace_back(line.substr(0, eq), line.substr(eq + 1));
    }
    pid_ = pid_t(std::atol(ReadFile(dir_ + "/server.pid").c_str()));
    ok_ = !env_.empty() && pid_ > 0;
    if (!ok_) error_ = "no env or server.pid in " + dir_;
  }
  ~SoundServer() {
    if (dir_.empty()) return;
    const std::string cmd = std::string(VELMOR_SOURCE_DIR) + "/scripts/sound-server stop " + dir_ + " >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "sound-server stop failed\n");
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  SoundServer(const SoundServer&) = delete;
  SoundServer& operator=(const SoundServer&) = delete;

  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }
  const std::string& kind() const { return kind_; }
  const std::vector<std::pair<std::string, std::string>>& env() const { return env_; }
  pid_t pid() const { return pid_; }
  std::string recording() const { return dir_ + "/record.raw"; }
  // The variables of a desktop session whose own server this is: its
  // runtime directory alone, and ALSA on the system's configuration.
  std::vector<std::pair<std::string, std::string>> DesktopEnv() const {
    return {{"ALSA_CONFIG_PATH", ""}, {"PULSE_SERVER", ""}, {"PIPEWIRE_RUNTIME_DIR", ""}, {"XDG_RUNTIME_DIR", dir_ + "/run"}};
  }
  // The latency the server reports for the stream of a client whose
  // application name holds name: its buffer latency plus its sink's, -1
  // when there is no such stream.
  double StreamLatencyMs(const std::string& name) const {
    // As the server's client, its cookie kept in the server's directory.
    std::string cmd = "timeout -k 2 10 env";
    for (auto& [k, v] : env_) cmd += " '" + k + "=" + v + "'";
    cmd += " pactl list sink-inputs 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    double buffer = -1, sink = -1, found = -1;
    bool ours = false;
    char line[512];
    while (std::fgets(line, sizeof line, p)) {
      if (std::strncmp(line, "Sink Input #", 12) == 0) {
        if (ours && buffer >= 0 && sink >= 0) found = (buffer + sink) / 1000.0;
        ours = false;
        buffer = sink = -1;
      }
      if (const char* l = std::strstr(line, "Buffer Latency: ")) buffer = std::atof(l + 16);
      if (const char* l = std::strstr(line, "Sink Latency: ")) sink = std::atof(l + 14);
      if (std::strstr(line, "application.name") && std::strstr(line, name.c_str())) ours = true;
    }
    if (ours && buffer >= 0 && sink >= 0) found = (buffer + sink) / 1000.0;
    pclose(p);
    return found;
  }
  // The server's CPU (all its threads) and, for PipeWire, its session manager's.
  double CpuNs() const {
    double ns = ProcessCpuNs(pid_);
    const pid_t session = pid_t(std::atol(ReadFile(dir_ + "/session.pid").c_str()));
    if (session > 0) ns += ProcessCpuNs(session);
    return ns;
  }

 private:
  std::string kind_, dir_, error_;
  std::vector<std::pair<std::string, std::string>> env_;
  pid_t pid_ = -1;
  bool ok_ = false;
};

// ---- The game ----

class Game {
 public:
  // env: variables for the game (the sound server's; an empty value unsets
  // one); without a sound server ALSA gets a configuration with no device at
  // all. command, when given, runs instead of the game (in its directory).
  Game(int w, int h, const Settings& settings, const std::vector<std::pair<std::string, std::string>>& env,
       const std::vector<std::string>& command = {})
      : screen(w, h) {
    dir_ = MakeTempDir("game");
    std::error_code ec;
    const std::string exe = dir_ + "/velmor";
    fs::copy_file(GameBinary(), exe, ec);
    if (dir_.empty() || ec || !WriteSettings(dir_, settings)) {
      error = "cannot set up a copy of " + std::string(GameBinary()) + " in " + dir_;
      return;
    }
    std::ofstream(dir_ + "/none.conf") << "pcm.!default { type hw card 99 }\n";
    winsize ws{};
    ws.ws_row = uint16_t(h);
    ws.ws_col = uint16_t(w);
    started = Clock::now();
    pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid == 0) {
      setenv("TERM", "xterm-256color", 1);
      setenv("LANG", "C.UTF-8", 1);
      unsetenv("LC_ALL");
      setenv("ALSA_CONFIG_PATH", (dir_ + "/none.conf").c_str(), 1);
      for (auto& [k, v] : env) {
        if (v.empty()) unsetenv(k.c_str());
        else setenv(k.c_str(), v.c_str(), 1);
      }
      if (command.empty()) {
        execl(exe.c_str(), "velmor", static_cast<char*>(nullptr));
      } else {
        std::vector<char*> args;
        for (const std::string& a : command) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
      }
      _exit(127);
    }
    if (pid < 0) error = "forkpty failed";
  }

  ~Game() {
    if (pid > 0 && !exited_) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (master >= 0) close(master);
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  const std::string& dir() const { return dir_; }

  // Reads what is there, waiting up to waitMs for the first bytes; false
  // once the pty has closed. Each byte goes through the model one at a time,
  // with fed counting them, so a hook knows the exact byte of a change.
  bool Pump(int waitMs) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, waitMs) <= 0) return true;
    char buf[65536];
    const ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) return false;
    readAt = Clock::now();
    if (keepTranscript) transcript.append(buf, size_t(n));
    for (ssize_t i = 0; i < n; ++i) {
      ++fed;
      screen.Feed(buf + i, 1);
    }
    if (onRead) onRead();
    return true;
  }

  // Reads until done() holds (true) or timeoutMs pass or the pty closes (false).
  bool Until(const std::function<bool()>& done, int timeoutMs) {
    const Clock::time_point t0 = Clock::now();
    while (!done()) {
      if (Ms(Clock::now() - t0) > timeoutMs) return false;
      if (!Pump(5)) return done();
    }
    return true;
  }

  // Reads until nothing has come for quietMs (true), or timeoutMs pass.
  bool Quiet(int quietMs, int timeoutMs) {
    const Clock::time_point t0 = Clock::now();
    Clock::time_point last = Clock::now();
    while (Ms(Clock::now() - last) < quietMs) {
      if (Ms(Clock::now() - t0) > timeoutMs) return false;
      const long before = fed;
      if (!Pump(quietMs / 4 + 1)) return false;
      if (fed != before) last = Clock::now();
    }
    return true;
  }

  bool Send(const std::string& s) { return write(master, s.data(), s.size()) == ssize_t(s.size()); }

  // Whether any row shows text.
  bool Shows(const std::string& text) const {
    for (int y = 0; y < screen.grid().h; ++y)
      if (screen.grid().Row(y).find(text) != std::string::npos) return true;
    return false;
  }

  void Resize(int w, int h) {
    winsize ws{};
    ws.ws_row = uint16_t(h);
    ws.ws_col = uint16_t(w);
    screen.Resize(w, h);
    // The kernel sends SIGWINCH to the game.
    ioctl(master, TIOCSWINSZ, &ws);
  }

  // Alt+X and the wait for the end: the exit status, or -1.
  int Quit(int timeoutMs) {
    Send("\033x");
    const Clock::time_point t0 = Clock::now();
    int status = 0;
    while (Ms(Clock::now() - t0) < timeoutMs) {
      Pump(20);
      if (waitpid(pid, &status, WNOHANG) == pid) {
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
    }
    return -1;
  }

  vt::Screen screen;
  pid_t pid = -1;
  int master = -1;
  long fed = 0;  // bytes read so far
  Clock::time_point started, readAt;
  std::function<void()> onRead;
  std::string error;
  bool keepTranscript = false;
  std::string transcript;  // every byte read, when kept

 private:
  std::string dir_;
  bool exited_ = false;
};

// ---- Figures ----

inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

inline double Worst(const std::vector<double>& v, bool higherIsWorse = true) {
  if (v.empty()) return 0;
  return higherIsWorse ? *std::max_element(v.begin(), v.end()) : *std::min_element(v.begin(), v.end());
}

inline int Runs() {
  const char* r = std::getenv("VELMOR_BENCH_RUNS");
  const int n = r ? std::atoi(r) : 5;
  return n > 0 ? n : 5;
}

// The sizes every row is measured at.
struct Size {
  int w, h;
  std::string Name() const { return std::to_string(w) + "x" + std::to_string(h); }
};
inline const std::vector<Size>& Sizes() {
  static const std::vector<Size> s = std::getenv("VELMOR_BENCH_SMALL") ? std::vector<Size>{{80, 25}}
                                                                       : std::vector<Size>{{80, 25}, {300, 100}};
  return s;
}

}  // namespace bench
