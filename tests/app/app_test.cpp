// The application shell on the in-memory screen: layout and colours, the menu
// bar and the status keys, the Help and About boxes, start-up and shutdown.
#include "app/app.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "game/gamedialog.h"
#include "game/settings.h"
#include "tests/support/app_fixture.h"
#include "tests/support/game_fixture.h"
#include "tui/event.h"
#include "tui/msgbox.h"
#include "tui/program.h"
#include "tui/statusline.h"
#include "tui/textcut.h"
#include "tui/window.h"
#include "game/commands.h"
#include "game/infobox.h"
#include "game/keypanel.h"
#include "tests/support/scratch_dir.h"
#include "velmor_version.h"

namespace {

namespace fs = std::filesystem;
using gametest::GameTest;
using gametest::SettingsValues;

const std::vector<uint16_t> kRising = {523, 587, 659, 698, 784, 880, 988, 1047};
const std::vector<uint16_t> kFalling = {1047, 988, 880, 784, 698, 659, 587, 523};

constexpr const char* kStatusItems = " F1 Help  F2 Start game  F3 Options  F10 Menu  Alt+X Exit ";

SettingsValues NoTunes() {
  SettingsValues v;
  v.playTunes = false;
  return v;
}

// The title of the box in front of the game window, "" when there is none.
std::string FrontBox() {
  const auto& views = Desktop->Subviews();
  auto* w = dynamic_cast<TWindow*>(views.back());
  if (!w || w == static_cast<TGameApp*>(Application)->GameDialog) return "";
  return w->Title;
}

size_t BoxCount() {
  size_t n = 0;
  for (TView* v : Desktop->Subviews())
    if (dynamic_cast<TDialog*>(v) && v != static_cast<TGameApp*>(Application)->GameDialog) ++n;
  return n;
}

// A text centred in the 36 columns of a box's text row.
std::string Centred(const std::string& text) {
  const size_t pad = (36 - text.size()) / 2;
  return std::string(pad, ' ') + text + std::string(36 - text.size() - pad, ' ');
}

class AppShell : public GameTest {
 protected:
  std::string Cells(int x, int y, int n) const { return h.Text(x, y, n); }
};

// ---- Layout and colours ----

TEST_F(AppShell, MenuBarStatusLineAndTheGameWindowTakeTheirPlaces) {
  Start(NoTunes());
  EXPECT_EQ(h.Row(0).substr(0, 12), " Game  Help ");
  EXPECT_EQ(Cells(0, 24, 58), kStatusItems);
  EXPECT_EQ(Cells(58, 24, 9), std::string(9, ' '));
  EXPECT_EQ(Cells(67, 24, 11), VELMOR_VERSION_TEXT);
  EXPECT_EQ(Cells(78, 24, 2), "  ");
  EXPECT_EQ(h.Attr(66, 24), 0x70);
  for (int x = 67; x <= 77; ++x) EXPECT_EQ(h.Attr(x, 24), 0x78) << x;
  EXPECT_EQ(h.Attr(78, 24), 0x70);

  // The one window covers the desktop, rows 1 to 23.
  ASSERT_EQ(Desktop->Subviews().size(), 2u);  // the background and the window
  EXPECT_EQ(Desktop->Subviews().back(), &D());
  EXPECT_EQ(D().GetBounds(), Desktop->GetExtent());
  EXPECT_EQ(Desktop->GetBounds(), TRect(0, 1, 80, 24));
  EXPECT_NE(h.Row(1).find(" Velmoran "), std::string::npos);
  EXPECT_EQ(Cells(0, 1, 1), "╔");
  EXPECT_EQ(Cells(79, 23, 1), "╝");

  // The key panel: (4,5)-(76,22) of the window, screen rows 6 to 22.
  EXPECT_EQ(D().KeyPanel->GetBounds(), TRect(4, 5, 76, 22));
  for (int k = 1; k <= 8; ++k) {
    SCOPED_TRACE(k);
    const int right = 4 + 9 * k - 1;
    EXPECT_EQ(Cells(right, 6, 1), "▄");  // the right shadow starts on the top row
    EXPECT_EQ(Cells(right, 18, 1), "█");
    EXPECT_EQ(Cells(right - 1, 19, 1), "▀");  // the bottom shadow row
    EXPECT_EQ(Cells(right - 4, 12, 1), std::to_string(k));
  }
  EXPECT_EQ(Cells(4, 20, 72), std::string(72, ' '));
  EXPECT_NE(Cells(4, 21, 72).find("Start game"), std::string::npos);
  EXPECT_EQ(Cells(75, 22, 1), "▀");
  EXPECT_EQ(Cells(1, 23, 78), [] {
    std::string s;
    for (int i = 0; i < 78; ++i) s += "═";
    return s;
  }());
}

struct StatusCase {
  const char* name;
  int width;
  platform::ColorMode mode;
  int versionX;
  uint8_t versionAttr;
};
void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }

