// The time of day in hundredths, and sleeping until it next changes.
#pragma once

#include <cstdint>

namespace platform {

constexpr int32_t kCsPerDay = 8640000;

class Clock {
 public:
  virtual ~Clock() = default;
  // Hundredths of a second since midnight, 0..8639999. Monotonic: follows
  // elapsed time, not the wall clock, folded into one day.
  virtual int32_t ReadCs() = 0;
  // Sleeps until the reading has probably moved on by one hundredth.
  virtual void SleepTick() = 0;
  // Sleeps until the reading has probably moved on by n hundredths (at least
  // one), so that a wait whose end is known wakes once, not at every step. A
  // signal ends the sleep early. A clock may wake sooner, as this default
  // does after one step: the caller reads it and sleeps again.
  virtual void SleepTicks(int32_t n) {
    (void)n;
    SleepTick();
  }
  // Sleeps for about ms milliseconds (used for short pauses outside waits).
  virtual void SleepMs(int ms) = 0;
};

// The real clock, read from CLOCK_MONOTONIC.
Clock& SystemClock();

}  // namespace platform
