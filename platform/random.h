// The program's random numbers.
#pragma once

#include <cstdint>

namespace platform {

// Seeds the generator from the clock.
void Randomize();
// Seeds it with a fixed value, so tests get a known sequence.
void SeedRandom(uint32_t seed);
// A uniform integer 0..N-1 without modulo bias; 0 when N <= 0.
int32_t Random(int32_t N);

}  // namespace platform
