// Menus: item lists, the bar and its boxes on the screen, the keyboard and
// the mouse inside the menu, shortcuts while it is closed, disabled items and
// the help context the open menu gives the status line.
#include "tui/menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/app_fixture.h"
#include "tests/support/game_menus.h"
#include "tests/support/views.h"
#include "tui/statusline.h"

namespace {

using testsupport::AppTest;
using testsupport::Runs;

using testsupport::cmAbout;
using testsupport::cmExplain;
using testsupport::cmOpts;
using testsupport::cmStart;
// Has to lie in the range of the first status definition below and be the help context of "Start
// game", so that the hint appears for that item alone.
constexpr uint16_t hcStart = 1000;

// The game's menu tree; the status line has only the standard keys, so the
// item shortcuts F1..F3 reach the menu bar, plus one hint for "Start game".
class MenuApp : public testsupport::RecordingApp {
 public:
  // Called from this constructor because virtual calls made while a base class is being
  // constructed would not reach the overrides below.
  MenuApp() { Setup(); }

  // The bar takes just the top row: the bottom edge is exclusive, so it is one more than the top.
  TMenuView* InitMenuBar() override {
    TRect r = GetExtent();
    r.b.y = r.a.y + 1;
    return new TMenuBar(r, testsupport::GameMenu(hcStart));
  }

  // The bottom row of the screen. The narrow definition comes before the one for 0 to 0xFFFF, as
  // hcStart falls into both ranges and the hint has to win.
  TStatusLine* InitStatusLine() override {
    TRect r = GetExtent();
    r.a.y = r.b.y - 1;
    // clang-format off
    return new TStatusLine(r,
        NewStatusDef(hcStart, hcStart, NewStatusKey("~Enter~ Start a game", kbNoKey, 0, StdStatusKeys()),
        NewStatusDef(0, 0xFFFF, NewStatusKey("~F10~ Menu", kbF10, cmMenu, StdStatusKeys()))));
    // clang-format on
  }
};

// One step of a script: a key (letters as their character code) or a mouse report.
struct Step {
  enum Kind {
    Key,
    Down,
    Move,
    Up
  } kind;
  // For a key, "a" is the code and "b" stays unused. For the mouse they are the screen column and
  // row.
  int a = 0, b = 0;
};
Step K(uint16_t code) { return {Step::Key, code}; }
// In the scripts the titles are on row 0, Game from column 0 and Help from column 6. An open box
// has its frame on row 1 and its first item on row 2, so in the Game box row 3 is Options, row 4
// the separator and row 5 Exit.
Step Down(int x, int y) { return {Step::Down, x, y}; }
Step Move(int x, int y) { return {Step::Move, x, y}; }
Step Up(int x, int y) { return {Step::Up, x, y}; }

// The closed bar: " Game  Help " with the hot letters in the shortcut colour.
constexpr const char* kClosedBar = "70x1 74x1 70x5 74x1 70x72";

class MenuTest : public AppTest {
 protected:
  void SetUp() override { app = &h.Start<MenuApp>(); }
  // Runs even when a failed assertion ends the test early, so a test that disabled the command
  // cannot affect the next one.
  void TearDown() override {
    TView::EnableCommand(cmOpts);  // the command set is shared by all tests
    AppTest::TearDown();
  }

  // Puts the whole script into the input before anything is processed; the application works
  // through it when the test calls Pump.
  void Feed(const std::vector<Step>& steps) {
    for (const Step& s : steps) {
      switch (s.kind) {
        case Step::Key: h.Key(uint16_t(s.a)); break;
        case Step::Down: h.MouseDown(s.a, s.b); break;
        case Step::Move: h.MouseMove(s.a, s.b); break;
        case Step::Up: h.MouseUp(s.a, s.b); break;
      }
    }
  }

