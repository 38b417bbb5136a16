// Waits in time units on the fake clock.
#include "game/timing.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/doubles/fake_clock.h"

namespace {

using platform::FakeClock;
using platform::kCsPerDay;

// A wait is one reading, then a sleep and a reading per step, and it ends at
// the first reading more than Units * (25 - Speed) after the start.
TEST(WaitUnits, EndsAtTheFirstReadingPastTheLimit) {
  struct Case {
    int16_t speed;
    uint16_t units;
    int32_t start;
    int ticks;
  } cases[] = {
      // clang-format off
      {12, 3, 1000, 40},              // limit 39
      {23, 3, 1000, 7},               // 2 a unit
      {1, 3, 1000, 73},               // 24 a unit
      {12, 3, kCsPerDay - 10, 40},    // across midnight
      {25, 3, kCsPerDay - 1, 1},      // limit 0, the reading wraps to 0
      {12, 0, 1000, 1},               // no units: limit 0
      {24, 3, 1000, 4},               // 1 a unit
      {25, 3, 1000, 1},               // limit 0: until the reading changes
      {26, 3, 1000, 0},               // negative limit: at once
      {32767, 3, 1000, 0},
      {-32743, 3, 1000, 0},           // 25 - Speed wraps to -32768
      {-32768, 3, 1000, 0},           // wraps to -32743
      {-32742, 1, 1000, 32768},       // 32767 a unit, the largest factor
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "speed " << c.speed << " units " << c.units);
    FakeClock clock(c.start);
    WaitUnits(c.units, c.speed, clock);
    EXPECT_EQ(clock.Ticks(), c.ticks);
    EXPECT_EQ(clock.Reads(), c.ticks + 2);  // start, then one reading per step
    EXPECT_EQ(clock.Now(), (c.start + c.ticks) % kCsPerDay);

    // A clock that sleeps as long as asked: one sleep to the same reading.
    FakeClock whole(c.start);
    whole.SetWholeSleeps(true);
    WaitUnits(c.units, c.speed, whole);
    EXPECT_EQ(whole.Sleeps(), c.ticks > 0 ? 1 : 0);
    EXPECT_EQ(whole.Now(), (c.start + c.ticks) % kCsPerDay);
  }
}

// What the wait does between its readings is asked for by during: a reading
// at the hundredth it names, then on to the end.
TEST(WaitUnits, WakesWhereDuringAsks) {
  FakeClock clock(500);
  clock.SetWholeSleeps(true);
  int16_t speed = 12;  // limit 39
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
    if (clock.Now() == 10) speed = 23;  // limit drops from 39 to 6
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
