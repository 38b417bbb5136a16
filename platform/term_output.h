// The bytes that bring a terminal from one grid of cells to the next: colours
// and cursor moves chosen from the terminal's capabilities, only what changed.
#pragma once

#include <string>

#include "platform/cell_grid.h"

namespace platform {

// What the renderer needs to know of the terminal: terminfo strings (with
// their parameters still in them; empty when the terminal lacks one) and flags.
struct TermCaps {
  int colors = 0;            // 0: monochrome
  bool autoMargins = false;  // am: the last column wraps
  bool eatNewline = false;   // xenl: ...but only at the next character
  bool lfDown = false;       // a bare LF moves straight down (no onlcr)
  std::string setaf, setab, sgr0, bold, rev, smul;
  std::string cup, hpa, cuf, cuf1, cub, cub1, cud1, cr, clear, civis, cnorm;

  // The capabilities of the terminal ncurses has set up.
  static TermCaps FromTerminfo(bool lfDown);
};

// The glyph a cell shows: control codes as the PC character set draws them,
// and '?' for anything that would not take exactly one column.
char32_t CellGlyph(char32_t ch);

class TermOutput {
 public:
  explicit TermOutput(TermCaps caps);

  // Appends what turns the screen showing `front` into `back` and makes front
  // equal to back. With full, the screen is cleared and every cell written.
  void Render(CellGrid& front, const CellGrid& back, bool full, std::string& out);
  // Puts the cursor there and shows it, or hides it.
  void PlaceCursor(int x, int y, bool visible, std::string& out);
  // The terminal's state is no longer known (after a resize, say).
  void Forget();
  // Plain attributes again, before the terminal is given back.
  const std::string& ResetString() const { return sgr0_; }

 private:
  // What the terminal draws with: colours (-1 default) and attributes.
  struct Pen {
    int fg = -1, bg = -1;
    bool bold = false, rev = false, ul = false;
    friend bool operator==(const Pen&, const Pen&) = default;
  };
  struct State {
    Pen pen;
    bool penKnown = false;
    int x = -1, y = -1;  // -1: unknown (also after the last column)
  };

  Pen PenFor(uint8_t attr) const;
  void SetPen(State& s, const Pen& p, std::string& out) const;
  void MoveTo(State& s, const CellGrid& front, int x, int y, std::string& out) const;
  std::string Horizontal(const State& s, const CellGrid& front, int x) const;
  void WriteCell(State& s, int width, int height, int x, int y, const Cell& c, std::string& out) const;
  void RenderRow(State& s, const CellGrid& front, const CellGrid& back, int y, bool reverse,
                 std::string& out) const;
  bool Skipped(int width, int height, int x, int y) const;

  TermCaps caps_;
  bool ansi_ = false;  // colours and attributes as plain SGR numbers, combinable
  std::string sgr0_;
  State state_;
  int cursorShown_ = -1;
};

}  // namespace platform
