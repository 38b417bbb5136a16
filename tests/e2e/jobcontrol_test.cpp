// Job control under an interactive shell: Ctrl+Z or SIGTSTP gives the
// terminal back (main screen, no mouse reports, the shell's tty modes) and
// stops the game; fg brings the whole screen back and the game goes on where
// the clock says. Started in the background, the game waits for fg without
// touching the terminal.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <tuple>

#include "tests/e2e/velmor_run.h"
#include "tests/support/tmux.h"

namespace {

using testsupport::TmuxSession;

std::string ReadFile(const std::string& path) {
  std::ifstream f(path);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// An interactive shell with job control in the pane, in the game's directory.
class JobControlE2E : public testing::Test {
 protected:
  void StartShell(const std::string& settings) {
    dir_ = std::make_unique<e2e::GameDir>(settings);
    ASSERT_TRUE(dir_->Ok());
    TmuxSession::Options o;
    o.cwd = dir_->Path();
    tmux_ = std::make_unique<TmuxSession>(
        "exec env PS1='$ ' HISTFILE=/dev/null bash --norc --noprofile -i", o);
    ASSERT_TRUE(tmux_->Ok());
    ASSERT_TRUE(tmux_->WaitFor("$ ", 10000)) << "the shell's prompt; saw:\n" << tmux_->Capture();
    // The shell's modes, to compare with while the game is stopped and after it.
    // set -b: job changes are reported at once, not at the next prompt.
    Shell("set -b; stty -a > tty.before", "tty.before");
  }
  // Runs a shell command that writes file, and waits until it has.
  void Shell(const std::string& command, const std::string& file) {
    tmux_->SendKeys({command, "Enter"});
    ASSERT_TRUE(e2e::Until([&] { return !ReadFile(dir_->Path() + "/" + file).empty(); }, 10000))
        << "the shell to write " << file << "; saw:\n"
        << tmux_->Capture();
  }
  void TearDown() override {
    if (tmux_) e2e::EndGame(*tmux_);
  }
  std::string Path(const std::string& f) const { return dir_->Path() + "/" + f; }

  std::unique_ptr<e2e::GameDir> dir_;
  std::unique_ptr<TmuxSession> tmux_;
};

enum class State { Melody, HelpBox };
enum class How { CtrlZ, Sigtstp };

class SuspendE2E : public JobControlE2E, public testing::WithParamInterface<std::tuple<State, How>> {};

TEST_P(SuspendE2E, StopsWithTheTerminalGivenBackAndResumesTheWholeScreen) {
  const auto [state, how] = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartShell(e2e::kSlowSettings));
  tmux_->SendKeys({"./velmor", "Enter"});
  ASSERT_TRUE(tmux_->WaitForRow(24, " F1 Help", 10000)) << "the game; saw:\n" << tmux_->Capture();
  if (state == State::Melody) {
    tmux_->SendKeys({"F2"});
    ASSERT_TRUE(tmux_->WaitFor("Listen carefully", 5000)) << "the melody; saw:\n" << tmux_->Capture();
  } else {
    tmux_->SendKeys({"F1"});
    ASSERT_TRUE(tmux_->WaitFor("Chose \"Start game\"", 5000)) << "the Help box; saw:\n" << tmux_->Capture();
  }
  const std::string before = tmux_->Capture();

  if (how == How::CtrlZ) {
    tmux_->SendKeys({"C-z"});
  } else {
    pid_t game = e2e::GamePid(*tmux_);
    ASSERT_GT(game, 0);
    kill(game, SIGTSTP);
  }
  ASSERT_TRUE(tmux_->WaitFor("Stopped", 10000)) << "the shell's report of the stop; saw:\n" << tmux_->Capture();
  // A click now would type nothing at the prompt: the pane reports no mouse.
  EXPECT_EQ(e2e::TerminalModes(*tmux_), e2e::kPlainModes);
  Shell("stty -a > tty.stopped", "tty.stopped");
  EXPECT_EQ(ReadFile(Path("tty.stopped")), ReadFile(Path("tty.before")));

  tmux_->SendKeys({"fg", "Enter"});
  if (state == State::Melody) {
    // The melody goes on by the clock: its one note is over, the player's turn comes.
    EXPECT_TRUE(tmux_->WaitFor("Your turn", 10000)) << "the player's turn; saw:\n" << tmux_->Capture();
    EXPECT_EQ(tmux_->CaptureRow(0), before.substr(0, before.find('\n')));
    EXPECT_TRUE(tmux_->WaitForRow(24, " F1 Help", 1000)) << tmux_->Capture();
  } else {
    EXPECT_TRUE(e2e::Until([&] { return tmux_->Capture() == before; }, 10000))
        << "the whole screen as before the stop:\n"
        << before << "\nsaw:\n"
        << tmux_->Capture();
  }
  EXPECT_EQ(tmux_->Format("#{alternate_on}#{mouse_sgr_flag}"), "11");

  // Still answering: Esc closes the box, Alt+X ends the game as always.
  tmux_->SendKeys({"Escape"});
  usleep(100 * 1000);
  tmux_->SendKeys({"M-x"});
  Shell("echo $? > status", "status");
  EXPECT_EQ(ReadFile(Path("status")), "0\n");
  Shell("stty -a > tty.after", "tty.after");
  EXPECT_EQ(ReadFile(Path("tty.after")), ReadFile(Path("tty.before")));
  EXPECT_EQ(e2e::TerminalModes(*tmux_), e2e::kPlainModes);
}

std::string SuspendName(const testing::TestParamInfo<SuspendE2E::ParamType>& info) {
  return std::string(std::get<0>(info.param) == State::Melody ? "Melody" : "HelpBox") +
         (std::get<1>(info.param) == How::CtrlZ ? "_CtrlZ" : "_SIGTSTP");
}

INSTANTIATE_TEST_SUITE_P(States, SuspendE2E,
                         testing::Combine(testing::Values(State::Melody, State::HelpBox),
                                          testing::Values(How::CtrlZ, How::Sigtstp)),
                         SuspendName);

TEST_F(JobControlE2E, StartedInTheBackgroundWaitsForTheForeground) {
  ASSERT_NO_FATAL_FAILURE(StartShell(e2e::kFastSettings));
  tmux_->SendKeys({"./velmor &", "Enter"});
  ASSERT_TRUE(tmux_->WaitFor("Stopped", 10000)) << "the shell's report of the stop; saw:\n" << tmux_->Capture();
  EXPECT_EQ(e2e::TerminalModes(*tmux_), e2e::kPlainModes);
  Shell("stty -a > tty.stopped", "tty.stopped");
  EXPECT_EQ(ReadFile(Path("tty.stopped")), ReadFile(Path("tty.before")));
  tmux_->SendKeys({"fg", "Enter"});
  EXPECT_TRUE(tmux_->WaitForRow(24, " F1 Help", 10000)) << "the game after fg; saw:\n" << tmux_->Capture();
  tmux_->SendKeys({"M-x"});
  Shell("echo $? > status", "status");
  EXPECT_EQ(ReadFile(Path("status")), "0\n");
}

}  // namespace
