// Settings that can be written neither beside the executable nor in the
// player's own directory: the error box names the file tried last, the game
// still ends with status 0, one line on stderr says why (after a quit signal,
// when no box can run, only the line) and the previous file is left as it was.
#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>

#include "tests/e2e/player.h"
#include "tests/e2e/velmor_run.h"
#include "tests/support/tmux.h"
#include "tui/msgbox.h"
#include "tui/textcut.h"

namespace {

// Five keys, a melody made anew each turn, no tunes, speed 23: not the defaults.
const std::string kPrevious("\x15\x27\x05\x00\x00\x00\x17\x00", 8);

std::set<std::string> Entries(const std::string& path) {
  std::set<std::string> names;
  if (DIR* d = opendir(path.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.insert(n);
    }
    closedir(d);
  }
  return names;
}

// The player's own settings directory, there but not the player's to write;
// the configuration directory around it is (the sound library keeps its own
// files there). What to put before the game's command.
std::string NoPlaceToSave(const e2e::GameDir& dir) {
  const std::string config = dir.Path() + "/config";
  mkdir(config.c_str(), 0777);
  chmod(config.c_str(), 0777);
  mkdir((config + "/velmor").c_str(), 0555);
  return "XDG_CONFIG_HOME=" + config + " ";
}
std::string OwnFile(const e2e::GameDir& dir) { return dir.Path() + "/config/velmor/VELMOR.SET"; }

// On the main screen, so written after the game had left its own, and once.
void ExpectOneLineOnTheMainScreen(const std::string& screen, const std::string& line) {
  const size_t at = screen.find(line);
  EXPECT_TRUE(at != std::string::npos && at < screen.find("tty=")) << screen;
  EXPECT_EQ(screen.find("velmor:"), screen.rfind("velmor:")) << "one line only:\n"
                                                             << screen;
}

// What the game's directory holds after the game: as before it.
std::set<std::string> PlayedIn() {
  if (geteuid() != 0) return {"VELMOR.SET", "config", "velmor"};
  return {"VELMOR.SET", "config", "run", "velmor"};  // and nobody's runtime directory
}

// A game whose settings can be saved nowhere, run as an ordinary user on a
// screen wide enough for the line on stderr on one row.
class SaveE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.Ok());
    const std::string noPlace = NoPlaceToSave(dir_);
    std::string prefix, why;
    if (!e2e::Unprivileged(dir_.Path(), dir_.Bin(), dir_.Path() + "/run", prefix, why)) GTEST_SKIP() << why;
    testsupport::TmuxSession::Options wide;
    wide.width = 160;
    tmux_ = std::make_unique<testsupport::TmuxSession>(e2e::Wrapped(noPlace + prefix + dir_.Bin()), wide);
    ASSERT_TRUE(tmux_->Ok());
    reaper_ = std::make_unique<e2e::GameReaper>(*tmux_);
  }

  e2e::GameDir dir_{kPrevious};
  std::unique_ptr<testsupport::TmuxSession> tmux_;
  std::unique_ptr<e2e::GameReaper> reaper_;  // ends the game before the session goes
};

TEST_F(SaveE2E, FailedSaveShowsTheErrorBoxAndLeavesThePreviousFile) {
  testsupport::TmuxSession& tmux = *tmux_;
  const e2e::GameDir& dir = dir_;
  // The loaded settings are in use: five keys on the panel.
  ASSERT_EQ(e2e::WaitForKeys(tmux, 5), "");

  tmux.SendKeys({"M-x"});
  ASSERT_TRUE(tmux.WaitFor("Unable to save settings", 5000)) << tmux.Capture();
  EXPECT_TRUE(tmux.WaitFor("═ Error ═", 1000)) << tmux.Capture();
  EXPECT_TRUE(tmux.WaitFor(MiddleCut(OwnFile(dir), kMessageBoxTextWidth), 1000)) << tmux.Capture();
  EXPECT_TRUE(tmux.WaitFor(" OK ", 1000)) << tmux.Capture();
  EXPECT_TRUE(e2e::WaitForEnd(tmux, 300).empty()) << "ended before OK";

  tmux.SendKeys({"Enter"});
  EXPECT_EQ(e2e::WaitForEnd(tmux, 5000), "tty=same status=0") << tmux.Capture();
  ExpectOneLineOnTheMainScreen(tmux.Capture(), "velmor: cannot save settings to " + OwnFile(dir) +
                                                   ": Permission denied\n");
  EXPECT_EQ(e2e::Hex(dir.ReadSettings()), e2e::Hex(kPrevious));
  EXPECT_EQ(Entries(dir.Path()), PlayedIn());
}

TEST_F(SaveE2E, FailedSaveAfterAQuitSignalIsToldOnStderr) {
  testsupport::TmuxSession& tmux = *tmux_;
  const e2e::GameDir& dir = dir_;
  ASSERT_TRUE(tmux.WaitForRow(24, " F1 Help")) << tmux.Capture();
  const pid_t game = e2e::GamePid(tmux);
  ASSERT_GT(game, 0) << "no game process under the pane's shell";
  ASSERT_EQ(kill(game, SIGTERM), 0);

  EXPECT_EQ(e2e::WaitForEnd(tmux, 5000), "tty=same status=143") << tmux.Capture();
  EXPECT_EQ(e2e::TerminalModes(tmux), e2e::kPlainModes);
  const std::string screen = tmux.Capture();
  ExpectOneLineOnTheMainScreen(screen, "velmor: cannot save settings to " + OwnFile(dir) + ": Permission denied\n");
  EXPECT_EQ(screen.find("Unable to save settings"), std::string::npos) << screen;
  EXPECT_EQ(e2e::Hex(dir.ReadSettings()), e2e::Hex(kPrevious));
  EXPECT_EQ(Entries(dir.Path()), PlayedIn());
}

}  // namespace
