// The clock reading and the wait in time units that measures tones and pauses.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/clock.h"

// Hundredths of a second since midnight, 0..8639999.
int32_t ClockCs(platform::Clock& clock);

// The hundredths from the clock reading start to the later reading now, across
// midnight.
int32_t SinceCs(int32_t start, int32_t now);

// The length of Units time units at Speed, in hundredths: Units * (25 - Speed).
int32_t UnitsCs(uint16_t Units, int16_t Speed);

// Waits Units time units of (25 - Speed) hundredths each. Speed is read again
// on every reading of the clock. The wait ends at the first reading more than
// the limit after the start; between readings it sleeps until the reading
// that can end it, so a note costs one wake-up, not one a hundredth. It
// processes no events. When stop is given and returns true the wait ends at
// once; a signal ends a sleep early, so stop is asked again then.
// When during is given it is called with the hundredths since the start at
// every reading of the clock, before the limit is tested, and returns the
// Elapsed at which it wants the next reading, or 0 when it wants none.
void WaitUnits(uint16_t Units, const int16_t& Speed, platform::Clock& clock,
               bool (*stop)() = nullptr, const std::function<int32_t(int32_t)>& during = nullptr);
