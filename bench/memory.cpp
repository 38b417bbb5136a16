// Peak memory of the real game at 300x100 on every sound server path, with
// the player's own (system) ALSA configuration: the private sound server is
// reached as a desktop reaches its own (PULSE_SERVER, XDG_RUNTIME_DIR,
// PIPEWIRE_RUNTIME_DIR), and ALSA reads the machine's files, hooks and all.
// Each run plays the opening tune, a few keys and the first turn of a game,
// then reads the peak resident memory (VmHWM) and the proportional share
// (PSS). The worst run's largest mappings go to the log, to tell where the
// memory went.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_line.h"
#include "bench/game.h"
#include "velmor_version.h"

namespace {

using namespace bench;

using Env = std::vector<std::pair<std::string, std::string>>;

// The resident KiB of each mapped file (anonymous memory under its kind).
std::vector<std::pair<long, std::string>> Mappings(pid_t pid) {
  std::istringstream smaps(ReadFile("/proc/" + std::to_string(pid) + "/smaps"));
  std::vector<std::pair<long, std::string>> out;
  std::string name;
  for (std::string line; std::getline(smaps, line);) {
    if (line.rfind("Rss:", 0) == 0) {
      const long kib = std::atol(line.c_str() + 4);
      auto at = std::find_if(out.begin(), out.end(), [&](auto& m) { return m.second == name; });
      if (at == out.end()) out.emplace_back(kib, name);
      else at->first += kib;
    } else if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) &&
               line.find(':') > line.find(' ')) {
      // "start-end perms offset dev inode [path]"
      std::istringstream f(line);
      std::string range, perms, offset, dev, inode;
      f >> range >> perms >> offset >> dev >> inode;
      name.clear();
      std::getline(f >> std::ws, name);
      if (name.empty()) name = "[anonymous]";
      name = name.substr(name.rfind('/') + 1);
    }
  }
  std::sort(out.rbegin(), out.rend());
  return out;
}

struct Peak {
  double rss = -1, pss = -1;
  std::vector<std::pair<long, std::string>> mappings;
};

// One game: the opening tune, keys, the computer's first note.
Peak PlayOnce(const Size& s, const Env& env, const std::string& at) {
  Settings settings;
  settings.speed = 23;
  Game g(s.w, s.h, settings, env);
  const bool played = g.error.empty() &&
                      g.Until([&] { return g.Shows(VELMOR_VERSION_TEXT) && g.Shows("Velmoran"); }, 10000) &&
                      g.Quiet(800, 15000) && g.Send("1357") && g.Quiet(500, 5000) && g.Send("\033OQ") &&
                      g.Until([&] { return g.Shows("Your turn"); }, 10000);
  Peak p;
  if (!played) {
    std::printf("memory %s: no turn played%s%s\n", at.c_str(), g.error.empty() ? "" : ": ", g.error.c_str());
    return p;
  }
  p.rss = StatusKiB(g.pid, "VmHWM:") / 1024.0;
  p.pss = StatusKiB(g.pid, "Pss:", "smaps_rollup") / 1024.0;
  p.mappings = Mappings(g.pid);
  if (g.Quit(10000) != 0) std::printf("memory %s: no clean exit after Alt+X\n", at.c_str());
  return p;
}

// The rows of one path; false when a run failed.
bool Measure(const std::string& path, const Env& env, const std::string& label) {
  const Size s{300, 100};
  // Twice the usual runs: the row is judged on the worst.
  const int runs = 2 * Runs();
  std::vector<double> rss, pss;
  Peak worst;
  for (int i = 0; i < runs; ++i) {
    const Peak p = PlayOnce(s, env, path);
    if (p.rss < 0) break;
    std::printf("memory %s run %d: peak %.2f MiB, PSS %.2f MiB, %zu mappings, load %.1f\n", path.c_str(), i + 1,
                p.rss, p.pss, p.mappings.size(), LoadAverage());
    rss.push_back(p.rss);
    pss.push_back(p.pss);
    if (p.rss > worst.rss) worst = p;
  }
  const bool ok = int(rss.size()) == runs;
  if (!ok) rss.clear(), pss.clear();
  long libs = 0;
  for (auto& [kib, name] : worst.mappings)
    if (name.find(".so") != std::string::npos) libs += kib;
  std::printf("memory %s: worst run's mappings, resident KiB (shared libraries %ld KiB in all):\n", path.c_str(),
              libs);
  for (size_t i = 0; i < worst.mappings.size() && i < 24; ++i)
    std::printf("  %6ld %s\n", worst.mappings[i].first, worst.mappings[i].second.c_str());
  const std::string at = " (" + s.Name() + ", " + label + ", the system's ALSA configuration)";
  Row("rss_mib_system_alsa_" + path, rss, "MiB", "<", 10, "worst", "peak resident memory" + at);
  Info("pss_mib_system_alsa_" + path, pss, "MiB", "  proportional share (PSS)" + at);
  return ok;
}

}  // namespace

int main() {
  bool ok = true;
  const char* only = std::getenv("VELMOR_BENCH_SERVER");
  auto wanted = [&](const char* kind) { return !only || std::strcmp(only, kind) == 0; };
  // A player's home of the benchmark's own, for what libpulse keeps there,
  // and a desktop session's runtime directory with no server in it.
  const std::string home = MakeTempDir("home"), run = MakeTempDir("run");
  for (const char* kind : {"pulse", "pipewire"}) {
    if (!wanted(kind)) continue;
    SoundServer server(kind);
    if (!server.ok()) {
      std::printf("memory: no private %s server: %s\n", kind, server.error().c_str());
      // PipeWire may not run here; PulseAudio must.
      if (std::strcmp(kind, "pulse") == 0) ok = false;
      continue;
    }
    Env env = server.DesktopEnv();
    env.emplace_back("HOME", home);
    ok = Measure(kind, env, std::strcmp(kind, "pulse") == 0 ? "PulseAudio" : "PipeWire") && ok;
  }
  if (wanted("none"))
    ok = Measure("none", {{"ALSA_CONFIG_PATH", ""}, {"XDG_RUNTIME_DIR", run}, {"PULSE_SERVER", ""}, {"HOME", home}},
                 "no sound server") &&
         ok;
  std::error_code ec;
  fs::remove_all(run, ec);
  fs::remove_all(home, ec);
  return ok ? 0 : 1;
}
