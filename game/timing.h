// The clock reading and the wait in time units that measures tones and pauses.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/clock.h"

// Hundredths of a second since midnight, 0..8639999.
int32_t ClockCs(platform::Clock& clock);

// Waits Units time units of (25 - Speed) hundredths each. Speed is read again
// on every reading of the clock. The wait ends at the first reading more than
// the limit after the start, sleeping one clock step between readings; it
// processes no events. When stop is given and returns true the wait ends at
// once.
void WaitUnits(uint16_t Units, const int16_t& Speed, platform::Clock& clock,
               bool (*stop)() = nullptr);
// The same wait, calling during(Elapsed) with the hundredths since its start
// at every reading of the clock, before the limit is tested.
void WaitUnits(uint16_t Units, const int16_t& Speed, platform::Clock& clock, bool (*stop)(),
               const std::function<void(int32_t)>& during);