  MenuApp* app = nullptr;
};

// Takes a string because a box-drawing character is several bytes in UTF-8 and cannot be passed as
// a single char.
std::string Repeat(const char* utf8, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += utf8;
  return s;
}

// The last argument of each builder is the rest of the chain, so the items are linked in the order
// they are written: Open, separator, More.
TEST(MenuData, BuildersChainItemsAndTheFirstIsTheDefault) {
  // clang-format off
  auto m = NewMenu(NewItem("~O~pen", "F3", kbF3, 200, 7,
                   NewLine(
                   NewSubMenu("~M~ore", 8, NewMenu(NewItem("~D~eep", "F9", kbF9, 201, 0))))));
  // clang-format on
  TMenuItem* open = m->Items.get();
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(m->Default, open);
  EXPECT_EQ(open->Name, "~O~pen");
  EXPECT_EQ(open->Param, "F3");
  EXPECT_EQ(open->KeyCode, kbF3);
  EXPECT_EQ(open->Command, 200);
  EXPECT_EQ(open->HelpCtx, 7);
  EXPECT_FALSE(open->Disabled);
  EXPECT_EQ(open->SubMenu, nullptr);
  TMenuItem* line = open->Next.get();
  ASSERT_NE(line, nullptr);
  EXPECT_TRUE(line->IsSeparator());
  TMenuItem* more = line->Next.get();
  ASSERT_NE(more, nullptr);
  // An item that opens a submenu carries no command of its own; it is told apart by SubMenu being
  // set.
  EXPECT_EQ(more->Command, 0);
  ASSERT_NE(more->SubMenu, nullptr);
  EXPECT_EQ(more->SubMenu->Default->Name, "~D~eep");
  EXPECT_EQ(more->Next, nullptr);
}

// The width is decided by name and key text together: "Start game" with "F2" needs 10 + 2 + 2 =
// 14, "Exit" with "Alt+X" only 4 + 2 + 5 = 11. The height is three items, the separator included,
// plus two frame lines.
TEST(MenuData, BoxSizeFitsTheWidestItemAndItsKeyText) {
  // clang-format off
  auto m = NewMenu(NewItem("~S~tart game", "F2", kbF2, 100, 0,
                   NewLine(
                   NewItem("E~x~it", "Alt+X", kbAltX, 1, 0))));
  // clang-format on
  // "│ Start game  F2 │": frame, blank, 10, two blanks, 2, blank, frame.
  EXPECT_EQ(TMenuBox::SizeFor(m.get()), (TPoint{18, 5}));
}

TEST_F(MenuTest, BarShowsTheTitlesFromColumnZero) {
  EXPECT_EQ(h.Row(0).substr(0, 12), " Game  Help ");
  // Runs gives each stretch of equal attributes as hex value, "x" and length. Here that is a
  // blank, G, the five cells up to Help, H and the remaining 72 cells, which add up to the 80
  // columns asked for.
  EXPECT_EQ(Runs(h, 0, 0, 80), kClosedBar);
}

TEST_F(MenuTest, F10HighlightsTheFirstTitleWithoutOpeningItsBox) {
  h.Key(kbF10);
  // The menu is open only while Pump is running, so the screen has to be checked from this
  // callback. The Esc it sends closes the menu again before the checks after Pump.
  h.WhenIdle([&] {
    EXPECT_EQ(Runs(h, 0, 0, 12), "20x1 24x1 20x4 70x1 74x1 70x4");
    // Row 1 would hold the top frame line of a box, but still shows the desktop pattern.
    EXPECT_EQ(h.Char(0, 1), U'░');
    h.Key(kbEsc);
  });
  h.Pump();
  EXPECT_TRUE(app->commands.empty());
  EXPECT_EQ(Runs(h, 0, 0, 80), kClosedBar);
}

TEST_F(MenuTest, BoxFrameItemsAndRightAlignedKeyTexts) {
  h.Key(kbAltG);
  h.WhenIdle([&] {
    EXPECT_EQ(h.Text(0, 1, 18), "┌" + Repeat("─", 16) + "┐");
    EXPECT_EQ(h.Text(0, 2, 18), "│ Start game  F2 │");
    EXPECT_EQ(h.Text(0, 3, 18), "│ Options     F3 │");
    EXPECT_EQ(h.Text(0, 4, 18), "├" + Repeat("─", 16) + "┤");
    EXPECT_EQ(h.Text(0, 5, 18), "│ Exit     Alt+X │");
    EXPECT_EQ(h.Text(0, 6, 18), "└" + Repeat("─", 16) + "┘");
    EXPECT_EQ(h.Char(18, 2), U'░');  // nothing beyond the frame
    // The default item selected, the others with their hot letters.
    EXPECT_EQ(Runs(h, 0, 2, 18), "70x1 20x1 24x1 20x14 70x1");
    // Frame and blank, the hot letter O, then 15 more cells: 18 in all. On the Exit line the hot
    // letter is the x, one column further right.
    EXPECT_EQ(Runs(h, 0, 3, 18), "70x2 74x1 70x15");
    EXPECT_EQ(Runs(h, 0, 5, 18), "70x3 74x1 70x14");
    // The title of the open box stays highlighted.
    EXPECT_EQ(Runs(h, 0, 0, 6), "20x1 24x1 20x4");
    // The first Esc closes the box, the second leaves the bar.
    h.Key(kbEsc);
    h.Key(kbEsc);
  });
  h.Pump();
  EXPECT_EQ(Runs(h, 0, 0, 80), kClosedBar);
  // The desktop must be drawn again where the box covered it.
  EXPECT_EQ(h.Char(0, 2), U'░');
}

// The box starts at column 6, where its title does. "Explain" and "F1" need 7 + 2 + 2 = 11 cells,
// and 15 with frames and blanks. "About" has no key text, so that part of its line stays empty.
TEST_F(MenuTest, HelpBoxOpensUnderItsTitle) {
  h.Key(kbAltH);
  h.WhenIdle([&] {
    EXPECT_EQ(h.Text(6, 2, 15), "│ Explain  F1 │");
    EXPECT_EQ(h.Text(6, 3, 15), "│ About       │");
    EXPECT_EQ(h.Char(5, 2), U'░');
    h.Key(kbEsc);
    h.Key(kbEsc);
  });
  h.Pump();
}

struct ScriptCase {
  const char* name;
  std::vector<Step> steps;
  // The commands that must reach the application, in order; empty if the script only opens and
  // leaves the menu.
  std::vector<uint16_t> commands;
};
// Lets the test framework print a failing case by its name instead of dumping the bytes of the
// struct.
void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }

