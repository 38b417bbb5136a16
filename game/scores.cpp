// The best scores and their file's text.
#include "game/scores.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <limits>
#include <tuple>

#include "game/settings.h"

namespace {

// Keeps one best-score record for each combination of key count, melody start and speed, and turns
// the records into file text and back. Parse and Add both go through Merge, which keeps the
// combinations unique, so repeated lines in a file are folded together as they are read. Lines
// that fit no record are set aside and written after the records by Text, while comments and blank
// lines are dropped and the header is written anew. Text and Table sort copies, leaving the stored
// order alone.
constexpr std::string_view kHeader =
    "# VELMOR best scores: one line for each number of keys, melody start and speed.\n";
constexpr int32_t kMaxScore = 32767;  // a melody's length is a 16-bit count

constexpr size_t kFields = 6;

// The value of a field "name=value"; empty when the field has another name.
std::string_view Value(std::string_view field, std::string_view name) {
  // A field needs at least one character after the '=': "keys=" has 5, and more than 4 + 1 are
  // required. The size test comes first because it also keeps the index within the field.
  if (field.size() <= name.size() + 1 || !field.starts_with(name) || field[name.size()] != '=') return {};
  return field.substr(name.size() + 1);
}

// On false, out may already hold a number outside lo..hi, so the caller must not use it.
template <class T>
bool Number(std::string_view field, std::string_view name, T lo, T hi, T& out) {
  const std::string_view v = Value(field, name);
  // The number must fill the whole value: "8x" stops early and is refused, and a number too large
  // for T is refused through ec.
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
  return !v.empty() && ec == std::errc() && end == v.data() + v.size() && out >= lo && out <= hi;
}

// The fixed width, year first, is what lets Merge compare dates as plain text.
bool IsDate(std::string_view d) {
  if (d.size() != 10 || d[4] != '-' || d[7] != '-') return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (d[i] < '0' || d[i] > '9') return false;
  return true;
}

// Exactly kFields fields, one blank between each two.
bool Split(std::string_view line, std::array<std::string_view, kFields>& f) {
  for (size_t i = 0; i < kFields; ++i) {
    const size_t end = line.find(' ');
    f[i] = line.substr(0, end);
    // Only the last field may run to the end of the line, so a missing or an extra blank fails
    // here. Two blanks together can give an empty field, which the checks in ParseRecord refuse.
    if ((end == line.npos) != (i == kFields - 1)) return false;
    line.remove_prefix(end == line.npos ? line.size() : end + 1);
  }
  return true;
}

bool ParseRecord(std::string_view line, TScoreRecord& r) {
  std::array<std::string_view, kFields> f;
  if (!Split(line, f)) return false;
  const std::string_view start = Value(f[1], "start"), date = Value(f[4], "date");
  // The fields are taken by position and r is filled as the checks go, so r is complete only when
  // the result is true.
  if (!Number<int16_t>(f[0], "keys", kMinNumKeys, kMaxNumKeys, r.NumKeys) ||
      (start != "fixed" && start != "new") ||
      !Number<int16_t>(f[2], "speed", kMinSpeed, kMaxSpeed, r.Speed) ||
      !Number<int32_t>(f[3], "best", 0, kMaxScore, r.Best) || !IsDate(date) ||
      !Number<uint32_t>(f[5], "games", 1, std::numeric_limits<uint32_t>::max(), r.Games))
    return false;
  r.FixedStart = start == "fixed";
  r.Date = date;
  return true;
}

bool SameSettings(const TScoreRecord& a, const TScoreRecord& b) {
  return a.NumKeys == b.NumKeys && a.FixedStart == b.FixedStart && a.Speed == b.Speed;
}

const char* StartName(bool fixedStart) { return fixedStart ? "fixed" : "new"; }

}  // namespace

