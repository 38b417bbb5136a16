// The bytes that bring a terminal from one grid of cells to the next: colours
// and cursor moves chosen from the terminal's capabilities, only what changed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/cell_grid.h"

namespace platform {

// What the renderer needs to know of the terminal: terminfo strings (with
// their parameters still in them; empty when the terminal lacks one) and flags.
struct TermCaps {
  int colors = 0;  // 0: monochrome
  // How the sixteen classic colours are shown: as the terminal's own first
  // sixteen (whatever its theme makes of them), as the nearest entries of a
  // 256-colour palette, or as their exact RGB values.
  enum class Palette : uint8_t {
    Ansi,
    Classic256,
    Direct
  } palette = Palette::Ansi;
  // What the terminal takes as text: UTF-8, Latin-1, ASCII, or another
  // single-byte set of the locale (codeset names it, for iconv).
  enum class Charset : uint8_t {
    Utf8,
    Latin1,
    Ascii,
    Locale
  } charset = Charset::Utf8;
  std::string codeset;
  bool autoMargins = false;  // am: the last column wraps
  bool eatNewline = false;   // xenl: ...but only at the next character
  bool lfDown = false;       // a bare LF moves straight down (no onlcr)
  bool bce = false;          // erasing fills with the current background
  std::string setaf, setab, sgr0, bold, rev, smul;
  std::string cup, hpa, cuf, cuf1, cub, cub1, cud1, cr, clear, civis, cnorm;
  // Erasing characters and to the end of the line, repeating the last one.
  std::string ech, el, rep;
  // The line-drawing set: pairs of (VT100 character, terminal character),
  // and the strings that switch to it and back.
  std::string acsc, smacs, rmacs, enacs;

