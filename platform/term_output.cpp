// The terminal renderer: diffs two cell grids into colour changes, cursor
// moves and UTF-8 text, as few bytes as the terminal's capabilities allow.
#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#define NCURSES_NOMACROS 1
#include "platform/term_output.h"

#include <curses.h>
#include <iconv.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <cstring>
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

// Classic PC colour order (blue 1, red 4) to the ANSI order terminals use.
int AnsiColor(int pc) {
  static const int map[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return map[pc & 7] | (pc & 8);
}

// A cell whose content on the screen is not known: never written again as
// part of a move.
constexpr char32_t kNotShown = 0xFFFFFFFF;

// Pens carry direct colours as this bit with the RGB value.
constexpr int kDirect = 1 << 24;

// The SGR number of ANSI colour n as foreground (base 30) or background (40):
// 0..15 the terminal's own, 16..255 palette entries, kDirect | RGB exact.
std::string SgrColor(int n, int base) {
  if (n < 8) return std::to_string(base + n);
  if (n < 16) return std::to_string(base + 60 + n - 8);
  if (n & kDirect) {
    return std::to_string(base + 8) + ";2;" + std::to_string((n >> 16) & 0xFF) + ";" +
           std::to_string((n >> 8) & 0xFF) + ";" + std::to_string(n & 0xFF);
  }
  return std::to_string(base + 8) + ";5;" + std::to_string(n);
}

// The VT100 line-drawing character that stands for a glyph, 0 if none. Double
// lines have none of their own: the single ones stand in.
char AcsFor(char32_t g) {
  switch (g) {
    // clang-format off
    case U'┘': case U'╝': case U'╛': case U'╜': return 'j';
    case U'┐': case U'╗': case U'╕': case U'╖': return 'k';
    case U'┌': case U'╔': case U'╒': case U'╓': return 'l';
    case U'└': case U'╚': case U'╘': case U'╙': return 'm';
    case U'┼': case U'╬': case U'╪': case U'╫': return 'n';
    case U'─': case U'═': return 'q';
    case U'├': case U'╠': case U'╞': case U'╟': return 't';
    case U'┤': case U'╣': case U'╡': case U'╢': return 'u';
    case U'┴': case U'╩': case U'╧': case U'╨': return 'v';
    case U'┬': case U'╦': case U'╤': case U'╥': return 'w';
    case U'│': case U'║': return 'x';
    case U'▒': case U'▓': case U'░': return 'a';
    case U'█': case U'■': case U'▮': return '0';
    case U'◆': case U'♦': return '`';
    case U'°': return 'f';
    case U'±': return 'g';
    case U'•': case U'·': return '~';
    case U'►': case U'→': return '+';
    case U'◄': case U'←': return ',';
    case U'▲': case U'↑': return '-';
    case U'▼': case U'↓': return '.';
    // clang-format on
    case U'▀': return 'o';  // scan line 1, at the top of the cell
    case U'▄': return 's';  // scan line 9, at the bottom
    case U'≤': return 'y';
    case U'≥': return 'z';
    case U'π': return '{';
    case U'≠': return '|';
    case U'£': return '}';
    default: return 0;
  }
}

// Plain ASCII for what neither the character set nor the line-drawing set has.
char AsciiFor(char32_t g) {
  switch (AcsFor(g)) {
    // clang-format off
    case 'j': case 'k': case 'l': case 'm': case 'n': case 't': case 'u': case 'v': case 'w': return '+';
    // clang-format on
    case 'q': return '-';
    case 'x': return '|';
    case '+': return '>';
    case ',': return '<';
    case '-': return '^';
    case '.': return 'v';
    case '~': return '*';
    case '0': return '#';
    default: break;
  }
  switch (g) {
    case U'░': return ' ';
    case U'▒': return ':';
    case U'▓': return '#';
    case U'▀': return '"';
    case U'▄': return ',';
    // clang-format off
    case U'▌': case U'▐': return '|';
    // clang-format on
    default: return '?';
  }
}

// xterm takes direct colours since its patch 282, whatever its TERM says
// (Debian's is "xterm", an entry of eight colours); it names its version in
// the environment, as "XTerm(379)". Not inside tmux or GNU screen, whose
// TERM tells what they take.
bool XtermWithDirectColour() {
  const char* term = std::getenv("TERM");
  const char* version = std::getenv("XTERM_VERSION");
  if (!term || !version || std::strncmp(term, "xterm", 5) != 0) return false;
  const char* open = std::strchr(version, '(');
  return open != nullptr && std::atoi(open + 1) >= 282;
}

}  // namespace

