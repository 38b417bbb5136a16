// The test clock.
#include "platform/doubles/fake_clock.h"

namespace platform {

// Moves time by the sleeps asked of it and counts readings and sleeps, with each step folded into
// one day by Set.
int32_t FakeClock::ReadCs() {
  ++reads_;
  return now_;
}

void FakeClock::SleepTick() {
  ++ticks_;
  ++sleeps_;
  Advance(1);
  if (tickHook_) tickHook_();
}

void FakeClock::SleepTicks(int32_t n) {
  if (!wholeSleeps_) {
    SleepTick();
    return;
  }
  ++sleeps_;
  Advance(n < 1 ? 1 : n);
  if (tickHook_) tickHook_();
}

void FakeClock::SleepMs(int ms) {
  // Rounds up, so 15 ms gives (15 + 9) / 10 = 2 hundredths.
  if (ms > 0) Advance(int32_t((int64_t(ms) + 9) / 10));
}

void FakeClock::Set(int32_t cs) {
  int32_t r = cs % kCsPerDay;
  now_ = r < 0 ? r + kCsPerDay : r;
}

void FakeClock::Advance(int32_t cs) { Set(int32_t((int64_t(now_) + cs) % kCsPerDay)); }

}  // namespace platform
