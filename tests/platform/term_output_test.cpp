// The terminal renderer: the exact bytes for small changes on terminals with
// 256, 8 and no colours, with and without a straight-down LF.
#include "platform/term_output.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "bench/vt.h"

namespace {

using platform::Cell;
using platform::CellGrid;
using platform::TermCaps;
using platform::TermOutput;

// The strings of xterm-256color's terminfo entry.
TermCaps Xterm256() {
  TermCaps c;
  c.colors = 256;
  c.autoMargins = c.eatNewline = true;
  c.lfDown = true;
  c.setaf = "\e[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m";
  c.setab = "\e[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m";
  c.sgr0 = "\e(B\e[m";
  c.bold = "\e[1m";
  c.rev = "\e[7m";
  c.smul = "\e[4m";
  c.cup = "\e[%i%p1%d;%p2%dH";
  c.hpa = "\e[%i%p1%dG";
  c.cuf = "\e[%p1%dC";
  c.cuf1 = "\e[C";
  c.cub = "\e[%p1%dD";
  c.cub1 = "\b";
  c.cud1 = "\n";
  c.cr = "\r";
  c.clear = "\e[H\e[2J";
  c.civis = "\e[?25l";
  c.cnorm = "\e[?12l\e[?25h";
  c.bce = true;
  c.ech = "\e[%p1%dX";
  c.el = "\e[K";
  c.rep = "%p1%c\e[%p2%{1}%-%db";
  return c;
}

// tmux-256color: no bce, so no erase in colour, and no repeat (otherwise
// as xterm's).
TermCaps Tmux256() {
  TermCaps c = Xterm256();
  c.bce = false;
  c.ech = c.rep = "";
  return c;
}

TermCaps Xterm8() {
  TermCaps c = Tmux256();
  c.colors = 8;
  c.setaf = "\e[3%p1%dm";
  c.setab = "\e[4%p1%dm";
  return c;
}

// vt100: no colours, padding in its strings.
TermCaps Vt100() {
  TermCaps c = Tmux256();
  c.colors = 0;
  c.setaf = c.setab = c.hpa = c.civis = c.cnorm = "";
  c.sgr0 = "\e[m\017";
  c.bold = "\e[1m";
  c.rev = "\e[7m";
  c.smul = "\e[4m";
  c.cup = "\e[%i%p1%d;%p2%dH";
  return c;
}

// A terminal whose colour strings are not plain SGR: each is sent alone.
TermCaps OddColours() {
  TermCaps c = Tmux256();
  c.setaf = "\e[38;5;%p1%dm";
  c.setab = "\e[48;5;%p1%dm";
  return c;
}

struct Change {
  int x, y;
  char32_t ch;
  uint8_t attr;
};

class TermOutputTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { std::setlocale(LC_CTYPE, "C.UTF-8"); }

  // A 10x3 screen of plain blanks, painted in full; then the changes. The
  // bytes of that second render.
  std::string Diff(const TermCaps& caps, const std::vector<Change>& changes) {
    out_ = std::make_unique<TermOutput>(caps);
    front_.Reset(10, 3);
    back_.Reset(10, 3);
    std::string first;
    out_->Render(front_, back_, true, first);
    for (const Change& c : changes) {
      Cell cell = {c.ch, c.attr};
      back_.Put(c.x, c.y, &cell, 1);
    }
    std::string bytes;
    out_->Render(front_, back_, false, bytes);
    EXPECT_EQ(front_.cells, back_.cells);
    return bytes;
  }
  std::unique_ptr<TermOutput> out_;
  CellGrid front_, back_;
};

