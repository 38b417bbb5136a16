// A small terminal model for the benchmarks: it reads what the game writes
// (cursor moves, colours, UTF-8 text; the subset xterm-256color and
// tmux-256color programs use) into a grid of cells, and prices the cheapest
// bytes that would turn one grid into another (the floor the game's own
// output is set against).
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/utf8.h"

namespace vt {

// A colour: -1 the terminal's default, 0-255 indexed, kRgb | 0xRRGGBB direct.
constexpr int kRgb = 1 << 24;

struct Pen {
  int fg = -1, bg = -1;
  uint8_t attrs = 0;  // kBold, kDim, ...
  bool operator==(const Pen&) const = default;
};
enum : uint8_t {
  kBold = 1,
  kDim = 2,
  kItalic = 4,
  kUnderline = 8,
  kBlink = 16,
  kReverse = 32
};

struct Cell {
  char32_t ch = U' ';
  Pen pen;
  bool operator==(const Cell&) const = default;
};

// What a cell shows: a blank without reverse or underline shows its
// background alone (an erase leaves it so).
inline Cell Visible(Cell c) {
  if (c.ch == U' ' && !(c.pen.attrs & (kReverse | kUnderline))) c.pen = Pen{-1, c.pen.bg, 0};
  return c;
}

struct Grid {
  int w = 0, h = 0;
  std::vector<Cell> cells;
  Grid() = default;
  Grid(int width, int height) : w(width), h(height), cells(size_t(width) * size_t(height)) {}
  Cell& at(int x, int y) { return cells[size_t(y) * size_t(w) + size_t(x)]; }
  const Cell& at(int x, int y) const { return cells[size_t(y) * size_t(w) + size_t(x)]; }
  std::string Row(int y) const;  // as UTF-8
  bool operator==(const Grid&) const = default;
};

inline int Utf8Len(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2
                                                   : c < 0x10000 ? 3
                                                                 : 4; }

inline std::string Grid::Row(int y) const {
  std::string s;
  for (int x = 0; x < w; ++x) platform::AppendUtf8(at(x, y).ch, s);
  return s;
}

// The terminal: feed it bytes; every cell write is reported to onCell.
class Screen {
 public:
  Screen(int w, int h) : grid_(w, h) {}
  const Grid& grid() const { return grid_; }
  int x() const { return x_; }
  int y() const { return y_; }
  const Pen& pen() const { return pen_; }
  bool wrapping() const { return wrap_; }
  // Bytes of sequences that set modes rather than cells (alternate screen,
  // mouse, keypad, cursor visibility), for the first paint's floor.
  long modeBytes = 0;
  // Erases fill with the current background (else the default one).
  bool bce = true;
  // Called with the cell's position and its old and new content.
  std::function<void(int, int, const Cell&, const Cell&)> onCell;

  void Resize(int w, int h) {
    Grid g(w, h);
    for (int y = 0; y < std::min(h, grid_.h); ++y)
      for (int x = 0; x < std::min(w, grid_.w); ++x) g.at(x, y) = grid_.at(x, y);
    grid_ = g;
    x_ = std::min(x_, w - 1);
    y_ = std::min(y_, h - 1);
    wrap_ = false;
  }

  void Feed(const char* s, size_t n) {
    for (size_t i = 0; i < n; ++i) Byte(static_cast<unsigned char>(s[i]));
  }

 private:
  enum class St {
    Text,
    Esc,
    Csi,
    Osc,
    OscEsc,
    Skip1
  } st_ = St::Text;
  Grid grid_;
  int x_ = 0, y_ = 0;
  bool wrap_ = false;
  Pen pen_;
  std::string seq_;
  char32_t u_ = 0;
  int uLeft_ = 0;
  char32_t last_ = 0;  // the last character written, for REP

  void Set(int x, int y, Cell c) {
    if (x < 0 || y < 0 || x >= grid_.w || y >= grid_.h) return;
    c = Visible(c);
    Cell& cell = grid_.at(x, y);
    if (cell == c) return;
    const Cell old = cell;
    cell = c;
    if (onCell) onCell(x, y, old, c);
  }

