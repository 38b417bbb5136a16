// What a framework application costs while it waits: run on a pseudo-terminal,
// it is timed to its first complete frame, its CPU time is sampled over 10 s
// without input, and its peak resident memory is read. With VELMOR_IDLE_PROBE
// set this program is that application.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "bench/pty_child.h"
#include "tui/program.h"
#include "tui/statusline.h"
#include "tui/terminal_run.h"
#include "tui/window.h"

namespace {

using Clock = BenchClock;

constexpr int kIdleSeconds = 10;

class ProbeApp : public TApplication {
 public:
  ProbeApp() : TApplication(DeferSetup{}) {
    Setup();
    InsertWindow(new TWindow(TRect(5, 1, 45, 12), "Idle", 1));
  }
  TStatusLine* InitStatusLine() override {
    TRect r = GetExtent();
    r.a.y = r.b.y - 1;
    return new TStatusLine(
        r, NewStatusDef(0, 0xFFFF, NewStatusKey("~Alt+X~ Exit", kbAltX, cmQuit, StdStatusKeys())));
  }
};

int RunProbe() {
  const int status = RunOnTerminal("bench_idle", [] {
    ProbeApp app;
    app.Run();
    return 0;
  });
  return status == kNoTerminal ? 2 : status;
}

// User plus system CPU time of pid in clock ticks.
long CpuTicks(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // Fields after the command name, which is in parentheses and may hold blanks.
  std::istringstream rest(stat.substr(stat.rfind(')') + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::atol(field.c_str());
    if (i == 15) stime = std::atol(field.c_str());
  }
  return utime + stime;
}

}  // namespace

int main(int, char** argv) {
  if (std::getenv("VELMOR_IDLE_PROBE")) return RunProbe();

  int master = -1;
  const Clock::time_point start = Clock::now();
  const pid_t pid = StartOnPty(master, "/proc/self/exe", argv[0], "VELMOR_IDLE_PROBE");
  if (pid < 0) {
    std::perror("forkpty");
    return 1;
  }

  // The status line is the last row of the first frame.
  std::string out;
  const bool framed = ReadUntil(master, out, "Exit", 50, start);
  const double firstFrameMs = Ms(Clock::now() - start);
  if (!framed) {
    std::printf("idle: no first frame within 5 s\n");
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return 1;
  }

  // Let the start-up settle, then watch it wait.
  for (auto t = Clock::now(); Ms(Clock::now() - t) < 300;) Drain(master, out, 50);
  const long ticks0 = CpuTicks(pid);
  const Clock::time_point idleStart = Clock::now();
  const size_t bytesBefore = out.size();
  while (Ms(Clock::now() - idleStart) < kIdleSeconds * 1000.0) Drain(master, out, 200);
  const long ticks = CpuTicks(pid) - ticks0;
  const size_t idleBytes = out.size() - bytesBefore;
  const double idleS = Ms(Clock::now() - idleStart) / 1000.0;
  const double cpuPercent = 100.0 * double(ticks) / double(sysconf(_SC_CLK_TCK)) / idleS;
  const long rssKiB = PeakRssKiB(pid);

  // Alt+X ends it on its normal path.
  const char altX[] = "\033x";
  if (write(master, altX, 2) != 2) kill(pid, SIGTERM);
  int status = 0;
  for (auto t = Clock::now(); Ms(Clock::now() - t) < 3000;) {
    Drain(master, out, 50);
    if (waitpid(pid, &status, WNOHANG) == pid) break;
  }
  if (waitpid(pid, &status, WNOHANG) == 0) {
    kill(pid, SIGTERM);
    waitpid(pid, &status, 0);
  }
  close(master);

  std::printf("idle: first complete frame after %.1f ms (target < 50 ms)\n", firstFrameMs);
  std::printf("idle: CPU while waiting %.3f %% of a core over %.1f s, %zu bytes written (target < 0.1 %%)\n",
              cpuPercent, idleS, idleBytes);
  std::printf("idle: peak resident memory %.2f MiB (target < 10 MiB)\n", double(rssKiB) / 1024.0);
  std::printf("idle: exit status %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  return 0;
}