std::string Cap(const char* name) {
  char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return {};
  return NoPad(s);
}

// A capability whose numbers show as plain decimals between fixed strings
// (as every ANSI terminal's cursor moves do) is formatted here directly:
// the terminfo interpreter costs far more than the bytes it makes, and the
// renderer prices several moves for each run of changed cells.
ParamFormat ParamFormat::Of(const std::string& cap, bool two) {
  ParamFormat f;
  if (cap.empty()) return f;
  const int a = 1234, b = 5678;
  const std::string probe = two ? Param(cap, a, b) : Param(cap, a);
  auto find = [&](int v, size_t from, int& add, size_t& at) {
    for (int d : {0, 1}) {
      at = probe.find(std::to_string(v + d), from);
      if (at != std::string::npos) {
        add = d;
        return true;
      }
    }
    return false;
  };
  size_t atA = 0, atB = 0;
  if (!find(a, 0, f.addA_, atA)) return f;
  f.pre_ = probe.substr(0, atA);
  const size_t afterA = atA + std::to_string(a + f.addA_).size();
  if (two) {
    if (!find(b, afterA, f.addB_, atB)) return f;
    f.mid_ = probe.substr(afterA, atB - afterA);
    f.post_ = probe.substr(atB + std::to_string(b + f.addB_).size());
  } else {
    f.post_ = probe.substr(afterA);
  }
  f.two_ = two;
  f.ok_ = true;
  // Only where it gives exactly what terminfo gives: each number across
  // its changes of width, the other held (each call of terminfo costs).
  auto same = [&](int x, int y) {
    std::string mine;
    f.Append(x, y, mine);
    return mine == (two ? Param(cap, x, y) : Param(cap, x));
  };
  for (int v : {0, 1, 8, 9, 10, 98, 99, 100, 255, 299, 999})
    if (!same(v, 10) || (two && !same(10, v))) f.ok_ = false;
  return f;
}

size_t ParamFormat::Size(int a, int b) const {
  auto digits = [](int v) {
    size_t n = 1;
    for (; v >= 10; v /= 10) ++n;
    return n;
  };
  return pre_.size() + digits(a + addA_) + (two_ ? mid_.size() + digits(b + addB_) : 0) + post_.size();
}

void ParamFormat::Append(int a, int b, std::string& out) const {
  char buf[16];
  out += pre_;
  out.append(buf, size_t(std::to_chars(buf, buf + sizeof buf, a + addA_).ptr - buf));
  if (two_) {
    out += mid_;
    out.append(buf, size_t(std::to_chars(buf, buf + sizeof buf, b + addB_).ptr - buf));
  }
  out += post_;
}