TEST_F(TermOutputTest, SendsOnlyWhatChangedInTheCheapestWay) {
  struct Case {
    const char* what;
    TermCaps caps;
    std::vector<Change> changes;
    std::string want;
  } cases[] = {
      // clang-format off
      {"nothing changed", Tmux256(), {}, ""},
      {"a single cell: absolute move, both colours in one SGR",
       Tmux256(), {{3, 1, U'A', 0x1E}}, "\e[2;4H\e[93;44mA"},
      {"only the background changes", Tmux256(), {{2, 1, U' ', 0x17}, {3, 1, U' ', 0x17}}, "\e[2;3H\e[44m  "},
      {"two runs: a relative move over cells in another colour",
       Tmux256(), {{2, 1, U' ', 0x17}, {6, 1, U' ', 0x27}}, "\e[2;3H\e[44m \e[3C\e[42m "},
      {"two runs: unchanged cells in the current colours are written again",
       Tmux256(), {{2, 1, U'x', 0x07}, {5, 1, U'y', 0x07}}, "\e[2;3Hx  y"},
      {"next row through LF and a backspace", Tmux256(), {{2, 1, U'x', 0x07}, {2, 2, U'y', 0x07}},
       "\e[2;3Hx\n\by"},
      {"two columns in two colours: taken pen by pen, down each column",
       Tmux256(),
       {{2, 0, U' ', 0x17}, {6, 0, U' ', 0x27}, {2, 1, U' ', 0x17}, {6, 1, U' ', 0x27}, {2, 2, U' ', 0x17},
        {6, 2, U' ', 0x27}},
       "\e[1;3H\e[44m \n\b \n\b \e[1;7H\e[42m \n\b \n\b "},
      {"after the last column only an absolute move", Tmux256(), {{9, 1, U'x', 0x07}, {3, 2, U'y', 0x07}},
       "\e[2;10Hx\e[3;4Hy"},
      {"bottom-right cell where the wrap waits", Tmux256(), {{9, 2, U'x', 0x07}}, "\e[3;10Hx"},
      {"glyphs: control code, block, a wide character", Tmux256(),
       {{0, 0, U'\x01', 0x07}, {1, 0, U'\u2588', 0x07}, {2, 0, U'\u4e2d', 0x07}},
       "\e[1;1H\u263a\u2588?"},
      {"16 colours and more: bright background direct", Tmux256(), {{0, 0, U'B', 0x9C}}, "\e[1;1H\e[91;104mB"},
      {"8 colours: bright foreground by bold, off again by a reset; no bright background",
       Xterm8(), {{0, 0, U'B', 0x9C}, {1, 0, U'b', 0x14}, {2, 0, U'c', 0xC1}},
       "\e[1;1H\e[1;31;44mB\e[0;31;44mb\e[34;41mc"},
      {"colour strings that are not plain SGR go one by one",
       OddColours(), {{0, 0, U'a', 0x1E}, {1, 0, U'b', 0x12}}, "\e[1;1H\e[38;5;11m\e[48;5;4ma\e[38;5;2mb"},
      {"monochrome: reverse, bold, underline", Vt100(),
       {{0, 0, U'r', 0x70}, {1, 0, U'b', 0x0F}, {2, 0, U'u', 0x01}, {3, 0, U'p', 0x07}},
       "\e[7mr\e[0;1mb\e[0;4mu\e[mp"},
      // With erase and repeat: a repeat, blanks written where a repeat is no
      // shorter, an erase to the end of the row, a blank in the pen already set.
      {"a line repeated", Xterm256(), {{1, 1, U'═', 0x07}, {2, 1, U'═', 0x07}, {3, 1, U'═', 0x07}, {4, 1, U'═', 0x07}},
       "\n \e[37m═\e[3b"},
      {"blanks a repeat would not make shorter", Xterm256(),
       {{1, 1, U'a', 0x17}, {2, 1, U' ', 0x17}, {3, 1, U' ', 0x17}, {4, 1, U' ', 0x17}, {5, 1, U' ', 0x17}, {6, 1, U' ', 0x17},
        {7, 1, U'b', 0x17}},
       "\n \e[37;44ma     b"},
      {"blanks to the end of the row", Xterm256(),
       {{4, 1, U'a', 0x17}, {5, 1, U' ', 0x17}, {6, 1, U' ', 0x17}, {7, 1, U' ', 0x17}, {8, 1, U' ', 0x17}, {9, 1, U' ', 0x17}},
       "\n\e[4C\e[37;44ma\e[K"},
      {"without bce blanks in colour are written", Tmux256(),
       {{4, 1, U'a', 0x17}, {5, 1, U' ', 0x17}, {6, 1, U' ', 0x17}, {7, 1, U' ', 0x17}, {8, 1, U' ', 0x17}, {9, 1, U' ', 0x17}},
       "\e[2;5H\e[44ma     "},
      {"a blank needs only its background", Xterm256(), {{1, 1, U'a', 0x1E}, {2, 1, U' ', 0x17}, {3, 1, U'b', 0x17}},
       "\n \e[93;44ma \e[37mb"},
  };
  // clang-format on
  for (const auto& c : cases) EXPECT_EQ(Diff(c.caps, c.changes), c.want) << c.what;
}