class VersionText : public testing::TestWithParam<StatusCase> {
 protected:
  void SetUp() override {
    dir_ = testsupport::MakeScratchDir("app");
    ASSERT_FALSE(dir_.empty());
    testsupport::UseAsExeDir(dir_);
    SettingsValues v = NoTunes();
    std::vector<uint8_t> b = gametest::SettingsBytes(v);
    FILE* f = fopen((dir_ / "VELMOR.SET").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(b.data(), 1, b.size(), f);
    fclose(f);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path dir_;
};

TEST_P(VersionText, StandsThirteenFromTheRightInTheDisabledColour) {
  const StatusCase& c = GetParam();
  testsupport::AppHarness h(c.width, 25, c.mode);
  h.Start<TGameApp>();
  h.Pump();
  EXPECT_EQ(h.Text(c.versionX, 24, 11), VELMOR_VERSION_TEXT) << h.Row(24);
  for (int x = c.versionX; x < c.versionX + 11; ++x) EXPECT_EQ(h.Attr(x, 24), c.versionAttr) << x;
  // The last two columns keep the standard drawing: blanks in the normal colour.
  const uint8_t normal = h.Attr(c.width - 1, 24);
  EXPECT_EQ(h.Text(c.width - 2, 24, 2), "  ");
  EXPECT_EQ(h.Attr(c.width - 2, 24), normal);
  EXPECT_NE(normal, c.versionAttr);
  // The items from column 0, as far as the version text leaves them.
  const int shown = std::min(58, c.versionX);
  EXPECT_EQ(h.Text(0, 24, shown), std::string(kStatusItems).substr(0, size_t(shown)));
}

INSTANTIATE_TEST_SUITE_P(
    AppShell, VersionText,
    testing::Values(StatusCase{"Colour80", 80, platform::ColorMode::Color, 67, 0x78},
                    StatusCase{"BlackWhite80", 80, platform::ColorMode::BlackWhite, 67, 0x78},
                    StatusCase{"Monochrome80", 80, platform::ColorMode::Monochrome, 67, 0x07},
                    StatusCase{"Colour100", 100, platform::ColorMode::Color, 87, 0x78},
                    // Narrow: written over the last items.
                    StatusCase{"Colour60", 60, platform::ColorMode::Color, 47, 0x78}),
    [](const testing::TestParamInfo<StatusCase>& i) { return std::string(i.param.name); });

TEST_F(AppShell, TheVersionTextComesBackAfterEveryRedrawOfTheStatusLine) {
  Start(NoTunes());
  auto versionAt = [&](int x, int y = 24) {
    for (int i = 0; i < 11; ++i)
      if (h.Attr(x + i, y) != 0x78) return false;
    return Cells(x, y, 11) == VELMOR_VERSION_TEXT;
  };
  // An item held down and dragged away is drawn selected, then normal again.
  h.MouseDown(50, 24);
  h.WhenIdle([&] {
    EXPECT_TRUE(versionAt(67)) << h.Row(24);
    h.MouseMove(50, 10);
    h.MouseUp(50, 10);
  });
  h.Pump();
  EXPECT_TRUE(versionAt(67)) << h.Row(24);
  EXPECT_FALSE(h.Quitted());

  h.Resize(100, 30);
  h.Pump();
  EXPECT_TRUE(versionAt(87, 29)) << h.Row(29);
  EXPECT_EQ(Cells(0, 29, 58), kStatusItems);
  h.Resize(80, 25);
  h.Pump();
  EXPECT_TRUE(versionAt(67)) << h.Row(24);

  StatusLine->DrawView();
  EXPECT_TRUE(versionAt(67)) << h.Row(24);
  Application->Redraw();
  EXPECT_TRUE(versionAt(67)) << h.Row(24);
}

// ---- The menus ----

TEST_F(AppShell, TheMenusHoldTheItemsWithTheirKeyTexts) {
  Start(NoTunes());
  h.Key(kbAltG);
  h.WhenIdle([&] {
    EXPECT_EQ(Cells(0, 1, 18), "┌────────────────┐") << h.Picture();
    EXPECT_EQ(Cells(0, 2, 18), "│ Start game  F2 │");
    EXPECT_EQ(Cells(0, 3, 18), "│ Options     F3 │");
    EXPECT_EQ(Cells(0, 4, 18), "├────────────────┤");
    EXPECT_EQ(Cells(0, 5, 18), "│ Exit     Alt+X │");
    EXPECT_EQ(Cells(0, 6, 18), "└────────────────┘");
    h.Key(kbRight);
  });
  h.WhenIdle([&] {
    // About has neither key text nor key.
    EXPECT_EQ(Cells(6, 1, 15), "┌─────────────┐") << h.Picture();
    EXPECT_EQ(Cells(6, 2, 15), "│ Explain  F1 │");
    EXPECT_EQ(Cells(6, 3, 15), "│ About       │");
    EXPECT_EQ(Cells(6, 4, 15), "└─────────────┘");
    h.Key(kbEsc);  // back to the bar
    h.Key(kbEsc);
  });
  h.Pump();
  EXPECT_EQ(h.IdleActionsLeft(), 0u);
  EXPECT_EQ(BoxCount(), 0u);
  EXPECT_FALSE(h.Quitted());
}

// ---- Every command by every route ----

enum class Effect {
  HelpBox,
  AboutBox,
  OptionsBox,
  GameStarted,
  Quit
};

struct Route {
  const char* name;
  std::function<void(testsupport::AppHarness&)> input;
  Effect effect;
};
void PrintTo(const Route& r, std::ostream* os) { *os << r.name; }

void Keys(testsupport::AppHarness& h, std::vector<uint16_t> keys, const char* text = "") {
  for (uint16_t k : keys) h.Key(k);
  h.Text(text);
}

const Route kRoutes[] = {
    {"F1", [](auto& h) { Keys(h, {kbF1}); }, Effect::HelpBox},
    {"AltH_E", [](auto& h) { Keys(h, {kbAltH}, "e"); }, Effect::HelpBox},
    {"F10_Right_Enter_Enter", [](auto& h) { Keys(h, {kbF10, kbRight, kbEnter, kbEnter}); },
     Effect::HelpBox},
    {"ClickF1Help", [](auto& h) { h.Click(3, 24); }, Effect::HelpBox},
    {"ClickHelpThenExplain", [](auto& h) { h.Click(8, 0), h.Click(9, 2); }, Effect::HelpBox},

    {"AltH_A", [](auto& h) { Keys(h, {kbAltH}, "a"); }, Effect::AboutBox},
    {"F10_Right_Enter_Down_Enter",
     [](auto& h) { Keys(h, {kbF10, kbRight, kbEnter, kbDown, kbEnter}); }, Effect::AboutBox},
    {"ClickHelpThenAbout", [](auto& h) { h.Click(8, 0), h.Click(9, 3); }, Effect::AboutBox},

    {"F2", [](auto& h) { Keys(h, {kbF2}); }, Effect::GameStarted},
    {"AltG_S", [](auto& h) { Keys(h, {kbAltG}, "s"); }, Effect::GameStarted},
    {"F10_Enter_Enter", [](auto& h) { Keys(h, {kbF10, kbEnter, kbEnter}); }, Effect::GameStarted},
    {"ClickF2StartGame", [](auto& h) { h.Click(12, 24); }, Effect::GameStarted},
    {"ClickGameThenStartGame", [](auto& h) { h.Click(2, 0), h.Click(4, 2); }, Effect::GameStarted},

    {"F3", [](auto& h) { Keys(h, {kbF3}); }, Effect::OptionsBox},
    {"AltG_O", [](auto& h) { Keys(h, {kbAltG}, "o"); }, Effect::OptionsBox},
    {"ClickF3Options", [](auto& h) { h.Click(28, 24); }, Effect::OptionsBox},
    {"ClickGameThenOptions", [](auto& h) { h.Click(2, 0), h.Click(4, 3); }, Effect::OptionsBox},

    {"AltX", [](auto& h) { Keys(h, {kbAltX}); }, Effect::Quit},
    {"AltG_X", [](auto& h) { Keys(h, {kbAltG}, "x"); }, Effect::Quit},
    {"F10_Enter_Up_Enter", [](auto& h) { Keys(h, {kbF10, kbEnter, kbUp, kbEnter}); }, Effect::Quit},
    {"ClickAltXExit", [](auto& h) { h.Click(50, 24); }, Effect::Quit},
    {"ClickGameThenExit", [](auto& h) { h.Click(2, 0), h.Click(4, 5); }, Effect::Quit},
};

class Routes : public AppShell, public testing::WithParamInterface<Route> {};

TEST_P(Routes, ReachTheirCommand) {
  const Route& r = GetParam();
  Start(nullptr);  // no settings file: the defaults, tunes on
  h.Tone().Clear();
  r.input(h);
  const bool box = r.effect != Effect::GameStarted && r.effect != Effect::Quit;
  std::string boxSeen;
  if (box) {
    h.WhenIdle([&] {
      boxSeen = FrontBox();
      EXPECT_EQ(BoxCount(), 1u) << h.Picture();
      h.Key(kbEsc);
    });
  }
  h.Pump();
  EXPECT_EQ(h.IdleActionsLeft(), 0u);
  switch (r.effect) {
    case Effect::HelpBox:
      EXPECT_EQ(boxSeen, "Help");
      break;
    case Effect::AboutBox:
      EXPECT_EQ(boxSeen, "About this game");
      break;
    case Effect::OptionsBox:
      EXPECT_EQ(boxSeen, "Options");
      break;
    case Effect::GameStarted:
      EXPECT_TRUE(D().Playing);
      EXPECT_EQ(D().Melody->Count(), 1);
      EXPECT_EQ(MessageRow(), "Your turn ...");
      break;
    case Effect::Quit:
      break;
  }
  EXPECT_EQ(h.Quitted(), r.effect == Effect::Quit);
  EXPECT_EQ(BoxCount(), 0u);
  if (r.effect != Effect::Quit) return;

  // Shutdown: the closing tune with the window still on the screen, then the
  // settings file.
  std::vector<std::string> rowsAtFirstTone;
  std::string litAtFirstTone;
  watch_.onTone = [&](bool start) {
    if (!start || !rowsAtFirstTone.empty()) return;
    litAtFirstTone = watch_.LitKeys();
    EXPECT_NE(MenuBar, nullptr);
    EXPECT_NE(StatusLine, nullptr);
    for (int y : {0, 1, 24}) rowsAtFirstTone.push_back(h.Screen().Text(y, platform::MemoryScreen::Buffer::Shown));
  };
  h.Clock().Advance(100);  // not straight after the opening tune's key 8: no repeated note
  h.Stop();
  EXPECT_EQ(h.Tone().Frequencies(), kFalling);
  EXPECT_EQ(litAtFirstTone, "8");
  ASSERT_EQ(rowsAtFirstTone.size(), 3u);
  EXPECT_EQ(rowsAtFirstTone[0].substr(0, 12), " Game  Help ");
  EXPECT_NE(rowsAtFirstTone[1].find(" Velmoran "), std::string::npos);
  EXPECT_NE(rowsAtFirstTone[2].find(VELMOR_VERSION_TEXT), std::string::npos);
  EXPECT_EQ(ReadSettingsFile(), (std::vector<uint8_t>{0x15, 0x27, 0x08, 0x00, 0x01, 0x01, 0x0C, 0x00}));
}

INSTANTIATE_TEST_SUITE_P(AppShell, Routes, testing::ValuesIn(kRoutes),
                         [](const testing::TestParamInfo<Route>& i) { return std::string(i.param.name); });

TEST_F(AppShell, TheHiddenWindowKeysAndTheFrameLeaveTheGameWindowAlone) {
  Start(NoTunes());
  // The standard status keys without text: close, zoom, resize, next, previous.
  for (uint16_t k : {kbAltF3, kbF5, kbCtrlF5, kbF6, kbShiftF6}) h.Key(k);
  h.Key(kbEsc);  // ends a resize by keys, had one begun
  // A click where a close icon would be, a drag on the title.
  h.Click(3, 1);
  h.MouseDown(40, 1);
  h.MouseMove(30, 5);
  h.MouseUp(30, 5);
  h.Pump();
  ASSERT_EQ(Desktop->Subviews().size(), 2u);
  EXPECT_EQ(Desktop->Subviews().back(), &D());
  EXPECT_EQ(D().GetBounds(), Desktop->GetExtent());
  EXPECT_FALSE(h.Quitted());
  h.Key(kbAltX);
  h.Pump();
  EXPECT_TRUE(h.Quitted());
  h.Stop();
  EXPECT_EQ(ReadSettingsFile(), gametest::SettingsBytes(NoTunes()));
}

// ---- The boxes ----

TEST_F(AppShell, TheHelpBoxShowsItsTextInThreeFullRows) {
  Start(NoTunes());
  h.Key(kbF1);
  h.WhenIdle([&] {
    // The box (20,7)-(60,16) of the desktop: screen rows 8 to 16.
    EXPECT_EQ(Cells(20, 8, 1), "╔");
    EXPECT_EQ(Cells(59, 16, 1), "╝");
    EXPECT_NE(Cells(20, 8, 40).find(" Help "), std::string::npos);
    EXPECT_EQ(Cells(21, 9, 38), std::string(38, ' '));
    EXPECT_EQ(Cells(22, 10, 36), "Chose \"Start game\". Listen well,    ");
    EXPECT_EQ(Cells(22, 11, 36), "then play the same melody, using the");
    EXPECT_EQ(Cells(22, 12, 36), "mouse or the numerical keys.        ");
    EXPECT_EQ(Cells(21, 13, 38), std::string(38, ' '));
    EXPECT_NE(Cells(35, 14, 10).find("OK"), std::string::npos) << h.Picture();
    h.Key(kbEnter);
  });
  h.Pump();
  EXPECT_EQ(h.IdleActionsLeft(), 0u);
  EXPECT_EQ(BoxCount(), 0u);
  EXPECT_EQ(std::string(kHelpText).size(), 98u);
}

// The About box from the Help menu: the version on top, a blank line after
// the second, every other row a short line of its own, centred.
TEST_F(AppShell, TheAboutBoxShowsTheVersionAndFiveMoreCentredRows) {
  Start(NoTunes());
  std::vector<std::string> rows;
  h.Key(kbAltH);
  h.Text("a");
  h.WhenIdle([&] {
    EXPECT_EQ(Cells(20, 8, 1), "╔");
    EXPECT_EQ(Cells(59, 19, 1), "╝");
    EXPECT_NE(Cells(20, 8, 40).find(" About this game "), std::string::npos);
    EXPECT_EQ(Cells(21, 9, 38), std::string(38, ' '));
    for (int y = 10; y < 16; ++y) rows.push_back(Cells(22, y, 36));
    EXPECT_EQ(Cells(21, 16, 38), std::string(38, ' '));
    EXPECT_NE(Cells(35, 17, 10).find("OK"), std::string::npos) << h.Picture();
    h.Key(kbEsc);
  });
  h.Pump();
  EXPECT_EQ(BoxCount(), 0u);
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[0], Centred(VELMOR_VERSION_TEXT));
  EXPECT_EQ(rows[2], std::string(36, ' '));
  for (size_t i : {1, 3, 4, 5}) {
    SCOPED_TRACE(rows[i]);
    const size_t a = rows[i].find_first_not_of(' ');
    ASSERT_NE(a, std::string::npos) << "row " << i << " is empty";
    const std::string shown = rows[i].substr(a, rows[i].find_last_not_of(' ') + 1 - a);
    EXPECT_EQ(rows[i], Centred(shown));
    // Within the box's 36 columns, so that no line had to be broken into the
    // next row.
    EXPECT_LE(shown.size(), 36u);
  }
}

class OpenBox;

// Opens one of the program's boxes during a game.
struct BoxCase {
  const char* name;
  const char* title;
  void (*open)(OpenBox&);
  bool gameGoesOn;  // false: the box ends the game (Options, Game over)
};
void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.name; }

