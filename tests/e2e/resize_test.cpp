// Resizes with each kind of box and menu open, and with none: after a
// sequence of sizes that ends at the first one, the screen is the one a fresh
// start shows at that size with the same box open. A box stays whole at every
// size that can hold it; boxes cut by a small screen come back whole, the
// game window fills the desktop again.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/utf8.h"
#include "tests/e2e/velmor_run.h"
#include "tests/support/tmux.h"
#include "velmor_version.h"

namespace {

struct Opened {
  const char* name;
  std::vector<std::string> keys;  // what opens it, sent one at a time
  const char* shows;              // text on the screen once it is open
  // The box it opens: its title and size (0 for none).
  const char* title = "";
  int width = 0, height = 0;
  bool unsaved = false;  // the settings cannot be written (the Error box at the end)
};

void PrintTo(const Opened& o, std::ostream* os) { *os << o.name; }

class ResizeE2E : public testing::TestWithParam<Opened> {};

// The box titled title is wholly on the screen: its frame's four corners
// below and beside its title, its OK button inside.
::testing::AssertionResult BoxWhole(const std::string& screen, const std::string& title, int width, int height) {
  std::vector<std::u32string> rows;
  for (size_t at = 0; at <= screen.size();) {
    size_t end = screen.find('\n', at);
    if (end == std::string::npos) end = screen.size();
    rows.push_back(platform::DecodeUtf8(screen.substr(at, end - at)));
    at = end + 1;
  }
  const std::u32string name = platform::DecodeUtf8(" " + title + " ");
  for (size_t y = 0; y < rows.size(); ++y) {
    const size_t t = rows[y].find(name);
    if (t == std::u32string::npos) continue;
    const size_t left = rows[y].rfind(U'╔', t), right = rows[y].find(U'╗', t);
    if (left == std::u32string::npos || right == std::u32string::npos || int(right - left) + 1 != width) continue;
    const size_t bottom = y + size_t(height) - 1;
    if (bottom >= rows.size() || rows[bottom].size() <= right || rows[bottom][left] != U'╚' ||
        rows[bottom][right] != U'╝')
      continue;
    for (size_t r = y + 1; r < bottom; ++r)
      if (rows[r].substr(left, right - left).find(U" OK ") != std::u32string::npos)
        return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "the box \"" << title << "\" (" << width << "x" << height
                                       << ") is not whole on the screen:\n"
                                       << screen;
}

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
  // A directory in the settings file's place: no save can write it.
  if (o.unsaved) {
    ASSERT_EQ(std::remove(dir.SettingsPath().c_str()), 0);
    ASSERT_EQ(mkdir(dir.SettingsPath().c_str(), 0755), 0);
  }
  testsupport::TmuxSession tmux(e2e::Wrapped(dir.Bin()));  // the reaper finds the game under its shell
  ASSERT_TRUE(tmux.Ok());
  e2e::GameReaper reaper{tmux};
  ASSERT_TRUE(tmux.WaitForRow(24, " F1 Help", 10000)) << "the status line; saw:\n"
                                                      << tmux.Capture();
  if (std::string(o.name) == "GameOver") {
    tmux.SendKeys({"F2"});
    ASSERT_TRUE(PlayUntilGameOver(tmux)) << "the Game over box; saw:\n"
                                         << tmux.Capture();
  }
  // Without a settings file the opening tune plays, and keys pressed during
  // it are dropped: the keys are sent again until the box shows.
  ASSERT_TRUE(e2e::Until(
      [&] {
        for (const auto& k : o.keys) {
          tmux.SendKeys({k});
          usleep(100 * 1000);  // Esc-prefixed keys must not run into each other
        }
        return tmux.WaitFor(o.shows, o.unsaved ? 1000 : 5000);
      },
      15000))
      << "\"" << o.shows << "\"; saw:\n"
      << tmux.Capture();
  const std::string fresh = tmux.Capture();

  // Smaller in one direction and the other, down to one row, larger, then back.
  // The version text as it shows at 30 columns, its first letter under a box.
  const std::string versionTail = std::string(VELMOR_VERSION_TEXT).substr(1);
  const std::pair<int, int> sizes[] = {{132, 43}, {40, 15}, {80, 15}, {80, 1}, {40, 25}, {120, 40}, {80, 5}, {30, 3}, {80, 25}};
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
    // Whole wherever the desktop (all but the menu bar and status line) can hold it.
    if (o.width > 0 && w >= o.width && h - 2 >= o.height) {
      EXPECT_TRUE(e2e::Until([&] { return BoxWhole(tmux.Capture(), o.title, o.width, o.height); }, 5000))
          << BoxWhole(tmux.Capture(), o.title, o.width, o.height) << "\nat " << w << "x" << h;
    } else if (o.width > 0 && h >= 3) {
      // Too large: still the button that closes it.
      EXPECT_TRUE(tmux.WaitFor(" OK ", 5000)) << "the OK button at " << w << "x" << h << "; saw:\n"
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
    testing::Values(Opened{"Idle", {}, "Start game"}, Opened{"Options", {"F3"}, "│Number  │", "Options", 42, 15},
                    Opened{"Help", {"F1"}, "Chose \"Start game\"", "Help", 40, 9},
                    Opened{"About", {"M-h", "a"}, "About this game", "About this game", 40, 12},
                    Opened{"GameOver", {}, "Game over", "Game over", 40, 7},
                    Opened{"Error", {"M-x"}, "Unable to save", "Error", 40, 9, true},
                    Opened{"GameMenu", {"F10", "Enter"}, "│ Start game  F2 │"},
                    Opened{"HelpMenu", {"F10", "Right", "Enter"}, "Explain"}),
    [](const testing::TestParamInfo<Opened>& p) { return std::string(p.param.name); });

}  // namespace