// Cursor moves are formatted without terminfo only where that gives exactly
// what terminfo gives.
TEST(ParamFormat, PlainDecimalsOnlyAndExactlyAsTerminfo) {
  struct Case {
    const char* cap;
    bool two;
    bool ok;
    int a, b;
    std::string want;
  } cases[] = {
      {"\e[%i%p1%d;%p2%dH", true, true, 0, 0, "\e[1;1H"},
      {"\e[%i%p1%d;%p2%dH", true, true, 99, 299, "\e[100;300H"},
      {"\e[%p1%dC", false, true, 10, 0, "\e[10C"},
      {"\e[%i%p1%dG", false, true, 9, 0, "\e[10G"},
      {"\e[%p2%d;%p1%dH", true, false, 0, 0, ""},            // the column first
      {"\eY%p1%' '%+%c%p2%' '%+%c", true, false, 0, 0, ""},  // bytes, not decimals
      {"\e[%p1%02dC", false, false, 0, 0, ""},               // zero-padded
      {"", false, false, 0, 0, ""},
  };
  for (const auto& c : cases) {
    const platform::ParamFormat f = platform::ParamFormat::Of(c.cap, c.two);
    EXPECT_EQ(f.ok(), c.ok) << c.cap;
    if (!c.ok || !f.ok()) continue;
    std::string out;
    f.Append(c.a, c.b, out);
    EXPECT_EQ(out, c.want) << c.cap;
    EXPECT_EQ(f.Size(c.a, c.b), c.want.size()) << c.cap;
  }
}

TEST_F(TermOutputTest, MovesOnWithoutLineFeedWhenTheTtyAddsCarriageReturns) {
  TermCaps caps = Tmux256();
  caps.lfDown = false;
  EXPECT_EQ(Diff(caps, {{2, 1, U'x', 0x07}, {2, 2, U'y', 0x07}}), "\e[2;3Hx\e[3;3Hy");
}

// A terminal that scrolls as soon as its bottom-right cell is written: that
// cell is left alone, in the full paint too.
TEST_F(TermOutputTest, BottomRightCellIsSkippedWhereWritingItWouldScroll) {
  TermCaps caps = Tmux256();
  caps.eatNewline = false;
  EXPECT_EQ(Diff(caps, {{9, 2, U'x', 0x07}}), "");
  CellGrid front, back;
  front.Reset(2, 1);
  back.Reset(2, 1);
  TermOutput out(caps);
  std::string bytes;
  out.Render(front, back, true, bytes);
  EXPECT_EQ(bytes, "\e(B\e[m\e[H\e[2J\e[37;40m ");
}

TEST_F(TermOutputTest, FullPaintClearsThenWritesWhatTheClearDidNotLeave) {
  struct Case {
    const char* what;
    TermCaps caps;
    std::string want;
  } cases[] = {
      // In colour even plain blanks have colours of their own.
      {"colour", Tmux256(), "\e(B\e[m\e[H\e[2J\e[37;40ma     "},
      // Without colour a plain blank is what the clear left.
      {"monochrome", Vt100(), "\e[m\017\e[H\e[2Ja"},
  };
  for (const auto& c : cases) {
    CellGrid front, back;
    front.Reset(3, 2);
    back.Reset(3, 2);
    Cell a = {U'a', 0x07};
    back.Put(0, 0, &a, 1);
    TermOutput out(c.caps);
    std::string bytes;
    out.Render(front, back, true, bytes);
    EXPECT_EQ(bytes, c.want) << c.what;
    EXPECT_EQ(front.cells, back.cells) << c.what;
  }
}

