// The real game waiting for the player, at 80x25 and 300x100, in three
// states: the start screen (after the opening tune), the Options dialog open,
// and the Game over box. Every game of every run is driven to its state, then
// all of them are watched at once for 30 s for the CPU time and context
// switches of every thread from /proc, then 30 s more under strace for their
// system calls; bytes on the pty over both. Each must be 0. Sound goes to a private sound server, as in play.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_line.h"
#include "bench/game.h"
#include "velmor_version.h"

namespace {

using namespace bench;

constexpr double kWatchS = 30;

const char* const kStates[] = {"start", "options", "gameover"};
const char* const kStateNames[] = {"start screen", "Options open", "Game over box"};

bool Drive(Game& g, int state) {
  if (!g.Until([&] { return g.Shows(VELMOR_VERSION_TEXT) && g.Shows("Velmoran"); }, 20000)) return false;
  if (!g.Quiet(1000, 30000)) return false;  // the opening tune
  if (state == 1) {
    g.Send("\033OR");  // F3
    return g.Until([&] { return g.Shows("Play tunes"); }, 10000) && g.Quiet(500, 10000);
  }
  if (state == 2) {
    g.Send("\033OQ");  // F2
    // Key 1 until it is a wrong note (a right one only starts the next turn).
    for (int tries = 0; tries < 40; ++tries) {
      if (!g.Until([&] { return g.Shows("Your turn") || g.Shows("Game over"); }, 10000)) return false;
      if (g.Shows("Game over")) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      g.Send("1");
      g.Until([&] { return g.Shows("Game over") || g.Shows("Listen carefully"); }, 2000);
    }
    return g.Shows("Game over") && g.Quiet(500, 10000);
  }
  return true;
}

struct Watch {
  std::unique_ptr<Game> game;
  int state;
  Size size;
  std::unique_ptr<Tracer> strace;
  std::string log;
  std::map<pid_t, ProcThread> before;
  long bytesBefore = 0;
  bool ok = false;
  double cpuNs = 0;
  long wakeups = 0, syscalls = 0, bytes = 0;
  std::string threads;  // which thread woke, how often
};

// System calls strace saw between from and to (seconds since the epoch).
long SyscallsBetween(const std::string& log, double from, double to) {
  std::ifstream f(log);
  long n = 0;
  for (std::string line; std::getline(f, line);) {
    // "PID SECONDS.MICROS call(...)"
    std::istringstream l(line);
    long pid;
    double t;
    if (l >> pid >> t && t >= from && t <= to) ++n;
  }
  return n;
}

double EpochSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

}  // namespace

