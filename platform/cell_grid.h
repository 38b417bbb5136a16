// A rectangle of cells with clipped writes: the buffers behind the screens.
#pragma once

#include <algorithm>
#include <vector>

#include "platform/screen.h"

namespace platform {

struct CellGrid {
  int width = 0, height = 0;
  std::vector<Cell> cells;

  // Blank (0x07 spaces) at the new size.
  void Reset(int w, int h) {
    width = std::max(w, 0);
    height = std::max(h, 0);
    cells.assign(size_t(width) * height, Cell{});
  }
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  const Cell& operator()(int x, int y) const { return cells[size_t(y) * width + x]; }
  // Cells outside are dropped.
  void Put(int x, int y, const Cell* c, int n) {
    if (y < 0 || y >= height) return;
    for (int i = std::max(0, -x); i < n && x + i < width; ++i) cells[size_t(y) * width + x + i] = c[i];
  }
  // Outside: a blank with attribute 0.
  Cell At(int x, int y) const { return Inside(x, y) ? (*this)(x, y) : Cell{U' ', 0}; }
};

}  // namespace platform
