// Message and count lines.
#include "game/textline.h"

#include <cstdio>

#include "tui/textcut.h"

namespace {
// Both lines point their one format parameter at their own Buffer when constructed, so later
// changes need only fill Buffer and redraw.
constexpr int kMaxText = 80;
constexpr const char* kCentredFormat = "\x03%s";
}  // namespace

TTextLine::TTextLine(TRect bounds) : TParamText(bounds, kCentredFormat, 1), TextPtr(&Buffer) {
  SetData(&TextPtr);
}

void TTextLine::SetText(std::string_view s) {
  Buffer = std::string(FirstChars(s, kMaxText));
  DrawView();
}

TCountLine::TCountLine(TRect bounds) : TParamText(bounds, kCentredFormat, 1), TextPtr(&Buffer) {
  SetData(&TextPtr);
}

void TCountLine::ShowKeyCount(int16_t n) {
  char s[16];
  // A count of 8 gives "Keys:  8"; the 16 bytes hold any int16_t.
  std::snprintf(s, sizeof s, "Keys:%3d", int(n));
  Buffer = s;
  DrawView();
}

void TCountLine::Clear() {
  Buffer.clear();
  DrawView();
}
