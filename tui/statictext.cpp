// Static and parameter texts: line layout, formatting and drawing.
#include "tui/statictext.h"

#include <algorithm>
#include <cstring>

#include "platform/utf8.h"

namespace {

// Lays text out into rows of fixed width, fills format strings from parameter slots, and draws the
// result as a view. Draw asks GetText for the string, decodes it to characters, has Layout cut it
// into rows through NextRow, and writes them from top to bottom. A parameter text overrides
// GetText to format its text afresh on every call, so layout and drawing stay shared.
// StaticTextRows gives the same rows as UTF-8 without needing a view.
bool IsBlank(char32_t c) { return c == U' '; }

struct RowSpan {
  size_t start, end;
};

// Lays out one row from pos: returns the row's [start, end) and moves pos
// past it and the blanks after it.
RowSpan NextRow(std::u32string_view text, size_t& pos, int width) {
  // Needs a width above 0, or cutting a long word would not move pos; Layout returns early for 0.
  // For "hello world" at width 8 the words end at 5 and 11, so the row is [0, 5) and pos goes to
  // 6.
  const size_t n = text.size();
  const size_t start = pos;
  size_t end = start;  // end of the last word that fits
  size_t scan = start;
  for (;;) {
    size_t wordStart = scan;
    while (wordStart < n && IsBlank(text[wordStart])) ++wordStart;
    size_t wordEnd = wordStart;
    while (wordEnd < n && !IsBlank(text[wordEnd]) && text[wordEnd] != char32_t(kLineBreak)) ++wordEnd;
    // Leaves end at the last word, so trailing blanks count neither towards the width nor in
    // centring.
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

// The rows as characters (the text may hold any UTF-8).
std::vector<std::u32string> Layout(std::u32string_view text, int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  std::vector<std::u32string> rows(height, std::u32string(width, U' '));
  if (width == 0) return rows;
  const size_t n = text.size();
  size_t pos = 0;
  bool center = false;
  for (auto& row : rows) {
    if (pos >= n) break;
    if (text[pos] == char32_t(kCenterMark)) {
      center = true;
      ++pos;
    }
    const RowSpan span = NextRow(text, pos, width);
    const int len = int(span.end - span.start);
    // Five characters in a width of 10 start at column 2; the odd spare column falls on the right.
    const int x = center ? (width - len) / 2 : 0;
    row.replace(x, len, text.substr(span.start, len));
    // NextRow stops at a line break without consuming it. Taking just one per row makes two breaks
    // in succession give an empty row.
    if (pos < n && text[pos] == char32_t(kLineBreak)) {
      center = false;
      ++pos;
      if (pos < n && text[pos] == U'\x0A') ++pos;
    }
  }
  return rows;
}

}  // namespace

std::vector<std::string> StaticTextRows(std::string_view text, int width, int height) {
  std::vector<std::string> out;
  for (const auto& row : Layout(platform::DecodeUtf8(text), width, height)) {
    std::string s;
    for (char32_t c : row) s += platform::ToUtf8(c);
    out.push_back(std::move(s));
  }
  return out;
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
    // Copying the bytes means params needs no particular alignment.
    std::memcpy(&slot, static_cast<const char*>(params) + next * sizeof(intptr_t),
                sizeof(intptr_t));
    ++next;
    return true;
  };
  for (size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    const char kind = i + 1 < format.size() ? format[i + 1] : '\0';
    if (c != '%' || (kind != 's' && kind != 'd' && kind != '%')) {
      // For an unknown placeholder only the '%' is copied here; the character after it follows on
      // the next pass.
      out += c;
      continue;
    }
    ++i;
    intptr_t slot = 0;
    if (kind == '%') {
      out += '%';
    } else if (kind == 's') {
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
  const auto rows = Layout(platform::DecodeUtf8(GetText()), width, Size.y);
  // A reader starts at the first character of the first row.
  Cursor = {};
  if (!rows.empty()) {
    const size_t first = rows[0].find_first_not_of(U' ');
    if (first != std::u32string::npos) Cursor.x = int16_t(first);
  }
  TDrawBuffer b;
  for (int y = 0; y < int(rows.size()); ++y) {
    for (int x = 0; x < width; ++x) b.MoveChar(x, rows[y][x], color, 1);
    WriteLine(0, y, Size.x, 1, b);
  }
}

const TPalette* TStaticText::GetPalette() const {
  static const TPalette palette("\x06", 1);
  return &palette;
}

// A negative count becomes 0, so DataSize cannot wrap round to a large number.
TParamText::TParamText(const TRect& bounds, std::string_view aText, int16_t aParamCount)
    : TStaticText(bounds, aText), ParamCount(std::max<int16_t>(aParamCount, 0)) {}

uint16_t TParamText::DataSize() { return uint16_t(ParamCount * sizeof(intptr_t)); }

std::string TParamText::GetText() { return FormatStr(Text, ParamList, ParamCount); }

void TParamText::SetData(void* rec) {
  // Each later draw reads the record again through this pointer, so it must outlive its use here.
  ParamList = rec;
  DrawView();
}