  // The capabilities of the terminal ncurses has set up; codeset is the
  // locale's character set (nl_langinfo(CODESET)).
  static TermCaps FromTerminfo(bool lfDown, const std::string& codeset);
};

// The terminfo string of the terminal set up, without padding ("$<5>", for
// terminals of long ago); empty when it has none.
std::string Cap(const char* name);

// The classic colour n (0..15, PC order: 1 blue, 4 red) as 0xRRGGBB, and the
// entry of the 256-colour palette (16..255, the cube and the greys) nearest to it.
constexpr uint32_t ClassicRgb(int n) {
  constexpr uint32_t rgb[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                                0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  return rgb[n & 15];
}

constexpr int Nearest256(uint32_t rgb) {
  // Entries 0..15 follow the theme; the cube and the grey ramp are fixed.
  auto level = [](int i) { return i == 0 ? 0 : 55 + 40 * i; };
  auto entry = [&](int e) -> uint32_t {
    if (e >= 232) {
      const uint32_t v = uint32_t(8 + 10 * (e - 232));
      return v << 16 | v << 8 | v;
    }
    const int i = e - 16;
    return uint32_t(level(i / 36)) << 16 | uint32_t(level(i / 6 % 6)) << 8 | uint32_t(level(i % 6));
  };
  auto dist = [](uint32_t a, uint32_t b) {
    long d = 0;
    for (int sh : {16, 8, 0}) {
      const long c = long((a >> sh) & 0xFF) - long((b >> sh) & 0xFF);
      d += c * c;
    }
    return d;
  };
  int best = 16;
  for (int e = 17; e < 256; ++e)
    if (dist(entry(e), rgb) < dist(entry(best), rgb)) best = e;
  return best;
}

// The glyph a cell shows: control codes as the PC character set draws them,
// and '?' for anything that would not take exactly one column.
char32_t CellGlyph(char32_t ch);

// A capability with one or two numeric parameters, formatted without the
// terminfo interpreter when its output is plain decimals between fixed
// strings; ok() is false when it is not (then tiparm is needed).
class ParamFormat {
 public:
  static ParamFormat Of(const std::string& cap, bool two);
  bool ok() const { return ok_; }
  void Append(int a, int b, std::string& out) const;
  size_t Size(int a, int b) const;  // of what Append appends (a, b >= 0)

 private:
  bool ok_ = false, two_ = false;
  int addA_ = 0, addB_ = 0;
  std::string pre_, mid_, post_;
};

class TermOutput {
 public:
  explicit TermOutput(TermCaps caps);
  ~TermOutput();
  TermOutput(const TermOutput&) = delete;
  TermOutput& operator=(const TermOutput&) = delete;

  // Appends what turns the screen showing `front` into `back` and makes front
  // equal to back. With full, the screen is cleared and every cell written.
  // touched, when given, has a flag for each row of back: rows without it
  // are known to be as in front and are not looked at.
  void Render(CellGrid& front, const CellGrid& back, bool full, std::string& out,
              const std::vector<uint8_t>* touched = nullptr);
  // Puts the cursor there and shows it, or hides it there (x, y below 0:
  // wherever it is).
  void PlaceCursor(int x, int y, bool visible, std::string& out);
  // The terminal's state is no longer known (after a resize, say).
  void Forget();
  // Plain attributes and the normal character set again, before the
  // terminal is given back.
  const std::string& ResetString() const { return reset_; }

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
    bool acs = false;    // the line-drawing set is switched on
    int x = -1, y = -1;  // -1: unknown (also after the last column)
    // After the last column of this row, waiting to wrap: the next
    // character lands at the start of the row below. -1: not so.
    int wrapRow = -1;
  };
  // A glyph as the terminal takes it: its byte(s), from the line-drawing set or not.
  struct Glyph {
    std::string bytes;
    bool acs = false;
  };

  Pen PenFor(uint8_t attr) const { return pens_[attr]; }
  Pen ComputePen(uint8_t attr) const;
  void SetPen(State& s, const Pen& p, std::string& out) const;
  void MoveTo(State& s, const CellGrid& front, int x, int y, std::string& out) const;
  std::string Horizontal(const State& s, const CellGrid& front, int x) const;
  Glyph Encode(char32_t ch) const;
  Cell Shown(const Cell& c) const;
  void PutGlyph(State& s, char32_t ch, std::string& out) const;
  void WriteCell(State& s, int width, int height, int x, int y, const Cell& c, std::string& out) const;
  // The cursor after writing up to column x of row y.
  void Advance(State& s, int width, int x, int y) const;
  // Cells [x, end) of row y, all equal in back: written, repeated or
  // erased. True when erased to the end of the row.
  bool WriteGroup(State& s, const CellGrid& front, const CellGrid& back, int x, int end, int y,
                  std::string& out) const;
  // Whether erasing with the pen set for c (or the current one) leaves c.
  bool Erases(const State& s, const Cell& c) const;
  bool ErasedTo(const Cell& c, int bg) const;
  // Whether c shows the same written in the current pen (a blank needs only
  // its background).
  bool InPen(const State& s, const Cell& c) const;
  // The background to clear the screen in, -1 the terminal's own.
  int ClearBackground(const CellGrid& back) const;
  // A row with changes, and where they lie in it: [x0, x1).
  struct Span {
    int y, x0, x1;
  };
  void RenderRow(State& s, const CellGrid& front, const CellGrid& back, const Span& row, bool reverse,
                 std::string& out) const;
  void RenderByPen(State& s, CellGrid& work, const CellGrid& back, const std::vector<Span>& dirty,
                   bool byColumn, std::string& out) const;
  bool Skipped(int width, int height, int x, int y) const;
  // What changed from front to back, the cheaper of row by row and pen by pen.
  void Update(CellGrid& front, const CellGrid& back, bool fromClear, const std::vector<uint8_t>* touched,
              std::string& out);

  // Param for the cursor moves, through their ParamFormat where it is ok.
  std::string Move(const ParamFormat& f, const std::string& cap, int a, int b = 0) const;

  TermCaps caps_;
  ParamFormat cupFmt_, cufFmt_, cubFmt_, hpaFmt_, echFmt_, repFmt_;
  bool ansi_ = false;            // colours and attributes as plain SGR numbers, combinable
  bool sgr0EndsAcs_ = false;     // sgr0 also switches the line-drawing set off
  bool blocksAsBlanks_ = false;  // full and half blocks drawn as blanks in their colour
  std::string sgr0_, reset_;
  void* iconv_ = nullptr;  // UTF-32 to the locale's set, for Charset::Locale
  State state_;
  int cursorShown_ = -1;
  int width_ = 0, height_ = 0;  // of the last render
  // Kept between renders so that an update allocates nothing: the rows
  // changed, and the pen pass's copy of the screen (only those rows are
  // current in it).
  Pen pens_[256];  // PenFor of every attribute
  std::vector<Span> dirtyRows_;
  CellGrid work_;
  mutable std::vector<std::pair<int, int>> runs_;  // scratch of RenderRow
  mutable std::vector<uint32_t> changed_;          // and of RenderByPen
  mutable std::vector<uint16_t> penOf_;
  mutable std::vector<Pen> penList_;                   // the pens of changed_, in the order they come
  mutable std::vector<std::pair<int, int>> bgCounts_;  // of ClearBackground: (background, blanks)
  mutable std::vector<uint16_t> penOrder_;
  // What Update weighs: row by row (each row left and right), and pen by
  // pen (down the columns and across the rows).
  std::string rowsOut_, leftOut_, rightOut_, pensOut_, acrossOut_;
};

}  // namespace platform
