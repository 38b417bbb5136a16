// The system clock: CLOCK_MONOTONIC folded into one day of hundredths.
#include "platform/clock.h"

#include <algorithm>
#include <cerrno>
#include <ctime>

namespace platform {
namespace {

constexpr int64_t kNsPerCs = 10'000'000;

int64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Hundredths since local midnight, read once to seed the readings.
int64_t TimeOfDayCs() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  time_t secs = ts.tv_sec;
  localtime_r(&secs, &local);
  return ((int64_t(local.tm_hour) * 60 + local.tm_min) * 60 + local.tm_sec) * 100 +
         ts.tv_nsec / kNsPerCs;
}

class MonotonicClock : public Clock {
 public:
  // The offset is fixed once, so a later change of the system time never
  // stretches or cuts a wait.
  MonotonicClock() : offsetCs_(TimeOfDayCs() - MonotonicNs() / kNsPerCs) {}

  int32_t ReadCs() override {
    int64_t cs = (MonotonicNs() / kNsPerCs + offsetCs_) % kCsPerDay;
    if (cs < 0) cs += kCsPerDay;
    return int32_t(cs);
  }

  // Readings change on whole hundredths of the monotonic clock, so sleeping to
  // the next such boundary is exactly one step. A signal ends the sleep early,
  // which lets the caller notice it at once.
  void SleepTick() override { SleepTicks(1); }

  void SleepTicks(int32_t n) override {
    int64_t next = (MonotonicNs() / kNsPerCs + std::max<int32_t>(n, 1)) * kNsPerCs;
    timespec until{time_t(next / 1'000'000'000), long(next % 1'000'000'000)};
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
  }

  void SleepMs(int ms) override {
    if (ms <= 0) return;
    timespec d{time_t(ms / 1000), long(ms % 1000) * 1'000'000};
    clock_nanosleep(CLOCK_MONOTONIC, 0, &d, nullptr);
  }

 private:
  int64_t offsetCs_;
};

}  // namespace

Clock& SystemClock() {
  static MonotonicClock clock;
  return clock;
}

}  // namespace platform