  void Put(char32_t ch) {
    last_ = ch;
    if (wrap_) {
      wrap_ = false;
      x_ = 0;
      if (y_ < grid_.h - 1) ++y_;
    }
    Set(x_, y_, Cell{ch, pen_});
    if (x_ == grid_.w - 1)
      wrap_ = true;
    else
      ++x_;
  }

  void Byte(unsigned char c) {
    switch (st_) {
      case St::Text:
        if (uLeft_ > 0 && (c & 0xC0) == 0x80) {
          u_ = (u_ << 6) | (c & 0x3F);
          if (--uLeft_ == 0) Put(u_);
          return;
        }
        uLeft_ = 0;
        if (c == 0x1B) {
          st_ = St::Esc;
          seq_ = "\033";
        } else if (c == '\r') {
          x_ = 0;
          wrap_ = false;
        } else if (c == '\n') {
          if (y_ < grid_.h - 1) ++y_;
          wrap_ = false;
        } else if (c == '\b') {
          if (x_ > 0) --x_;
          wrap_ = false;
        } else if (c == '\t') {
          x_ = std::min(grid_.w - 1, (x_ / 8 + 1) * 8);
        } else if (c < 0x20) {
        } else if (c < 0x80) {
          Put(c);
        } else if ((c & 0xE0) == 0xC0) {
          u_ = c & 0x1F, uLeft_ = 1;
        } else if ((c & 0xF0) == 0xE0) {
          u_ = c & 0x0F, uLeft_ = 2;
        } else if ((c & 0xF8) == 0xF0) {
          u_ = c & 0x07, uLeft_ = 3;
        }
        return;
      case St::Esc:
        seq_ += char(c);
        if (c == '[') {
          st_ = St::Csi;
        } else if (c == ']') {
          st_ = St::Osc;
        } else if (c == '(' || c == ')' || c == '#') {
          st_ = St::Skip1;
        } else {
          // ESC = and ESC > (keypad), ESC 7 / 8 and the like.
          modeBytes += long(seq_.size());
          st_ = St::Text;
        }
        return;
      case St::Skip1:
        seq_ += char(c);
        modeBytes += long(seq_.size());
        st_ = St::Text;
        return;
      case St::Osc:
        seq_ += char(c);
        if (c == 7) {
          modeBytes += long(seq_.size());
          st_ = St::Text;
        } else if (c == 0x1B) {
          st_ = St::OscEsc;
        }
        return;
      case St::OscEsc:
        seq_ += char(c);
        modeBytes += long(seq_.size());
        st_ = St::Text;
        return;
      case St::Csi:
        seq_ += char(c);
        if (c >= 0x40 && c <= 0x7E) {
          st_ = St::Text;
          Csi(char(c));
        }
        return;
    }
  }

  // Parameters of the CSI sequence in seq_ ("\e[" params final).
  std::vector<int> Params(bool& priv) const {
    std::vector<int> p;
    priv = seq_.size() > 2 && (seq_[2] == '?' || seq_[2] == '>' || seq_[2] == '=');
    int cur = -1;
    for (size_t i = priv ? 3 : 2; i + 1 < seq_.size(); ++i) {
      const char c = seq_[i];
      if (c >= '0' && c <= '9') {
        cur = (cur < 0 ? 0 : cur * 10) + (c - '0');
      } else if (c == ';' || c == ':') {
        p.push_back(cur);
        cur = -1;
      }
    }
    p.push_back(cur);
    return p;
  }

