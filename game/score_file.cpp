// Reading and writing the scores file.
#include "game/score_file.h"

#include <cstring>

#include "platform/base_dirs.h"
#include "platform/calendar.h"
#include "platform/dir_lock.h"
#include "platform/exepath.h"
#include "platform/file_read.h"
#include "platform/file_replace.h"

namespace {

// Another game writing its record holds the lock for a few milliseconds.
constexpr int kLockWaitMs = 500;

// A later success does not clear it, so a failure in one game can still be told after others were
// recorded.
std::string LastFailure;

}  // namespace

std::string ScoresFileName() {
  const std::string state = platform::BaseDirectory("XDG_STATE_HOME", ".local/state");
  // Without the test for empty, a missing home would give "/velmor/scores", a path at the root.
  return state.empty() ? "" : state + (state.ends_with('/') ? "" : "/") + "velmor/scores";
}

std::string LoadScores(const std::string& fileName, TScoreList& list) {
  const platform::SmallFile f = platform::ReadSmallFile(fileName, kScoresFileLimit);
  // Emptied before the switch, so a missing or failed read leaves no earlier records in list.
  list = TScoreList();
  switch (f.state) {
    case platform::SmallFile::Missing: return "";
    case platform::SmallFile::Read: list = TScoreList::Parse(f.data); return "";
    // The bound may fall inside a line, and a cut number can still look whole: "games=123" could
    // end as "games=12".
    case platform::SmallFile::TooLarge: list = TScoreList::Parse(f.data, false); return "";
    case platform::SmallFile::Failed: return f.error;
  }
  return "";
}

std::string RecordScore(const std::string& fileName, const TGameSettings& s, int32_t score,
                        std::string_view date) {
  if (fileName.empty()) return "no home directory to keep it in";
  const std::string dir = platform::DirOf(fileName);
  // The directory must exist before the lock, which is taken on it.
  if (int err = platform::MakeDirectories(dir, 0700)) return std::strerror(err);
  const platform::DirectoryLock lock(dir, kLockWaitMs);
  // Only Busy gives up; with any other lock state the record is still written.
  if (lock.GetState() == platform::DirectoryLock::Busy)
    return "another program kept the file locked";
  const platform::SmallFile f = platform::ReadSmallFile(fileName, kScoresFileLimit);
  if (f.state == platform::SmallFile::Failed) return f.error;
  // Writing back what was read would drop everything past the bound.
  if (f.state == platform::SmallFile::TooLarge)
    return "it is larger than any scores file (over 64 KiB) and is left as it is";
  // A missing file passes both checks above, and the write below creates it.
  TScoreList list = TScoreList::Parse(f.data);
  list.Add(s.NumKeys, s.FixedStart != 0, s.Speed, score, date);
  return platform::ReplaceFile(fileName, list.Text());
}

void RecordGameScore(const TGameSettings& s, int32_t score) {
  const std::string name = ScoresFileName();
  const std::string reason = RecordScore(name, s, score, platform::LocalDate());
  if (!reason.empty())
    LastFailure = "cannot record the score" + (name.empty() ? "" : " in " + name) + ": " + reason;
}

const std::string& LastScoreFailure() { return LastFailure; }