class OpenBox : public AppShell, public testing::WithParamInterface<BoxCase> {
 public:
  void SendCommand(uint16_t c) { Send(c); }
  void WrongNote() { Send(uint16_t(cmKeyBase + WrongKey(0))); }
};

TEST_P(OpenBox, TakesNoProgramCommandUntilItIsClosed) {
  const BoxCase& c = GetParam();
  Start(NoTunes());
  Send(cmStartGame);  // a game under way
  const int16_t notesBefore = D().Melody->Count();
  h.WhenIdle([&] {
    EXPECT_EQ(FrontBox(), c.title);
    for (uint16_t k : {kbF1, kbF2, kbF3, kbF10, kbAltX}) h.Key(k);
    h.Click(3, 24);   // "F1 Help"
    h.Click(50, 24);  // "Alt+X Exit"
  });
  h.WhenIdle([&] {
    EXPECT_EQ(FrontBox(), c.title) << h.Picture();
    EXPECT_EQ(BoxCount(), 1u);
    EXPECT_EQ(Cells(0, 1, 1), "╔") << "no menu open";
    EXPECT_FALSE(QuitPending());
    h.Key(kbEsc);
  });
  c.open(*this);
  EXPECT_EQ(h.IdleActionsLeft(), 0u);
  h.Pump();
  EXPECT_EQ(BoxCount(), 0u);
  EXPECT_FALSE(h.Quitted());
  EXPECT_EQ(Cells(0, 1, 1), "╔");
  if (!c.gameGoesOn) {
    EXPECT_FALSE(D().Playing);
    EXPECT_EQ(MessageRow(), "");
  } else {
    // The game goes on where it was: no new game, no new turn.
    EXPECT_TRUE(D().Playing);
    EXPECT_EQ(D().Melody->Count(), notesBefore);
    EXPECT_EQ(MessageRow(), "Your turn ...");
  }
  // Afterwards the program's keys act again.
  h.Key(kbAltX);
  h.Pump();
  EXPECT_TRUE(h.Quitted());
}