char32_t CellGlyph(char32_t ch) {
  static const char32_t low[32] = {
      U' ', U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',
      U'►', U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼'};
  if (ch < 32) ch = low[ch];
  if (ch == 0x7F) ch = U'⌂';
  if (ch < 0x7F) return ch;
  return wcwidth(wchar_t(ch)) == 1 ? ch : U'?';
}

TermCaps TermCaps::FromTerminfo(bool lfDown, const std::string& codeset) {
  TermCaps c;
  int n = tigetnum("colors");
  c.colors = n >= 8 ? n : 0;
  const char* ct = std::getenv("COLORTERM");
  const bool direct = (ct && (std::strcmp(ct, "truecolor") == 0 || std::strcmp(ct, "24bit") == 0)) ||
                      tigetflag("RGB") > 0 || XtermWithDirectColour();
  c.palette = direct ? Palette::Direct : c.colors >= 256 ? Palette::Classic256
                                                         : Palette::Ansi;
  c.codeset = codeset;
  c.charset = codeset == "UTF-8"            ? Charset::Utf8
              : codeset == "ISO-8859-1"     ? Charset::Latin1
              : codeset == "ANSI_X3.4-1968" ? Charset::Ascii
                                            : Charset::Locale;
  c.acsc = Cap("acsc");
  c.smacs = Cap("smacs");
  c.rmacs = Cap("rmacs");
  c.enacs = Cap("enacs");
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
  c.bce = tigetflag("bce") > 0;
  c.ech = Cap("ech");
  c.el = Cap("el");
  c.rep = Cap("rep");
  c.civis = Cap("civis");
  c.cnorm = Cap("cnorm");
  return c;
}

TermOutput::TermOutput(TermCaps caps) : caps_(std::move(caps)) {
  sgr0_ = caps_.sgr0;
  reset_ = sgr0_;
  if (caps_.charset != TermCaps::Charset::Utf8) {
    sgr0EndsAcs_ = !caps_.rmacs.empty() && sgr0_.find(caps_.rmacs) != std::string::npos;
    if (!sgr0EndsAcs_) reset_ += caps_.rmacs;
  }
  if (caps_.charset == TermCaps::Charset::Locale) {
    iconv_t cd = iconv_open(caps_.codeset.c_str(), "UTF-32LE");
    if (cd != iconv_t(-1)) iconv_ = cd;
  }
  // A blank in the block's colour stands in for a block the character set
  // lacks; without colours, nothing would show it.
  for (int a = 0; a < 256; ++a) pens_[a] = ComputePen(uint8_t(a));
  cupFmt_ = ParamFormat::Of(caps_.cup, true);
  cufFmt_ = ParamFormat::Of(caps_.cuf, false);
  cubFmt_ = ParamFormat::Of(caps_.cub, false);
  hpaFmt_ = ParamFormat::Of(caps_.hpa, false);
  echFmt_ = ParamFormat::Of(caps_.ech, false);
  // The repeat is used where it is ANSI's (the character, then CSI n-1 b),
  // and only in UTF-8, where a character is never from the line-drawing set.
  if (caps_.charset == TermCaps::Charset::Utf8 && !caps_.rep.empty()) {
    bool ansiRep = true;
    for (int n : {2, 10, 300}) ansiRep = ansiRep && Param(caps_.rep, 'x', n) == "x\033[" + std::to_string(n - 1) + "b";
    if (ansiRep) repFmt_ = ParamFormat::Of("\033[%p1%db", false);
  }
  blocksAsBlanks_ = caps_.colors > 0 && Encode(U'█').bytes == "#";
  // Plain SGR numbers can be joined into one sequence: only when the
  // terminal's own strings are exactly those.
  ansi_ = !sgr0_.empty() && (caps_.bold.empty() || caps_.bold == "\033[1m") &&
          (caps_.rev.empty() || caps_.rev == "\033[7m") && (caps_.smul.empty() || caps_.smul == "\033[4m");
  for (int n = 0; ansi_ && n < std::min(caps_.colors, 16); ++n) {
    ansi_ = Param(caps_.setaf, n) == "\033[" + SgrColor(n, 30) + "m" &&
            Param(caps_.setab, n) == "\033[" + SgrColor(n, 40) + "m";
  }
}

std::string TermOutput::Move(const ParamFormat& f, const std::string& cap, int a, int b) const {
  if (!f.ok()) return Param(cap, a, b);
  std::string r;
  f.Append(a, b, r);
  return r;
}

TermOutput::~TermOutput() {
  if (iconv_) iconv_close(iconv_t(iconv_));
}

TermOutput::Glyph TermOutput::Encode(char32_t ch) const {
  const char32_t g = CellGlyph(ch);
  Glyph r;
  if (g < 0x80) {
    r.bytes = char(g);
    return r;
  }
  using CS = TermCaps::Charset;
  if (caps_.charset == CS::Utf8) {
    AppendUtf8(g, r.bytes);
    return r;
  }
  if (caps_.charset == CS::Latin1 && g < 0x100) {
    r.bytes = char(g);
    return r;
  }
  if (caps_.charset == CS::Locale && iconv_) {
    // Only single bytes: a screen cell is one column, one byte here. Bytes
    // 0x80..0x9F are C1 controls to many 8-bit terminals, so never those.
    char in[4] = {char(g & 0xFF), char((g >> 8) & 0xFF), char((g >> 16) & 0xFF), 0};
    char outb[8];
    char* ip = in;
    char* op = outb;
    size_t il = 4, ol = sizeof outb;
    iconv(iconv_t(iconv_), nullptr, nullptr, nullptr, nullptr);
    if (iconv(iconv_t(iconv_), &ip, &il, &op, &ol) != size_t(-1) && op - outb == 1 &&
        static_cast<unsigned char>(outb[0]) >= 0xA0) {
      r.bytes = outb[0];
      return r;
    }
  }
  // Of the line-drawing set only the frame pieces, which every terminal draws
  // itself; its blocks, shades, arrows and scan lines many fonts lack.
  if (char a = AcsFor(g); a && std::strchr("jklmnqtuvwx", a) && !caps_.smacs.empty() && !caps_.rmacs.empty()) {
    for (size_t i = 0; i + 1 < caps_.acsc.size(); i += 2) {
      if (caps_.acsc[i] == a) {
        r.bytes = caps_.acsc[i + 1];
        r.acs = true;
        return r;
      }
    }
  }
  r.bytes = AsciiFor(g);
  return r;
}

void TermOutput::PutGlyph(State& s, char32_t ch, std::string& out) const {
  Glyph g = Encode(ch);
  if (g.acs != s.acs) {
    out += g.acs ? caps_.smacs : caps_.rmacs;
    s.acs = g.acs;
  }
  out += g.bytes;
}

void TermOutput::Forget() {
  state_ = State{};
  cursorShown_ = -1;
}

TermOutput::Pen TermOutput::ComputePen(uint8_t attr) const {
  const int fg = attr & 0x0F, bg = attr >> 4;
  Pen p;
  if (caps_.colors == 0) {
    p.rev = (bg & 7) != 0;
    p.bold = (fg & 8) != 0;
    p.ul = (fg & 7) == 1 && !(bg & 7);
  } else if (caps_.palette == TermCaps::Palette::Direct) {
    p.fg = kDirect | int(ClassicRgb(fg));
    p.bg = kDirect | int(ClassicRgb(bg));
  } else if (caps_.palette == TermCaps::Palette::Classic256 && caps_.colors >= 256) {
    // Worked out by the compiler: at run time it cost more than the rest of
    // the terminal's set-up.
    static constexpr auto table = [] {
      std::array<int, 16> t{};
      for (int i = 0; i < 16; ++i) t[size_t(i)] = Nearest256(ClassicRgb(i));
      return t;
    }();
    p.fg = table[size_t(fg)];
    p.bg = table[size_t(bg)];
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
    if (reset && sgr0EndsAcs_) s.acs = false;
    if (p.bold && !from.bold) out += caps_.bold;
    if (p.ul && !from.ul) out += caps_.smul;
    if (p.rev && !from.rev) out += caps_.rev;
    // terminfo's colour strings take palette numbers; exact RGB goes as SGR.
    auto colour = [&](int n, const std::string& cap, int base) {
      out += (n & kDirect) ? "\033[" + SgrColor(n, base) + "m" : Param(cap, n);
    };
    if (p.fg >= 0 && p.fg != from.fg) colour(p.fg, caps_.setaf, 30);
    if (p.bg >= 0 && p.bg != from.bg) colour(p.bg, caps_.setab, 40);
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
    if (!caps_.cuf.empty()) offer(Move(cufFmt_, caps_.cuf, n));
    if (n == 1 && !caps_.cuf1.empty()) offer(caps_.cuf1);
    // Writing the cells in between again, when they are in the current pen.
    if (s.penKnown && n <= 8) {
      std::string text;
      bool ok = true;
      for (int i = s.x; i < x && ok; ++i) {
        const Cell c = Shown(front(i, s.y));
        if (c.ch == kNotShown) {
          ok = false;
          break;
        }
        Glyph g = Encode(c.ch);
        ok = InPen(s, front(i, s.y)) && g.acs == s.acs;
        if (ok) text += g.bytes;
      }
      if (ok) offer(text);
    }
  } else {
    const int n = s.x - x;
    if (!caps_.cub.empty()) offer(Move(cubFmt_, caps_.cub, n));
    if (!caps_.cub1.empty() && n <= 4) {
      std::string back;
      for (int i = 0; i < n; ++i) back += caps_.cub1;
      offer(back);
    }
    if (!caps_.cr.empty()) {
      if (x == 0) offer(caps_.cr);
      else if (!caps_.cuf.empty()) offer(caps_.cr + Move(cufFmt_, caps_.cuf, x));
    }
  }
  if (!caps_.hpa.empty()) offer(Move(hpaFmt_, caps_.hpa, x));
  if (!have) offer(Move(cupFmt_, caps_.cup, s.y, x));
  return best;
}

void TermOutput::MoveTo(State& s, const CellGrid& front, int x, int y, std::string& out) const {
  if (s.x == x && s.y == y) return;
  // A relative move where one is shorter than the absolute one, which is
  // only made when it is needed.
  std::string rel;
  bool haveRel = false;
  if (s.x >= 0 && s.y >= 0) {
    if (s.y == y) {
      rel = Horizontal(s, front, x);
      haveRel = true;
    } else if (y > s.y && y - s.y <= 4 && !caps_.cud1.empty() && (caps_.cud1 != "\n" || caps_.lfDown)) {
      State down = s;
      down.y = y;
      for (int i = s.y; i < y; ++i) rel += caps_.cud1;
      rel += Horizontal(down, front, x);
      haveRel = true;
    }
  }
  if (cupFmt_.ok()) {
    if (haveRel && rel.size() < cupFmt_.Size(y, x)) out += rel;
    else cupFmt_.Append(y, x, out);
  } else {
    std::string cup = Param(caps_.cup, y, x);
    out += haveRel && rel.size() < cup.size() ? rel : cup;
  }
  s.x = x;
  s.y = y;
  s.wrapRow = -1;
}

// The bottom-right cell of a terminal that scrolls as soon as it is written
// is left alone.
bool TermOutput::Skipped(int width, int height, int x, int y) const {
  return caps_.autoMargins && !caps_.eatNewline && x == width - 1 && y == height - 1;
}

// A full or half block the terminal cannot show is a blank in the block's
// colour (a shadow's half blocks then make a whole cell of shadow).
Cell TermOutput::Shown(const Cell& c) const {
  if (!blocksAsBlanks_ || (c.ch != U'█' && c.ch != U'▀' && c.ch != U'▄')) return c;
  return {U' ', uint8_t((c.attr & 0x0F) << 4 | (c.attr & 0x0F))};
}

bool TermOutput::InPen(const State& s, const Cell& c) const {
  if (!s.penKnown) return false;
  const Cell shown = Shown(c);
  return PenFor(shown.attr) == s.pen || (!s.pen.rev && !s.pen.ul && ErasedTo(c, s.pen.bg));
}

void TermOutput::WriteCell(State& s, int width, int, int x, int y, const Cell& cell, std::string& out) const {
  const Cell c = Shown(cell);
  if (!InPen(s, cell)) SetPen(s, PenFor(c.attr), out);
  PutGlyph(s, c.ch, out);
  Advance(s, width, x + 1, y);
}

void TermOutput::Advance(State& s, int width, int x, int y) const {
  // After the last column the cursor waits to wrap (or has wrapped): only
  // an absolute move is sure to land, or the next character at the start
  // of the next row where the wrap waits.
  s.wrapRow = -1;
  if (x < width) {
    s.x = x;
    s.y = y;
    return;
  }
  s.x = s.y = -1;
  if (caps_.autoMargins && caps_.eatNewline) s.wrapRow = y;
}

// A blank shows only its background (no reverse or underline to show the
// foreground): what an erase in that background leaves.
bool TermOutput::ErasedTo(const Cell& c, int bg) const {
  const Cell shown = Shown(c);
  if (CellGlyph(shown.ch) != U' ') return false;
  const Pen p = PenFor(shown.attr);
  return !p.rev && !p.ul && p.bg == bg;
}

bool TermOutput::Erases(const State& s, const Cell& c) const {
  if (s.acs) return false;
  // Without bce the erased cells take the terminal's own background.
  return ErasedTo(c, caps_.bce ? PenFor(Shown(c).attr).bg : -1);
}

int TermOutput::ClearBackground(const CellGrid& back) const {
  if (!caps_.bce || caps_.colors == 0) return -1;
  std::vector<std::pair<int, int>>& counts = bgCounts_;
  counts.clear();
  for (const Cell& c : back.cells) {
    const int bg = PenFor(Shown(c).attr).bg;
    if (!ErasedTo(c, bg)) continue;
    auto it = std::find_if(counts.begin(), counts.end(), [bg](const auto& p) { return p.first == bg; });
    if (it == counts.end()) counts.emplace_back(bg, 1);
    else ++it->second;
  }
  auto best = std::max_element(counts.begin(), counts.end(),
                               [](const auto& a, const auto& b) { return a.second < b.second; });
  return best == counts.end() ? -1 : best->first;
}

bool TermOutput::WriteGroup(State& s, const CellGrid& front, const CellGrid& back, int x, int end, int y,
                            std::string& out) const {
  const int n = end - x, width = back.width;
  const Cell& c = back(x, y);
  const Glyph g = Encode(Shown(c).ch);
  const size_t literal = g.bytes.size() * size_t(n);
  const size_t rep = repFmt_.ok() && !g.acs && n > 1 ? g.bytes.size() + repFmt_.Size(n - 1, 0) : SIZE_MAX;
  // Where the wrap waits, the first character written is the move.
  const bool wraps = s.x < 0 && s.wrapRow >= 0 && x == 0 && y == s.wrapRow + 1;
  if (!wraps) MoveTo(s, front, x, y, out);
  if (!wraps && Erases(s, c)) {
    // To the end of the line when the rest of the row is the same blank;
    // otherwise so many characters, the cursor staying, moved on after.
    bool toEnd = !caps_.el.empty();
    for (int i = end; toEnd && i < width; ++i) toEnd = back(i, y) == c;
    State at = s;
    at.penKnown = false;  // the cells it passes are not yet as front has them
    const size_t erase = toEnd          ? caps_.el.size()
                         : echFmt_.ok() ? echFmt_.Size(n, 0) + (end < width ? Horizontal(at, front, end).size() : SIZE_MAX / 2)
                                        : SIZE_MAX;
    if (erase < std::min(literal, rep)) {
      const Pen want = PenFor(Shown(c).attr);
      if (!s.penKnown || s.pen.bg != want.bg || s.pen.rev || s.pen.ul) SetPen(s, want, out);
      if (toEnd) {
        out += caps_.el;
        return true;
      }
      echFmt_.Append(n, 0, out);
      at = s;
      at.penKnown = false;
      MoveTo(at, front, end, y, out);
      s.x = at.x;
      s.y = at.y;
      return false;
    }
  }
  WriteCell(s, width, 0, x, y, c, out);
  if (rep < literal) {
    repFmt_.Append(n - 1, 0, out);
    Advance(s, width, end, y);
    return false;
  }
  for (int i = x + 1; i < end; ++i) WriteCell(s, width, 0, i, y, c, out);
  return false;
}

void TermOutput::RenderRow(State& s, const CellGrid& front, const CellGrid& back, const Span& row, bool reverse,
                           std::string& out) const {
  const int w = back.width, y = row.y;
  // The runs of changed cells, [begin, end).
  std::vector<std::pair<int, int>>& runs = runs_;
  runs.clear();
  for (int x = row.x0; x < row.x1;) {
    if (front(x, y) == back(x, y) || Skipped(w, back.height, x, y)) {
      ++x;
      continue;
    }
    int end = x;
    while (end < row.x1 && !(front(end, y) == back(end, y)) && !Skipped(w, back.height, end, y)) ++end;
    runs.emplace_back(x, end);
    x = end;
  }
  // Runs apart by cells the same as the end of the first are one, where the
  // terminal repeats a character for a few bytes.
  if (repFmt_.ok() && runs.size() > 1) {
    size_t kept = 0;
    for (size_t i = 1; i < runs.size(); ++i) {
      auto& last = runs[kept];
      const Cell& c = back(last.second - 1, y);
      bool same = true;
      for (int x = last.second; same && x < runs[i].first; ++x) same = back(x, y) == c;
      if (same) last.second = runs[i].second;
      else runs[++kept] = runs[i];
    }
    runs.resize(kept + 1);
  }
  if (reverse) std::reverse(runs.begin(), runs.end());
  int erasedFrom = w;  // erased to the end of the row from there on
  for (auto [begin, end] : runs) {
    if (begin >= erasedFrom) continue;
    for (int x = begin; x < end;) {
      int group = x + 1;
      while (group < end && back(group, y) == back(x, y)) ++group;
      if (WriteGroup(s, front, back, x, group, y, out)) {
        erasedFrom = x;
        break;
      }
      x = group;
    }
  }
}

void TermOutput::Render(CellGrid& front, const CellGrid& back, bool full, std::string& out,
                        const std::vector<uint8_t>* touched) {
  if (full || front.width != back.width || front.height != back.height) {
    if (!sgr0_.empty()) out += sgr0_;
    state_.pen = Pen{};
    state_.penKnown = !sgr0_.empty();
    state_.acs = false;
    if (caps_.charset != TermCaps::Charset::Utf8) out += caps_.enacs + (sgr0EndsAcs_ ? "" : caps_.rmacs);
    width_ = back.width;
    height_ = back.height;
    const bool cleared = !caps_.clear.empty() && state_.penKnown;
    // A terminal that clears in the current background is cleared in the
    // commonest one of the blanks.
    const int bg = cleared ? ClearBackground(back) : -1;
    if (bg >= 0) SetPen(state_, Pen{-1, bg}, out);
    if (cleared) {
      out += caps_.clear;
      state_.x = state_.y = 0;
    } else {
      state_.x = state_.y = -1;
    }
    if (cleared) {
      // The cleared screen as the front: the blanks the clear left where
      // they are wanted, a cell nothing equals elsewhere. Then the same
      // choice as for any update, row by row or pen by pen.
      front.width = back.width;
      front.height = back.height;
      front.cells.resize(back.cells.size());
      for (size_t i = 0; i < back.cells.size(); ++i)
        front.cells[i] = ErasedTo(back.cells[i], bg) ? back.cells[i] : Cell{kNotShown, 0};
      Update(front, back, true, nullptr, out);
      front = back;
      return;
    }
    for (int y = 0; y < back.height; ++y) {
      for (int x = 0; x < back.width; ++x) {
        if (Skipped(back.width, back.height, x, y)) continue;
        if (state_.x != x || state_.y != y) MoveTo(state_, back, x, y, out);
        WriteCell(state_, back.width, back.height, x, y, back(x, y), out);
      }
    }
    front = back;
    return;
  }
  Update(front, back, false, touched && touched->size() == size_t(back.height) ? touched : nullptr, out);
}

void TermOutput::Update(CellGrid& front, const CellGrid& back, bool fromClear, const std::vector<uint8_t>* touched,
                        std::string& out) {
  // Row by row, or pen by pen, whichever costs less: a key drawn pressed or
  // released changes two columns in two colours, cheaper taken down each
  // column than across the rows with a colour change in every one.
  // Only rows with a change cost anything; most updates touch a few.
  std::vector<Span>& dirty = dirtyRows_;
  dirty.clear();
  const int w = back.width;
  for (int y = 0; y < back.height; ++y) {
    if (touched && !(*touched)[size_t(y)]) continue;
    const Cell* f = &front.cells[size_t(y) * size_t(w)];
    const Cell* b = &back.cells[size_t(y) * size_t(w)];
    // Equal bytes are equal cells: the quick test for the rows that did
    // not change (padding that differs only sends a row to the exact test).
    if (std::memcmp(f, b, size_t(w) * sizeof(Cell)) == 0) continue;
    int x0 = 0, x1 = w;
    while (x0 < w && f[x0] == b[x0]) ++x0;
    if (x0 == w) continue;
    while (f[x1 - 1] == b[x1 - 1]) --x1;
    dirty.push_back({y, x0, x1});
  }
  if (dirty.empty()) return;
  State rowState = state_;
  std::string &rows = rowsOut_, &l = leftOut_, &r = rightOut_;
  rows.clear();
  for (const Span& row : dirty) {
    // Left to right or right to left, whichever costs less: a row whose
    // right end is in the pen just used needs no colour change to start.
    State ls = rowState, rs = rowState;
    l.clear();
    r.clear();
    RenderRow(ls, front, back, row, false, l);
    // One run is written the same way in either order.
    if (runs_.size() > 1) RenderRow(rs, front, back, row, true, r);
    if (runs_.size() > 1 && r.size() < l.size()) {
      rows += r;
      rowState = rs;
    } else {
      rows += l;
      rowState = ls;
    }
  }
  State penState = state_;
  std::string& pens = pensOut_;
  pens.clear();
  if (!rows.empty()) {
    // Down each column (a key's edges), and across each row (whole areas).
    // The second pass writes into front itself, which ends up equal to back
    // whichever way is taken; the first into a copy, of only the rows it
    // reads. A full paint has no columns worth taking down.
    bool have = false;
    if (!fromClear) {
      if (work_.width != back.width || work_.height != back.height) work_.Reset(back.width, back.height);
      for (const Span& row : dirty) {
        const size_t at = size_t(row.y) * size_t(w);
        std::copy(front.cells.begin() + ptrdiff_t(at + size_t(row.x0)),
                  front.cells.begin() + ptrdiff_t(at + size_t(row.x1)), work_.cells.begin() + ptrdiff_t(at + size_t(row.x0)));
      }
      RenderByPen(penState, work_, back, dirty, true, pens);
      have = true;
    }
    State across = state_;
    std::string& acrossPens = acrossOut_;
    acrossPens.clear();
    RenderByPen(across, front, back, dirty, false, acrossPens);
    if (!have || acrossPens.size() < pens.size()) {
      pens.swap(acrossPens);
      penState = across;
    }
  }
  if (!rows.empty() && pens.size() < rows.size()) {
    out += pens;
    state_ = penState;
  } else {
    out += rows;
    state_ = rowState;
  }
  for (const Span& row : dirty) {
    const size_t at = size_t(row.y) * size_t(w);
    std::copy(back.cells.begin() + ptrdiff_t(at + size_t(row.x0)), back.cells.begin() + ptrdiff_t(at + size_t(row.x1)),
              front.cells.begin() + ptrdiff_t(at + size_t(row.x0)));
  }
}

void TermOutput::RenderByPen(State& s, CellGrid& work, const CellGrid& back, const std::vector<Span>& dirty,
                             bool byColumn, std::string& out) const {
  const int w = back.width;
  // The changed cells (as y * width + x) row by row, or column by column
  // with each column top to bottom; for each the number of its pen. Kept
  // small: a full paint has every cell in them.
  std::vector<uint32_t>& changed = changed_;
  changed.clear();
  for (const Span& row : dirty) {
    for (int x = row.x0; x < row.x1; ++x)
      if (!(work(x, row.y) == back(x, row.y)) && !Skipped(w, back.height, x, row.y))
        changed.push_back(uint32_t(row.y * w + x));
  }
  if (byColumn)
    std::stable_sort(changed.begin(), changed.end(),
                     [w](uint32_t a, uint32_t b) { return a % uint32_t(w) < b % uint32_t(w); });
  std::vector<Pen>& pens = penList_;
  pens.clear();
  std::vector<uint16_t>& penOf = penOf_;
  penOf.clear();
  for (uint32_t i : changed) {
    const Pen p = PenFor(Shown(back.cells[i]).attr);
    auto g = std::find(pens.begin(), pens.end(), p);
    if (g == pens.end()) g = pens.insert(pens.end(), p);
    penOf.push_back(uint16_t(g - pens.begin()));
  }
  // The pens in the order they first come, the one already set first.
  std::vector<uint16_t>& order = penOrder_;
  order.resize(pens.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = uint16_t(i);
  std::stable_partition(order.begin(), order.end(), [&](uint16_t g) { return s.penKnown && pens[g] == s.pen; });
  for (uint16_t g : order) {
    for (size_t k = 0; k < changed.size(); ++k) {
      if (penOf[k] != g) continue;
      const int x = int(changed[k] % uint32_t(w)), y = int(changed[k] / uint32_t(w));
      if (s.x != x || s.y != y) MoveTo(s, work, x, y, out);
      WriteCell(s, w, back.height, x, y, back(x, y), out);
      work.cells[changed[k]] = back(x, y);
    }
  }
}

void TermOutput::PlaceCursor(int x, int y, bool visible, std::string& out) {
  // A cursor that cannot be hidden waits in the bottom right corner, out of
  // the way of every view that changes.
  const bool park = !visible && caps_.civis.empty() && width_ > 0 && height_ > 0;
  if (park) {
    x = width_ - 1;
    y = height_ - 1;
  }
  // Hidden, it is still put where it is asked to be (x >= 0), for a screen
  // reader or braille display, which follow it.
  if (visible || park || (x >= 0 && y >= 0)) {
    // The grid is only needed for rewriting cells; an absolute or relative
    // move is enough here, so pass an empty one that offers no rewrite.
    CellGrid none;
    State s = state_;
    s.penKnown = false;
    MoveTo(s, none, x, y, out);
    state_.x = s.x;
    state_.y = s.y;
    state_.wrapRow = s.wrapRow;
  }
  if (int(visible) != cursorShown_) {
    out += visible ? caps_.cnorm : caps_.civis;
    cursorShown_ = visible;
  }
}

}  // namespace platform
