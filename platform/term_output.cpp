// The terminal renderer: diffs two cell grids into colour changes, cursor
// moves and UTF-8 text, as few bytes as the terminal's capabilities allow.
#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#define NCURSES_NOMACROS 1
#include "platform/term_output.h"

#include <curses.h>

#include <algorithm>
#include <cwchar>
#include <utility>
#include <vector>

#include "platform/utf8.h"

namespace platform {
namespace {

// Padding ("$<5>") is for terminals of long ago: drop it.
std::string NoPad(const char* s) {
  std::string r;
  if (s == nullptr) return r;
  for (; *s; ++s) {
    if (s[0] == '$' && s[1] == '<') {
      const char* end = s + 2;
      while (*end && *end != '>') ++end;
      if (*end == '>') {
        s = end;
        continue;
      }
    }
    r += *s;
  }
  return r;
}

std::string Param(const std::string& cap, int a, int b = 0) {
  if (cap.empty()) return {};
  return NoPad(tiparm(cap.c_str(), a, b));
}

std::string Cap(const char* name) {
  char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return {};
  return NoPad(s);
}

// Classic PC colour order (blue 1, red 4) to the ANSI order terminals use.
int AnsiColor(int pc) {
  static const int map[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return map[pc & 7] | (pc & 8);
}

// The SGR number of ANSI colour n as foreground (base 30) or background (40).
std::string SgrColor(int n, int base) {
  if (n < 8) return std::to_string(base + n);
  if (n < 16) return std::to_string(base + 60 + n - 8);
  return std::to_string(base + 8) + ";5;" + std::to_string(n);
}

}  // namespace

char32_t CellGlyph(char32_t ch) {
  static const char32_t low[32] = {
      U' ', U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',
      U'►', U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼'};
  if (ch < 32) ch = low[ch];
  if (ch == 0x7F) ch = U'⌂';
  if (ch < 0x7F) return ch;
  return wcwidth(wchar_t(ch)) == 1 ? ch : U'?';
}

TermCaps TermCaps::FromTerminfo(bool lfDown) {
  TermCaps c;
  int n = tigetnum("colors");
  c.colors = n >= 8 ? n : 0;
  c.autoMargins = tigetflag("am") > 0;
  c.eatNewline = tigetflag("xenl") > 0;
  c.lfDown = lfDown;
  c.setaf = Cap("setaf");
  c.setab = Cap("setab");
  if (c.setaf.empty() || c.setab.empty()) c.colors = 0;
  c.sgr0 = Cap("sgr0");
  c.bold = Cap("bold");
  c.rev = Cap("rev");
  c.smul = Cap("smul");
  c.cup = Cap("cup");
  c.hpa = Cap("hpa");
  c.cuf = Cap("cuf");
  c.cuf1 = Cap("cuf1");
  c.cub = Cap("cub");
  c.cub1 = Cap("cub1");
  c.cud1 = Cap("cud1");
  c.cr = Cap("cr");
  c.clear = Cap("clear");
  c.civis = Cap("civis");
  c.cnorm = Cap("cnorm");
  return c;
}

TermOutput::TermOutput(TermCaps caps) : caps_(std::move(caps)) {
  sgr0_ = caps_.sgr0;
  // Plain SGR numbers can be joined into one sequence: only when the
  // terminal's own strings are exactly those.
  ansi_ = !sgr0_.empty() && (caps_.bold.empty() || caps_.bold == "\033[1m") &&
          (caps_.rev.empty() || caps_.rev == "\033[7m") && (caps_.smul.empty() || caps_.smul == "\033[4m");
  for (int n = 0; ansi_ && n < std::min(caps_.colors, 16); ++n) {
    ansi_ = Param(caps_.setaf, n) == "\033[" + SgrColor(n, 30) + "m" &&
            Param(caps_.setab, n) == "\033[" + SgrColor(n, 40) + "m";
  }
}

void TermOutput::Forget() {
  state_ = State{};
  cursorShown_ = -1;
}

TermOutput::Pen TermOutput::PenFor(uint8_t attr) const {
  const int fg = attr & 0x0F, bg = attr >> 4;
  Pen p;
  if (caps_.colors == 0) {
    p.rev = (bg & 7) != 0;
    p.bold = (fg & 8) != 0;
    p.ul = (fg & 7) == 1 && !(bg & 7);
  } else if (caps_.colors >= 16) {
    p.fg = AnsiColor(fg);
    p.bg = AnsiColor(bg);
  } else {
    // Eight colours: bright foregrounds through bold, no bright backgrounds.
    p.fg = AnsiColor(fg & 7);
    p.bg = AnsiColor(bg & 7);
    p.bold = (fg & 8) != 0;
  }
  return p;
}

void TermOutput::SetPen(State& s, const Pen& p, std::string& out) const {
  if (s.penKnown && s.pen == p) return;
  Pen from = s.pen;
  // Attributes only go off through a reset.
  bool reset = !s.penKnown || (from.bold && !p.bold) || (from.rev && !p.rev) || (from.ul && !p.ul) ||
               (from.fg >= 0 && p.fg < 0) || (from.bg >= 0 && p.bg < 0);
  if (reset) from = Pen{};
  if (ansi_) {
    std::string sgr;
    auto add = [&](const std::string& part) { sgr += (sgr.empty() ? "" : ";") + part; };
    if (reset) add("0");
    if (p.bold && !from.bold) add("1");
    if (p.ul && !from.ul) add("4");
    if (p.rev && !from.rev) add("7");
    if (p.fg >= 0 && p.fg != from.fg) add(SgrColor(p.fg, 30));
    if (p.bg >= 0 && p.bg != from.bg) add(SgrColor(p.bg, 40));
    if (sgr == "0") sgr.clear();
    out += "\033[" + sgr + "m";
  } else {
    if (reset) out += caps_.sgr0;
    if (p.bold && !from.bold) out += caps_.bold;
    if (p.ul && !from.ul) out += caps_.smul;
    if (p.rev && !from.rev) out += caps_.rev;
    if (p.fg >= 0 && p.fg != from.fg) out += Param(caps_.setaf, p.fg);
    if (p.bg >= 0 && p.bg != from.bg) out += Param(caps_.setab, p.bg);
  }
  s.pen = p;
  s.penKnown = true;
}

// The cheapest way along the cursor's row to column x; empty when it is there.
std::string TermOutput::Horizontal(const State& s, const CellGrid& front, int x) const {
  std::string best;
  bool have = false;
  auto offer = [&](std::string cand) {
    if (!have || cand.size() < best.size()) {
      best = std::move(cand);
      have = true;
    }
  };
  if (x == s.x) return {};
  if (x > s.x) {
    const int n = x - s.x;
    if (!caps_.cuf.empty()) offer(Param(caps_.cuf, n));
    if (n == 1 && !caps_.cuf1.empty()) offer(caps_.cuf1);
    // Writing the cells in between again, when they are in the current pen.
    if (s.penKnown && n <= 8) {
      std::string text;
      bool ok = true;
      for (int i = s.x; i < x && ok; ++i) {
        const Cell& c = front(i, s.y);
        ok = PenFor(c.attr) == s.pen;
        if (ok) AppendUtf8(CellGlyph(c.ch), text);
      }
      if (ok) offer(text);
    }
  } else {
    const int n = s.x - x;
    if (!caps_.cub.empty()) offer(Param(caps_.cub, n));
    if (!caps_.cub1.empty() && n <= 4) {
      std::string back;
      for (int i = 0; i < n; ++i) back += caps_.cub1;
      offer(back);
    }
    if (!caps_.cr.empty()) {
      if (x == 0) offer(caps_.cr);
      else if (!caps_.cuf.empty()) offer(caps_.cr + Param(caps_.cuf, x));
    }
  }
  if (!caps_.hpa.empty()) offer(Param(caps_.hpa, x));
  if (!have) offer(Param(caps_.cup, s.y, x));
  return best;
}

void TermOutput::MoveTo(State& s, const CellGrid& front, int x, int y, std::string& out) const {
  if (s.x == x && s.y == y) return;
  std::string best = Param(caps_.cup, y, x);
  if (s.x >= 0 && s.y >= 0) {
    if (s.y == y) {
      std::string h = Horizontal(s, front, x);
      if (h.size() < best.size()) best = h;
    } else if (y > s.y && y - s.y <= 4 && !caps_.cud1.empty() && (caps_.cud1 != "\n" || caps_.lfDown)) {
      State down = s;
      down.y = y;
      std::string v;
      for (int i = s.y; i < y; ++i) v += caps_.cud1;
      v += Horizontal(down, front, x);
      if (v.size() < best.size()) best = v;
    }
  }
  out += best;
  s.x = x;
  s.y = y;
}

// The bottom-right cell of a terminal that scrolls as soon as it is written
// is left alone.
bool TermOutput::Skipped(int width, int height, int x, int y) const {
  return caps_.autoMargins && !caps_.eatNewline && x == width - 1 && y == height - 1;
}

void TermOutput::WriteCell(State& s, int width, int, int x, int, const Cell& c, std::string& out) const {
  SetPen(s, PenFor(c.attr), out);
  AppendUtf8(CellGlyph(c.ch), out);
  // After the last column the cursor waits to wrap, or has wrapped: either
  // way only an absolute move is sure to land.
  if (x + 1 >= width) s.x = s.y = -1;
  else s.x = x + 1;
}

void TermOutput::RenderRow(State& s, const CellGrid& front, const CellGrid& back, int y, bool reverse,
                           std::string& out) const {
  const int w = back.width;
  // The runs of changed cells, [begin, end).
  std::vector<std::pair<int, int>> runs;
  for (int x = 0; x < w;) {
    if (front(x, y) == back(x, y) || Skipped(w, back.height, x, y)) {
      ++x;
      continue;
    }
    int end = x;
    while (end < w && !(front(end, y) == back(end, y)) && !Skipped(w, back.height, end, y)) ++end;
    runs.emplace_back(x, end);
    x = end;
  }
  if (reverse) std::reverse(runs.begin(), runs.end());
  for (auto [begin, end] : runs) {
    MoveTo(s, front, begin, y, out);
    for (int x = begin; x < end; ++x) {
      if (s.x != x) MoveTo(s, front, x, y, out);
      WriteCell(s, w, back.height, x, y, back(x, y), out);
    }
  }
}

void TermOutput::Render(CellGrid& front, const CellGrid& back, bool full, std::string& out) {
  if (full || front.width != back.width || front.height != back.height) {
    if (!sgr0_.empty()) out += sgr0_;
    state_.pen = Pen{};
    state_.penKnown = !sgr0_.empty();
    const bool cleared = !caps_.clear.empty() && state_.penKnown;
    if (cleared) {
      out += caps_.clear;
      state_.x = state_.y = 0;
    } else {
      state_.x = state_.y = -1;
    }
    for (int y = 0; y < back.height; ++y) {
      for (int x = 0; x < back.width; ++x) {
        if (Skipped(back.width, back.height, x, y)) continue;
        // What the clear left there already.
        if (cleared && CellGlyph(back(x, y).ch) == U' ' && PenFor(back(x, y).attr) == Pen{}) continue;
        if (state_.x != x || state_.y != y) MoveTo(state_, back, x, y, out);
        WriteCell(state_, back.width, back.height, x, y, back(x, y), out);
      }
    }
    front = back;
    return;
  }
  for (int y = 0; y < back.height; ++y) {
    // Left to right or right to left, whichever costs less: a row whose
    // right end is in the pen just used needs no colour change to start.
    State ls = state_, rs = state_;
    std::string l, r;
    RenderRow(ls, front, back, y, false, l);
    RenderRow(rs, front, back, y, true, r);
    if (r.size() < l.size()) {
      out += r;
      state_ = rs;
    } else {
      out += l;
      state_ = ls;
    }
    for (int x = 0; x < back.width; ++x) front.cells[size_t(y) * back.width + x] = back(x, y);
  }
}

void TermOutput::PlaceCursor(int x, int y, bool visible, std::string& out) {
  if (visible) {
    // The grid is only needed for rewriting cells; an absolute or relative
    // move is enough here, so pass an empty one that offers no rewrite.
    CellGrid none;
    State s = state_;
    s.penKnown = false;
    MoveTo(s, none, x, y, out);
    state_.x = s.x;
    state_.y = s.y;
  }
  if (int(visible) != cursorShown_) {
    out += visible ? caps_.cnorm : caps_.civis;
    cursorShown_ = visible;
  }
}

}  // namespace platform
