// The one line a benchmark prints per figure for scripts/bench-table:
//   BENCH <key> <value> <unit> <cmp> <limit> <label ...>
// cmp is <, <=, >= or = (the target is "value cmp limit"), or - with limit -
// for a figure without a target. key and unit hold no blanks; the label runs
// to the end of the line.
#pragma once

#include <cmath>
#include <cstdio>

inline void BenchLine(const char* key, double value, const char* unit, const char* cmp, double limit,
                      const char* label) {
  // Whole numbers (bytes) stay whole; the rest get three decimals.
  const char* fmt = value == std::floor(value) && std::fabs(value) < 1e15 ? "%.0f" : "%.3f";
  std::printf("BENCH %s ", key);
  std::printf(fmt, value);
  std::printf(" %s %s ", unit, cmp);
  if (cmp[0] == '-')
    std::printf("-");
  else
    std::printf(limit == std::floor(limit) ? "%.0f" : "%g", limit);
  std::printf(" %s\n", label);
}

// A figure with no target.
inline void BenchInfo(const char* key, double value, const char* unit, const char* label) {
  BenchLine(key, value, unit, "-", 0, label);
}
