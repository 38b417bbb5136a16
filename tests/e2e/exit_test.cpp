// Where the shell goes on after the game: on the line under its command where
// the terminal has an alternate screen, at the top of a clear screen where it
// has none.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/velmor_run.h"
#include "tests/support/tmux.h"

namespace {

TEST(ExitE2E, TheShellGoesOnUnderTheCommandOrAtTheTopOfAClearScreen) {
  const struct {
    const char* term;
    const char* screen;  // the pane's text after the game, trailing blank rows cut
  } cases[] = {
      {"tmux-256color", "$ velmor\nafter"},
      {"vt100", "after"},  // no alternate screen
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.term);
    e2e::GameDir dir(e2e::kFastSettings);
    ASSERT_TRUE(dir.Ok());
    testsupport::TmuxSession::Options o;
    o.term = c.term;
    testsupport::TmuxSession tmux("echo '$ velmor'; " + dir.Bin() + "; echo after; exec sleep 60", o);
    ASSERT_TRUE(tmux.Ok());
    e2e::GameReaper reaper{tmux};
    ASSERT_TRUE(tmux.WaitForRow(24, " F1 Help", 10000)) << tmux.Capture();
    tmux.SendKeys({"M-x"});
    ASSERT_TRUE(tmux.WaitFor("after", 8000)) << tmux.Capture();
    std::string s = tmux.Capture();
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    EXPECT_EQ(s, c.screen);
    EXPECT_EQ(tmux.Format("#{cursor_x},#{cursor_y}"), std::string("0,") + (c.screen[0] == '$' ? "2" : "1"));
  }
}

}  // namespace
