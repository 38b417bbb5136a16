// Static and parameter texts: line layout, formatting and drawing.
#include "tv/statictext.h"

#include <algorithm>
#include <cstring>

namespace {

// Turns text into rows of fixed width and draws them, one line of the view per row. StaticTextRows
// takes the text apart with NextRow, which wraps at blanks, and handles the centre marks and line
// breaks between rows itself. Draw fetches its text through the virtual GetText, so the parameter
// variant only substitutes FormatStr's result and shares the layout. The parameters are read again
// at each drawing.
bool IsBlank(char c) { return c == ' '; }

// Lays out one row of text from pos: returns the row's [start, end) and moves
// pos past it (and past the blanks and the line break that follow it).
struct RowSpan {
  size_t start, end;
};

// With "hello world foo" and width 11 the second word ends exactly at 11 and fits, while "foo"
// would end at 15; the row is [0, 11) and pos moves to 12. The width must be above 0, or cutting a
// long word would not advance.
RowSpan NextRow(std::string_view text, size_t& pos, int width) {
  const size_t n = text.size();
  const size_t start = pos;
  size_t end = start;  // end of the last word that fits
  size_t scan = start;
  for (;;) {
    size_t wordStart = scan;
    while (wordStart < n && IsBlank(text[wordStart])) ++wordStart;
    size_t wordEnd = wordStart;
    while (wordEnd < n && !IsBlank(text[wordEnd]) && text[wordEnd] != kLineBreak) ++wordEnd;
    if (wordEnd == wordStart) break;  // the line ends here
    if (wordEnd - start > size_t(width)) {
      if (end == start) end = start + width;  // a word longer than the row: cut it
      break;
    }
    end = wordEnd;
    scan = wordEnd;
  }
  pos = end;
  while (pos < n && IsBlank(text[pos])) ++pos;
  return {start, end};
}

}  // namespace

std::vector<std::string> StaticTextRows(std::string_view text, int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  // Rows start out blank, so short text still yields the full height and width.
  std::vector<std::string> rows(height, std::string(width, ' '));
  if (width == 0) return rows;
  const size_t n = text.size();
  size_t pos = 0;
  bool center = false;
  for (auto& row : rows) {
    if (pos >= n) break;
    if (text[pos] == kCenterMark) {
      center = true;
      ++pos;
    }
    RowSpan span = NextRow(text, pos, width);
    const int len = int(span.end - span.start);
    // An odd remainder goes to the right: 5 characters in width 20 start at 7. Centring lasts over
    // wrapped rows until a line break.
    const int x = center ? (width - len) / 2 : 0;
    row.replace(x, len, text.substr(span.start, len));
    if (pos < n && text[pos] == kLineBreak) {
      center = false;
      ++pos;
      // A line feed right after the break belongs to it and does not make an empty row.
      if (pos < n && text[pos] == '\x0A') ++pos;
    }
  }
  return rows;
}

std::string FormatStr(std::string_view format, const void* params, int paramCount) {
  std::string out;
  out.reserve(format.size());
  int next = 0;
  // Reads the next parameter slot; false when there is none.
  auto take = [&](intptr_t& slot) {
    if (params == nullptr || next >= paramCount) {
      ++next;
      return false;
    }
    std::memcpy(&slot, static_cast<const char*>(params) + next * sizeof(intptr_t),
                sizeof(intptr_t));
    ++next;
    return true;
  };
  for (size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    const char spec = i + 1 < format.size() ? format[i + 1] : '\0';
    // An unknown or trailing % is copied as it stands and uses up no parameter.
    if (c != '%' || (spec != 's' && spec != 'd' && spec != '%')) {
      out += c;
      continue;
    }
    ++i;
    intptr_t slot = 0;
    if (spec == '%') {
      out += '%';
    } else if (spec == 's') {
      // The slot holds a pointer to a std::string, not to a char array; a null or absent one adds
      // nothing.
      if (take(slot) && slot != 0) out += *reinterpret_cast<const std::string*>(slot);
    } else if (take(slot)) {
      out += std::to_string(slot);
    }
  }
  return out;
}

TStaticText::TStaticText(const TRect& bounds, std::string_view aText)
    : TView(bounds), Text(aText) {}

std::string TStaticText::GetText() { return Text; }

void TStaticText::Draw() {
  const uint8_t color = uint8_t(GetColor(1));
  const int width = std::min<int>(Size.x, kMaxViewWidth);
  const auto rows = StaticTextRows(GetText(), width, Size.y);
  TDrawBuffer b;
  for (int y = 0; y < int(rows.size()); ++y) {
    b.MoveChar(0, U' ', color, width);
    b.MoveStr(0, rows[y], color);
    WriteLine(0, y, Size.x, 1, b);
  }
}

const TPalette* TStaticText::GetPalette() const {
  // Static, so the returned pointer stays valid after the call.
  static const TPalette palette("\x06", 1);
  return &palette;
}

TParamText::TParamText(const TRect& bounds, std::string_view aText, int16_t aParamCount)
    : TStaticText(bounds, aText), ParamCount(std::max<int16_t>(aParamCount, 0)) {}

uint16_t TParamText::DataSize() { return uint16_t(ParamCount * sizeof(intptr_t)); }

std::string TParamText::GetText() { return FormatStr(Text, ParamList, ParamCount); }

void TParamText::SetData(void* rec) {
  // Only the pointer is kept, so the record and the strings it points to must outlive every later
  // drawing.
  ParamList = rec;
  DrawView();
}