INSTANTIATE_TEST_SUITE_P(
    AppShell, OpenBox,
    testing::Values(
        BoxCase{"Help", "Help", [](OpenBox& o) { o.SendCommand(cmExplain); }, true},
        BoxCase{"About", "About this game", [](OpenBox& o) { o.SendCommand(cmAboutGame); }, true},
        BoxCase{"Options", "Options", [](OpenBox& o) { o.SendCommand(cmOptions); }, false},
        BoxCase{"GameOver", "Game over", [](OpenBox& o) { o.WrongNote(); }, false}),
    [](const testing::TestParamInfo<BoxCase>& i) { return std::string(i.param.name); });

// Alt+F3, the hidden standard key for closing a window, closes the box in
// front and no other.
TEST_P(OpenBox, ClosesWithAltF3) {
  const BoxCase& c = GetParam();
  Start(NoTunes());
  Send(cmStartGame);
  std::string front = "(no box opened)", afterAltF3 = "(box not closed)";
  h.WhenIdle([&] {
    front = FrontBox();
    h.Key(kbAltF3);
  });
  h.WhenIdle([&] {
    // Reached only once the input is dry again: inside the box if it stayed.
    afterAltF3 = FrontBox();
    if (!afterAltF3.empty()) h.Key(kbEsc);
  });
  c.open(*this);
  EXPECT_EQ(front, c.title);
  EXPECT_EQ(afterAltF3, "") << "Alt+F3 left the box open";
  EXPECT_EQ(BoxCount(), 0u);
  ASSERT_EQ(Desktop->Subviews().back(), &D()) << "the game window stays";
  EXPECT_EQ(D().Playing, c.gameGoesOn);
}

