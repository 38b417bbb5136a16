// The in-memory screen used by tests.
#include "platform/memory_screen.h"

#include <algorithm>
#include <cstdio>

namespace platform {

// The size of the value picks the number of bytes: U+00E9 takes the two-byte branch and gives C3
// A9. Values from 0x110000 up have no encoding and come out as '?'.
std::string ToUtf8(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += char(c);
  } else if (c < 0x800) {
    s += char(0xC0 | (c >> 6));
    s += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += char(0xE0 | (c >> 12));
    s += char(0x80 | ((c >> 6) & 0x3F));
    s += char(0x80 | (c & 0x3F));
  } else if (c < 0x110000) {
    s += char(0xF0 | (c >> 18));
    s += char(0x80 | ((c >> 12) & 0x3F));
    s += char(0x80 | ((c >> 6) & 0x3F));
    s += char(0x80 | (c & 0x3F));
  } else {
    s += '?';
  }
  return s;
}

MemoryScreen::MemoryScreen(int width, int height, ColorMode mode) : width_(0), height_(0), mode_(mode) {
  Resize(width, height);
}

void MemoryScreen::Resize(int width, int height) {
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  // The cast comes first so that the product is computed in size_t, not int. Old contents are
  // dropped, not carried over.
  back_.assign(size_t(width_) * height_, Cell{});
  front_ = back_;
  // Both grids are equal now, so without this the next Flush would count no cells as sent.
  invalid_ = true;
}

void MemoryScreen::Put(int x, int y, const Cell* cells, int n) {
  if (y < 0 || y >= height_) return;
  for (int i = 0; i < n; ++i) {
    // Clipped cell by cell, so the source index stays in step: x = -2 with n = 5 puts cells[2] to
    // cells[4] in columns 0 to 2.
    int cx = x + i;
    if (cx >= 0 && cx < width_) back_[size_t(y) * width_ + cx] = cells[i];
  }
}

Cell MemoryScreen::At(int x, int y) const {
  // Off the screen the attribute is 0, unlike the 0x07 of a fresh cell.
  return Inside(x, y) ? back_[size_t(y) * width_ + x] : Cell{U' ', 0};
}

Cell MemoryScreen::Shown(int x, int y) const {
  return Inside(x, y) ? front_[size_t(y) * width_ + x] : Cell{U' ', 0};
}

void MemoryScreen::Flush() {
  int sent = 0;
  for (size_t i = 0; i < back_.size(); ++i) {
    // Counted before the copy below makes the grids equal; after Resize every cell counts, changed
    // or not.
    if (invalid_ || back_[i] != front_[i]) ++sent;
  }
  front_ = back_;
  invalid_ = false;
  lastFlushCells_ = sent;
  totalCellsSent_ += sent;
  ++flushCount_;
}

void MemoryScreen::SetCursor(int x, int y, bool visible) {
  cursorX_ = x;
  cursorY_ = y;
  cursorVisible_ = visible;
}

std::string MemoryScreen::Text(int x, int y, int n, Buffer b) const {
  std::string s;
  if (y < 0 || y >= height_) return s;
  const auto& cells = Cells(b);
  for (int cx = std::max(x, 0); cx < std::min(x + n, width_); ++cx) {
    s += ToUtf8(cells[size_t(y) * width_ + cx].ch);
  }
  return s;
}

std::string MemoryScreen::Text(int y, Buffer b) const { return Text(0, y, width_, b); }

std::string MemoryScreen::Dump(Buffer b) const {
  std::string s;
  for (int y = 0; y < height_; ++y) s += Text(y, b) + '\n';
  return s;
}

std::string MemoryScreen::AttrRow(int y, Buffer b) const {
  std::string s;
  if (y < 0 || y >= height_) return s;
  const auto& cells = Cells(b);
  // The step is the run length, at least 1, so the loop always ends. Seven cells of 07 and three
  // of 1F give "07x7 1Fx3".
  for (int x = 0; x < width_;) {
    int run = 1;
    uint8_t a = cells[size_t(y) * width_ + x].attr;
    while (x + run < width_ && cells[size_t(y) * width_ + x + run].attr == a) ++run;
    char buf[24];
    std::snprintf(buf, sizeof buf, "%s%02Xx%d", s.empty() ? "" : " ", a, run);
    s += buf;
    x += run;
  }
  return s;
}

std::string MemoryScreen::AttrMap(Buffer b) const {
  std::string s;
  for (int y = 0; y < height_; ++y) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d: ", y);
    s += buf + AttrRow(y, b) + '\n';
  }
  return s;
}

}  // namespace platform
