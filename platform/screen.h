// The display the framework draws on: a grid of cells, each a character and a
// classic attribute byte (high nibble background, low nibble foreground).
#pragma once

#include <cstdint>

namespace platform {

struct Cell {
  char32_t ch = U' ';
  uint8_t attr = 0x07;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// What the display can show, so the framework picks its palette.
enum class ColorMode {
  Color,
  BlackWhite,
  Monochrome
};

class Screen {
 public:
  virtual ~Screen() = default;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual ColorMode Colors() const = 0;
  // Writes n cells into the back buffer at (x, y); cells outside the screen are dropped.
  virtual void Put(int x, int y, const Cell* cells, int n) = 0;
  virtual Cell At(int x, int y) const = 0;
  // Sends the cells changed since the last flush to the display.
  virtual void Flush() = 0;
  // Forces the next flush to repaint every cell.
  virtual void Invalidate() = 0;
  // Where the cursor stands, shown or hidden; x or y outside the screen:
  // anywhere, hidden.
  virtual void SetCursor(int x, int y, bool visible) = 0;
};

}  // namespace platform
