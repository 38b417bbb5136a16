// The one line a benchmark prints per figure for scripts/bench-table:
//   BENCH <key> <median> <worst> <unit> <cmp> <limit> <judged> <label ...>
// median and worst are over the runs (both - when the figure could not be
// measured); cmp is <, <= or = (the target is "figure cmp limit"), or - with
// limit - for a figure without a target; judged says which of the two the
// target is checked against (median or worst). key and unit hold no blanks;
// the label runs to the end of the line.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

inline std::string Figure(double v) {
  char s[64];
  std::snprintf(s, sizeof s, v == std::floor(v) && std::fabs(v) < 1e15 ? "%.0f" : "%.3f", v);
  return s;
}

// values: one per run; higher is worse for every figure here.
inline void Row(const std::string& key, const std::vector<double>& values, const char* unit, const char* cmp,
                double limit, const char* judged, const std::string& label) {
  std::string med = "-", worst = "-";
  if (!values.empty()) {
    std::vector<double> v = values;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    med = Figure(n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
    worst = Figure(v.back());
  }
  std::printf("BENCH %s %s %s %s %s %s %s %s\n", key.c_str(), med.c_str(), worst.c_str(), unit, cmp,
              cmp[0] == '-' ? "-" : Figure(limit).c_str(), judged, label.c_str());
  std::fflush(stdout);
}

// A figure without a target.
inline void Info(const std::string& key, const std::vector<double>& values, const char* unit,
                 const std::string& label) {
  Row(key, values, unit, "-", 0, "-", label);
}

}  // namespace bench
