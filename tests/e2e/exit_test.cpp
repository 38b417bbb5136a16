// Where the shell goes on after the game: on the line under its command where
// the terminal has an alternate screen, at the top of a clear screen where it
// has none (vt100, GNU screen by default).
#include <unistd.h>

#include <gtest/gtest.h>

#include <iostream>
#include <string>

#include "tests/e2e/velmor_run.h"
#include "tests/support/shell.h"
#include "tests/support/tmux.h"

namespace {

TEST(ExitE2E, TheShellGoesOnUnderTheCommandOrAtTheTopOfAClearScreen) {
  const struct {
    const char* term;
    bool inScreen;       // in GNU screen, which by default ignores the alternate screen
    const char* screen;  // the pane's text after the game, trailing blank rows cut
  } cases[] = {
      {"tmux-256color", false, "$ velmor\nafter"},
      {"vt100", false, "after"},  // no alternate screen
      {"tmux-256color", true, "after"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.term) + (c.inScreen ? " in GNU screen" : ""));
    if (c.inScreen && testsupport::RunShell("command -v screen", 10).status != 0) {
      std::cout << "GNU screen is missing (scripts/install-deps --test installs it): that case is skipped\n";
      continue;
    }
    e2e::GameDir dir(e2e::kFastSettings);
    ASSERT_TRUE(dir.Ok());
    testsupport::TmuxSession::Options o;
    o.term = c.term;
    const std::string session = "velmor-exit-" + std::to_string(getpid());
    std::string cmd = "echo '$ velmor'; " + dir.Bin() + "; echo after; exec sleep 60";
    if (c.inScreen) cmd = "SCREENRC=/dev/null exec screen -S " + session + " sh -c \"" + cmd + "\"";
    testsupport::TmuxSession tmux(cmd, o);
    ASSERT_TRUE(tmux.Ok());
    // A screen session outlives the pane that shows it: ended while it shows.
    struct ScreenQuit {
      bool on;
      std::string session;
      ~ScreenQuit() {
        if (on) testsupport::RunShell("screen -S " + session + " -X quit >/dev/null 2>&1", 10);
      }
    } quit{c.inScreen, session};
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
