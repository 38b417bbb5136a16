// A screen kept in memory for tests: what was drawn, what the last flush
// showed, and how many cells each flush would have sent to a terminal.
#pragma once

#include <string>
#include <vector>

#include "platform/cell_grid.h"
#include "platform/screen.h"
#include "platform/utf8.h"

namespace platform {

class MemoryScreen : public Screen {
 public:
  // Drawn: the back buffer written by Put. Shown: what the last Flush sent.
  enum class Buffer {
    Drawn,
    Shown
  };

  explicit MemoryScreen(int width = 80, int height = 25, ColorMode mode = ColorMode::Color);

  int Width() const override { return back_.width; }
  int Height() const override { return back_.height; }
  ColorMode Colors() const override { return mode_; }
  void Put(int x, int y, const Cell* cells, int n) override;
  // Out of range: a blank cell with attribute 0.
  Cell At(int x, int y) const override;
  void Flush() override;
  void Invalidate() override { invalid_ = true; }
  void SetCursor(int x, int y, bool visible) override;

  // A new size; both buffers become blank (0x07 spaces), as a terminal's would.
  void Resize(int width, int height);
  void SetColors(ColorMode mode) { mode_ = mode; }

  Cell Shown(int x, int y) const;
  // Rows as UTF-8 text, each ending in '\n'.
  std::string Dump(Buffer b = Buffer::Drawn) const;
  // One row, or n cells of it from x, as UTF-8 text.
  std::string Text(int y, Buffer b = Buffer::Drawn) const;
  std::string Text(int x, int y, int n, Buffer b = Buffer::Drawn) const;
  // Attributes of one row as runs of "AAxN" (hex attribute, count), e.g.
  // "70x1 1Fx78 70x1"; AttrMap holds every row as "yy: runs\n".
  std::string AttrRow(int y, Buffer b = Buffer::Drawn) const;
  std::string AttrMap(Buffer b = Buffer::Drawn) const;

  // Cells the last Flush sent (changed ones, or all after Invalidate/Resize),
  // the sum over all flushes, and the number of flushes.
  int LastFlushCells() const { return lastFlushCells_; }
  long TotalCellsSent() const { return totalCellsSent_; }
  int FlushCount() const { return flushCount_; }

  int CursorX() const { return cursorX_; }
  int CursorY() const { return cursorY_; }
  bool CursorVisible() const { return cursorVisible_; }

 private:
  const CellGrid& Grid(Buffer b) const { return b == Buffer::Drawn ? back_ : front_; }

  ColorMode mode_;
  CellGrid back_, front_;
  bool invalid_ = true;
  int lastFlushCells_ = 0;
  long totalCellsSent_ = 0;
  int flushCount_ = 0;
  int cursorX_ = 0, cursorY_ = 0;
  bool cursorVisible_ = false;
};

}  // namespace platform
