// The Options dialog: the generic data dialog's calls and checks, the layout
// and first state, hot keys, the speed bar, the ways out, and what reaches
// the game's settings and key panel.
#include "game/options.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "game/gamedialog.h"
#include "game/settings.h"
#include "tests/support/app_fixture.h"
#include "tui/button.h"
#include "tui/cluster.h"
#include "tui/label.h"
#include "tui/program.h"
#include "tui/scrollbar.h"
#include "tui/window.h"
#include "app/app.h"
#include "game/commands.h"
#include "game/keypanel.h"
#include "game/textline.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::AppHarness;

// ---- The generic layer ----

// Records the calls the generic layer makes; a probe control records the
// framework's own check of the controls.
class TProbe : public TView {
 public:
  explicit TProbe(std::vector<std::string>& log) : TView(TRect(1, 1, 2, 2)), log_(log) {}
  bool Valid(uint16_t) override {
    log_.push_back("controls");
    return true;
  }

 private:
  std::vector<std::string>& log_;
};

class TRecordingDialog : public TDataDialog {
 public:
  TRecordingDialog(std::vector<std::string>& log, bool makeData, bool store)
      : TDataDialog(30, 10, "Recording", nullptr), log_(log), makeData_(makeData), store_(store) {
    Setup();
  }
  void MakeData() override {
    log_.push_back("MakeData");
    if (makeData_) *NewData<uint16_t>() = 7;
  }
  void BuildControls() override {
    log_.push_back("BuildControls");
    Insert(new TProbe(log_));
  }
  void LoadControls() override { log_.push_back("LoadControls"); }
  bool StoreControls() override {
    log_.push_back("StoreControls");
    return store_;
  }

 private:
  std::vector<std::string>& log_;
  bool makeData_, store_;
};

using Log = std::vector<std::string>;

TEST(DataDialog, SetupReachesTheConcreteDialogAndLoadsOnlyWithARecord) {
  Log withData, without;
  TRecordingDialog a(withData, true, true);
  TRecordingDialog b(without, false, true);
  EXPECT_EQ(withData, (Log{"MakeData", "BuildControls", "LoadControls"}));
  EXPECT_EQ(without, (Log{"MakeData", "BuildControls"}));
  EXPECT_EQ(*static_cast<uint16_t*>(a.Data.get()), 7);
  EXPECT_EQ(b.Data, nullptr);
  EXPECT_EQ(a.GetBounds(), TRect(0, 0, 30, 10));
  EXPECT_EQ(a.Options & ofCentered, ofCentered);
  EXPECT_EQ(a.Title, "Recording");
}

