// A stop (Ctrl+Z) in the middle of a note of the computer's melody. Each case
// runs in a child with a session of its own, so the stop itself is skipped
// as in any orphaned process group; the time it lasts is the clock moved on
// while the terminal is given back.
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "game/gamedialog.h"
#include "game/melody.h"
#include "platform/signals.h"
#include "tests/support/game_fixture.h"

namespace {

using gametest::GameTest;
using gametest::SettingsValues;
using Note = platform::ToneRecorder::Note;

platform::FakeClock* stopClock = nullptr;
int32_t stoppedCs = 0;
int leaves = 0, reentries = 0;

struct StopCase {
  const char* name;
  int32_t stoppedCs;
  // The notes heard, as (start, stop) from the note's start; at speed 12 a
  // note lasts 40 hundredths and the stop comes 10 in.
  std::vector<std::pair<int32_t, int32_t>> heard;
  int32_t turnCs;  // from the note's start to the player's turn
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class StopInANote : public GameTest, public testing::WithParamInterface<StopCase> {
 protected:
  // Exits 0 when the game heard, showed and timed what the case says; else
  // tells what it saw.
  [[noreturn]] void Play(const StopCase& c) {
    setsid();
    stopClock = &h.Clock();
    stoppedCs = c.stoppedCs;
    platform::InstallSignalHandlers([] {}, {[] {
                                              ++leaves;
                                              stopClock->Advance(stoppedCs);
                                            },
                                            [] { ++reentries; }});
    SettingsValues v;
    v.playTunes = false;
    Start(v);
    int32_t raisedAt = -1;
    OnTick([&] {
      if (raisedAt >= 0 || !h.Tone().Sounding()) return;
      if (h.Clock().Now() - h.Tone().Notes().back().startCs < 10) return;
      raisedAt = h.Clock().Now();
      raise(SIGTSTP);
    });
    Send(cmStartGame);
    OnTick(nullptr);

    std::string why;
    const std::vector<Note>& notes = h.Tone().Notes();
    const uint16_t hz = NoteFrequencyOf(MelodyKeys().at(0));
    const int32_t start = notes.empty() ? 0 : notes[0].startCs;
    std::vector<std::pair<int32_t, int32_t>> heard;
    for (const Note& n : notes) {
      if (n.hz != hz) why += "a note of " + std::to_string(n.hz) + " Hz; ";
      heard.emplace_back(n.startCs - start, n.stopCs - start);
    }
    if (raisedAt - start != 10) why += "the stop raised at " + std::to_string(raisedAt - start) + "; ";
    if (heard != c.heard) {
      why += "heard";
      for (auto [from, to] : heard) why += " " + std::to_string(from) + ".." + std::to_string(to);
      why += "; ";
    }
    if (leaves != 1 || reentries != 1)
      why += std::to_string(leaves) + " leaves, " + std::to_string(reentries) + " re-entries; ";
    if (h.Clock().Now() - start != c.turnCs)
      why += "the turn came at " + std::to_string(h.Clock().Now() - start) + "; ";
    if (MessageRow() != "Your turn ...") why += "the message \"" + MessageRow() + "\"; ";
    std::fprintf(stderr, "%s\n", why.c_str());
    // This child ran its own SetUp, and its _exit skips the TearDown.
    std::error_code ec;
    std::filesystem::remove_all(SettingsFile().parent_path(), ec);
    _exit(why.empty() ? 0 : 1);
  }
};

TEST_P(StopInANote, IsCarriedOutAtOnceAndTheNoteSoundsOnlyForWhatTheClockLeavesIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(Play(GetParam()), testing::ExitedWithCode(0), "");
}

// The tone stops at the reading the stop came at; when time is left it sounds
// again one tick after the continue, and the note ends where the clock says.
INSTANTIATE_TEST_SUITE_P(GameDialog, StopInANote,
                         testing::Values(StopCase{"ShorterThanTheRest", 15, {{0, 10}, {26, 40}}, 40},
                                         StopCase{"LongerThanTheNote", 100, {{0, 10}}, 110}),
                         [](const testing::TestParamInfo<StopCase>& i) { return std::string(i.param.name); });

}  // namespace
