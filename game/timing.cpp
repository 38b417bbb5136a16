// Clock reading and waits.
#include "game/timing.h"

#include <algorithm>

int32_t ClockCs(platform::Clock& clock) { return clock.ReadCs(); }

int32_t SinceCs(int32_t start, int32_t now) {
  if (now < start) now += platform::kCsPerDay;  // past midnight
  return now - start;
}

int32_t UnitsCs(uint16_t Units, int16_t Speed) {
  // The factor is a 16-bit quantity; speeds far outside 1..23 wrap it.
  const int16_t factor = int16_t(25 - Speed);
  return int32_t(Units) * int32_t(factor);
}

void WaitUnits(uint16_t Units, const int16_t& Speed, platform::Clock& clock, bool (*stop)(),
               const std::function<int32_t(int32_t)>& during) {
  const int32_t Start = ClockCs(clock);
  for (;;) {
    if (stop && stop()) return;
    const int32_t Limit = UnitsCs(Units, Speed);
    const int32_t Elapsed = SinceCs(Start, ClockCs(clock));
    const int32_t wanted = during ? during(Elapsed) : 0;
    if (Elapsed > Limit) return;
    // The first reading that can end the wait, or the one during asked for.
    int32_t steps = Limit + 1 - Elapsed;
    if (wanted > Elapsed) steps = std::min(steps, wanted - Elapsed);
    clock.SleepTicks(steps);
  }
}