TEST(DataDialog, ValidStoresForEveryCommandButCancel) {
  struct Case {
    uint16_t command;
    bool store;
    bool valid;
    Log log;
  } cases[] = {
      {cmCancel, false, true, {}},
      {cmOK, true, true, {"StoreControls", "controls"}},
      {cmValid, true, true, {"StoreControls", "controls"}},
      // A refusal ends the check before the controls are asked.
      {cmOK, false, false, {"StoreControls"}},
      {cmValid, false, false, {"StoreControls"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("command " + std::to_string(c.command) + (c.store ? " storing" : " refusing"));
    Log log;
    TRecordingDialog d(log, true, c.store);
    log.clear();
    EXPECT_EQ(d.Valid(c.command), c.valid);
    EXPECT_EQ(log, c.log);
  }
}

TEST(FramedText, IsFramedAndKeepsEightyCharacters) {
  TFramedText t(TRect(0, 0, 10, 2), std::string(79, 'a') + "\u00e9\u00e9");
  EXPECT_EQ(t.Options & ofFramed, ofFramed);
  EXPECT_EQ(t.Text, std::string(79, 'a') + "\u00e9");
  TFramedBox b(TRect(0, 0, 10, 2));
  EXPECT_EQ(b.Options & ofFramed, ofFramed);
  EXPECT_EQ(b.Text, "");
}

// ---- The dialog in the running program ----

struct Values {
  int16_t numKeys, fixedStart, playTunes, speed;
  bool operator==(const Values&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Values& v) {
  return os << "{" << v.numKeys << ", " << v.fixedStart << ", " << v.playTunes << ", " << v.speed
            << "}";
}

const Values kDefaults{8, 1, 1, 12};
// Away from the defaults in every field, so each change shows; no tunes, so
// starting and ending the program is quick.
const Values kOwn{5, 0, 0, 7};

std::vector<uint8_t> FileBytes(const Values& v) {
  return {0x15,
          0x27,
          uint8_t(v.numKeys),
          uint8_t(uint16_t(v.numKeys) >> 8),
          uint8_t(v.fixedStart),
          uint8_t(v.playTunes),
          uint8_t(v.speed),
          uint8_t(uint16_t(v.speed) >> 8)};
}

// The dialog's top left corner on the screen: column 19, row 4 of the desktop.
constexpr int kX = 19, kY = 5;

// Indexes of the controls among the dialog's subviews (0 is the frame).
// clang-format off
enum Control {
  kKeysText = 1, kRadio, kCheckBox, kFixed, kTunes, kSpeedBox, kLabel, kBar, kDefault, kCancel, kOK
};
// clang-format on

class OptionsTest : public testsupport::AppTest {
 protected:
  void SetUp() override {
    dir_ = testsupport::MakeScratchDir("options");
    ASSERT_FALSE(dir_.empty());
    testsupport::UseAsExeDir(dir_);
  }
  void TearDown() override {
    testsupport::AppTest::TearDown();
    h.Stop();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Starts the program with these settings in its file (none: no file).
  void Start(const Values* v = nullptr) {
    if (v) {
      const auto b = FileBytes(*v);
      std::ofstream f(dir_ / "VELMOR.SET", std::ios::binary);
      f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    }
    app_ = &h.Start<TGameApp>();
    ASSERT_NE(app_->GameDialog, nullptr);
  }
  void Start(const Values& v) { Start(&v); }

  TGameDialog& Game() { return *app_->GameDialog; }
  Values GameValues() {
    const TGameSettings& s = *Game().Settings;
    return {s.NumKeys, s.FixedStart, s.PlayTunes, s.Speed};
  }

  // Opens the dialog with F3 and runs the steps one after another, each once
  // the dialog has handled the input before it; the last must close it.
  void Run(std::vector<std::function<void()>> steps) {
    for (auto& s : steps) h.WhenIdle(std::move(s));
    h.Key(kbF3);
    h.Pump();
    EXPECT_EQ(h.IdleActionsLeft(), 0u) << "the dialog closed early";
    EXPECT_EQ(Open(), nullptr) << "the dialog is still open";
  }

  // The Options dialog while it runs.
  TOptionsDialog* Open() { return Desktop ? dynamic_cast<TOptionsDialog*>(Desktop->First()) : nullptr; }
  TOptionsDialog& Dlg() {
    TOptionsDialog* d = Open();
    EXPECT_NE(d, nullptr);
    return *d;
  }
  TView* At(Control c) { return Dlg().Subviews()[size_t(c)]; }
  template <class T>
  T* As(Control c) {
    return dynamic_cast<T*>(At(c));
  }

  // Dialog cells on the screen.
  std::string DRow(int y) { return h.Text(kX, kY + y, 42); }
  void DClick(int x, int y) { h.Click(kX + x, kY + y); }

  fs::path dir_;
  TGameApp* app_ = nullptr;
};

// The dialog as the player first sees it: centred on the desktop, the
// defaults shown, and the keyboard on the number of keys.
TEST_F(OptionsTest, OpensCentredShowingTheDefaultsWithTheFocusOnTheNumberOfKeys) {
  Start();
  Run({[&] {
         const char* rows[] = {
             "╔═[■]═══════════ Options ════════════════╗",
             "║ ┌────────┐ ┌─────────────────────────┐ ║",
             "║ │Number  │ │ [X] Fixed melody start  │ ║",
             "║ │of keys │ │ [X] Play tunes          │ ║",
             "║ │        │ ├─────────────────────────┤ ║",
             "║ │ ( )  3 │ │ slow      Speed    fast │ ║",
             "║ │ ( )  4 │ │◄▒▒▒▒▒▒▒▒▒▒▒■▒▒▒▒▒▒▒▒▒▒▒►│ ║",
             "║ │ ( )  5 │ └─────────────────────────┘ ║",
             "║ │ ( )  6 │                  Default  ▄ ║",
             "║ │ ( )  7 │                 ▀▀▀▀▀▀▀▀▀▀▀ ║",
             "║ │ (•)  8 │                  Cancel   ▄ ║",
             "║ │ ( )  9 │                 ▀▀▀▀▀▀▀▀▀▀▀ ║",
             "║ │ ( ) 10 │                    OK     ▄ ║",
             "║ └────────┘                 ▀▀▀▀▀▀▀▀▀▀▀ ║",
             "╚════════════════════════════════════════╝",
         };
         for (int y = 0; y < 15; ++y) EXPECT_EQ(DRow(y), rows[y]) << "dialog row " << y;
         h.Key(kbDown);
       },
       [&] {
         // Down moved the mark from 8 to 9: the radio buttons have the keyboard.
         EXPECT_EQ(DRow(10), "║ │ ( )  8 │                  Cancel   ▄ ║");
         EXPECT_EQ(DRow(11), "║ │ (•)  9 │                 ▀▀▀▀▀▀▀▀▀▀▀ ║");
         h.Key(kbEsc);
       }});
  EXPECT_EQ(GameValues(), kDefaults);
}

TEST_F(OptionsTest, TabGoesThroughTheControlsInInsertionOrder) {
  Start();
  const Control order[] = {kRadio, kFixed, kTunes, kBar, kDefault, kCancel, kOK, kRadio, kFixed};
  std::vector<std::function<void()>> steps;
  for (Control c : order)
    steps.push_back([&, c] {
      EXPECT_EQ(Dlg().Current, At(c)) << "expected control " << c;
      h.Key(kbTab);
    });
  steps.push_back([&] {
    EXPECT_EQ(Dlg().Current, At(kTunes));
    h.Key(kbShiftTab);
  });
  steps.push_back([&] {
    EXPECT_EQ(Dlg().Current, At(kFixed));
    h.Key(kbEsc);
  });
  Run(std::move(steps));
}

// ---- Hot keys ----

enum class Ends {
  No,
  WithOK,
  WithCancel
};

struct HotKeyCase {
  const char* name;
  uint16_t keyCode;  // 0: type text instead
  const char* text;
  int tabs;  // Tab presses before the key
  Ends ends;
  Values afterOK;  // the game's settings once the dialog is accepted
};
void PrintTo(const HotKeyCase& c, std::ostream* os) { *os << c.name; }

class OptionsHotKeyTest : public OptionsTest, public ::testing::WithParamInterface<HotKeyCase> {};

// Starting from kOwn {5, false, false, 7}.
const HotKeyCase kHotKeys[] = {
    {"3", 0, "3", 0, Ends::No, {3, 0, 0, 7}},
    {"4", 0, "4", 0, Ends::No, {4, 0, 0, 7}},
    {"5", 0, "5", 0, Ends::No, {5, 0, 0, 7}},
    {"6", 0, "6", 0, Ends::No, {6, 0, 0, 7}},
    {"7", 0, "7", 0, Ends::No, {7, 0, 0, 7}},
    {"8", 0, "8", 0, Ends::No, {8, 0, 0, 7}},
    {"9", 0, "9", 0, Ends::No, {9, 0, 0, 7}},
    {"0", 0, "0", 0, Ends::No, {10, 0, 0, 7}},
    {"Alt3", kbAlt3, "", 0, Ends::No, {3, 0, 0, 7}},
    {"Alt4", kbAlt4, "", 0, Ends::No, {4, 0, 0, 7}},
    {"Alt5", kbAlt5, "", 0, Ends::No, {5, 0, 0, 7}},
    {"Alt6", kbAlt6, "", 0, Ends::No, {6, 0, 0, 7}},
    {"Alt7", kbAlt7, "", 0, Ends::No, {7, 0, 0, 7}},
    {"Alt8", kbAlt8, "", 0, Ends::No, {8, 0, 0, 7}},
    {"Alt9", kbAlt9, "", 0, Ends::No, {9, 0, 0, 7}},
    {"Alt0", kbAlt0, "", 0, Ends::No, {10, 0, 0, 7}},
    {"f", 0, "f", 0, Ends::No, {5, 1, 0, 7}},
    {"t", 0, "t", 0, Ends::No, {5, 0, 1, 7}},
    {"AltF", kbAltF, "", 0, Ends::No, {5, 1, 0, 7}},
    {"AltT", kbAltT, "", 0, Ends::No, {5, 0, 1, 7}},
    {"d", 0, "d", 0, Ends::No, kDefaults},
    {"AltD", kbAltD, "", 0, Ends::No, kDefaults},
    {"c", 0, "c", 0, Ends::WithCancel, kOwn},
    {"AltC", kbAltC, "", 0, Ends::WithCancel, kOwn},
    {"k", 0, "k", 0, Ends::WithOK, kOwn},
    {"AltK", kbAltK, "", 0, Ends::WithOK, kOwn},
    // Plain hot keys also work while another control has the focus.
    {"9FromFixedBox", 0, "9", 1, Ends::No, {9, 0, 0, 7}},
    {"0FromSpeedBar", 0, "0", 3, Ends::No, {10, 0, 0, 7}},
    {"fFromRadio", 0, "f", 0, Ends::No, {5, 1, 0, 7}},
    {"tFromSpeedBar", 0, "t", 3, Ends::No, {5, 0, 1, 7}},
    {"dFromFixedBox", 0, "d", 1, Ends::No, kDefaults},
    {"Alt4FromSpeedBar", kbAlt4, "", 3, Ends::No, {4, 0, 0, 7}},
};

TEST_P(OptionsHotKeyTest, ActsAndReachesTheGameOnlyWithOK) {
  const HotKeyCase& c = GetParam();
  // A key that does not end the dialog is followed once by Enter (OK) and
  // once by Esc (Cancel).
  std::vector<uint16_t> closers = {0};
  if (c.ends == Ends::No) closers = {kbEnter, kbEsc};
  for (uint16_t closer : closers) {
    SCOPED_TRACE(closer == kbEsc ? "then Esc" : closer == kbEnter ? "then Enter"
                                                                  : "alone");
    Start(kOwn);
    Game().KeyPanel->HelpCtx = 4321;  // marks the panel the game starts with
    Run({[&] {
      for (int i = 0; i < c.tabs; ++i) h.Key(kbTab);
      if (c.keyCode)
        h.Key(c.keyCode);
      else
        h.Text(c.text);
      if (closer) h.Key(closer);
    }});
    const bool ok = c.ends == Ends::WithOK || (c.ends == Ends::No && closer == kbEnter);
    EXPECT_EQ(GameValues(), ok ? c.afterOK : kOwn);
    // OK builds a new panel, whatever changed; Cancel keeps the old one.
    EXPECT_EQ(Game().KeyPanel->HelpCtx, ok ? hcNoContext : 4321);
    EXPECT_EQ(Game().KeyPanel->Keys->Count(), GameValues().numKeys);
    h.Stop();
  }
}

INSTANTIATE_TEST_SUITE_P(Keys, OptionsHotKeyTest, ::testing::ValuesIn(kHotKeys),
                         [](const auto& i) { return std::string(i.param.name); });

// ---- The speed bar ----

// The bar on the screen: its left arrow, and the cell of value v's thumb.
constexpr int kBarY = kY + 6, kBarLeft = kX + 14, kBarRight = kX + 38;
constexpr int ThumbX(int v) { return kBarLeft + v; }  // 23 values on a 22-cell run

struct SpeedCase {
  const char* name;
  int16_t start;
  bool keys;  // the bar gets the focus first, by Tab
  std::function<void(AppHarness&)> input;
  int16_t value;
};
void PrintTo(const SpeedCase& c, std::ostream* os) { *os << c.name; }

class OptionsSpeedTest : public OptionsTest, public ::testing::WithParamInterface<SpeedCase> {};

void Press(AppHarness& h, uint16_t key, int times = 1) {
  for (int i = 0; i < times; ++i) h.Key(key);
}

void Drag(AppHarness& h, int from, int to) {
  h.MouseDown(from, kBarY);
  h.MouseMove(to, kBarY);
  h.MouseUp(to, kBarY);
}

const SpeedCase kSpeedCases[] = {
    {"Right", 12, true, [](AppHarness& h) { Press(h, kbRight); }, 13},
    {"Left", 12, true, [](AppHarness& h) { Press(h, kbLeft); }, 11},
    {"CtrlRight", 12, true, [](AppHarness& h) { Press(h, kbCtrlRight); }, 16},
    {"CtrlLeft", 12, true, [](AppHarness& h) { Press(h, kbCtrlLeft); }, 8},
    {"Home", 12, true, [](AppHarness& h) { Press(h, kbHome); }, 1},
    {"End", 12, true, [](AppHarness& h) { Press(h, kbEnd); }, 23},
    {"LeftStopsAt1", 2, true, [](AppHarness& h) { Press(h, kbLeft, 3); }, 1},
    {"RightStopsAt23", 22, true, [](AppHarness& h) { Press(h, kbRight, 3); }, 23},
    {"CtrlRightFrom21", 21, true, [](AppHarness& h) { Press(h, kbCtrlRight); }, 23},
    {"CtrlLeftFrom3", 3, true, [](AppHarness& h) { Press(h, kbCtrlLeft); }, 1},
    {"LeftArrowClick", 12, false, [](AppHarness& h) { h.Click(kBarLeft, kBarY); }, 11},
    {"RightArrowClick", 12, false, [](AppHarness& h) { h.Click(kBarRight, kBarY); }, 13},
    {"TrackLeftOfThumb", 12, false, [](AppHarness& h) { h.Click(ThumbX(5), kBarY); }, 8},
    {"TrackRightOfThumb", 12, false, [](AppHarness& h) { h.Click(ThumbX(20), kBarY); }, 16},
    {"LeftArrowAt1", 1, false, [](AppHarness& h) { h.Click(kBarLeft, kBarY); }, 1},
    {"RightArrowAt23", 23, false, [](AppHarness& h) { h.Click(kBarRight, kBarY); }, 23},
    {"TrackTowards23From21", 21, false, [](AppHarness& h) { h.Click(ThumbX(22), kBarY); }, 23},
    {"DragThumb", 12, false, [](AppHarness& h) { Drag(h, ThumbX(12), ThumbX(5)); }, 5},
    {"DragThumbToTheLeftEnd", 12, false, [](AppHarness& h) { Drag(h, ThumbX(12), kX + 2); }, 1},
    {"DragThumbToTheRightEnd", 12, false, [](AppHarness& h) { Drag(h, ThumbX(12), kX + 60); }, 23},
};

TEST_P(OptionsSpeedTest, SetsTheSpeedWithinOneTo23) {
  const SpeedCase& c = GetParam();
  Values start = kOwn;
  start.speed = c.start;
  Start(start);
  Run({[&] {
         ASSERT_EQ(Dlg().SpeedBar->Value, c.start);
         if (c.keys) Press(h, kbTab, 3);
         c.input(h);
       },
       [&] {
         EXPECT_EQ(Dlg().SpeedBar->Value, c.value);
         EXPECT_EQ(h.Char(ThumbX(c.value), kBarY), U'\u25A0');
         EXPECT_EQ(Dlg().Current, At(kBar));
         h.Key(kbEnter);
       }});
  EXPECT_EQ(GameValues().speed, c.value);
}

INSTANTIATE_TEST_SUITE_P(Bar, OptionsSpeedTest, ::testing::ValuesIn(kSpeedCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(OptionsTest, ClickOnTheSpeedLabelFocusesTheBarAndLightsTheLabel) {
  Start();
  uint8_t dark = 0;
  Run({[&] {
         ASSERT_FALSE(As<TLabel>(kLabel)->Light());
         dark = h.Attr(kX + 16, kY + 5);
         DClick(16, 5);
       },
       [&] {
         EXPECT_EQ(Dlg().Current, Dlg().SpeedBar);
         EXPECT_TRUE(As<TLabel>(kLabel)->Light());
         EXPECT_NE(h.Attr(kX + 16, kY + 5), dark);
         h.Key(kbRight);
         h.Key(kbTab);
       },
       [&] {
         // Leaving the bar puts the label back, and the next stop is Default.
         EXPECT_EQ(Dlg().Current, At(kDefault));
         EXPECT_FALSE(As<TLabel>(kLabel)->Light());
         EXPECT_EQ(h.Attr(kX + 16, kY + 5), dark);
         h.Key(kbEsc);
       }});
  EXPECT_EQ(GameValues(), kDefaults);
}

// ---- The ways out, with a game running ----

struct CloseCase {
  const char* name;
  std::function<void(AppHarness&)> close;
  bool ok;
};
void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

class OptionsCloseTest : public OptionsTest, public ::testing::WithParamInterface<CloseCase> {};

const CloseCase kCloseCases[] = {
    {"OKButton", [](AppHarness& h) { h.Click(kX + 33, kY + 12); }, true},
    {"AltK", [](AppHarness& h) { h.Key(kbAltK); }, true},
    {"Enter", [](AppHarness& h) { h.Key(kbEnter); }, true},
    {"CancelButton", [](AppHarness& h) { h.Click(kX + 33, kY + 10); }, false},
    {"AltC", [](AppHarness& h) { h.Key(kbAltC); }, false},
    {"Esc", [](AppHarness& h) { h.Key(kbEsc); }, false},
    {"CloseIcon", [](AppHarness& h) { h.Click(kX + 3, kY); }, false},
};

TEST_P(OptionsCloseTest, EndsTheGameSilentlyAndAppliesOnlyOK) {
  const CloseCase& c = GetParam();
  Start(kOwn);
  Game().KeyPanel->HelpCtx = 4321;  // marks the panel the game starts with
  TEvent start{};
  start.What = evCommand;
  start.message.command = cmStartGame;
  h.App().PutEvent(start);
  h.Pump();
  ASSERT_TRUE(Game().Playing);
  ASSERT_EQ(Game().MessageLine->Buffer, "Your turn ...");

  Run({[&] {
         h.Text("3");
         h.Key(kbAltF);  // which also focuses that check box
         Press(h, kbTab, 2);
         h.Key(kbHome);
         h.Key(kbShiftTab);  // back to "Play tunes", so Enter reaches OK
       },
       [&] {
         ASSERT_EQ(Dlg().Current, At(kTunes));
         h.Tone().Clear();
         c.close(h);
         h.Text("2");  // typed right after, before the dialog has gone
       }});
  // OK rebuilds the panel and throws away what was typed meanwhile.
  if (c.ok) {
    EXPECT_TRUE(h.Tone().Events().empty()) << "the digit typed after OK played";
  }

  const Values chosen{3, 1, 0, 1};
  EXPECT_EQ(GameValues(), c.ok ? chosen : kOwn);
  TGameDialog& g = Game();
  EXPECT_FALSE(g.Playing);
  EXPECT_EQ(g.NotesEntered, 0);
  EXPECT_EQ(g.Melody->Count(), 0);
  EXPECT_EQ(g.MessageLine->Buffer, "");
  EXPECT_EQ(g.CountLine->Buffer, "");
  EXPECT_EQ(g.KeyPanel->LockCount, 0);
  EXPECT_EQ(g.KeyPanel->HelpCtx, c.ok ? hcNoContext : 4321);
  EXPECT_EQ(g.KeyPanel->Keys->Count(), c.ok ? 3 : 5);
  EXPECT_EQ(g.KeyPanel->Owner, &g);
  EXPECT_FALSE(h.Tone().Sounding());

  // The panel, old or new, still answers: Enter starts a game.
  h.Key(kbEnter);
  h.Pump();
  EXPECT_TRUE(g.Playing);
  EXPECT_EQ(g.Melody->Count(), 1);
}

INSTANTIATE_TEST_SUITE_P(Ways, OptionsCloseTest, ::testing::ValuesIn(kCloseCases),
                         [](const auto& i) { return std::string(i.param.name); });

// ---- Values the controls cannot show ----

struct OutOfRangeCase {
  const char* name;
  int16_t numKeys, speed;
  int16_t shownSpeed;
  bool marked;       // a radio button is marked
  const char* pick;  // typed before closing ("" for none)
  uint16_t closer;
  Values after;
};
void PrintTo(const OutOfRangeCase& c, std::ostream* os) { *os << c.name; }

class OptionsRangeTest : public OptionsTest, public ::testing::WithParamInterface<OutOfRangeCase> {};

const OutOfRangeCase kRangeCases[] = {
    {"Speed30", 5, 30, 23, true, "", kbEsc, {5, 0, 0, 23}},
    {"Speed24", 5, 24, 23, true, "", kbEsc, {5, 0, 0, 23}},
    {"Speed0", 5, 0, 1, true, "", kbEsc, {5, 0, 0, 1}},
    {"SpeedMinus5", 5, -5, 1, true, "", kbEsc, {5, 0, 0, 1}},
    {"Keys11", 11, 7, 7, false, "", kbEsc, {11, 0, 0, 7}},
    {"Keys2", 2, 7, 7, false, "", kbEsc, {2, 0, 0, 7}},
    {"KeysMinus1", -1, 7, 7, false, "", kbEsc, {-1, 0, 0, 7}},
    {"Keys11ThenPick4", 11, 7, 7, false, "4", kbEnter, {4, 0, 0, 7}},
};

TEST_P(OptionsRangeTest, TheBarShowsTheNearerEndAndTheCheckAtTheStartTakesIt) {
  const OutOfRangeCase& c = GetParam();
  Start(kOwn);
  Game().Settings->NumKeys = c.numKeys;
  Game().Settings->Speed = c.speed;
  Run({[&] {
    TOptionsDialog& d = Dlg();
    EXPECT_EQ(d.SpeedBar->Value, c.shownSpeed);
    EXPECT_EQ(h.Char(ThumbX(c.shownSpeed), kBarY), U'\u25A0');
    // Already in the game's settings: the check before the run stored it.
    EXPECT_EQ(Game().Settings->Speed, c.shownSpeed);
    EXPECT_EQ(Game().Settings->NumKeys, c.numKeys);
    int marks = 0;
    for (int y = 5; y < 13; ++y) marks += h.Char(kX + 5, kY + y) == U'\u2022';
    EXPECT_EQ(marks, c.marked ? 1 : 0);
    h.Text(c.pick);
    h.Key(c.closer);
  }});
  EXPECT_EQ(GameValues(), c.after);
  // Nothing out of range may reach the key panel: put a sane value back.
  Game().Settings->NumKeys = 5;
}

INSTANTIATE_TEST_SUITE_P(Values, OptionsRangeTest, ::testing::ValuesIn(kRangeCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(OptionsTest, TheChosenValuesAreSavedAtExit) {
  Start(kOwn);
  Run({[&] {
    h.Text("9");
    h.Key(kbAltT);
    DClick(38, 6);  // the bar's right arrow
    h.Key(kbAltK);
  }});
  h.Stop();
  std::ifstream f(dir_ / "VELMOR.SET", std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  EXPECT_EQ(bytes, FileBytes({9, 0, 1, 8}));
}

}  // namespace
