// A line of cells that views fill before writing it with WriteLine/WriteBuf.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/screen.h"

// Two attributes in one word: low byte the normal colour, high byte the
// highlight colour used between '~' marks.
using TAttrPair = uint16_t;

constexpr int kMaxViewWidth = 512;

class TDrawBuffer {
 public:
  TDrawBuffer() = default;

  // Fills count cells from indent with c in attr (attr 0 keeps the attributes,
  // c 0 keeps the characters).
  void MoveChar(int indent, char32_t c, uint8_t attr, int count);
  // Writes s from indent in attr; returns the number of cells written.
  int MoveStr(int indent, std::string_view s, uint8_t attr);
  // Writes s from indent, the '~' marks toggling between the pair's low and
  // high attribute (the marks themselves are not shown); returns cells written.
  int MoveCStr(int indent, std::string_view s, TAttrPair attrs);
  void MoveBuf(int indent, const platform::Cell* src, int count);
  // Changes the attribute only.
  void PutAttribute(int indent, uint8_t attr);
  void PutChar(int indent, char32_t c);

  const platform::Cell* Data() const { return cells_.data(); }
  platform::Cell* Data() { return cells_.data(); }
  const platform::Cell& operator[](int i) const { return cells_[i]; }

 private:
  std::array<platform::Cell, kMaxViewWidth> cells_{};
};

// The number of characters a '~'-marked text shows.
int CStrLen(std::string_view s);