  void Csi(char f) {
    bool priv = false;
    std::vector<int> p = Params(priv);
    auto arg = [&](size_t i, int def) { return i < p.size() && p[i] > 0 ? p[i] : def; };
    if (priv || f == 'h' || f == 'l' || f == 'r' || f == 't' || f == 'q' || f == 'n' || f == 'c') {
      modeBytes += long(seq_.size());
      return;
    }
    const bool moves = f != 'm' && f != 'b';
    if (moves) wrap_ = false;
    switch (f) {
      case 'H':
      case 'f':
        y_ = std::clamp(arg(0, 1) - 1, 0, grid_.h - 1);
        x_ = std::clamp(arg(1, 1) - 1, 0, grid_.w - 1);
        break;
      case 'G':
      case '`':
        x_ = std::clamp(arg(0, 1) - 1, 0, grid_.w - 1);
        break;
      case 'd':
        y_ = std::clamp(arg(0, 1) - 1, 0, grid_.h - 1);
        break;
      case 'A': y_ = std::max(0, y_ - arg(0, 1)); break;
      case 'B': y_ = std::min(grid_.h - 1, y_ + arg(0, 1)); break;
      case 'C': x_ = std::min(grid_.w - 1, x_ + arg(0, 1)); break;
      case 'D': x_ = std::max(0, x_ - arg(0, 1)); break;
      case 'J': {
        const int mode = p.empty() || p[0] < 0 ? 0 : p[0];
        const int from = mode == 0 ? y_ * grid_.w + x_ : 0;
        const int to = mode == 1 ? y_ * grid_.w + x_ + 1 : grid_.w * grid_.h;
        Blank(from, to);
        break;
      }
      case 'K': {
        const int mode = p.empty() || p[0] < 0 ? 0 : p[0];
        const int row = y_ * grid_.w;
        Blank(row + (mode == 0 ? x_ : 0), row + (mode == 1 ? x_ + 1 : grid_.w));
        break;
      }
      case 'X': Blank(y_ * grid_.w + x_, y_ * grid_.w + std::min(grid_.w, x_ + arg(0, 1))); break;
      case 'm': Sgr(p); break;
      case 'b':
        if (last_)
          for (int i = arg(0, 1); i > 0; --i) Put(last_);
        break;
      default: break;
    }
  }

  // Erased cells take the current background (xterm's behaviour, bce).
  void Blank(int from, int to) {
    Pen b;
    if (bce) b.bg = pen_.bg;
    for (int i = from; i < to; ++i) Set(i % grid_.w, i / grid_.w, Cell{U' ', b});
  }