int main() {
  SoundServer sound;
  if (!sound.ok()) std::printf("idle: no private sound server: %s\n", sound.error().c_str());
  const int runs = Runs();
  std::vector<Watch> watches;
  const std::string logs = MakeTempDir("idle");
  // Run by run, so that the games driven last (and so watched soonest after
  // reaching their state) are not all of one row.
  for (int i = 0; sound.ok() && i < runs; ++i)
    for (const Size& s : Sizes())
      for (int state = 0; state < 3; ++state) {
        Watch w;
        w.state = state;
        w.size = s;
        w.game = std::make_unique<Game>(s.w, s.h, Settings{}, sound.env());
        watches.push_back(std::move(w));
      }
  // Each to its state (they start together, so their tunes overlap).
  for (Watch& w : watches) {
    w.ok = w.game->error.empty() && Drive(*w.game, w.state);
    if (!w.ok) std::printf("idle %s %s: could not reach the state\n", w.size.Name().c_str(), kStates[w.state]);
  }
  // The last game has left its state's drawing and sound behind: the tone
  // device is closed once it has been silent for 5 s, and an idle game is
  // what comes after that.
  std::this_thread::sleep_for(std::chrono::seconds(6));
  // First /proc alone (a tracer's stops would count as context switches),
  // then strace over a second window.
  auto watch = [&](const char* what) {
    std::printf("idle: watching %zu games for %.0f s (%s), load %.1f\n", watches.size(), kWatchS, what,
                LoadAverage());
    std::fflush(stdout);
    const Clock::time_point t0 = Clock::now();
    while (Ms(Clock::now() - t0) < kWatchS * 1000)
      for (Watch& w : watches)
        if (w.ok) w.game->Pump(10);
  };
  for (Watch& w : watches)
    if (w.ok) {
      w.game->Pump(0);
      w.before = ProcThreads(w.game->pid);
      w.bytesBefore = w.game->fed;
    }
  watch("/proc");
  for (Watch& w : watches) {
    if (!w.ok) continue;
    for (auto& [tid, t] : ProcThreads(w.game->pid)) {
      auto b = w.before.find(tid);
      w.cpuNs += t.cpuNs - (b == w.before.end() ? 0 : b->second.cpuNs);
      const long woke = t.Switches() - (b == w.before.end() ? 0 : b->second.Switches());
      w.wakeups += woke;
      if (woke) w.threads += " " + t.name + ":" + std::to_string(woke);
    }
  }
  for (size_t i = 0; i < watches.size(); ++i) {
    Watch& w = watches[i];
    if (!w.ok) continue;
    w.log = logs + "/strace-" + std::to_string(i);
    w.strace = std::make_unique<Tracer>(w.game->pid, w.log, true);
  }
  // Attaching interrupts the waits; let them settle before the window opens.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const double from = EpochSeconds();
  watch("strace");
  const double to = EpochSeconds();
  for (Watch& w : watches) {
    if (!w.strace || !w.strace->ok()) continue;
    w.strace->Stop();
    w.syscalls = SyscallsBetween(w.log, from, to);
    if (w.ok) w.bytes = w.game->fed - w.bytesBefore;
  }
  bool ok = sound.ok();
  for (const Size& s : Sizes())
    for (int state = 0; state < 3; ++state) {
      std::vector<double> cpu, wakeups, syscalls, bytes;
      for (Watch& w : watches) {
        if (w.size.w != s.w || w.state != state || !w.ok) continue;
        cpu.push_back(100 * w.cpuNs / 1e9 / kWatchS);
        wakeups.push_back(double(w.wakeups));
        syscalls.push_back(double(w.syscalls));
        bytes.push_back(double(w.bytes));
        std::printf("idle %s %s: %.0f ns of CPU, %ld context switches (%s), %ld system calls, %ld bytes\n",
                    s.Name().c_str(), kStates[state], w.cpuNs, w.wakeups, w.threads.empty() ? "none" : w.threads.c_str() + 1,
                    w.syscalls, w.bytes);
      }
      if (int(cpu.size()) < runs) {
        ok = false;
        cpu.clear(), wakeups.clear(), syscalls.clear(), bytes.clear();
      }
      const std::string key = std::string(kStates[state]) + "_" + s.Name();
      const std::string at = std::string(", ") + kStateNames[state] + ", 30 s (" + s.Name() + ")";
      Row("idle_cpu_" + key, cpu, "%", "<=", 0, "worst", "idle CPU" + at);
      Row("idle_wakeups_" + key, wakeups, "-", "=", 0, "worst", "idle context switches, /proc" + at);
      Row("idle_syscalls_" + key, syscalls, "-", "=", 0, "worst", "idle system calls, strace" + at);
      Row("idle_bytes_" + key, bytes, "bytes", "=", 0, "worst", "idle bytes written" + at);
    }
  // Boxes closed, then Alt+X to all at once: their closing tunes overlap.
  for (Watch& w : watches)
    if (w.ok && w.state != 0) w.game->Send("\033");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  for (Watch& w : watches)
    if (w.ok) w.game->Send("\033x");
  for (Watch& w : watches)
    if (w.ok && w.game->Quit(20000) != 0) std::printf("idle %s %s: no clean exit\n", w.size.Name().c_str(), kStates[w.state]);
  std::error_code ec;
  fs::remove_all(logs, ec);
  return ok ? 0 : 1;
}
