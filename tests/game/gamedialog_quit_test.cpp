// A quitting signal in the middle of a melody. The request stays set for the
// rest of the process, so the test runs in a process of its own: the tests
// after it in the same program would otherwise all see a quit.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "game/gamedialog.h"
#include "platform/signals.h"
#include "tests/support/game_fixture.h"

namespace {

using gametest::GameTest;
using gametest::SettingsValues;
using E = platform::ToneRecorder::Event;

// Runs body in a child process; its failures are printed there and make its
// status, which the test checks here.
template <class Body>
void InOwnProcess(Body body) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    body();
    std::fflush(nullptr);
    _exit(testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child process failed (status " << status << ")";
}

TEST_F(GameTest, ASignalDuringAMelodyStopsTheToneAndEndsTheProgramWithTheSettingsSaved) {
  InOwnProcess([&] {
    Start();  // tunes on: the closing tune must not hold up the end either
    // Half way through a turn of ten notes, reached by repeating nine.
    for (int i = 0; i < 9; ++i) D().Melody->Append(int8_t(i % 8 + 1), 3);
    D().Playing = true;
    D().Settings->Speed = 9;
    for (int i = 0; i < 9; ++i) h.Text(std::string(1, char('0' + i % 8 + 1)));

    const size_t before = h.Tone().Notes().size();  // the opening tune
    int32_t quitAt = -1;
    OnTick([&] {
      // The second note of the computer's turn, 20 hundredths in.
      const auto& notes = h.Tone().Notes();
      if (quitAt >= 0 || notes.size() != before + 9 + 2 || !h.Tone().Sounding()) return;
      if (h.Clock().Now() - notes.back().startCs < 20) return;
      quitAt = h.Clock().Now();
      platform::RequestQuit(SIGTERM);
    });
    bool askedForMore = false;
    h.WhenIdle([&] { askedForMore = true; });
    h.Run();
    OnTick(nullptr);

    ASSERT_GE(quitAt, 0) << "the computer's turn never reached its second note";
    EXPECT_FALSE(askedForMore) << "the program's loop went on after the signal";
    EXPECT_TRUE(h.Quitted());
    const auto& notes = h.Tone().Notes();
    ASSERT_EQ(notes.size(), before + 9 + 2);
    EXPECT_EQ(notes.back().stopCs, quitAt) << "the tone stops at once";
    EXPECT_EQ(D().Settings->Speed, 9);

    // The end: no more tones, no more waiting, the settings written.
    const size_t events = h.Tone().Events().size();
    h.Stop();
    for (size_t i = events; i < h.Tone().Events().size(); ++i)
      EXPECT_EQ(h.Tone().Events()[i].kind, E::Stop) << "event " << i;
    EXPECT_EQ(h.Clock().Now(), quitAt);
    SettingsValues saved;
    saved.speed = 9;
    EXPECT_EQ(ReadSettingsFile(), gametest::SettingsBytes(saved));
  });
}

}  // namespace