// A full paint is an update from the cleared screen, row by row or pen by
// pen: here row after row, each row's end wrapping to the next for nothing,
// cheaper than the moves of one pen's area and then the other's.
TEST_F(TermOutputTest, FullPaintTakesTheCheaperOfRowsAndPens) {
  CellGrid front, back;
  front.Reset(10, 3);
  back.Reset(10, 3);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 10; ++x) {
      Cell c = {x == 4 ? U'|' : U' ', uint8_t(x == 4 ? 0x1F : 0x2F)};
      back.Put(x, y, &c, 1);
    }
  }
  TermOutput out(Tmux256());
  std::string bytes;
  out.Render(front, back, true, bytes);
  EXPECT_EQ(bytes, "\e(B\e[m\e[H\e[2J\e[97;42m    \e[44m|\e[42m         \e[44m|\e[42m         \e[44m|\e[42m     ");
  EXPECT_EQ(front.cells, back.cells);
}

// The same screen (a frame corner and line, a shadow block, a desktop shade,
// text with a Latin-1 letter and a pound sign, an arrow) for the locale's
// character set.
TEST_F(TermOutputTest, GlyphsFollowTheLocalesCharacterSet) {
  TermCaps latin1 = Tmux256();
  latin1.charset = TermCaps::Charset::Latin1;
  latin1.acsc = "``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";
  latin1.smacs = "\e(0";
  latin1.rmacs = "\e(B";
  TermCaps noAcs = latin1;
  noAcs.charset = TermCaps::Charset::Ascii;
  noAcs.acsc = noAcs.smacs = noAcs.rmacs = "";
  // clang-format off
  const std::vector<Change> screen = {{0, 0, U'╔', 0x07}, {1, 0, U'═', 0x07}, {2, 0, U'█', 0x07},
                                      {3, 0, U'░', 0x07}, {4, 0, U'é', 0x07}, {5, 0, U'£', 0x07},
                                      {6, 0, U'x', 0x07}, {7, 0, U'►', 0x07}, {8, 0, U'▄', 0x07},
                                      {9, 0, U'▀', 0x07}};
  // clang-format on
  struct Case {
    const char* what;
    TermCaps caps;
    std::string want;
  } cases[] = {
      {"UTF-8", Tmux256(), "\e[1;1H╔═█░é£x►▄▀"},
      // Double lines through the single ones of the line-drawing set, and
      // only frame pieces from it (many fonts lack its shades, blocks and scan
      // lines): full and half blocks as blanks in the block's colour, the
      // shade and the arrow as ASCII; Latin-1 letters as their own byte.
      {"Latin-1 with acsc", latin1, "\e[1;1H\e(0lq\e[47m\e(B \e[40m \xE9\xA3x>\e[47m  "},
      {"ASCII without acsc", noAcs, "\e[1;1H+-  ??x>\e[6D\e[47m \e[5C  "},
  };
  for (const auto& c : cases) EXPECT_EQ(Diff(c.caps, screen), c.want) << c.what;
  // Another single-byte set of the locale, through iconv: Latin-9 has the euro.
  TermCaps latin9 = latin1;
  latin9.charset = TermCaps::Charset::Locale;
  latin9.codeset = "ISO-8859-15";
  EXPECT_EQ(Diff(latin9, screen), cases[1].want) << "Latin-9";
  EXPECT_EQ(Diff(latin9, {{0, 0, U'€', 0x07}}), "\e[1;1H\xA4") << "Latin-9";
  // What gives the terminal back ends the line-drawing set.
  EXPECT_EQ(TermOutput(latin1).ResetString(), "\e(B\e[m");
}

// vt100's sgr0 ends in SI, which also ends the line-drawing set: the full
// paint starts from there; an SGR reset leaves the set on.
TEST_F(TermOutputTest, LineDrawingSetAcrossAttributeResets) {
  TermCaps vt100 = Vt100();
  vt100.charset = TermCaps::Charset::Latin1;
  vt100.acsc = "qqxx";
  vt100.smacs = "\016";
  vt100.rmacs = "\017";
  EXPECT_EQ(Diff(vt100, {{0, 0, U'─', 0x70}, {1, 0, U'│', 0x0F}, {2, 0, U'-', 0x0F}}),
            "\e[7m\016q\e[0;1mx\017-");
  EXPECT_EQ(TermOutput(vt100).ResetString(), "\e[m\017");
  CellGrid front, back;
  front.Reset(2, 1);
  back.Reset(2, 1);
  Cell line = {U'─', 0x07};
  back.Put(1, 0, &line, 1);
  TermOutput out(vt100);
  std::string bytes;
  out.Render(front, back, true, bytes);
  EXPECT_EQ(bytes, "\e[m\017\e[H\e[2J \016q");
}

