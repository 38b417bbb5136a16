// Waits in time units on the fake clock.
#include "game/timing.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/doubles/fake_clock.h"

namespace {

using platform::FakeClock;

// Hundredths in a day: 24 * 60 * 60 * 100.
constexpr int32_t kDay = 8640000;

// How often a wait may ask whether to stop before the test gives it up: one
// that misses its end (at midnight, say) would otherwise run on for good.
int gAsked = 0, gAskedAllowed = 0;
bool GiveUp() { return ++gAsked > gAskedAllowed; }

// A wait is one reading, then a sleep and a reading per step, and it ends at
// the first reading more than Units * (25 - Speed) hundredths after the
// start, the factor taken in 16 bits. Each row's figures are worked out by
// hand from that rule.
TEST(WaitUnits, EndsAtTheFirstReadingPastTheLimit) {
  struct Case {
    int16_t speed;
    uint16_t units;
    int32_t start;
    int ticks;  // hundredths from the start to the reading that ends the wait
  } cases[] = {
      // clang-format off
      {12, 3, 1000, 40},          // 3 units of 13: 390 ms, ended at the 40th hundredth
      {23, 3, 1000, 7},           // 3 units of 2: 60 ms
      {1, 3, 1000, 73},           // 3 units of 24: 720 ms
      {12, 3, kDay - 10, 40},     // across midnight: 10 before it, 30 after
      {25, 3, kDay - 1, 1},       // 3 units of 0: the next reading, 0 after midnight
      {12, 0, 1000, 1},           // no units: the next reading
      {24, 3, 1000, 4},           // 3 units of 1: 30 ms
      {25, 3, 1000, 1},           // units of 0: until the reading changes
      {26, 3, 1000, 0},           // units of -1: the first reading is past the limit
      {32767, 3, 1000, 0},        // 25 - 32767 = -32742 a unit
      {-32743, 3, 1000, 0},       // 25 + 32743 = 32768 wraps to -32768 a unit
      {-32768, 3, 1000, 0},       // 25 + 32768 = 32793 wraps to -32743 a unit
      {-32742, 1, 1000, 32768},   // 25 + 32742 = 32767, the largest unit
      // clang-format on
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "speed " << c.speed << " units " << c.units);
    FakeClock clock(c.start);
    ASSERT_EQ(clock.Now(), c.start) << "a reading of the day";
    // Asked once a reading.
    gAsked = 0;
    gAskedAllowed = c.ticks + 1;
    WaitUnits(c.units, c.speed, clock, GiveUp);
    EXPECT_EQ(clock.Ticks(), c.ticks);
    EXPECT_EQ(clock.Reads(), c.ticks + 2);  // start, then one reading per step
    EXPECT_EQ(clock.Now(), (c.start + c.ticks) % kDay);

    // A clock that sleeps as long as asked: one sleep to the same reading.
    FakeClock whole(c.start);
    whole.SetWholeSleeps(true);
    gAsked = 0;
    gAskedAllowed = 2;
    WaitUnits(c.units, c.speed, whole, GiveUp);
    EXPECT_EQ(whole.Sleeps(), c.ticks > 0 ? 1 : 0);
    EXPECT_EQ(whole.Now(), (c.start + c.ticks) % kDay);
  }
}

// What the wait does between its readings is asked for by during: a reading
// at the hundredth it names, then on to the end.
TEST(WaitUnits, WakesWhereDuringAsks) {
  FakeClock clock(500);
  clock.SetWholeSleeps(true);
  int16_t speed = 12;  // 3 units of 13: a limit of 39
  std::vector<int32_t> seen;
  WaitUnits(3, speed, clock, nullptr, [&](int32_t elapsed) -> int32_t {
    seen.push_back(elapsed);
    return elapsed < 4 ? 4 : 0;
  });
  EXPECT_EQ(seen, (std::vector<int32_t>{0, 4, 40}));
  EXPECT_EQ(clock.Now(), 540);
}

TEST(WaitUnits, ACoarseClockEndsAtTheFirstReadingPastTheLimit) {
  FakeClock clock(500);
  clock.SetTickHook([&] { clock.Advance(6); });  // steps of 7
  int16_t speed = 12;
  WaitUnits(3, speed, clock);
  EXPECT_EQ(clock.Now(), 500 + 42);  // 35 is not past 39, 42 is
}

TEST(WaitUnits, ReadsSpeedOnEveryPoll) {
  FakeClock clock(0);
  int16_t speed = 12;
  clock.SetTickHook([&] {
    if (clock.Now() == 10) speed = 23;  // the limit drops from 3 * 13 = 39 to 3 * 2 = 6
  });
  WaitUnits(3, speed, clock);
  EXPECT_EQ(clock.Ticks(), 10);
}

bool stopNow = false;

TEST(WaitUnits, StopEndsTheWaitAtOnce) {
  FakeClock clock(0);
  int16_t speed = 12;
  stopNow = false;
  clock.SetTickHook([&] { stopNow = clock.Now() == 5; });
  WaitUnits(3, speed, clock, [] { return stopNow; });
  EXPECT_EQ(clock.Ticks(), 5);
}

}  // namespace
