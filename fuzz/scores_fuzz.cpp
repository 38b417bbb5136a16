// Fuzz target: any text as the scores file parses into records in range and
// lines kept as they were; what is written back reads back the same, and a
// game added to it counts once.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "game/scores.h"
#include "game/settings.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "scores_fuzz: %s\n", what);
  std::abort();
}

// The games of the fewest keys, fixed start, slowest speed; 0 for none.
uint32_t GamesOfTheFirstSetting(const TScoreList& l) {
  for (const TScoreRecord& r : l.Records())
    if (r.NumKeys == kMinNumKeys && r.FixedStart && r.Speed == kMinSpeed) return r.Games;
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  TScoreList l = TScoreList::Parse(text);
  for (const TScoreRecord& r : l.Records()) {
    if (r.NumKeys < kMinNumKeys || r.NumKeys > kMaxNumKeys || r.Speed < kMinSpeed ||
        r.Speed > kMaxSpeed || r.Best < 0 || r.Games == 0 || r.Date.size() != 10)
      Fail("a record out of range");
  }
  const std::string written = l.Text();
  const TScoreList back = TScoreList::Parse(written);
  if (back.Text() != written) Fail("the text written does not read back the same");
  if (back.Unreadable() != l.Unreadable()) Fail("unreadable lines were lost or made");
  (void)l.Table();
  const uint32_t before = GamesOfTheFirstSetting(l);
  l.Add(kMinNumKeys, true, kMinSpeed, 5, "2027-01-03");
  if (before < 0xFFFFFFFFu && GamesOfTheFirstSetting(l) != before + 1) Fail("a game added did not count once");
  if (TScoreList::Parse(text, false).Unreadable() == 0 && !text.empty()) Fail("a cut text kept its last line");
  return 0;
}