TEST_F(TermOutputTest, ClassicColoursForEachKindOfTerminal) {
  // The nearest 256-colour entries of the sixteen classic colours.
  const int nearest[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
  for (int n = 0; n < 16; ++n) EXPECT_EQ(platform::Nearest256(platform::ClassicRgb(n)), nearest[n]) << n;
  TermCaps xterm16 = Tmux256();
  xterm16.colors = 16;
  TermCaps classic256 = Tmux256();
  classic256.palette = TermCaps::Palette::Classic256;
  TermCaps direct = Tmux256();
  direct.palette = TermCaps::Palette::Direct;
  TermCaps directOdd = OddColours();
  directOdd.palette = TermCaps::Palette::Direct;
  // Yellow on blue, white on light grey.
  const std::vector<Change> cells = {{0, 0, U'a', 0x1E}, {1, 0, U'b', 0x7F}};
  struct Case {
    const char* what;
    TermCaps caps;
    std::string want;
  } cases[] = {
      {"8 colours: the terminal's own, bright by bold", Xterm8(), "\e[1;1H\e[1;33;44ma\e[37;47mb"},
      {"16 colours: the terminal's own", xterm16, "\e[1;1H\e[93;44ma\e[97;47mb"},
      {"256 colours: the nearest entries", classic256, "\e[1;1H\e[38;5;227;48;5;19ma\e[38;5;231;48;5;248mb"},
      {"direct colour: the exact values", direct,
       "\e[1;1H\e[38;2;255;255;85;48;2;0;0;170ma\e[38;2;255;255;255;48;2;170;170;170mb"},
      {"direct colour where the colour strings are not plain SGR", directOdd,
       "\e[1;1H\e[38;2;255;255;85m\e[48;2;0;0;170ma\e[38;2;255;255;255m\e[48;2;170;170;170mb"},
  };
  for (const auto& c : cases) EXPECT_EQ(Diff(c.caps, cells), c.want) << c.what;
}

// Where the cursor cannot be hidden it waits in the bottom right corner.
TEST_F(TermOutputTest, ACursorThatCannotHideIsParkedInTheCorner) {
  Diff(Vt100(), {{2, 1, U'x', 0x07}});
  std::string bytes;
  out_->PlaceCursor(0, 0, false, bytes);
  EXPECT_EQ(bytes, "\n\e[6C");  // from just after the x
  bytes.clear();
  out_->PlaceCursor(0, 0, false, bytes);
  EXPECT_EQ(bytes, "") << "already there";
}

TEST_F(TermOutputTest, CursorIsPlacedAndShownOrHidden) {
  Diff(Tmux256(), {{2, 1, U'x', 0x07}});
  std::string bytes;
  out_->PlaceCursor(5, 1, true, bytes);
  EXPECT_EQ(bytes, "\e[2C\e[?12l\e[?25h");  // from just after the x
  bytes.clear();
  out_->PlaceCursor(5, 1, true, bytes);
  EXPECT_EQ(bytes, "");
  // Hidden where it is, or hidden at a cell (where a screen reader follows it).
  out_->PlaceCursor(-1, -1, false, bytes);
  EXPECT_EQ(bytes, "\e[?25l");
  bytes.clear();
  out_->PlaceCursor(0, 0, false, bytes);
  EXPECT_EQ(bytes, "\e[1;1H");
}

}  // namespace

