// The fake clock's stepping and folding, and the system clock's readings.
#include "platform/clock.h"

#include <gtest/gtest.h>

#include "platform/doubles/fake_clock.h"

namespace {

using platform::FakeClock;
using platform::kCsPerDay;

TEST(FakeClock, SleepsMoveTimeAndFoldAtMidnight) {
  struct Case {
    int ms;
    int32_t advanced;
  } sleeps[] = {{0, 0}, {-5, 0}, {1, 1}, {10, 1}, {11, 2}, {130, 13}};
  for (const auto& c : sleeps) {
    FakeClock clock(100);
    clock.SleepMs(c.ms);
    EXPECT_EQ(clock.Now(), 100 + c.advanced) << c.ms << " ms";
  }

  struct Fold {
    int32_t set, want;
  } folds[] = {{-1, kCsPerDay - 1}, {kCsPerDay, 0}, {2 * kCsPerDay + 5, 5}, {-kCsPerDay, 0}};
  for (const auto& f : folds) {
    FakeClock clock;
    clock.Set(f.set);
    EXPECT_EQ(clock.ReadCs(), f.want) << f.set;
  }

  FakeClock clock(kCsPerDay - 1);
  clock.SleepTick();
  EXPECT_EQ(clock.ReadCs(), 0);
  clock.SleepMs(25);
  EXPECT_EQ(clock.ReadCs(), 3);
  EXPECT_EQ(clock.Ticks(), 1);
}

int32_t Forward(int32_t from, int32_t to) { return (to - from + kCsPerDay) % kCsPerDay; }

TEST(SystemClock, ReadingsStayInADayAndEachTickMovesThemOn) {
  platform::Clock& clock = platform::SystemClock();
  int32_t before = clock.ReadCs();
  for (int i = 0; i < 3; ++i) {
    clock.SleepTick();
    int32_t now = clock.ReadCs();
    ASSERT_GE(now, 0);
    ASSERT_LT(now, kCsPerDay);
    // Monotonic and never standing still across a tick; a huge step back
    // would show as a forward distance of nearly a day.
    int32_t step = Forward(before, now);
    EXPECT_GE(step, 1);
    EXPECT_LT(step, kCsPerDay / 2);
    before = now;
  }
  // A longer sleep wakes no earlier than asked (a signal aside).
  clock.SleepTicks(3);
  EXPECT_GE(Forward(before, clock.ReadCs()), 3);
}

}  // namespace
