// The status line: its drawing at exact columns and colours, keys becoming
// commands, clicks on items, definitions following the help context, and a
// derived line drawing over the standard one.
#include "tui/statusline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/app_fixture.h"
#include "tests/support/game_menus.h"
#include "tests/support/views.h"
#include "tui/window.h"

namespace {

using testsupport::AppHarness;
using testsupport::AppTest;
using testsupport::Runs;

using testsupport::cmExplain;
using testsupport::cmOpts;
using testsupport::cmStart;

constexpr uint16_t cmSpecial = 150;
constexpr uint16_t hcSpecial = 1500;

// The game's keys; contexts 1000..1999 have a line of their own.
std::unique_ptr<TStatusDef> GameDefs() {
  return NewStatusDef(1000, 1999, NewStatusKey("~F9~ Special", kbF9, cmSpecial),
                      NewStatusDef(0, 0xFFFF, testsupport::GameStatusKeys()));
}

// Adds a version text over the standard drawing, as the game's line does.
class VersionStatusLine : public TStatusLine {
 public:
  using TStatusLine::TStatusLine;
  void Draw() override {
    TStatusLine::Draw();
    WriteStr(GetExtent().b.x - 13, 0, "VELMOR v1.4", 2);
  }
};

class StatusApp : public testsupport::RecordingApp {
 public:
  explicit StatusApp(bool version = false) : version_(version) { Setup(); }
  TStatusLine* InitStatusLine() override {
    TRect r = GetExtent();
    r.a.y = r.b.y - 1;
    if (version_) return new VersionStatusLine(r, GameDefs());
    return new TStatusLine(r, GameDefs());
  }