namespace {

// What a terminal model shows of a grid, as the renderer's 16 colours
// (ANSI order) would make it.
vt::Grid Expected(const CellGrid& g) {
  static const int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  vt::Grid e(g.width, g.height);
  for (int y = 0; y < g.height; ++y)
    for (int x = 0; x < g.width; ++x) {
      const Cell c = g(x, y);
      const int fg = c.attr & 15, bg = c.attr >> 4;
      e.at(x, y) = vt::Visible({c.ch, {ansi[fg & 7] | (fg & 8), ansi[bg & 7] | (bg & 8), 0}});
    }
  return e;
}

void Fill(CellGrid& g, int x, int y, int n, char32_t ch, uint8_t attr) {
  for (int i = 0; i < n; ++i) {
    const Cell c = {ch, attr};
    g.Put(x + i, y, &c, 1);
  }
}

}  // namespace

// Frames of the kind the game draws (a menu row, a framed blue window with
// a text, key columns), painted in full and then changed, read back by a
// terminal model that erases in the background colour only with bce: every
// cell as wanted whichever erases and repeats the terminal offers. With
// them the blanks and lines cost a few bytes.
TEST_F(TermOutputTest, EraseAndRepeatLeaveEveryCellAsWanted) {
  struct Case {
    const char* what;
    TermCaps caps;
    bool bce;
    size_t maxFirstPaint;
  } cases[] = {
      {"xterm: bce, ECH, EL, REP", Xterm256(), true, 260},
      {"tmux: no bce, no ECH, no REP", Tmux256(), false, 1000},
      {"bce, ECH and EL, no REP", [] {
         TermCaps c = Xterm256();
         c.rep = "";
         return c;
       }(),
       true, 1000},
      {"ECH and EL without bce", [] {
         TermCaps c = Xterm256();
         c.bce = false;
         return c;
       }(),
       false, 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TermOutput out(c.caps);
    vt::Screen model(40, 8);
    model.bce = c.bce;
    CellGrid front, back;
    front.Reset(40, 8);
    back.Reset(40, 8);
    Fill(back, 0, 0, 40, U' ', 0x70);
    Fill(back, 1, 0, 4, U'G', 0x70);
    for (int y = 1; y < 8; ++y) {
      Fill(back, 0, y, 40, U' ', 0x1F);
      Fill(back, 0, y, 1, U'║', 0x1F);
      Fill(back, 39, y, 1, U'║', 0x1F);
    }
    Fill(back, 0, 1, 40, U'═', 0x1F);
    Fill(back, 10, 3, 6, U'T', 0x1E);
    for (int y = 4; y < 7; ++y) Fill(back, 5, y, 3, U' ', 0x20), Fill(back, 8, y, 1, U'█', 0x10);
    // Renders, reads it back; the bytes.
    auto render = [&](bool full) {
      std::string bytes;
      out.Render(front, back, full, bytes);
      model.Feed(bytes.data(), bytes.size());
      EXPECT_EQ(model.grid(), Expected(back));
      return bytes.size();
    };
    EXPECT_LE(render(true), c.maxFirstPaint);
    // The text shortened (its end erased), a key pressed, a line broken.
    Fill(back, 13, 3, 3, U' ', 0x1F);
    Fill(back, 5, 4, 3, U' ', 0x1F);
    Fill(back, 6, 5, 3, U' ', 0x20);
    Fill(back, 20, 1, 2, U' ', 0x1F);
    Fill(back, 20, 7, 19, U'x', 0x1F);
    render(false);
    // Back to the blanks, to the end of a row too.
    Fill(back, 20, 7, 19, U' ', 0x1F);
    Fill(back, 20, 1, 2, U'═', 0x1F);
    render(false);
  }
}

// Where the clear fills with the current background, the screen is cleared
// in the one most blanks have.
TEST_F(TermOutputTest, FullPaintClearsInTheCommonestBackground) {
  CellGrid front, back;
  front.Reset(4, 2);
  back.Reset(4, 2);
  Fill(back, 0, 0, 4, U' ', 0x10);
  Fill(back, 0, 1, 4, U' ', 0x10);
  Fill(back, 1, 1, 1, U'x', 0x1F);
  std::string bytes;
  TermOutput(Xterm256()).Render(front, back, true, bytes);
  EXPECT_EQ(bytes, "\e(B\e[m\e[44m\e[H\e[2J\n \e[97mx");
}
