// The best scores kept across games: one record for each number of keys,
// melody start and speed, and the text of the file that holds them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TScoreRecord {
  int16_t NumKeys = 0;
  bool FixedStart = false;
  int16_t Speed = 0;
  int32_t Best = 0;    // notes right
  std::string Date;    // when Best was first reached, "YYYY-MM-DD"
  uint32_t Games = 0;  // games finished with these settings
};

class TScoreList {
 public:
  // The records of a scores file's text. Blank lines and '#' comments are
  // passed over; any other line that is not a record is kept as it was, to be
  // written back untouched. Where the text was cut short (complete false),
  // its last line counts as unreadable whatever it holds.
  static TScoreList Parse(std::string_view text, bool complete = true);

  // A game finished with these settings and this score, on date.
  void Add(int16_t numKeys, bool fixedStart, int16_t speed, int32_t score, std::string_view date);

  const std::vector<TScoreRecord>& Records() const { return records_; }
  size_t Unreadable() const { return unreadable_.size(); }
  // The file's text: a comment, the records, the unreadable lines.
  std::string Text() const;
  // The records for a reader, best first within each number of keys, or a
  // line saying that there are none.
  std::string Table() const;

 private:
  void Merge(const TScoreRecord& r);
  std::vector<TScoreRecord> records_;
  std::vector<std::string> unreadable_;
};