TEST_F(AppShell, HelpDuringThePlayersTurnKeepsTheNotesAlreadyEntered) {
  Start(NoTunes());
  Send(cmStartGame);
  CompleteTurn();
  ASSERT_EQ(D().Melody->Count(), 2);
  const std::vector<int> melody = MelodyKeys();
  Send(uint16_t(cmKeyBase + melody[0]));
  EXPECT_EQ(D().NotesEntered, 1);
  h.Key(kbF1);
  h.WhenIdle([&] {
    EXPECT_EQ(FrontBox(), "Help");
    h.Key(kbEnter);
  });
  h.Pump();
  EXPECT_EQ(h.IdleActionsLeft(), 0u);
  EXPECT_TRUE(D().Playing);
  EXPECT_EQ(D().NotesEntered, 1);
  EXPECT_EQ(MessageRow(), "Your turn ...");
  Send(uint16_t(cmKeyBase + melody[1]));  // completes the melody: the next turn
  EXPECT_EQ(D().Melody->Count(), 3);
  EXPECT_EQ(MelodyKeys()[1], melody[1]);
}

// ---- Start-up and shutdown ----

TEST_F(AppShell, TheOpeningTunePlaysOverTheWholeScreenBeforeTheLoop) {
  std::vector<std::string> rows;
  std::string lit;
  watch_.onTone = [&](bool start) {
    if (!start || !rows.empty()) return;
    lit = watch_.LitKeys();
    for (int y : {0, 1, 24}) rows.push_back(h.Screen().Text(y, platform::MemoryScreen::Buffer::Shown));
  };
  Start(nullptr);
  EXPECT_EQ(h.Tone().Frequencies(), kRising);
  EXPECT_EQ(lit, "1");
  EXPECT_FALSE(h.Quitted()) << "before the loop";
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].substr(0, 12), " Game  Help ");
  EXPECT_NE(rows[1].find(" Velmoran "), std::string::npos);
  EXPECT_EQ(rows[2].substr(0, 58), kStatusItems);
  EXPECT_EQ(rows[2].substr(67, 11), VELMOR_VERSION_TEXT);
}

