// Resizes with each kind of box and menu open, and with none: after a
// sequence of sizes that ends at the first one, the screen is the one a fresh
// start shows at that size with the same box open. Boxes cut by a small
// screen come back whole, the game window fills the desktop again.
#include <unistd.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/velmor_run.h"
#include "tests/support/tmux.h"
#include "velmor_version.h"

namespace {

struct Opened {
  const char* name;
  std::vector<std::string> keys;  // what opens it, sent one at a time
  const char* shows;              // text on the screen once it is open
};

void PrintTo(const Opened& o, std::ostream* os) { *os << o.name; }

class ResizeE2E : public testing::TestWithParam<Opened> {};

// Plays wrong or right notes until the game is over: the first note that
// differs from the melody ends it.
bool PlayUntilGameOver(testsupport::TmuxSession& tmux) {
  for (int turn = 0; turn < 40; ++turn) {
    if (!e2e::Until([&] {
          const std::string s = tmux.Capture();
          return s.find("Your turn") != std::string::npos || s.find("Game over") != std::string::npos;
        },
                    5000))
      return false;
    if (tmux.Capture().find("Game over") != std::string::npos) return true;
    tmux.SendKeys({"1"});
    e2e::Until([&] { return tmux.Capture().find("Your turn") == std::string::npos; }, 1000);
  }
  return false;
}

TEST_P(ResizeE2E, ComesBackToTheFirstSizesScreen) {
  const Opened& o = GetParam();
  e2e::GameDir dir(e2e::kFastSettings);
  ASSERT_TRUE(dir.Ok());
  testsupport::TmuxSession tmux(dir.Bin());
  ASSERT_TRUE(tmux.Ok());
  e2e::GameReaper reaper{tmux};
  ASSERT_TRUE(tmux.WaitForRow(24, " F1 Help", 10000)) << "the status line; saw:\n"
                                                      << tmux.Capture();
  if (std::string(o.name) == "GameOver") {
    tmux.SendKeys({"F2"});
    ASSERT_TRUE(PlayUntilGameOver(tmux)) << "the Game over box; saw:\n"
                                         << tmux.Capture();
  }
  for (const auto& k : o.keys) {
    tmux.SendKeys({k});
    usleep(100 * 1000);  // Esc-prefixed keys must not run into each other
  }
  ASSERT_TRUE(tmux.WaitFor(o.shows, 5000)) << "\"" << o.shows << "\"; saw:\n"
                                           << tmux.Capture();
  const std::string fresh = tmux.Capture();

  // Smaller in one direction and the other, down to one row, larger, then back.
  // The version text as it shows at 30 columns, its first letter under a box.
  const std::string versionTail = std::string(VELMOR_VERSION_TEXT).substr(1);
  const std::pair<int, int> sizes[] = {{80, 15}, {80, 1}, {40, 25}, {120, 40}, {80, 5}, {30, 3}, {80, 25}};
  for (auto [w, h] : sizes) {
    tmux.Resize(w, h);
    // The game has drawn at this size once the status line is on the bottom
    // row: its keys, or where an open menu covers them (three rows), the
    // version text at its right end. With one row only, the menu bar covers
    // it.
    if (h > 1) {
      EXPECT_TRUE(e2e::Until(
          [&] {
            const std::string row = tmux.CaptureRow(h - 1);
            return row.find(" F1") != std::string::npos || row.find(versionTail) != std::string::npos;
          },
          5000))
          << "the status line at " << w << "x" << h << "; saw:\n"
          << tmux.Capture();
    }
    usleep(50 * 1000);
  }
  EXPECT_TRUE(e2e::Until([&] { return tmux.Capture() == fresh; }, 5000))
      << "the screen of the first size:\n"
      << fresh << "\nsaw:\n"
      << tmux.Capture();
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, ResizeE2E,
    testing::Values(Opened{"Idle", {}, "Start game"}, Opened{"Options", {"F3"}, "│Number  │"},
                    Opened{"Help", {"F1"}, "Chose \"Start game\""},
                    Opened{"About", {"M-h", "a"}, "About this game"},
                    Opened{"GameOver", {}, "Game over"},
                    Opened{"GameMenu", {"F10", "Enter"}, "│ Start game  F2 │"},
                    Opened{"HelpMenu", {"F10", "Right", "Enter"}, "Explain"}),
    [](const testing::TestParamInfo<Opened>& p) { return std::string(p.param.name); });

}  // namespace
