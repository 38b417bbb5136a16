// Start-up of the real game on a pseudo-terminal, at 80x25 and 300x100:
// the time from the start of the process to the last byte of the complete
// first frame (menu bar, desktop, the game window and the status line), the
// bytes written up to then against the floor of painting that frame, and the
// exit status after Alt+X. The game starts with the default settings (the
// opening tune on) and its sound on a private sound server reached through
// the system's ALSA configuration, as a player's game does. The complete
// frame is the one the game shows once it waits, taken from a run without
// the tune.
//
// Beside it, in turns, a small ncursesw program (bench/reference/frame.cpp)
// draws the same frame: start-up is judged as the game's time over the
// reference's, pair by pair, which a loaded machine slows alike.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_line.h"
#include "bench/game.h"
#include "velmor_version.h"

namespace {

using namespace bench;

using Env = std::vector<std::pair<std::string, std::string>>;

// The sound server's variables, ALSA's configuration left to the system's.
Env SystemAlsa(const SoundServer& sound) {
  Env env;
  for (const auto& [k, v] : sound.env())
    if (k != "ALSA_CONFIG_PATH") env.emplace_back(k, v);
  env.emplace_back("ALSA_CONFIG_PATH", "");
  return env;
}

// The frame a game with no tune shows once it is quiet.
bool Reference(Size s, const Env& env, vt::Grid& frame) {
  Settings quiet;
  quiet.playTunes = false;
  Game g(s.w, s.h, quiet, env);
  if (!g.error.empty()) {
    std::printf("startup %s: %s\n", s.Name().c_str(), g.error.c_str());
    return false;
  }
  if (!g.Until([&] { return g.Shows(VELMOR_VERSION_TEXT) && g.Shows("Velmoran"); }, 10000) || !g.Quiet(500, 10000)) {
    std::printf("startup %s: no quiet frame with \"" VELMOR_VERSION_TEXT "\" and \"Velmoran\" within 10 s (%ld bytes)\n",
                s.Name().c_str(), g.fed);
    return false;
  }
  frame = g.screen.grid();
  g.Quit(10000);
  return true;
}

// The frame for the reference program (see bench/reference/frame.cpp).
bool WriteFrame(const vt::Grid& frame, const std::string& path) {
  std::vector<int32_t> v{frame.w, frame.h};
  for (const vt::Cell& c : frame.cells) v.insert(v.end(), {int32_t(c.ch), c.pen.fg, c.pen.bg});
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(v.data()), std::streamsize(v.size() * sizeof v[0]));
  return bool(f);
}

struct Run {
  double ms = -1;
  long bytes = 0, floor = 0;
  int exitStatus = -1;
};

// One start of the game (command empty) or of the reference, to the
// complete frame; with quit, the opening tune and Alt+X after it (the
// reference ends at any key), else the process is killed.
Run Start(Size s, const Env& env, const vt::Grid& frame, const std::vector<std::string>& command, bool quit) {
  Run r;
  Game g(s.w, s.h, Settings{}, env, command);
  if (!g.error.empty()) return r;
  // Cells still to come: those where the model differs from the frame.
  long missing = 0;
  for (int y = 0; y < s.h; ++y)
    for (int x = 0; x < s.w; ++x) missing += !(g.screen.grid().at(x, y) == frame.at(x, y));
  bool complete = false;
  g.screen.onCell = [&](int x, int y, const vt::Cell& was, const vt::Cell& now) {
    const vt::Cell& want = frame.at(x, y);
    missing += (now == want ? 0 : 1) - (was == want ? 0 : 1);
    if (missing == 0 && !complete) {
      complete = true;
      r.ms = Ms(g.readAt - g.started);
      r.bytes = g.fed;
      r.floor = long(vt::PaintFloor(frame)) + g.screen.modeBytes;
    }
  };
  if (!g.Until([&] { return complete; }, 10000)) {
    std::printf("startup %s%s: the first frame never became complete within 10 s (%ld bytes, %ld cells differ)\n",
                command.empty() ? "" : " reference", s.Name().c_str(), g.fed, missing);
    r.ms = -1;
    return r;
  }
  g.screen.onCell = nullptr;
  if (quit) {
    g.Quiet(1000, 15000);
    r.exitStatus = g.Quit(15000);
  }
  return r;
}

}  // namespace

int main() {
  SoundServer sound;
  if (!sound.ok()) std::printf("startup: no private sound server: %s\n", sound.error().c_str());
  // Pairs enough for a median that holds on a loaded machine.
  const int runs = std::max(21, Runs());
  const Env env = SystemAlsa(sound);
  const std::string dir = MakeTempDir("startup");
  bool ok = sound.ok() && !dir.empty();
  for (const Size& s : Sizes()) {
    std::vector<double> ms, refMs, ratio, bytes, floorRatio, status;
    vt::Grid frame;
    const std::string framePath = dir + "/frame-" + s.Name();
    const std::vector<std::string> reference{VELMOR_REFERENCE_BIN, framePath};
    if (ok && Reference(s, env, frame) && WriteFrame(frame, framePath)) {
      for (int i = 0; i < runs; ++i) {
        // In turns, each first every other time.
        Run game, ref;
        for (int k = 0; k < 2; ++k) {
          if ((i + k) % 2 == 0) game = Start(s, env, frame, {}, i == 0);
          else ref = Start(s, env, frame, reference, false);
        }
        if (game.ms < 0 || ref.ms < 0) continue;
        std::printf("startup %s pair %d: game %.2f ms, %ld bytes (floor %ld)%s; reference %.2f ms, %ld bytes; load %.1f\n",
                    s.Name().c_str(), i + 1, game.ms, game.bytes, game.floor,
                    i == 0 ? (", exit " + std::to_string(game.exitStatus)).c_str() : "", ref.ms, ref.bytes,
                    LoadAverage());
        ms.push_back(game.ms);
        refMs.push_back(ref.ms);
        ratio.push_back(game.ms / ref.ms);
        bytes.push_back(double(game.bytes));
        floorRatio.push_back(double(game.bytes) / double(game.floor));
        if (i == 0) status.push_back(game.exitStatus);
      }
    }
    if (int(ms.size()) < runs) {
      ok = false;
      ms.clear(), refMs.clear(), ratio.clear(), bytes.clear(), floorRatio.clear(), status.clear();
    }
    const std::string at = " (" + s.Name() + ")";
    const bool judged = s.w <= 80;
    if (judged)
      Row("startup_ratio_" + s.Name(), ratio, "x", "<", 1.5, "median",
          "start-up against the ncursesw reference, pair by pair" + at);
    else
      Info("startup_ratio_" + s.Name(), ratio, "x", "start-up against the ncursesw reference, pair by pair" + at);
    Info("startup_ms_" + s.Name(), ms, "ms", "  start-up to the complete first frame" + at);
    Info("startup_reference_ms_" + s.Name(), refMs, "ms", "  the ncursesw reference to the same frame" + at);
    Info("first_paint_bytes_" + s.Name(), bytes, "bytes", "bytes of the first paint" + at);
    Row("first_paint_ratio_" + s.Name(), floorRatio, "x", "<=", 1.2, "worst", "first paint against its floor" + at);
    Row("exit_status_" + s.Name(), status, "-", "=", 0, "worst", "exit status after Alt+X" + at);
  }
  std::error_code ec;
  if (!dir.empty()) fs::remove_all(dir, ec);
  return ok ? 0 : 1;
}