// The terminal gets the first frame in one flush, window included: the
// empty desktop is never sent on its own first.
TEST_F(AppShell, TheFirstFrameGoesOutOnceWithTheGameWindow) {
  Start(NoTunes());
  EXPECT_EQ(h.Screen().FlushCount(), 1);
  EXPECT_NE(h.Screen().Text(1, platform::MemoryScreen::Buffer::Shown).find(" Velmoran "), std::string::npos);
}

TEST_F(AppShell, WithTunesOffStartAndEndAreSilentAndTheSettingsAreStillWritten) {
  SettingsValues v = NoTunes();
  v.numKeys = 5;
  v.fixedStart = false;
  v.speed = 1;
  Start(v);
  EXPECT_TRUE(h.Tone().Events().empty());
  fs::remove(SettingsFile());  // so that the file at the end is the shutdown's
  h.Key(kbAltX);
  h.Pump();
  ASSERT_TRUE(h.Quitted());
  h.Stop();
  EXPECT_TRUE(h.Tone().Events().empty());
  EXPECT_EQ(ReadSettingsFile(), (std::vector<uint8_t>{0x15, 0x27, 0x05, 0x00, 0x00, 0x00, 0x01, 0x00}));
}

// What is taken apart after the closing tune never reaches the display,
// which is given back at once: the last frame shown is the window with its
// keys, as the tune left it.
TEST_F(AppShell, NothingTakenApartAfterTheClosingTuneIsShown) {
  Start(nullptr);
  const std::string shown = h.Screen().Dump(platform::MemoryScreen::Buffer::Shown);
  h.Tone().Clear();
  h.Key(kbAltX);
  h.Pump();
  ASSERT_TRUE(h.Quitted());
  h.Stop();
  EXPECT_EQ(h.Tone().Frequencies(), kFalling);
  EXPECT_EQ(h.Screen().Dump(platform::MemoryScreen::Buffer::Shown), shown);
}

