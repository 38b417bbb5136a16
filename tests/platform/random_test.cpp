// Random numbers: range, repeatability with a seed, every value reachable.
#include "platform/random.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

using platform::Random;

TEST(Random, BoundsAndDegenerateLimits) {
  platform::SeedRandom(1);
  // A limit of zero or less leaves no value in range, so the result is 0; INT32_MIN is the edge
  // where negating the limit would overflow.
  for (int32_t n : {0, -1, INT32_MIN}) EXPECT_EQ(Random(n), 0) << n;
  for (int i = 0; i < 100; ++i) EXPECT_EQ(Random(1), 0);
  for (int32_t n : {2, 3, 10, 1000003, INT32_MAX}) {
    for (int i = 0; i < 200; ++i) {
      int32_t r = Random(n);
      ASSERT_GE(r, 0);
      ASSERT_LT(r, n);
    }
  }
}

TEST(Random, SameSeedSameSequence) {
  auto draw = [] {
    std::vector<int32_t> v;
    for (int i = 0; i < 50; ++i) v.push_back(Random(10));
    return v;
  };
  platform::SeedRandom(42);
  auto a = draw();
  platform::SeedRandom(42);
  // Seeding again is what restarts the sequence: without it this draw would continue after the
  // first 50 numbers.
  EXPECT_EQ(draw(), a);
  platform::SeedRandom(43);
  EXPECT_NE(draw(), a);
}

TEST(Random, EveryKeyIsDrawn) {
  platform::Randomize();
  std::array<int, 10> seen{};
  for (int i = 0; i < 2000; ++i) ++seen[size_t(Random(10))];
  // The spread is about 13 (the root of 2000 * 0.1 * 0.9), so a fair generator stays far above
  // 100.
  for (int k = 0; k < 10; ++k) EXPECT_GT(seen[size_t(k)], 100) << k;  // about 200 each
}

}  // namespace
