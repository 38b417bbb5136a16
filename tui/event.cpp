// Alt key codes and the hot characters of labels.
#include "tui/event.h"

#include <cstring>
#include <string_view>

namespace {

// The keys of each letter row and the scan code of the row's first key.
struct Row {
  std::string_view keys;
  uint8_t firstScan;
};
constexpr Row kLetterRows[] = {{"QWERTYUIOP", 0x10}, {"ASDFGHJKL", 0x1E}, {"ZXCVBNM", 0x2C}};

// Alt with the top-row digits 1..9, 0 and the two keys after them.
constexpr std::string_view kDigitRow = "1234567890-=";
constexpr uint8_t kDigitRowScan = 0x78;

char Upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

}  // namespace

uint16_t GetAltCode(char c) {
  c = Upper(c);
  if (c == 0) return 0;
  if (c == ' ') return kbAltSpace;
  for (const Row& row : kLetterRows)
    if (auto i = row.keys.find(c); i != std::string_view::npos)
      return uint16_t((row.firstScan + i) << 8);
  if (auto i = kDigitRow.find(c); i != std::string_view::npos)
    return uint16_t((kDigitRowScan + i) << 8);
  return 0;
}

char GetAltChar(uint16_t keyCode) {
  if (keyCode & 0xFF) return 0;
  if (keyCode == kbAltSpace) return ' ';
  const unsigned scan = keyCode >> 8;
  for (const Row& row : kLetterRows)
    if (scan >= row.firstScan && scan < row.firstScan + row.keys.size())
      return row.keys[scan - row.firstScan];
  if (scan >= kDigitRowScan && scan < kDigitRowScan + kDigitRow.size())
    return kDigitRow[scan - kDigitRowScan];
  return 0;
}

bool IsHotChar(char32_t typed, char hot) {
  return hot != 0 && typed != 0 && typed < 0x80 && Upper(char(typed)) == hot;
}

bool IsHotKey(const TEvent& event, char hot, bool alone) {
  return hot != 0 && (event.keyDown.keyCode == GetAltCode(hot) || (alone && IsHotChar(event.keyDown.charCode, hot)));
}

char HotKey(const char* s) {
  if (!s) return 0;
  const char* p = std::strchr(s, '~');
  if (!p || p[1] == 0 || p[1] == '~') return 0;
  return Upper(p[1]);
}
