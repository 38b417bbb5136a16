// The one fill function of written streams and graph cycles, on explicit
// times: silence put in when the frames are early, left out when they are
// late, the requests of a long stall taken at once, and notes kept whole.
#include "platform/sound/fill.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using platform::Fill;
using platform::Filled;
using platform::ToneSchedule;

constexpr unsigned kRate = 48000;
constexpr int64_t kMs = 1'000'000;
constexpr int64_t kT0 = 7'000 * kMs;
// 10 ms of frames.
constexpr int kN = 480;

// The sounding frames' first and last index, -1 when silent.
std::pair<int, int> Sounding(const std::vector<int16_t>& w) {
  int first = -1, last = -1;
  for (int i = 0; i < int(w.size()); ++i)
    if (w[i] != 0) {
      if (first < 0) first = i;
      last = i;
    }
  return {first, last};
}

// Frames that should end at the moment the request comes: on time, the
// note begins at its own frame; frames that stand for times 4 ms early put
// 4 ms of silence in first (192 frames), so the note begins that much later
// in them and its time is kept.
TEST(SoundFill, EarlyFramesBeginWithSilenceAndLateOnesLeaveItOut) {
  struct Case {
    const char* what;
    int64_t endNs;  // the time the n frames are to end at
    int64_t inserted, skipped;
    int onset;  // frame of the note's first sample among them
  };
  // The note is asked for 5 ms into the second stretch of 10 ms.
  const int64_t asked = kT0 + 15 * kMs;
  const Case cases[] = {
      {"on time", kT0 + 20 * kMs, 0, 0, 240},
      {"4 ms early", kT0 + 16 * kMs, 192, 0, 192 + 240},
      {"late within the slack", kT0 + 21 * kMs, 0, 0, 240},
      // Late by 3 ms with a slack of 2: the 3 ms of silence before the
      // note go, and it begins that much sooner.
      {"3 ms late", kT0 + 23 * kMs, 0, 144, 240 - 144},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ToneSchedule s(kRate, kT0);
    s.Add({asked, 880});
    std::vector<int16_t> w(kN);
    Fill(s, w.data(), kN, kT0 + 10 * kMs, 2 * kMs);  // the first stretch, silent
    const Filled f = Fill(s, w.data(), kN, c.endNs, 2 * kMs);
    EXPECT_EQ(f.inserted, c.inserted);
    EXPECT_EQ(f.skipped, c.skipped);
    EXPECT_EQ(f.onset, c.onset);
    EXPECT_EQ(f.askedNs, asked);
    // (The first sample of a fade in may round to 0.)
    EXPECT_NEAR(Sounding(w).first, c.onset, 1);
  }
}

// Silence is never left out of a note, however late the frames: the note
// goes on whole, and only the silence after it is won back.
TEST(SoundFill, ALateStreamKeepsTheNoteAndWinsTheDelayBackInTheSilenceAfter) {
  ToneSchedule s(kRate, kT0);
  s.Add({kT0 + 2 * kMs, 659});
  s.Add({kT0 + 32 * kMs, 0});
  std::vector<int16_t> w;
  int64_t skipped = 0;
  // Every stretch 20 ms late.
  for (int k = 1; k <= 8; ++k) {
    std::vector<int16_t> part(kN);
    const Filled f = Fill(s, part.data(), kN, kT0 + k * 10 * kMs + 20 * kMs, 2 * kMs);
    skipped += f.skipped;
    w.insert(w.end(), part.begin(), part.end());
  }
  const auto [first, last] = Sounding(w);
  // 30 ms of note and its 2 ms fade: 1440 + 96 frames.
  EXPECT_NEAR(last - first + 1, 1440 + 96, 2);
  EXPECT_GE(skipped, 20 * 48);
}

// After a stall of more than 3 s the requests of that time are taken at
// once: a note asked for during it and still on begins in these frames, not
// 3.7 s back where it was asked for, and the notes over by then are gone.
TEST(SoundFill, AfterALongStallTheRequestsOfThatTimeAreTakenAtOnce) {
  ToneSchedule s(kRate, kT0);
  s.Add({kT0 + 100 * kMs, 523});
  s.Add({kT0 + 200 * kMs, 0});
  s.Add({kT0 + 300 * kMs, 784});
  std::vector<int16_t> w(kN);
  const Filled f = Fill(s, w.data(), kN, kT0 + 4'000 * kMs, 2 * kMs);
  EXPECT_EQ(s.Pending(), 0u);
  EXPECT_EQ(f.onset, 0);
  EXPECT_EQ(f.askedNs, kT0 + 300 * kMs);
  EXPECT_NEAR(Sounding(w).first, 0, 1);
  EXPECT_EQ(Sounding(w).second, kN - 1);
}

}  // namespace
