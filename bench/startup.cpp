// Start-up of the real game on a pseudo-terminal, at 80x25 and 300x100:
// the time from the start of the process to the last byte of the complete
// first frame (menu bar, desktop, the game window and the status line), the
// bytes written up to then against the floor of painting that frame, and the
// exit status after Alt+X. The game starts with the default settings (the
// opening tune on) and its sound on a private sound server, as a player's
// game does. The complete frame is the one the game shows once it waits,
// taken from a run without the tune.
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_line.h"
#include "bench/game.h"
#include "velmor_version.h"

namespace {

using namespace bench;

// The frame a game with no tune shows once it is quiet.
bool Reference(Size s, const SoundServer& sound, vt::Grid& frame) {
  Settings quiet;
  quiet.playTunes = false;
  Game g(s.w, s.h, quiet, sound.env());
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

struct Run {
  double ms = -1;
  long bytes = 0, floor = 0;
  int exitStatus = -1;
};

Run Start(Size s, const SoundServer& sound, const vt::Grid& frame) {
  Run r;
  Game g(s.w, s.h, Settings{}, sound.env());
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
    std::printf("startup %s: the first frame never became complete within 10 s (%ld bytes, %ld cells differ)\n",
                s.Name().c_str(), g.fed, missing);
    r.ms = -1;
    return r;
  }
  g.screen.onCell = nullptr;
  // The opening tune, then Alt+X.
  g.Quiet(1000, 15000);
  r.exitStatus = g.Quit(15000);
  return r;
}

}  // namespace

int main() {
  SoundServer sound;
  if (!sound.ok()) std::printf("startup: no private sound server: %s\n", sound.error().c_str());
  const int runs = Runs();
  bool ok = sound.ok();
  for (const Size& s : Sizes()) {
    std::vector<double> ms, bytes, ratio, status;
    vt::Grid frame;
    if (sound.ok() && Reference(s, sound, frame)) {
      for (int i = 0; i < runs; ++i) {
        const Run r = Start(s, sound, frame);
        if (r.ms < 0) continue;
        std::printf("startup %s run %d: first frame complete after %.2f ms, %ld bytes (floor %ld), exit %d, load %.1f\n",
                    s.Name().c_str(), i + 1, r.ms, r.bytes, r.floor, r.exitStatus, LoadAverage());
        ms.push_back(r.ms);
        bytes.push_back(double(r.bytes));
        ratio.push_back(double(r.bytes) / double(r.floor));
        status.push_back(r.exitStatus);
      }
    }
    if (int(ms.size()) < runs) {
      ok = false;
      ms.clear(), bytes.clear(), ratio.clear(), status.clear();
    }
    const std::string at = " (" + s.Name() + ")";
    Row("startup_ms_" + s.Name(), ms, "ms", "<", 30, "median",
        "start-up to the complete first frame" + at);
    Info("first_paint_bytes_" + s.Name(), bytes, "bytes", "bytes of the first paint" + at);
    Row("first_paint_ratio_" + s.Name(), ratio, "x", "<=", 1.2, "worst",
        "first paint against its floor" + at);
    Row("exit_status_" + s.Name(), status, "-", "=", 0, "worst", "exit status after Alt+X" + at);
  }
  return ok ? 0 : 1;
}