class MenuScriptTest : public MenuTest, public ::testing::WithParamInterface<ScriptCase> {};

// A script traced: in UpWrapsToTheLastItem, F10 goes to the bar, Down opens the box at Start game,
// Up wraps to Exit, the next Up passes over the separator to Options, and Enter sends cmOpts.
// Whatever the script did, the menu must be closed at the end.
TEST_P(MenuScriptTest, EndsWithTheChosenCommandAndTheMenuClosed) {
  Feed(GetParam().steps);
  h.Pump();
  EXPECT_EQ(app->commands, GetParam().commands);
  EXPECT_EQ(Runs(h, 0, 0, 80), kClosedBar);
  // Column 1 lies in the Game box only, column 7 in the Help box as well, so the two cells
  // together reveal either box if it is left behind.
  EXPECT_EQ(h.Char(1, 2), U'░');  // no box left on the desktop
  EXPECT_EQ(h.Char(7, 2), U'░');
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Keys, MenuScriptTest,
    ::testing::Values(
        ScriptCase{"F10_Enter_Enter_ChoosesTheFirstItem", {K(kbF10), K(kbEnter), K(kbEnter)}, {cmStart}},
        ScriptCase{"DownOpensTheBox_DownMoves", {K(kbF10), K(kbDown), K(kbDown), K(kbEnter)}, {cmOpts}},
        ScriptCase{"DownSkipsTheSeparator", {K(kbF10), K(kbDown), K(kbDown), K(kbDown), K(kbEnter)}, {cmQuit}},
        ScriptCase{"UpWrapsToTheLastItem", {K(kbF10), K(kbDown), K(kbUp), K(kbUp), K(kbEnter)}, {cmOpts}},
        ScriptCase{"DownWrapsToTheFirstItem", {K(kbAltH), K(kbDown), K(kbDown), K(kbEnter)}, {cmExplain}},
        ScriptCase{"EndAndHome", {K(kbAltG), K(kbEnd), K(kbHome), K(kbDown), K(kbEnter)}, {cmOpts}},
        ScriptCase{"RightAtTheBarMovesToTheNextTitle", {K(kbF10), K(kbRight), K(kbEnter), K(kbEnter)}, {cmExplain}},
        ScriptCase{"LeftAtTheBarWraps", {K(kbF10), K(kbLeft), K(kbDown), K(kbEnd), K(kbEnter)}, {cmAbout}},
        ScriptCase{"RightInABoxOpensTheNextBox", {K(kbAltG), K(kbRight), K(kbEnter)}, {cmExplain}},
        ScriptCase{"LeftInABoxOpensThePreviousBox", {K(kbAltH), K(kbLeft), K(kbDown), K(kbEnter)}, {cmOpts}},
        ScriptCase{"AltLetterOpensItsBox_LetterChooses", {K(kbAltH), K('a')}, {cmAbout}},
        ScriptCase{"HotLettersIgnoreCase", {K(kbAltG), K('O')}, {cmOpts}},
        ScriptCase{"LettersChooseTitlesAtTheBar", {K(kbF10), K('h'), K(kbEnter)}, {cmExplain}},
        ScriptCase{"AltTitleLetterInsideABoxSwitchesBoxes", {K(kbAltG), K(kbAltH), K(kbEnter)}, {cmExplain}},
        ScriptCase{"EscClosesTheBoxButNotTheBar",
                   {K(kbAltG), K(kbEsc), K(kbRight), K(kbEnter), K(kbDown), K(kbEnter)}, {cmAbout}},
        ScriptCase{"EscTwiceLeavesTheMenu", {K(kbAltG), K(kbEsc), K(kbEsc)}, {}},
        ScriptCase{"EscAtTheBarLeaves", {K(kbF10), K(kbEsc)}, {}},
        ScriptCase{"F10InABoxGoesBackToTheBar", {K(kbAltG), K(kbF10), K(kbRight), K(kbDown), K(kbEnter)}, {cmExplain}},
        ScriptCase{"OtherKeysChangeNothing", {K(kbAltG), K('q'), K(kbF4), K(kbEnter)}, {cmStart}},
        ScriptCase{"ShortcutInsideTheOpenMenu", {K(kbAltG), K(kbF1)}, {cmExplain}},
        ScriptCase{"StatusKeyInsideTheMenuClosesItAndActs", {K(kbAltG), K(kbAltX)}, {cmQuit}},
        ScriptCase{"ExitItemQuits", {K(kbAltG), K('x')}, {cmQuit}},
        ScriptCase{"TheBarRemembersTheLastTitle",
                   {K(kbAltH), K(kbEsc), K(kbEsc), K(kbF10), K(kbEnter), K(kbEnter)}, {cmExplain}},
        ScriptCase{"EachChoiceGivesOneCommandAfterTheMenuCloses",
                   {K(kbF10), K(kbEnter), K(kbEnter), K(kbAltH), K(kbEnter)}, {cmStart, cmExplain}},
        ScriptCase{"ShortcutsWhileClosed", {K(kbF2), K(kbF3), K(kbF1)}, {cmStart, cmOpts, cmExplain}},
        ScriptCase{"AltLetterWithoutATitleDoesNothing", {K(kbAltQ)}, {}}),
    [](const auto& i) { return std::string(i.param.name); });
