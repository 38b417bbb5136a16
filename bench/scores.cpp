// One component, the scores file (not the game): what recording a game's
// score costs at game over, in a file that holds every setting there is and
// in a foreign file of 100 MB that is never read whole.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_line.h"
#include "bench/game.h"
#include "game/score_file.h"
#include "game/scores.h"

namespace {

// Milliseconds for each of n records into file; empty when one failed as it should not.
std::vector<double> Records(const std::string& file, int n, const std::string& expected) {
  const TGameSettings s(8, true, false, 12);
  std::vector<double> ms;
  for (int i = 0; i < n; ++i) {
    const bench::Clock::time_point t = bench::Clock::now();
    const std::string why = RecordScore(file, s, i, "2027-01-03");
    ms.push_back(bench::Ms(bench::Clock::now() - t));
    if (why != expected) {
      std::printf("scores: %s: \"%s\", not \"%s\"\n", file.c_str(), why.c_str(), expected.c_str());
      return {};
    }
  }
  return ms;
}

}  // namespace

int main() {
  const std::string dir = bench::MakeTempDir("scores");
  if (dir.empty()) return 1;
  const int runs = 10 * bench::Runs();

  const std::string full = dir + "/full/velmor/scores";
  std::filesystem::create_directories(dir + "/full/velmor");
  TScoreList all;
  for (int16_t keys = kMinNumKeys; keys <= kMaxNumKeys; ++keys)
    for (int16_t speed = kMinSpeed; speed <= kMaxSpeed; ++speed)
      for (bool fixed : {true, false}) all.Add(keys, fixed, speed, 120, "2027-01-01");
  std::ofstream(full) << all.Text();
  const std::vector<double> fullMs = Records(full, runs, "");

  const std::string huge = dir + "/huge/velmor/scores";
  std::filesystem::create_directories(dir + "/huge/velmor");
  std::ofstream(huge).close();
  std::filesystem::resize_file(huge, 100u << 20);
  const std::vector<double> hugeMs =
      Records(huge, runs, "it is larger than any scores file (over 64 KiB) and is left as it is");

  bench::Row("score_record_ms", fullMs, "ms", "<", 10, "median",
             "recording a score in a file of all 368 settings, synced (component: scores file)");
  bench::Row("score_record_huge_ms", hugeMs, "ms", "<", 1, "median",
             "a score refused by a sparse scores file of 100 MB (component: scores file)");
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return fullMs.empty() || hugeMs.empty() ? 1 : 0;
}