 private:
  bool version_;
};

// A focused window that notes the commands it is given.
class CommandProbe : public TWindow {
 public:
  explicit CommandProbe(const TRect& r) : TWindow(r, "Probe", wnNoNumber) {}
  void HandleEvent(TEvent& e) override {
    TWindow::HandleEvent(e);
    if (e.What == evCommand && e.message.command >= 100) {
      seen.push_back(e.message.command);
      ClearEvent(e);
    }
  }
  std::vector<uint16_t> seen;
};

constexpr const char* kItems = " F1 Help  F2 Start game  F3 Options  F10 Menu  Alt+X Exit ";
// Blanks and texts 0x70, the parts between the tildes 0x74.
constexpr const char* kItemRuns = "70x1 74x2 70x7 74x2 70x13 74x2 70x10 74x3 70x7 74x5 70x28";

class StatusLineTest : public AppTest {
 protected:
  void SetUp() override { app = &h.Start<StatusApp>(); }
  void TearDown() override {
    TView::EnableCommand(cmOpts);
    AppTest::TearDown();
  }
  StatusApp* app = nullptr;
};

TEST_F(StatusLineTest, FiveItemsTakeColumnsZeroTo57) {
  EXPECT_EQ(h.Text(0, 24, 58), kItems);
  EXPECT_EQ(h.Text(58, 24, 22), std::string(22, ' '));
  EXPECT_EQ(Runs(h, 0, 24, 80), kItemRuns);
}

TEST(StatusLineWidth, AnItemIsShownOnlyWhenItFitsWhole) {
  struct Case {
    int width;
    const char* text;  // the whole row
  } cases[] = {
      {58, kItems},
      {57, " F1 Help  F2 Start game  F3 Options  F10 Menu            "},
      {12, " F1 Help    "},
  };
  for (const Case& c : cases) {
    AppHarness h(c.width, 25);
    h.Start<StatusApp>();
    EXPECT_EQ(h.Row(24), c.text) << "width " << c.width;
  }
}

TEST_F(StatusLineTest, DisabledItemIsDimmedWholeAndItsKeyAndClickDoNothing) {
  TView::DisableCommand(cmOpts);
  h.Key(kbF4);  // any event: the idle pass before it tells the views
  h.Pump();
  EXPECT_EQ(Runs(h, 24, 24, 12), "78x12");
  EXPECT_EQ(Runs(h, 9, 24, 15), "70x1 74x2 70x12");  // its neighbour unchanged
  h.Key(kbF3);
  h.Click(28, 24);
  h.Pump();
  EXPECT_TRUE(app->commands.empty());
}

TEST_F(StatusLineTest, KeysOfTheCurrentDefinitionBecomeTheirCommandsInPlace) {
  struct Case {
    uint16_t key;
    uint16_t command;  // 0: the key stays a key
  } cases[] = {
      // clang-format off
      {kbF1, cmExplain}, {kbF2, cmStart}, {kbF3, cmOpts}, {kbF10, cmMenu}, {kbAltX, cmQuit},
      // The standard keys, which have no text.
      {kbAltF3, cmClose}, {kbF5, cmZoom}, {kbCtrlF5, cmResize}, {kbF6, cmNext},
      {kbShiftF6, cmPrev},
      // Not in the current definition.
      {kbF4, 0}, {kbF9, 0}, {kbEnter, 0},
  };
  // clang-format on
  for (const Case& c : cases) {
    TEvent e;
    e.What = evKeyDown;
    e.keyDown.keyCode = c.key;
    StatusLine->HandleEvent(e);
    if (c.command) {
      EXPECT_EQ(e.What, evCommand) << std::hex << c.key;
      EXPECT_EQ(e.message.command, c.command) << std::hex << c.key;
    } else {
      EXPECT_EQ(e.What, evKeyDown) << std::hex << c.key;
      EXPECT_EQ(e.keyDown.keyCode, c.key);
    }
  }
}

TEST_F(StatusLineTest, KeyCommandReachesTheFocusedViewNext) {
  auto* probe = new CommandProbe(TRect(5, 3, 40, 12));
  Desktop->Insert(probe);
  h.Key(kbF2);
  h.Key(kbF1);
  h.Pump();
  EXPECT_EQ(probe->seen, (std::vector<uint16_t>{cmStart, cmExplain}));
  EXPECT_TRUE(app->commands.empty());
}

struct ClickCase {
  const char* name;
  std::vector<std::pair<char, TPoint>> mouse;  // 'd'own, 'm'ove, 'u'p
  std::vector<uint16_t> commands;
};
void PrintTo(const ClickCase& c, std::ostream* os) { *os << c.name; }

class StatusClickTest : public StatusLineTest, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(StatusClickTest, ReleaseOverAnItemSendsItsCommand) {
  for (auto [kind, p] : GetParam().mouse) {
    if (kind == 'd') h.MouseDown(p.x, p.y);
    if (kind == 'm') h.MouseMove(p.x, p.y);
    if (kind == 'u') h.MouseUp(p.x, p.y);
  }
  h.Pump();
  EXPECT_EQ(app->commands, GetParam().commands);
  EXPECT_EQ(Runs(h, 0, 24, 80), kItemRuns);  // nothing left selected
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Clicks, StatusClickTest,
    ::testing::Values(
        ClickCase{"OnTheFirstItem", {{'d', {4, 24}}, {'u', {4, 24}}}, {cmExplain}},
        ClickCase{"OnTheBlankBeforeAText", {{'d', {9, 24}}, {'u', {9, 24}}}, {cmStart}},
        ClickCase{"OnTheLastColumnOfTheLastItem", {{'d', {57, 24}}, {'u', {57, 24}}}, {cmQuit}},
        ClickCase{"SelectionFollowsTheMouse", {{'d', {4, 24}}, {'m', {30, 24}}, {'u', {30, 24}}}, {cmOpts}},
        ClickCase{"DraggedOffTheItems", {{'d', {4, 24}}, {'m', {70, 24}}, {'u', {70, 24}}}, {}},
        ClickCase{"ReleasedAboveTheLine", {{'d', {4, 24}}, {'u', {4, 10}}}, {}},
        ClickCase{"BackOntoAnItemBeforeTheRelease",
                  {{'d', {4, 24}}, {'m', {4, 10}}, {'u', {40, 24}}}, {cmMenu}},
        ClickCase{"OnTheEmptyPart", {{'d', {65, 24}}, {'u', {65, 24}}}, {}}),
    [](const auto& i) { return std::string(i.param.name); });
// clang-format on

TEST_F(StatusLineTest, ItemIsShownSelectedWhileTheMouseIsHeldOnIt) {
  h.MouseDown(12, 24);
  h.WhenIdle([&] {
    EXPECT_EQ(Runs(h, 9, 24, 15), "20x1 24x2 20x12");  // " F2 Start game "
    EXPECT_EQ(Runs(h, 0, 24, 9), "70x1 74x2 70x6");    // its neighbours normal
    h.MouseMove(70, 24);
  });
  h.WhenIdle([&] {
    EXPECT_EQ(Runs(h, 0, 24, 80), kItemRuns);
    h.MouseUp(70, 24);
  });
  h.Pump();
  EXPECT_TRUE(app->commands.empty());
}

TEST_F(StatusLineTest, DefinitionFollowsTheHelpContextOfTheModalView) {
  auto* probe = new CommandProbe(TRect(5, 3, 40, 12));
  probe->HelpCtx = hcSpecial;
  Desktop->Insert(probe);
  h.Key(kbF4);  // any event: the idle pass before it updates the line
  h.Pump();
  EXPECT_EQ(h.Text(0, 24, 14), " F9 Special   ");
  EXPECT_EQ(Runs(h, 0, 24, 12), "70x1 74x2 70x9");
  // Only the keys of the current definition count.
  h.Key(kbF2);
  h.Key(kbF9);
  h.Pump();
  EXPECT_EQ(probe->seen, std::vector<uint16_t>{cmSpecial});
  probe->HelpCtx = hcNoContext;
  StatusLine->Update();
  EXPECT_EQ(h.Text(0, 24, 58), kItems);
}

struct PaletteCase {
  platform::ColorMode mode;
  uint8_t version;  // index 2 of the status line: the application's entry 3
};
const char* ModeName(platform::ColorMode m) {
  return m == platform::ColorMode::Color ? "Color" : m == platform::ColorMode::BlackWhite ? "BlackWhite"
                                                                                          : "Monochrome";
}
void PrintTo(const PaletteCase& c, std::ostream* os) { *os << ModeName(c.mode); }

class VersionTextTest : public ::testing::TestWithParam<PaletteCase> {};

TEST_P(VersionTextTest, DerivedDrawWritesOverTheStandardLineInIndexTwo) {
  AppHarness h(80, 25, GetParam().mode);
  h.Start<StatusApp>(true);
  EXPECT_EQ(h.Text(67, 24, 11), "VELMOR v1.4");
  const uint8_t normal = h.Attr(60, 24);
  for (int x = 67; x <= 77; ++x) EXPECT_EQ(h.Attr(x, 24), GetParam().version) << x;
  EXPECT_EQ(h.Attr(78, 24), normal);
  EXPECT_EQ(h.Attr(79, 24), normal);
  EXPECT_EQ(h.Text(0, 24, 58), kItems);
  // Still there after the line is drawn again for another definition.
  auto* w = new TWindow(TRect(5, 3, 40, 12), "W", wnNoNumber);
  w->HelpCtx = hcSpecial;
  Desktop->Insert(w);
  StatusLine->Update();
  EXPECT_EQ(h.Text(0, 24, 12), " F9 Special ");
  EXPECT_EQ(h.Text(67, 24, 11), "VELMOR v1.4");
}

INSTANTIATE_TEST_SUITE_P(Palettes, VersionTextTest,
                         ::testing::Values(PaletteCase{platform::ColorMode::Color, 0x78},
                                           PaletteCase{platform::ColorMode::BlackWhite, 0x78},
                                           PaletteCase{platform::ColorMode::Monochrome, 0x07}),
                         [](const auto& i) { return std::string(ModeName(i.param.mode)); });

}  // namespace
