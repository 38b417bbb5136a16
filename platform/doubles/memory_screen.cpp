// The in-memory screen used by tests.
#include "platform/doubles/memory_screen.h"

#include <algorithm>
#include <cstdio>

#include "platform/utf8.h"

namespace platform {

// Keeps two grids: Put writes to the back one, and Flush copies it to the front one, which stands
// for what the terminal shows. Flush also counts the cells that differ, so tests can measure how
// much a repaint would send. The text and attribute dumps read whichever grid is asked for.
MemoryScreen::MemoryScreen(int width, int height, ColorMode mode) : mode_(mode) { Resize(width, height); }

void MemoryScreen::Resize(int width, int height) {
  back_.Reset(width, height);
  front_ = back_;
  // Both grids are blank and equal now, so without this flag the next Flush would count no
  // unchanged cells as sent.
  invalid_ = true;
}

void MemoryScreen::Put(int x, int y, const Cell* cells, int n) { back_.Put(x, y, cells, n); }
Cell MemoryScreen::At(int x, int y) const { return back_.At(x, y); }
Cell MemoryScreen::Shown(int x, int y) const { return front_.At(x, y); }

void MemoryScreen::Flush() {
  int sent = 0;
  for (size_t i = 0; i < back_.cells.size(); ++i) {
    // Must compare before the copy below makes the grids equal.
    if (invalid_ || back_.cells[i] != front_.cells[i]) ++sent;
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
  const CellGrid& g = Grid(b);
  if (y < 0 || y >= g.height) return s;
  // Clips to the row: x = -2 with n = 5 gives columns 0 to 2.
  for (int cx = std::max(x, 0); cx < std::min(x + n, g.width); ++cx) s += ToUtf8(g(cx, y).ch);
  return s;
}

std::string MemoryScreen::Text(int y, Buffer b) const { return Text(0, y, Width(), b); }

std::string MemoryScreen::Dump(Buffer b) const {
  std::string s;
  for (int y = 0; y < Height(); ++y) s += Text(y, b) + '\n';
  return s;
}

std::string MemoryScreen::AttrRow(int y, Buffer b) const {
  std::string s;
  const CellGrid& g = Grid(b);
  if (y < 0 || y >= g.height) return s;
  for (int x = 0; x < g.width;) {
    int run = 1;
    uint8_t a = g(x, y).attr;
    while (x + run < g.width && g(x + run, y).attr == a) ++run;
    char buf[24];
    // Three cells of 0x07 followed by two of 0x1F read "07x3 1Fx2".
    std::snprintf(buf, sizeof buf, "%s%02Xx%d", s.empty() ? "" : " ", a, run);
    s += buf;
    x += run;
  }
  return s;
}

std::string MemoryScreen::AttrMap(Buffer b) const {
  std::string s;
  for (int y = 0; y < Height(); ++y) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d: ", y);
    s += buf + AttrRow(y, b) + '\n';
  }
  return s;
}

}  // namespace platform
