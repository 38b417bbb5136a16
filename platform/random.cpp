// Random numbers from a Mersenne Twister, drawn by rejection so that every
// result below the bound is equally likely.
#include "platform/random.h"

#include <ctime>
#include <random>

namespace platform {
namespace {

std::mt19937& Generator() {
  static std::mt19937 gen(5489u);
  return gen;
}

}  // namespace

void Randomize() {
  timespec real{}, mono{};
  clock_gettime(CLOCK_REALTIME, &real);
  clock_gettime(CLOCK_MONOTONIC, &mono);
  std::seed_seq seq{uint32_t(real.tv_sec), uint32_t(real.tv_nsec), uint32_t(mono.tv_nsec)};
  Generator().seed(seq);
}

void SeedRandom(uint32_t seed) { Generator().seed(seed); }

int32_t Random(int32_t N) {
  if (N <= 0) return 0;
  const uint64_t range = uint64_t(1) << 32;
  const uint64_t n = uint64_t(N);
  // The largest multiple of N that fits in 32 bits: draws at or above it
  // would favour the small results.
  const uint64_t limit = range - range % n;
  uint64_t x;
  do {
    x = Generator()();
  } while (x >= limit);
  return int32_t(x % n);
}

}  // namespace platform