// What the window shows around a box in front of it: its inside, rows 2 to 22
// of the screen, with the box's cells left out.
std::string AroundTheBox(const testsupport::AppHarness& h, const TRect& box) {
  std::string s;
  for (int y = 2; y < 23; ++y)
    for (int x = 1; x < 79; ++x)
      if (!box.Contains(TPoint(x, y))) s += h.Text(x, y, 1);
  return s;
}

TEST_F(AppShell, AFailedSaveShowsTheErrorBoxAndShutdownGoesOn) {
  fs::create_directory(SettingsFile());  // neither readable as settings nor writable
  Start(nullptr);
  Send(cmStartGame);  // a game under way, so its lines show text
  h.Tone().Clear();
  h.Key(kbAltX);
  h.Pump();
  ASSERT_TRUE(h.Quitted());
  std::string box, around, shown;
  h.WhenIdle([&] {
    box = h.Screen().Dump();
    shown = h.Screen().Dump(platform::MemoryScreen::Buffer::Shown);
    // The box stands in an empty window: keys and lines went before it came.
    around = AroundTheBox(h, TRect(20, 8, 60, 17));
    EXPECT_EQ(h.Tone().Frequencies(), kFalling) << "the closing tune comes first";
    h.Key(kbEnter);
  });
  h.Stop();
  EXPECT_EQ(h.IdleActionsLeft(), 0u);
  EXPECT_NE(box.find(" Error "), std::string::npos) << box;
  EXPECT_NE(box.find("Unable to save settings"), std::string::npos) << box;
  EXPECT_NE(shown.find("Unable to save settings"), std::string::npos) << "not on the display:\n"
                                                                      << shown;
  // A path too long for the box keeps its end.
  EXPECT_NE(box.find(MiddleCut((dir_ / "VELMOR.SET").string(), kMessageBoxTextWidth)), std::string::npos) << box;
  EXPECT_EQ(around, std::string(21 * 78 - 9 * 40, ' ')) << "the window around the Error box:\n"
                                                        << box;
  EXPECT_EQ(Application, nullptr);
}

