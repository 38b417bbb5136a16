// Output of the real game on a pseudo-terminal, at 80x25 and 300x100: the
// bytes of one press of the game's key 5 (drawn down, then up again), and of
// the full repaint after the terminal has been resized to that size, each
// against its floor: the bytes of the changed cells with the cheapest cursor
// moves and colour changes, as bench/vt.h prices them.
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_line.h"
#include "bench/game.h"
#include "velmor_version.h"

namespace {

using namespace bench;

struct Run {
  bool ok = false;
  long repaint = 0, repaintFloor = 0, press = 0, pressFloor = 0, exit = 0;
};

Run Measure(Size s, const SoundServer& sound) {
  Run r;
  Settings settings;
  settings.playTunes = false;  // nothing moves until the key
  // Started one column and one row smaller, then resized to the size.
  Game g(s.w - 1, s.h - 1, settings, sound.env());
  if (!g.error.empty()) {
    std::printf("keys %s: %s\n", s.Name().c_str(), g.error.c_str());
    return r;
  }
  if (!g.Until([&] { return g.Shows(VELMOR_VERSION_TEXT) && g.Shows("Velmoran"); }, 10000) || !g.Quiet(300, 10000)) {
    std::printf("keys %s: no quiet first frame within 10 s\n", s.Name().c_str());
    return r;
  }
  long before = g.fed;
  g.Resize(s.w, s.h);
  if (!g.Quiet(300, 10000) || g.fed == before) {
    std::printf("keys %s: no repaint after the resize\n", s.Name().c_str());
    return r;
  }
  r.repaint = g.fed - before;
  const vt::Grid up = g.screen.grid();
  r.repaintFloor = long(vt::PaintFloor(up));

  // Key 5 at speed 12 sounds for 390 ms: the up frame comes well after the
  // down frame has gone quiet.
  const vt::Cursor start = vt::Now(g.screen);
  before = g.fed;
  g.Send("5");
  if (!g.Until([&] { return g.fed > before; }, 5000) || !g.Quiet(60, 5000)) {
    std::printf("keys %s: key 5 drew nothing\n", s.Name().c_str());
    return r;
  }
  const vt::Grid down = g.screen.grid();
  const vt::Cursor mid = vt::Now(g.screen);
  const long downBytes = g.fed - before;
  if (!g.Until([&] { return g.screen.grid() == up; }, 5000) || !g.Quiet(100, 5000)) {
    std::printf("keys %s: key 5 did not come up again\n", s.Name().c_str());
    return r;
  }
  r.press = g.fed - before;
  r.pressFloor = long(vt::Floor(up, down, start) + vt::Floor(down, up, mid));
  std::printf("keys %s: resize repaint %ld bytes (floor %ld), key 5 down %ld + up %ld bytes (floor %ld), load %.1f\n",
              s.Name().c_str(), r.repaint, r.repaintFloor, downBytes, r.press - downBytes, r.pressFloor,
              LoadAverage());
  // Without the closing tune, Alt+X has nothing to show: what comes after it
  // should only give the terminal back.
  before = g.fed;
  r.ok = g.Quit(10000) == 0;
  r.exit = g.fed - before;
  if (!r.ok) std::printf("keys %s: no clean exit after Alt+X\n", s.Name().c_str());
  else std::printf("keys %s: %ld bytes from Alt+X to the exit\n", s.Name().c_str(), r.exit);
  return r;
}

}  // namespace

int main() {
  SoundServer sound;
  if (!sound.ok()) std::printf("keys: no private sound server: %s\n", sound.error().c_str());
  const int runs = Runs();
  bool ok = sound.ok();
  for (const Size& s : Sizes()) {
    std::vector<double> press, pressRatio, repaint, repaintRatio, exit;
    for (int i = 0; sound.ok() && i < runs; ++i) {
      const Run r = Measure(s, sound);
      if (!r.ok) break;
      press.push_back(double(r.press));
      pressRatio.push_back(double(r.press) / double(r.pressFloor));
      repaint.push_back(double(r.repaint));
      repaintRatio.push_back(double(r.repaint) / double(r.repaintFloor));
      exit.push_back(double(r.exit));
    }
    if (int(press.size()) < runs) {
      ok = false;
      press.clear(), pressRatio.clear(), repaint.clear(), repaintRatio.clear(), exit.clear();
    }
    const std::string at = " (" + s.Name() + ")";
    Info("press_bytes_" + s.Name(), press, "bytes", "bytes per press of key 5, down and up" + at);
    Row("press_ratio_" + s.Name(), pressRatio, "x", "<=", 1.2, "worst", "key press against its floor" + at);
    Info("repaint_bytes_" + s.Name(), repaint, "bytes", "bytes of the full repaint after a resize" + at);
    Row("repaint_ratio_" + s.Name(), repaintRatio, "x", "<=", 1.2, "worst", "repaint against its floor" + at);
    Row("exit_bytes_" + s.Name(), exit, "bytes", "<=", 89, "worst", "bytes from Alt+X to the exit, no closing tune" + at);
  }
  return ok ? 0 : 1;
}