// clang-format on

INSTANTIATE_TEST_SUITE_P(
    Mouse, MenuScriptTest,
    ::testing::Values(
        ScriptCase{"ClickTitleThenItem", {Down(8, 0), Up(8, 0), Down(8, 3), Up(8, 3)}, {cmAbout}},
        ScriptCase{"DragFromTitleToItem", {Down(2, 0), Move(4, 1), Move(4, 3), Up(4, 3)}, {cmOpts}},
        ScriptCase{"DragAlongTheBarThenDown", {Down(2, 0), Move(8, 0), Move(8, 2), Up(8, 2)}, {cmExplain}},
        ScriptCase{"DragBackToTheFirstTitle", {Down(8, 0), Move(2, 0), Move(3, 2), Up(3, 2)}, {cmStart}},
        ScriptCase{"ReleaseOutsideCloses", {Down(2, 0), Move(4, 3), Up(40, 12)}, {}},
        ScriptCase{"ClickOutsideClosesAnOpenBox", {Down(2, 0), Up(2, 0), Down(40, 12), Up(40, 12)}, {}},
        ScriptCase{"SecondClickOnTheOpenTitleCloses", {Down(2, 0), Up(2, 0), Down(2, 0), Up(2, 0)}, {}},
        ScriptCase{"ReleaseOnTheSeparatorKeepsTheBoxOpen",
                   {Down(2, 0), Move(4, 4), Up(4, 4), Down(4, 2), Up(4, 2)},
                   {cmStart}},
        ScriptCase{"ClickOnTheEmptyBarDoesNothing", {Down(40, 0), Up(40, 0)}, {}},
        ScriptCase{"F10ThenClickATitle", {K(kbF10), Down(8, 0), Up(8, 0), Down(8, 2), Up(8, 2)}, {cmExplain}},
        ScriptCase{"KeysAfterAClickOpenedTheBox", {Down(2, 0), Up(2, 0), K(kbDown), K(kbEnter)}, {cmOpts}}),
    [](const auto& i) { return std::string(i.param.name); });