// A game window that the desktop refuses.
class RefusedDialog : public TGameDialog {
 public:
  using TGameDialog::TGameDialog;
  ~RefusedDialog() override { ++destroyed; }
  bool Valid(uint16_t command) override { return command != cmValid && TGameDialog::Valid(command); }
  static inline int destroyed = 0;
};

class RefusingApp : public TGameApp {
 public:
  RefusingApp()
      : TGameApp([](const TRect& r) -> TGameDialog* { return new RefusedDialog(r, "Velmoran"); }) {}
};

TEST_F(AppShell, ARefusedGameWindowIsDestroyedOnceAndPlaysNoTune) {
  RefusedDialog::destroyed = 0;
  platform::SeedRandom(kSeed);
  std::vector<uint16_t> heardWhileShown;
  watch_.onTone = [&](bool start) {
    // A tone through a window on the screen would light its keys.
    if (start && Desktop && Desktop->Subviews().size() > 1) heardWhileShown.push_back(h.Tone().CurrentHz());
  };
  RefusingApp& app = h.Start<RefusingApp>();
  EXPECT_EQ(app.GameDialog, nullptr);
  EXPECT_EQ(RefusedDialog::destroyed, 1);
  EXPECT_EQ(Desktop->Subviews().size(), 1u);  // the background only
  EXPECT_TRUE(heardWhileShown.empty());
  // Neither tune: the window never reached the screen.
  EXPECT_TRUE(h.Tone().Frequencies().empty());
  EXPECT_EQ(h.Row(0).substr(0, 12), " Game  Help ");
  h.Stop();
  EXPECT_EQ(RefusedDialog::destroyed, 1);
  EXPECT_EQ(Application, nullptr);
}

}  // namespace
