// The real game on a pseudo-terminal of 80x25: time from start to its first
// frame (the status line's version text), CPU while it waits for the player,
// peak resident memory, and a clean end by Alt+X. It runs a copy of the
// binary in a fresh directory, so the settings are the defaults (tunes on) and
// no one's settings file is touched. VELMOR_BIN in the environment names
// another binary.
#include <dirent.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "bench/bench_line.h"
#include "bench/pty_child.h"
#include "velmor_version.h"

namespace {

namespace fs = std::filesystem;
using Clock = BenchClock;

constexpr int kIdleSeconds = 10;

// CPU time of all threads of pid in seconds: from the scheduler's nanosecond
// counts where the kernel has them, else from utime + stime in clock ticks
// (10 ms steps, too coarse for a figure of 0.1 % over 10 s).
double CpuSeconds(pid_t pid, bool& fine) {
  const std::string dir = "/proc/" + std::to_string(pid) + "/task";
  double ns = 0;
  fine = false;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      std::ifstream f(dir + "/" + e->d_name + "/schedstat");
      double run = 0;
      if (f >> run) {
        ns += run;
        fine = true;
      }
    }
    closedir(d);
  }
  if (fine) return ns * 1e-9;
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // The fields after the command name, which is in parentheses and may hold blanks.
  std::istringstream rest(stat.substr(stat.rfind(')') + 2));
  std::string field;
  long ticks = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i)
    if (i == 14 || i == 15) ticks += std::atol(field.c_str());
  return double(ticks) / double(sysconf(_SC_CLK_TCK));
}

void Stop(pid_t pid) {
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

}  // namespace

int main() {
  const char* bin = std::getenv("VELMOR_BIN");
  if (!bin || !*bin) bin = VELMOR_BIN;
  std::string tmpl = (fs::temp_directory_path() / "velmor-bench-startup-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path dir = tmpl;
  const fs::path exe = dir / "velmor";
  std::error_code ec;
  fs::copy_file(bin, exe, ec);
  if (ec) {
    std::fprintf(stderr, "startup: cannot copy %s: %s\n", bin, ec.message().c_str());
    return 1;
  }
  fs::permissions(exe, fs::perms::owner_all, fs::perm_options::add, ec);

  int master = -1;
  const Clock::time_point start = Clock::now();
  const pid_t pid = StartOnPty(master, exe.c_str(), "velmor");
  if (pid < 0) {
    std::perror("forkpty");
    return 1;
  }

  // The version text is on the status line, the last row of the first frame.
  std::string out;
  const bool framed = ReadUntil(master, out, VELMOR_VERSION_TEXT, 20, start);
  const double firstFrameMs = Ms(Clock::now() - start);
  if (!framed) {
    std::printf("startup: no first frame within 5 s (%zu bytes read)\n", out.size());
    Stop(pid);
    fs::remove_all(dir, ec);
    return 1;
  }
  std::printf("startup: first frame after %.1f ms, %zu bytes\n", firstFrameMs, out.size());

  // The opening tune draws a key every 130 ms or so; a second without output
  // means it is over and the game waits for the player.
  const Clock::time_point settle = Clock::now();
  for (Clock::time_point quiet = Clock::now();
       Ms(Clock::now() - quiet) < 1000 && Ms(Clock::now() - settle) < 15000;) {
    const size_t before = out.size();
    if (!Drain(master, out, 100)) break;
    if (out.size() != before) quiet = Clock::now();
  }
  std::printf("startup: opening tune over after %.0f ms more\n", Ms(Clock::now() - settle));

  bool fine = false;
  const double cpu0 = CpuSeconds(pid, fine);
  const Clock::time_point idleStart = Clock::now();
  const size_t bytesBefore = out.size();
  while (Ms(Clock::now() - idleStart) < kIdleSeconds * 1000.0) Drain(master, out, 500);
  const double idleCpu = CpuSeconds(pid, fine) - cpu0;
  const double idleS = Ms(Clock::now() - idleStart) / 1000.0;
  const size_t idleBytes = out.size() - bytesBefore;
  const long rssKiB = PeakRssKiB(pid);
  std::printf("startup: %.6f s of CPU up to the wait, %.6f s over %.2f s waiting (%s), %zu bytes written\n",
              cpu0, idleCpu, idleS, fine ? "scheduler counts" : "clock ticks", idleBytes);

  // Alt+X: the closing tune, the settings file, exit status 0.
  const Clock::time_point quitAt = Clock::now();
  if (write(master, "\033x", 2) != 2) kill(pid, SIGTERM);
  int status = 0;
  bool ended = false;
  while (Ms(Clock::now() - quitAt) < 10000) {
    Drain(master, out, 50);
    if (waitpid(pid, &status, WNOHANG) == pid) {
      ended = true;
      break;
    }
  }
  const double quitMs = Ms(Clock::now() - quitAt);
  if (!ended) {
    std::printf("startup: still running 10 s after Alt+X\n");
    Stop(pid);
  }
  close(master);
  const fs::path settings = dir / "VELMOR.SET";
  const auto settingsSize = fs::exists(settings) ? long(fs::file_size(settings)) : -1L;
  fs::remove_all(dir, ec);

  BenchLine("startup_ms", firstFrameMs, "ms", "<", 50, "start-up to the first frame (game)");
  BenchLine("idle_cpu", 100.0 * idleCpu / idleS, "%", "<", 0.1, "CPU while waiting for the player (game, 10 s)");
  BenchLine("idle_bytes", double(idleBytes), "bytes", "<=", 0, "bytes written while waiting (game, 10 s)");
  BenchLine("rss_mib", double(rssKiB) / 1024.0, "MiB", "<", 10, "peak resident memory (game)");
  BenchInfo("quit_ms", quitMs, "ms", "Alt+X to exit, closing tune included (game)");
  BenchLine("exit_status", ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1, "-", "=", 0,
            "exit status after Alt+X (game)");
  BenchLine("settings_bytes", double(settingsSize), "bytes", "=", 8, "settings file written at exit (game)");
  return ended ? 0 : 1;
}