// The button stays down from the first step to the last. Each callback checks one position and
// queues the next mouse report, and the following callback runs after that report has been
// handled.
TEST_F(MenuTest, TheItemUnderTheHeldMouseIsSelectedAndDraggingOffDeselects) {
  Feed({Down(2, 0), Move(4, 3)});
  h.WhenIdle([&] {
    EXPECT_EQ(Runs(h, 0, 3, 18), "70x1 20x1 24x1 20x14 70x1");  // Options
    EXPECT_EQ(Runs(h, 0, 2, 18), "70x2 74x1 70x15");            // Start game no longer
    // This point is outside the bar and the box, so neither item may stay highlighted and the
    // release there chooses nothing.
    h.MouseMove(40, 12);
  });
  h.WhenIdle([&] {
    EXPECT_EQ(Runs(h, 0, 3, 18), "70x2 74x1 70x15");
    EXPECT_EQ(Runs(h, 0, 2, 18), "70x2 74x1 70x15");
    h.MouseUp(40, 12);
  });
  h.Pump();
  EXPECT_TRUE(app->commands.empty());
  EXPECT_EQ(Runs(h, 0, 0, 80), kClosedBar);
}

TEST_F(MenuTest, DisabledItemIsDimmedAndCannotBeChosen) {
  TView::DisableCommand(cmOpts);
  h.Key(kbAltG);
  h.WhenIdle([&] {
    EXPECT_EQ(Runs(h, 0, 3, 18), "70x1 78x16 70x1");  // no hot letter either
    h.Key('o');                                       // its hot letter does nothing
    // Moves from Start game to Options. If the "o" had moved the highlight already, Down would go
    // on past the separator to Exit and the next check of row 3 would fail.
    h.Key(kbDown);                                    // it can be highlighted ...
  });
  h.WhenIdle([&] {
    // The highlight also has a dimmed form, and it too covers the hot letter.
    EXPECT_EQ(Runs(h, 0, 3, 18), "70x1 28x16 70x1");
    h.Key(kbEnter);  // ... but not chosen
    h.MouseDown(4, 3);
    h.MouseUp(4, 3);
  });
  h.WhenIdle([&] {
    EXPECT_EQ(h.Text(0, 3, 18), "│ Options     F3 │");  // still open
    h.Key(kbF3);                                        // nor by its shortcut
    h.Key(kbEsc);
    h.Key(kbEsc);
    // By now the two Esc keys have left the menu, so this tries the shortcut on the closed bar,
    // after the F3 above tried it in the open box.
    h.Key(kbF3);
  });
  h.Pump();
  EXPECT_TRUE(app->commands.empty());
  // The counter-check: the same key works once the command is enabled, so it was the disabled
  // state that kept it quiet before.
  TView::EnableCommand(cmOpts);
  h.Key(kbF3);
  h.Pump();
  EXPECT_EQ(app->commands, std::vector<uint16_t>{cmOpts});
}

// The status line changes with the highlighted item, without anything being chosen. Down moves to
// Options, whose help context is outside the first definition, so the general keys come back.
TEST_F(MenuTest, OpenMenuGivesTheStatusLineTheHelpContextOfItsItem) {
  EXPECT_EQ(h.Text(0, 24, 10), " F10 Menu ");
  h.Key(kbAltG);  // "Start game" selected: its help context
  h.WhenIdle([&] {
    EXPECT_EQ(h.Text(0, 24, 20), " Enter Start a game ");
    h.Key(kbDown);
  });
  h.WhenIdle([&] {
    EXPECT_EQ(h.Text(0, 24, 10), " F10 Menu ");
    h.Key(kbEsc);
    h.Key(kbEsc);
  });
  h.Pump();
  EXPECT_EQ(h.Text(0, 24, 10), " F10 Menu ");
}

TEST_F(MenuTest, StatusLineKeyF10OpensTheBarAndAClickOnItToo) {
  // F10 reaches the bar as cmMenu from the status line; so does a click on " F10 Menu ".
  h.Click(3, 24);
  h.WhenIdle([&] {
    EXPECT_EQ(Runs(h, 0, 0, 6), "20x1 24x1 20x4");
    // The click only highlights the first title, so one Enter opens its box and a second one
    // chooses Start game.
    h.Key(kbEnter);
    h.Key(kbEnter);
  });
  h.Pump();
  EXPECT_EQ(app->commands, std::vector<uint16_t>{cmStart});
}

// No Esc is sent here: the quit request alone has to end the menu's own loop and then the
// application's.
TEST_F(MenuTest, QuitRequestWhileTheMenuIsOpenEndsIt) {
  h.Key(kbAltG);
  h.Quit();
  h.Pump();
  EXPECT_TRUE(h.Quitted());
}

}  // namespace
