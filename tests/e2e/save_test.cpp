// A settings file that cannot be written: the error box names the file, the
// game still ends with status 0 and the previous file is left as it was; after
// a quit signal, when no box can run, one line on stderr tells it instead.
#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "tests/e2e/velmor_run.h"
#include "tests/support/tmux.h"
#include "tui/msgbox.h"
#include "tui/textcut.h"

namespace {

// Five keys, a melody made anew each turn, no tunes, speed 23: not the defaults.
const std::string kPrevious("\x15\x27\x05\x00\x00\x00\x17\x00", 8);

std::string Which(const char* name) {
  for (const char* dir : {"/usr/bin/", "/bin/", "/usr/sbin/", "/sbin/"}) {
    std::string p = std::string(dir) + name;
    if (access(p.c_str(), X_OK) == 0) return p;
  }
  return "";
}

int Run(const std::string& command) {
  int st = std::system((command + " >/dev/null 2>&1").c_str());
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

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

// Makes dir and its settings file unwritable for the game: prefix is what to
// put before its command; false with the reason in why when that cannot be
// done. Root writes anywhere, so as root the game runs as user nobody in the
// directory root owns; anyone else just loses the write permission (on the
// file too, which its owner could otherwise still write in place).
bool Unprivileged(const e2e::GameDir& dir, std::string& prefix, std::string& why) {
  if (geteuid() != 0) {
    chmod(dir.SettingsPath().c_str(), 0444);
    chmod(dir.Path().c_str(), 0555);
    if (access(dir.Path().c_str(), W_OK) == 0) why = "the directory stays writable after chmod 555";
    return why.empty();
  }
  const passwd* nobody = getpwnam("nobody");
  if (!nobody) {
    why = "running as root and there is no user nobody";
    return false;
  }
  if (std::string setpriv = Which("setpriv"); !setpriv.empty()) {
    prefix = setpriv + " --reuid=" + std::to_string(nobody->pw_uid) + " --regid=" +
             std::to_string(nobody->pw_gid) + " --clear-groups ";
  } else if (std::string runuser = Which("runuser"); !runuser.empty()) {
    prefix = runuser + " -u nobody -- ";
  } else {
    why = "running as root without setpriv or runuser";
    return false;
  }
  if (Run(prefix + "true") != 0) {
    why = "cannot switch to user nobody here";
  } else if (Run(prefix + "test -x " + dir.Bin()) != 0) {
    why = "user nobody cannot run the game from " + dir.Path();
  } else if (Run(prefix + "test -w " + dir.Path()) == 0) {
    why = "user nobody can write into " + dir.Path();
  }
  return why.empty();
}

TEST(SaveE2E, FailedSaveShowsTheErrorBoxAndLeavesThePreviousFile) {
  e2e::GameDir dir(kPrevious);
  ASSERT_TRUE(dir.Ok());
  std::string prefix, why;
  if (!Unprivileged(dir, prefix, why)) GTEST_SKIP() << why;

  testsupport::TmuxSession tmux(e2e::Wrapped(prefix + dir.Bin()));
  ASSERT_TRUE(tmux.Ok());
  e2e::GameReaper reaper{tmux};
  ASSERT_TRUE(tmux.WaitForRow(24, " F1 Help")) << tmux.Capture();
  // The loaded settings are in use: five keys on the panel.
  EXPECT_TRUE(tmux.WaitFor(" 5 ")) << tmux.Capture();
  EXPECT_EQ(tmux.Capture().find(" 6 "), std::string::npos) << tmux.Capture();

  tmux.SendKeys({"M-x"});
  ASSERT_TRUE(tmux.WaitFor("Unable to save settings", 5000)) << tmux.Capture();
  EXPECT_TRUE(tmux.WaitFor("═ Error ═", 1000)) << tmux.Capture();
  EXPECT_TRUE(tmux.WaitFor(MiddleCut(dir.SettingsPath(), kMessageBoxTextWidth), 1000)) << tmux.Capture();
  EXPECT_TRUE(tmux.WaitFor(" OK ", 1000)) << tmux.Capture();
  EXPECT_TRUE(e2e::WaitForEnd(tmux, 300).empty()) << "ended before OK";

  tmux.SendKeys({"Enter"});
  EXPECT_EQ(e2e::WaitForEnd(tmux, 5000), "tty=same status=0") << tmux.Capture();
  EXPECT_EQ(e2e::Hex(dir.ReadSettings()), e2e::Hex(kPrevious));
  EXPECT_EQ(Entries(dir.Path()), (std::set<std::string>{"VELMOR.SET", "velmor"}));
}

TEST(SaveE2E, FailedSaveAfterAQuitSignalIsToldOnStderr) {
  e2e::GameDir dir(kPrevious);
  ASSERT_TRUE(dir.Ok());
  std::string prefix, why;
  if (!Unprivileged(dir, prefix, why)) GTEST_SKIP() << why;

  // Wide enough for the whole line on one row.
  testsupport::TmuxSession::Options wide;
  wide.width = 160;
  testsupport::TmuxSession tmux(e2e::Wrapped(prefix + dir.Bin()), wide);
  ASSERT_TRUE(tmux.Ok());
  e2e::GameReaper reaper{tmux};
  ASSERT_TRUE(tmux.WaitForRow(24, " F1 Help")) << tmux.Capture();
  const pid_t game = e2e::GamePid(tmux);
  ASSERT_GT(game, 0) << "no game process under the pane's shell";
  ASSERT_EQ(kill(game, SIGTERM), 0);

  EXPECT_EQ(e2e::WaitForEnd(tmux, 5000), "tty=same status=143") << tmux.Capture();
  EXPECT_EQ(e2e::TerminalModes(tmux), e2e::kPlainModes);
  // On the main screen, so written after the game had left its own.
  const std::string line =
      "velmor: cannot save settings to " + dir.SettingsPath() + ": Permission denied\n";
  const std::string screen = tmux.Capture();
  const size_t at = screen.find(line);
  EXPECT_TRUE(at != std::string::npos && at < screen.find("tty=")) << screen;
  EXPECT_EQ(screen.find("velmor:"), screen.rfind("velmor:")) << "one line only:\n"
                                                             << screen;
  EXPECT_EQ(screen.find("Unable to save settings"), std::string::npos) << screen;
  EXPECT_EQ(e2e::Hex(dir.ReadSettings()), e2e::Hex(kPrevious));
  EXPECT_EQ(Entries(dir.Path()), (std::set<std::string>{"VELMOR.SET", "velmor"}));
}

}  // namespace