TScoreList TScoreList::Parse(std::string_view text, bool complete) {
  TScoreList list;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end == text.npos ? text.size() : end + 1);
    // The line has already been removed from text, so nothing left means that it was the last one.
    const bool cut = !complete && text.empty();
    // A file edited on another system ends its lines in CR LF; an unreadable
    // line is still kept whole, CR and all.
    std::string_view content = line;
    if (content.ends_with('\r')) content.remove_suffix(1);
    TScoreRecord r;
    if (!cut && (content.empty() || content.starts_with('#'))) continue;
    if (!cut && ParseRecord(content, r)) {
      list.Merge(r);
    } else {
      list.unreadable_.emplace_back(line);
    }
  }
  return list;
}

void TScoreList::Merge(const TScoreRecord& r) {
  auto it = std::find_if(records_.begin(), records_.end(),
                         [&](const TScoreRecord& o) { return SameSettings(o, r); });
  if (it == records_.end()) {
    records_.push_back(r);
    return;
  }
  // Tested by subtraction because the sum itself would wrap: with 4294967290 games stored only 5
  // more fit, so adding 10 stops at 4294967295.
  it->Games = r.Games > std::numeric_limits<uint32_t>::max() - it->Games
                  ? std::numeric_limits<uint32_t>::max()
                  : it->Games + r.Games;
  // The first day a best was reached stays its date.
  if (r.Best > it->Best || (r.Best == it->Best && r.Date < it->Date)) {
    it->Best = r.Best;
    it->Date = r.Date;
  }
}

void TScoreList::Add(int16_t numKeys, bool fixedStart, int16_t speed, int32_t score,
                     std::string_view date) {
  // A finished game is merged as a record of one game. The clamp keeps the score within what
  // ParseRecord accepts; 40000 is stored as 32767, since a larger number would be unreadable at
  // the next load.
  Merge({numKeys, fixedStart, speed, std::clamp(score, 0, kMaxScore), std::string(date), 1});
}

std::string TScoreList::Text() const {
  std::vector<TScoreRecord> sorted = records_;
  std::sort(sorted.begin(), sorted.end(), [](const TScoreRecord& a, const TScoreRecord& b) {
    // False sorts before true, so the negation puts fixed starts ahead of new ones. Merge leaves
    // no two records equal in all three, so the order is fully settled.
    return std::tuple(a.NumKeys, !a.FixedStart, a.Speed) < std::tuple(b.NumKeys, !b.FixedStart, b.Speed);
  });
  std::string text(kHeader);
  char buf[128];
  for (const TScoreRecord& r : sorted) {
    // Names, order and single blanks must match ParseRecord, or the records would come back as
    // unreadable lines.
    std::snprintf(buf, sizeof buf, "keys=%d start=%s speed=%d best=%d date=%s games=%u\n",
                  r.NumKeys, StartName(r.FixedStart), r.Speed, int(r.Best), r.Date.c_str(),
                  unsigned(r.Games));
    text += buf;
  }
  for (const std::string& line : unreadable_) text += line + "\n";
  return text;
}

std::string TScoreList::Table() const {
  // Unreadable lines are not shown, so a file holding nothing else gives this answer too.
  if (records_.empty()) return "No game has been finished yet.\n";
  std::vector<TScoreRecord> sorted = records_;
  std::sort(sorted.begin(), sorted.end(), [](const TScoreRecord& a, const TScoreRecord& b) {
    // Negating Best puts the highest first: 30 and 12 compare as -30 and -12. Equal scores go by
    // lower speed, then fixed start.
    return std::tuple(a.NumKeys, -a.Best, a.Speed, !a.FixedStart) <
           std::tuple(b.NumKeys, -b.Best, b.Speed, !b.FixedStart);
  });
  std::string table = "Keys  Start  Speed  Best  Date        Games\n";
  char buf[128];
  for (const TScoreRecord& r : sorted) {
    // The column widths follow the heading above and must change with it.
    std::snprintf(buf, sizeof buf, "%4d  %-5s  %5d  %4d  %-10s  %5u\n", r.NumKeys,
                  StartName(r.FixedStart), r.Speed, int(r.Best), r.Date.c_str(), unsigned(r.Games));
    table += buf;
  }
  return table;
}