  void Sgr(const std::vector<int>& p) {
    for (size_t i = 0; i < p.size(); ++i) {
      const int v = p[i] < 0 ? 0 : p[i];
      auto extended = [&](int& colour) {
        if (i + 2 < p.size() + 0 && p[i + 1] == 5) {
          colour = p[i + 2];
          i += 2;
        } else if (i + 4 < p.size() + 0 && p[i + 1] == 2) {
          colour = kRgb | (p[i + 2] << 16) | (p[i + 3] << 8) | p[i + 4];
          i += 4;
        }
      };
      if (v == 0) pen_ = Pen{};
      else if (v == 1) pen_.attrs |= kBold;
      else if (v == 2) pen_.attrs |= kDim;
      else if (v == 3) pen_.attrs |= kItalic;
      else if (v == 4) pen_.attrs |= kUnderline;
      else if (v == 5) pen_.attrs |= kBlink;
      else if (v == 7) pen_.attrs |= kReverse;
      else if (v == 22) pen_.attrs &= uint8_t(~(kBold | kDim));
      else if (v == 23) pen_.attrs &= uint8_t(~kItalic);
      else if (v == 24) pen_.attrs &= uint8_t(~kUnderline);
      else if (v == 25) pen_.attrs &= uint8_t(~kBlink);
      else if (v == 27) pen_.attrs &= uint8_t(~kReverse);
      else if (v >= 30 && v <= 37) pen_.fg = v - 30;
      else if (v == 38) extended(pen_.fg);
      else if (v == 39) pen_.fg = -1;
      else if (v >= 40 && v <= 47) pen_.bg = v - 40;
      else if (v == 48) extended(pen_.bg);
      else if (v == 49) pen_.bg = -1;
      else if (v >= 90 && v <= 97) pen_.fg = v - 90 + 8;
      else if (v >= 100 && v <= 107) pen_.bg = v - 100 + 8;
    }
  }
};

// ---- The floor ----

inline std::string Num(int n) { return std::to_string(n); }

inline std::string ColourCode(int c, bool fg) {
  if (c < 0) return fg ? "39" : "49";
  if (c < 8) return Num((fg ? 30 : 40) + c);
  if (c < 16) return Num((fg ? 90 : 100) + c - 8);
  if (c < 256) return std::string(fg ? "38;5;" : "48;5;") + Num(c);
  return std::string(fg ? "38;2;" : "48;2;") + Num((c >> 16) & 255) + ";" + Num((c >> 8) & 255) + ";" +
         Num(c & 255);
}

inline int AttrOnCode(int bit) {
  static const int codes[] = {1, 2, 3, 4, 5, 7};
  return codes[bit];
}

// The shortest SGR sequence from pen a (unknown when !known) to pen b.
inline size_t PenCost(const Pen& a, bool known, const Pen& b) {
  if (known && a == b) return 0;
  auto seq = [](const std::vector<std::string>& parts) {
    size_t n = 3;  // ESC [ ... m
    for (size_t i = 0; i < parts.size(); ++i) n += parts[i].size() + (i ? 1 : 0);
    return n;
  };
  // From a reset: "\e[m" for the default pen, or 0 followed by what b has.
  std::vector<std::string> fresh;
  for (int bit = 0; bit < 6; ++bit)
    if (b.attrs & (1 << bit)) fresh.push_back(Num(AttrOnCode(bit)));
  if (b.fg >= 0) fresh.push_back(ColourCode(b.fg, true));
  if (b.bg >= 0) fresh.push_back(ColourCode(b.bg, false));
  // "0;" resets first.
  const size_t best = fresh.empty() ? 3 : seq(fresh) + 2;
  if (!known) return best;
  std::vector<std::string> delta;
  static const int off[] = {22, 22, 23, 24, 25, 27};
  bool boldDimOff = false;
  for (int bit = 0; bit < 6; ++bit) {
    const bool had = a.attrs & (1 << bit), has = b.attrs & (1 << bit);
    if (had && !has) {
      if (bit <= 1) {
        // 22 clears both bold and dim; the one kept goes on again.
        if (!boldDimOff) delta.push_back("22");
        boldDimOff = true;
      } else {
        delta.push_back(Num(off[bit]));
      }
    }
  }
  for (int bit = 0; bit < 6; ++bit) {
    const bool had = a.attrs & (1 << bit), has = b.attrs & (1 << bit);
    if (has && (!had || (bit <= 1 && boldDimOff))) delta.push_back(Num(AttrOnCode(bit)));
  }
  if (a.fg != b.fg) delta.push_back(ColourCode(b.fg, true));
  if (a.bg != b.bg) delta.push_back(ColourCode(b.bg, false));
  return std::min(best, seq(delta));
}

struct Cursor {
  int x = -1, y = -1;  // -1: unknown
  bool wrap = false;   // past the last column, waiting to wrap
  Pen pen;
  bool penKnown = false;
};

// The floor is priced with what xterm-256color's terminfo entry offers (the
// terminal the benchmarks name): CUP, HPA, VPA, CR, LF (the game's tty adds
// no CR to it), BS, CUF/CUB/CUD/CUU and their one-step forms, SGR, ECH, EL
// and clear with the background colour (bce), and REP.

inline size_t Csi(int n) { return 3 + Num(n).size(); }  // ESC [ n F

// Bytes to move the cursor from c to (x, y), where row y of target holds
// what the cells between would be rewritten with (only when c.penKnown).
inline size_t MoveCost(const Cursor& c, int x, int y, const Grid& target) {
  if (c.wrap) {
    // The next character lands at the start of the next row.
    if (x == 0 && y == c.y + 1) return 0;
  } else if (c.x == x && c.y == y) {
    return 0;
  }
  size_t best = 3 + Num(y + 1).size() + 1 + Num(x + 1).size();  // CUP
  if (c.x < 0 || c.y < 0) return best;
  const int cx = c.x;  // a waiting wrap acts from the last column
  auto horizontal = [&](int from) -> size_t {
    if (from == x) return 0;
    size_t h = Csi(x + 1);                   // HPA
    if (x == 0) h = std::min<size_t>(h, 1);  // CR
    if (x > from) {
      const int n = x - from;
      h = std::min(h, n == 1 ? 3 : Csi(n));                   // CUF1 or CUF
      if (x > 0) h = std::min(h, 1 + (x == 1 ? 3 : Csi(x)));  // CR and CUF
      // Rewriting the cells in between, when they are in the current pen.
      if (c.penKnown) {
        size_t text = 0;
        bool ok = true;
        for (int i = from; i < x && ok; ++i) {
          const Cell& t = target.at(i, y);
          ok = t.pen == c.pen;
          text += size_t(Utf8Len(t.ch));
        }
        if (ok) h = std::min(h, text);
      }
    } else {
      const int n = from - x;
      h = std::min(h, std::min(size_t(n), Csi(n)));           // BS each, or CUB
      if (x > 0) h = std::min(h, 1 + (x == 1 ? 3 : Csi(x)));  // CR and CUF
    }
    return h;
  };
  size_t vertical = 0;
  if (y > c.y) vertical = std::min({size_t(y - c.y), Csi(y - c.y), Csi(y + 1)});          // LF each, CUD, VPA
  if (y < c.y) vertical = std::min(c.y - y == 1 ? size_t(3) : Csi(c.y - y), Csi(y + 1));  // CUU, VPA
  best = std::min(best, vertical + horizontal(cx));
  return best;
}

// What a blank in background bg costs from pen a: only the background need
// match (no reverse or underline); the pen it leaves goes to pen.
inline size_t BlankPenCost(const Pen& a, bool known, int bg, Pen& pen) {
  constexpr uint8_t kShows = kReverse | kUnderline;
  if (known && a.bg == bg && !(a.attrs & kShows)) {
    pen = a;
    return 0;
  }
  const Pen keep{a.fg, bg, uint8_t(a.attrs & ~kShows)}, plain{-1, bg, 0};
  const size_t k = known ? PenCost(a, known, keep) : SIZE_MAX, p = PenCost(a, known, plain);
  pen = k < p ? keep : plain;
  return std::min(k, p);
}

inline bool IsBlank(const Cell& c) { return c.ch == U' ' && !(c.pen.attrs & (kReverse | kUnderline)); }

// Cells [x, end) of row y of to, all equal, from cursor c: written, or one
// written and repeated (REP), or for a blank erased (ECH and a move on, or EL
// where the rest of the row is that blank). True when erased to the end.
inline bool GroupFloor(Cursor& c, const Grid& to, int x, int end, int y, size_t& bytes) {
  const Cell& t = to.at(x, y);
  const int n = end - x;
  bytes += MoveCost(c, x, y, to);
  Pen pen = t.pen;
  if (IsBlank(t)) bytes += BlankPenCost(c.pen, c.penKnown, t.pen.bg, pen);
  else bytes += PenCost(c.pen, c.penKnown, t.pen);
  c.pen = pen;
  c.penKnown = true;
  const size_t len = size_t(Utf8Len(t.ch));
  const size_t write = std::min(len * size_t(n), n > 1 ? len + Csi(n - 1) : SIZE_MAX);
  if (IsBlank(t)) {
    bool toEnd = true;
    for (int i = end; toEnd && i < to.w; ++i) toEnd = to.at(i, y) == t;
    if (toEnd && 3 < write) {
      bytes += 3;  // EL
      c.x = x, c.y = y, c.wrap = false;
      return true;
    }
    Cursor at = c;
    at.x = x, at.y = y, at.wrap = false, at.penKnown = false;
    if (end < to.w) {
      const size_t erase = Csi(n) + MoveCost(at, end, y, to);
      if (erase < write) {
        bytes += erase;
        c.x = end, c.y = y, c.wrap = false;
        return false;
      }
    }
  }
  bytes += write;
  c.y = y;
  c.wrap = end == to.w;
  c.x = c.wrap ? to.w - 1 : end;
  return false;
}

// One row of the floor: the runs of changed cells of row y (only those in
// pen *only, when given), each written left to right in groups of equal
// cells, runs apart by cells equal to the end of the first taken as one;
// the runs in order or (reverse) from the last to the first.
inline size_t RowFloor(Cursor& c, const Grid& from, const Grid& to, int y, bool reverse, const Pen* only) {
  const bool same = from.w == to.w && from.h == to.h;
  auto wanted = [&](int x) {
    return !(same && from.at(x, y) == to.at(x, y)) && (!only || to.at(x, y).pen == *only);
  };
  std::vector<std::pair<int, int>> runs;
  for (int x = 0; x < to.w;) {
    if (!wanted(x)) {
      ++x;
      continue;
    }
    int end = x;
    while (end < to.w && wanted(end)) ++end;
    if (!runs.empty()) {
      const Cell& last = to.at(runs.back().second - 1, y);
      bool gapSame = true;
      for (int i = runs.back().second; gapSame && i < x; ++i) gapSame = to.at(i, y) == last;
      if (gapSame) {
        runs.back().second = end;
        x = end;
        continue;
      }
    }
    runs.emplace_back(x, end);
    x = end;
  }
  if (reverse) std::reverse(runs.begin(), runs.end());
  size_t bytes = 0;
  int erasedFrom = to.w;
  for (auto [begin, end] : runs) {
    if (begin >= erasedFrom) continue;
    for (int x = begin; x < end;) {
      int group = x + 1;
      while (group < end && to.at(group, y) == to.at(x, y)) ++group;
      if (GroupFloor(c, to, x, group, y, bytes)) {
        erasedFrom = x;
        break;
      }
      x = group;
    }
  }
  return bytes;
}

// The cells in pen *only (all changed cells when null), rows top to bottom,
// each row's runs in the order that costs least over the whole pass.
inline size_t Pass(const Grid& from, const Grid& to, Cursor& c, const Pen* only) {
  struct Way {
    size_t bytes;
    Cursor c;
  };
  Way ways[2] = {{0, c}, {0, c}};
  for (int y = 0; y < to.h; ++y) {
    Way next[2];
    for (int dir = 0; dir < 2; ++dir) {
      bool have = false;
      for (const Way& w : ways) {
        Cursor k = w.c;
        const size_t b = w.bytes + RowFloor(k, from, to, y, dir == 1, only);
        if (!have || b < next[dir].bytes) next[dir] = {b, k};
        have = true;
      }
    }
    ways[0] = next[0];
    ways[1] = next[1];
  }
  const Way& best = ways[1].bytes < ways[0].bytes ? ways[1] : ways[0];
  c = best.c;
  return best.bytes;
}

// The floor: bytes to turn grid from into grid to, from the cursor and pen
// in start. The cheaper of two ways: all changed cells in one pass, or one
// pass per pen (the pens in the cheapest order when there are few).
inline size_t Floor(const Grid& from, const Grid& to, Cursor start) {
  Cursor c = start;
  size_t best = Pass(from, to, c, nullptr);
  const bool same = from.w == to.w && from.h == to.h;
  std::vector<Pen> pens;
  for (int y = 0; y < to.h; ++y)
    for (int x = 0; x < to.w; ++x)
      if (!(same && from.at(x, y) == to.at(x, y)) &&
          std::find(pens.begin(), pens.end(), to.at(x, y).pen) == pens.end())
        pens.push_back(to.at(x, y).pen);
  if (pens.size() < 2) return best;
  std::vector<size_t> order(pens.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  const bool all = pens.size() <= 5;
  do {
    Cursor k = start;
    size_t bytes = 0;
    for (size_t i : order) bytes += Pass(from, to, k, &pens[i]);
    best = std::min(best, bytes);
  } while (all && std::next_permutation(order.begin(), order.end()));
  return best;
}

// Where the terminal's cursor and pen are now, as a floor's start.
inline Cursor Now(const Screen& s) {
  Cursor c;
  c.x = s.x();
  c.y = s.y();
  c.wrap = s.wrapping();
  c.pen = s.pen();
  c.penKnown = true;
  return c;
}

// The floor of painting a whole screen whose content is unknown: reset the
// pen, perhaps set a background, clear (the cells take that background),
// then write every cell the clear did not leave; the cheapest background.
inline size_t PaintFloor(const Grid& to) {
  std::vector<int> bgs{-1};
  for (const Cell& c : to.cells)
    if (IsBlank(c) && std::find(bgs.begin(), bgs.end(), c.pen.bg) == bgs.end()) bgs.push_back(c.pen.bg);
  size_t best = SIZE_MAX;
  for (int bg : bgs) {
    Grid cleared(to.w, to.h);
    for (Cell& c : cleared.cells) c.pen.bg = bg;
    Cursor home;
    home.x = home.y = 0;
    home.penKnown = true;
    home.pen.bg = bg;
    const size_t set = bg < 0 ? 0 : 3 + ColourCode(bg, false).size();
    best = std::min(best, 3 /* ESC [ m */ + set + 7 /* ESC [ H ESC [ 2 J */ + Floor(cleared, to, home));
  }
  return best;
}

}  // namespace vt
