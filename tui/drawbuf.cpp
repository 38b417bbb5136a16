// Filling draw buffers.
#include "tui/drawbuf.h"

namespace {
// Cells 0 to 511 pass; writers skip the others one by one, so text may start left of the buffer or
// run past its end.
bool InRange(int i) { return i >= 0 && i < kMaxViewWidth; }
}  // namespace

void TDrawBuffer::MoveChar(int indent, char32_t c, uint8_t attr, int count) {
  for (int i = indent; i < indent + count; ++i) {
    if (!InRange(i)) continue;
    if (c) cells_[i].ch = c;
    if (attr) cells_[i].attr = attr;
  }
}

// The count includes characters that were clipped: "abc" at indent -2 puts only 'c' in cell 0 and
// still returns 3.
int TDrawBuffer::MoveStr(int indent, std::string_view s, uint8_t attr) {
  int n = 0;
  for (unsigned char c : s) {
    int i = indent + n++;
    if (!InRange(i)) continue;
    cells_[i].ch = c;
    if (attr) cells_[i].attr = attr;
  }
  return n;
}

int TDrawBuffer::MoveCStr(int indent, std::string_view s, TAttrPair attrs) {
  bool high = false;
  int n = 0;
  for (unsigned char c : s) {
    if (c == '~') {
      high = !high;
      continue;
    }
    int i = indent + n++;
    if (!InRange(i)) continue;
    cells_[i].ch = c;
    // With attrs 0x1F07, text outside the marks gets 0x07 and text between them 0x1F.
    uint8_t a = high ? uint8_t(attrs >> 8) : uint8_t(attrs & 0xFF);
    if (a) cells_[i].attr = a;
  }
  return n;
}

void TDrawBuffer::MoveBuf(int indent, const platform::Cell* src, int count) {
  // Copies character and attribute together; a zero in src is copied too, unlike in MoveChar.
  for (int k = 0; k < count; ++k)
    if (InRange(indent + k)) cells_[indent + k] = src[k];
}

void TDrawBuffer::PutAttribute(int indent, uint8_t attr) {
  if (InRange(indent)) cells_[indent].attr = attr;
}

void TDrawBuffer::PutChar(int indent, char32_t c) {
  if (InRange(indent)) cells_[indent].ch = c;
}

int CStrLen(std::string_view s) {
  int n = 0;
  for (char c : s)
    if (c != '~') ++n;
  return n;
}
