// A clock for tests: time moves only when the code under test sleeps or the
// test sets it.
#pragma once

#include <functional>

#include "platform/clock.h"

namespace platform {

class FakeClock : public Clock {
 public:
  explicit FakeClock(int32_t startCs = 0) { Set(startCs); }

  int32_t ReadCs() override;
  void SleepTick() override;  // one hundredth on
  // One hundredth on, as SleepTick; with whole sleeps, n at once (as the
  // system clock sleeps).
  void SleepTicks(int32_t n) override;
  void SleepMs(int ms) override;  // ms/10 hundredths on, rounded up

  // Any value is folded into 0..kCsPerDay-1, so tests can cross midnight.
  void Set(int32_t cs);
  void Advance(int32_t cs);

  int32_t Now() const { return now_; }
  int Ticks() const { return ticks_; }    // SleepTick calls so far
  int Sleeps() const { return sleeps_; }  // sleeps of either kind so far
  void SetWholeSleeps(bool on) { wholeSleeps_ = on; }
  int Reads() const { return reads_; }  // ReadCs calls so far

  // Called after each SleepTick, for tests that change things mid-wait.
  void SetTickHook(std::function<void()> hook) { tickHook_ = std::move(hook); }

 private:
  int32_t now_ = 0;
  int ticks_ = 0;
  int sleeps_ = 0;
  bool wholeSleeps_ = false;
  int reads_ = 0;
  std::function<void()> tickHook_;
};

}  // namespace platform
