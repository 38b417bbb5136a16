// SIGTERM, SIGHUP and SIGINT end the game on its normal path from any state:
// the terminal is given back, the settings are saved, and the exit status
// tells the shell which signal it was.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <tuple>

#include "tests/e2e/velmor_run.h"
#include "tests/support/tmux.h"

namespace {

enum class State { Idle, Melody, HelpBox };

const char* Name(State s) {
  switch (s) {
    case State::Idle: return "Idle";
    case State::Melody: return "Melody";
    case State::HelpBox: return "HelpBox";
  }
  return "";
}
void PrintTo(State s, std::ostream* os) { *os << Name(s); }

class SignalE2E : public testing::TestWithParam<std::tuple<int, State>> {};

TEST_P(SignalE2E, EndsCleanlyWithTheSignalsStatus) {
  const auto [sig, state] = GetParam();
  // At speed 1 the first note lasts 0.72 s: the signal comes while it sounds.
  const std::string settings = state == State::Melody ? e2e::kSlowSettings : e2e::kFastSettings;
  e2e::GameDir dir(settings);
  ASSERT_TRUE(dir.Ok());
  testsupport::TmuxSession tmux(e2e::Wrapped(dir.Bin()));
  ASSERT_TRUE(tmux.Ok());
  e2e::GameReaper reaper{tmux};
  ASSERT_TRUE(tmux.WaitForRow(24, " F1 Help")) << tmux.Capture();

  if (state == State::Melody) {
    tmux.SendKeys({"F2"});
    ASSERT_TRUE(tmux.WaitFor("Listen carefully", 2000)) << tmux.Capture();
  } else if (state == State::HelpBox) {
    tmux.SendKeys({"F1"});
    ASSERT_TRUE(tmux.WaitFor("Chose \"Start game\"", 2000)) << tmux.Capture();
  }
  // Gone from the disk: only the save at the end can bring it back.
  ASSERT_EQ(std::remove(dir.SettingsPath().c_str()), 0);

  pid_t game = e2e::GamePid(tmux);
  ASSERT_GT(game, 0);
  ASSERT_EQ(kill(game, sig), 0);

  EXPECT_EQ(e2e::WaitForEnd(tmux, 5000), "tty=same status=" + std::to_string(128 + sig)) << tmux.Capture();
  EXPECT_EQ(e2e::TerminalModes(tmux), e2e::kPlainModes);
  EXPECT_EQ(e2e::Hex(dir.ReadSettings()), e2e::Hex(settings));
}

INSTANTIATE_TEST_SUITE_P(
    States, SignalE2E,
    testing::Combine(testing::Values(SIGTERM, SIGHUP, SIGINT),
                     testing::Values(State::Idle, State::Melody, State::HelpBox)),
    [](const testing::TestParamInfo<SignalE2E::ParamType>& i) {
      return std::string(sigabbrev_np(std::get<0>(i.param))) + "_" + Name(std::get<1>(i.param));
    });

}  // namespace
