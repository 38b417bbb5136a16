// Push buttons: drawing released and pressed, mouse tracking, hot keys in the
// event phases, Space, the default button and Enter, disabled commands.
#include "tui/button.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/app_fixture.h"
#include "tests/support/views.h"
#include "tui/dialog.h"
#include "tui/window.h"

namespace {

using testsupport::AppTest;
using testsupport::KeyEater;

constexpr uint16_t cmTest = 300;  // never disabled
constexpr uint16_t cmKey5 = 205;
constexpr uint16_t cmGated = 150;  // may be disabled

// A dialog that notes the commands and broadcasts that reach it.
class RecordingDialog : public TDialog {
 public:
  using TDialog::TDialog;
  struct Note {
    uint16_t what, command;
    void* info;
  };
  void HandleEvent(TEvent& event) override {
    // Noted before TDialog sees the event, since the base class may clear it. The lower bound on
    // broadcasts keeps the framework's own low-numbered ones out of notes, so a test that counts
    // broadcasts must use cmTest or above.
    if (event.What == evCommand ||
        (event.What == evBroadcast && event.message.command >= cmTest))
      notes.push_back({event.What, event.message.command, event.message.infoPtr});
    TDialog::HandleEvent(event);
  }
  // Broadcasts are left out, so a test can compare the whole list with the commands it expects, in
  // order of arrival.
  std::vector<uint16_t> Commands() const {
    std::vector<uint16_t> out;
    for (const Note& n : notes)
      if (n.what == evCommand) out.push_back(n.command);
    return out;
  }
  std::vector<Note> notes;
};

// A button that notes each DrawState.
class TrackedButton : public TButton {
 public:
  using TButton::TButton;
  // Each call is noted, even one that repeats the current state, so a needless redraw during mouse
  // tracking shows up as an extra entry.
  void DrawState(bool down) override {
    states.push_back(down);
    TButton::DrawState(down);
  }
  std::vector<bool> states;
};

// Hex attributes of n cells from (x, y), "70 20 2E".
std::string Attrs(const testsupport::AppHarness& h, int x, int y, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) {
    // Two hex digits and the terminating zero need three of the four bytes.
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02X", h.Attr(x + i, y));
    if (i) s += ' ';
    s += buf;
  }
  return s;
}

// Builds the expected value for Attrs() when all cells are alike: "70" and 3 give "70 70 70", with
// no space at the end.
std::string Repeat(const std::string& unit, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += (i ? " " : "") + unit;
  return s;
}

class ButtonTest : public AppTest {
 protected:
  void SetUp() override {
    h.Start();
    // The dialog's inside starts at screen column 11, row 4.
    dialog = new RecordingDialog(TRect(10, 2, 60, 20), "Buttons");
    Desktop->Insert(dialog);
  }
  // Screen position of a cell of v.
  static TPoint At(const TView* v, int x, int y) {
    // The casts are needed because braces do not allow an int variable to be narrowed to int16_t.
    return v->MakeGlobal({int16_t(x), int16_t(y)});
  }
  // Creates a button of class B and puts it into the dialog. The tildes in title enclose the hot
  // character and take no cell on the screen. The command must already be enabled or disabled as
  // the test wants it, because the button takes its first state from that.
  template <class B = TButton>
  B* Add(const TRect& r, const char* title, uint16_t command, uint8_t flags = bfNormal,
         bool selectable = true) {
    auto* b = new B(r, title, command, flags);
    // Like a key of the key panel, which the focus never reaches.
    if (!selectable) b->Options &= uint16_t(~ofSelectable);
    dialog->Insert(b);
    return b;
  }
  RecordingDialog* dialog = nullptr;
};

// ---- Drawing ----

TEST_F(ButtonTest, ReleasedButtonHasBlankFirstColumnFaceAndShadow) {
  TButton* b = Add(TRect(2, 2, 12, 4), "O~K~", cmTest);
  dialog->SetCurrent(nullptr, TGroup::SelectMode::Normal);  // a plain, unfocused look
  const TPoint p = At(b, 0, 0);
  // The face is columns 1 to 8. "OK" is 2 wide, so (8 - 2) / 2 = 3 blanks come before it and 'O'
  // lands on column 4. The hot 'K' on column 5 is the 2E in the attributes below.
  EXPECT_EQ(h.Text(p.x, p.y, 10), "    OK   ▄");
  EXPECT_EQ(Attrs(h, p.x, p.y, 10), "70 20 20 20 20 2E 20 20 20 70");
  // The shadow row starts at column 2, one cell to the right of where the face starts.
  EXPECT_EQ(h.Text(p.x, p.y + 1, 10), "  ▀▀▀▀▀▀▀▀");
  EXPECT_EQ(Attrs(h, p.x, p.y + 1, 10), Repeat("70", 10));
}

TEST_F(ButtonTest, PressedButtonShiftsRightAndLosesItsShadowAtOnce) {
  TButton* b = Add(TRect(2, 2, 12, 4), "O~K~", cmTest);
  dialog->SetCurrent(nullptr, TGroup::SelectMode::Normal);
  const TPoint p = At(b, 0, 0);
  b->DrawState(true);
  // On the display without a pass through the event loop.
  std::string row0, row1;
  for (int x = 0; x < 10; ++x) {
    row0 += platform::ToUtf8(h.ShownAt(p.x + x, p.y).ch);
    row1 += platform::ToUtf8(h.ShownAt(p.x + x, p.y + 1).ch);
  }
  // Pressed, the face covers columns 2 to 9, over the former shadow column, and 'O' moves from
  // column 4 to 5. In the attributes the hot 'K' is now at column 6, and columns 0 and 1 are
  // background.
  EXPECT_EQ(row0, "     OK   ");
  EXPECT_EQ(row1, "          ");
  EXPECT_EQ(Attrs(h, p.x, p.y, 10), "70 70 20 20 20 20 2E 20 20 20");
  EXPECT_EQ(Attrs(h, p.x, p.y + 1, 10), Repeat("70", 10));
  // A redraw of the dialog keeps it down until it is released.
  dialog->Redraw();
  EXPECT_EQ(h.Text(p.x, p.y, 10), "     OK   ");
  b->DrawState(false);
  EXPECT_EQ(h.Text(p.x, p.y, 10), "    OK   ▄");
  // The release, too, has to reach the display without a pass through the event loop.
  EXPECT_EQ(h.ShownAt(p.x + 9, p.y).ch, U'▄');
}

TEST_F(ButtonTest, TallButtonCentresTitleRowAndShadesItsRightColumn) {
  // A key-sized button: 9 x 14, title on row 6.
  TButton* b = Add(TRect(0, 0, 9, 14), " ~1~", cmTest, bfNormal, false);
  const TPoint p = At(b, 0, 0);
  EXPECT_EQ(h.Text(p.x, p.y, 9), "        ▄");
  // Row 0 has the half block and row 13 is the bottom shadow, so the full blocks are on rows 1 to
  // 12.
  for (int y = 1; y < 13; ++y) EXPECT_EQ(h.Char(p.x + 8, p.y + y), U'█') << "row " << y;
  // The face is 7 cells wide, columns 1 to 7, and the title " 1" takes 2. (7 - 2) / 2 = 2 blanks
  // put the title at column 3, so the digit is on column 4.
  EXPECT_EQ(h.Text(p.x, p.y + 6, 9), "    1   █");
  EXPECT_EQ(h.Attr(p.x + 4, p.y + 6), 0x2E);  // the hot character stands out
  EXPECT_EQ(h.Attr(p.x + 3, p.y + 6), 0x20);
  EXPECT_EQ(h.Text(p.x, p.y + 13, 9), "  ▀▀▀▀▀▀▀");
  b->DrawState(true);
  EXPECT_EQ(h.Text(p.x, p.y + 6, 9), "     1   ");
  EXPECT_EQ(h.Text(p.x, p.y + 13, 9), "         ");
}

TEST_F(ButtonTest, ColoursFollowTheButtonsState) {
  struct Case {
    const char* name;
    uint8_t flags;
    bool focused, disabled;
    const char* face;  // first face cell, then the hot character
  };
  const Case cases[] = {
      {"normal", bfNormal, false, false, "20 2E"},
      {"default", bfDefault, false, false, "2B 2E"},
      {"focused", bfNormal, true, false, "2F 2E"},
      {"focused default", bfDefault, true, false, "2F 2E"},
      {"disabled", bfNormal, false, true, "78 78"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The command is disabled only while the button is being built. Enabling it again right after
    // Add() does not change the button's look, because views learn of a changed command set only
    // when the program announces it from Idle(). It also leaves the command set as it was for the
    // next case.
    if (c.disabled) TView::DisableCommand(cmGated);
    auto* b = Add(TRect(2, 6, 12, 8), "~A~b", c.disabled ? cmGated : cmTest, c.flags);
    TView::EnableCommand(cmGated);
    if (c.focused)
      b->Select();
    else
      dialog->SetCurrent(nullptr, TGroup::SelectMode::Normal);
    const TPoint p = At(b, 0, 0);
    // "Ab" centred on the 8-cell face: face cells 1..3, 'A' at 4.
    EXPECT_EQ(Attrs(h, p.x + 1, p.y, 1) + " " + Attrs(h, p.x + 4, p.y, 1), c.face);
    // The shadow column keeps the background colour in each state, even when the button is
    // disabled.
    EXPECT_EQ(h.Attr(p.x + 9, p.y), 0x70);
    // The next case puts its button on the same cells, so this one has to go first.
    dialog->Delete(b);
  }
}

TEST_F(ButtonTest, LeftJustifiedTitleStartsAfterOneBlank) {
  TButton* b = Add(TRect(2, 2, 14, 4), "~G~o", cmTest, bfLeftJust);
  const TPoint p = At(b, 0, 0);
  // The face is columns 1 to 10. Its first cell stays blank and 'G' is on column 2, where a
  // centred title would start at column 5.
  EXPECT_EQ(h.Text(p.x, p.y, 12), "  Go       ▄");
}

// ---- Mouse ----

struct MouseStep {
  char action;  // 'd' press, 'm' move with the button held, 'u' release
  int x, y;     // in the button's own coordinates
};
struct MouseCase {
  const char* name;
  std::vector<MouseStep> steps;
  std::vector<bool> states;  // DrawState calls
  int presses;
  // googletest uses this to print a case by its name in place of the raw bytes of the struct.
  friend void PrintTo(const MouseCase& c, std::ostream* os) { *os << c.name; }
};

class ButtonMouseTest : public ButtonTest, public testing::WithParamInterface<MouseCase> {};

// The area that counts while the button is held is not the one that accepts the press. A press on
// shadow column 9 is swallowed, but a release there still presses the button, since the pressed
// face has moved over that column. Column 0 and the bottom shadow row count in neither case.
TEST_P(ButtonMouseTest, TracksThePointerWhileHeld) {
  const MouseCase& c = GetParam();
  // 10 x 3: face on columns 1..8 of rows 0..1, shadow in column 9 and row 2.
  auto* b = Add<TrackedButton>(TRect(5, 5, 15, 8), "~P~ress", cmTest);
  for (const MouseStep& s : c.steps) {
    const TPoint p = At(b, s.x, s.y);
    if (s.action == 'd') h.MouseDown(p.x, p.y);
    if (s.action == 'm') h.MouseMove(p.x, p.y);
    if (s.action == 'u') h.MouseUp(p.x, p.y);
  }
  h.Pump();
  // The exact list also proves that nothing is redrawn without a change. In
  // DragOffAndBackThenRelease the press gives true and the move to row 2 gives false. The move to
  // column 12 is still outside and adds nothing, the return to (8, 1) gives true, and the release
  // gives false.
  EXPECT_EQ(b->states, c.states);
  // The parentheses pick the constructor that takes a count and a value: 1 press gives one cmTest,
  // 0 gives an empty list.
  EXPECT_EQ(dialog->Commands(), std::vector<uint16_t>(size_t(c.presses), cmTest));
  EXPECT_FALSE(b->IsDown());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Clicks, ButtonMouseTest,
    testing::Values(
        MouseCase{"ClickOnFace", {{'d', 1, 0}, {'u', 1, 0}}, {true, false}, 1},
        MouseCase{"ClickOnLowerFaceRow", {{'d', 8, 1}, {'u', 8, 1}}, {true, false}, 1},
        MouseCase{"ReleaseOnRightShadowColumn", {{'d', 4, 1}, {'m', 9, 1}, {'u', 9, 1}},
                  {true, false}, 1},
        MouseCase{"DragOffAndBackThenRelease",
                  {{'d', 4, 0}, {'m', 4, 2}, {'m', 12, 0}, {'m', 8, 1}, {'u', 8, 1}},
                  {true, false, true, false}, 1},
        MouseCase{"ReleaseOutside", {{'d', 4, 0}, {'m', 12, 0}, {'u', 12, 0}}, {true, false}, 0},
        MouseCase{"ReleaseOutsideWithoutAMove", {{'d', 4, 0}, {'u', 4, 5}}, {true, false}, 0},
        MouseCase{"ReleaseOnFirstColumn", {{'d', 2, 1}, {'m', 0, 1}, {'u', 0, 1}},
                  {true, false}, 0},
        MouseCase{"ReleaseOnBottomShadowRow", {{'d', 2, 1}, {'u', 2, 2}}, {true, false}, 0},
        MouseCase{"PressOnFirstColumnIsSwallowed", {{'d', 0, 0}, {'m', 4, 0}, {'u', 4, 0}}, {},
                  0},
        MouseCase{"PressOnRightShadowIsSwallowed", {{'d', 9, 0}, {'u', 9, 0}}, {}, 0},
        MouseCase{"PressOnBottomShadowIsSwallowed", {{'d', 5, 2}, {'u', 5, 0}}, {}, 0}),
    [](const testing::TestParamInfo<MouseCase>& i) { return std::string(i.param.name); });
// clang-format on

TEST_F(ButtonTest, HeldButtonIsDrawnPressedOnlyWhileThePointerIsOver) {
  TButton* b = Add(TRect(5, 5, 15, 7), "O~K~", cmTest);
  const TPoint face = At(b, 4, 0);
  // Row 4 is below the button, which has only rows 0 and 1.
  const TPoint off = At(b, 4, 4);
  // Pressed, column 1 is no longer face but blank in the shadow colour.
  const TPoint col1 = At(b, 1, 0);
  auto looksPressed = [&] { return h.Attr(col1.x, col1.y) == 0x70; };
  h.MouseDown(face.x, face.y);
  // A single Pump() below drives the whole gesture. Each action runs when the events so far have
  // been used up, checks the look of the held button and then supplies the next mouse event, so
  // the order of the three actions matters.
  h.WhenIdle([&] {
    EXPECT_TRUE(looksPressed());
    h.MouseMove(off.x, off.y);
  });
  h.WhenIdle([&] {
    EXPECT_FALSE(looksPressed());
    EXPECT_TRUE(dialog->Commands().empty());
    h.MouseMove(face.x, face.y);
  });
  h.WhenIdle([&] {
    EXPECT_TRUE(looksPressed());
    h.MouseUp(face.x, face.y);
  });
  h.Pump();
  EXPECT_FALSE(looksPressed());
  EXPECT_EQ(dialog->Commands(), std::vector<uint16_t>{cmTest});
  // If an action had not run, its checks would have been skipped without a failure; this makes
  // sure that none is left.
  EXPECT_EQ(h.IdleActionsLeft(), 0u);
}

TEST_F(ButtonTest, ClickLeavesTheFocusUnlessTheButtonGrabsIt) {
  TButton* first = Add(TRect(2, 2, 12, 4), "~F~irst", cmTest);
  TButton* plain = Add(TRect(14, 2, 24, 4), "~P~lain", cmTest + 1);
  TButton* grabber = Add(TRect(26, 2, 36, 4), "~G~rab", cmTest + 2, bfGrabFocus);
  // Gives the focus a known place, so that the click on plain can be seen to leave it there.
  first->Select();
  const TPoint p = At(plain, 3, 0);
  h.Click(p.x, p.y);
  h.Pump();
  EXPECT_EQ(dialog->Current, first);
  const TPoint g = At(grabber, 3, 0);
  h.Click(g.x, g.y);
  h.Pump();
  // bfGrabFocus is the only flag that differs from plain, and with it the click moves the focus as
  // well as pressing.
  EXPECT_EQ(dialog->Current, grabber);
  EXPECT_EQ(dialog->Commands(), (std::vector<uint16_t>{cmTest + 1, cmTest + 2}));
}

TEST_F(ButtonTest, PressQueuesItsCommandWithItselfAsInfo) {
  TButton* b = Add(TRect(2, 2, 12, 4), "~Q~ueue", cmTest);
  b->Press();
  // Handled on a later pass of the event loop, not inside Press.
  EXPECT_TRUE(dialog->notes.empty());
  h.Pump();
  // ASSERT and not EXPECT, because the lines below read notes[0], which must exist.
  ASSERT_EQ(dialog->notes.size(), 1u);
  EXPECT_EQ(dialog->notes[0].what, evCommand);
  EXPECT_EQ(dialog->notes[0].command, cmTest);
  EXPECT_EQ(dialog->notes[0].info, b);
}

TEST_F(ButtonTest, BroadcastButtonTellsItsOwnerAtOnce) {
  // 300 + 7 is above the bound in RecordingDialog::HandleEvent(), so the broadcast is noted.
  TButton* b = Add(TRect(2, 2, 12, 4), "~B~cast", cmTest + 7, bfBroadcast);
  b->Press();
  ASSERT_EQ(dialog->notes.size(), 1u);
  EXPECT_EQ(dialog->notes[0].what, evBroadcast);
  EXPECT_EQ(dialog->notes[0].command, cmTest + 7);
  EXPECT_EQ(dialog->notes[0].info, b);
  // No command may follow from the event queue: the broadcast takes the place of the command and
  // does not come on top of it.
  h.Pump();
  EXPECT_EQ(dialog->notes.size(), 1u);
}

// ---- Keys ----

struct KeyCase {
  const char* name;
  const char* focus;  // "taker" swallows keys, "passer" takes none, "button", "key"
  uint16_t keyCode;   // 0: type ch
  const char* ch;
  std::vector<uint16_t> commands;
  friend void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }
};

class ButtonKeyTest : public ButtonTest, public testing::WithParamInterface<KeyCase> {};

// A key is offered before the focused view, then to it, then after it. Alt with the hot key works
// in the first step, so even taker cannot stop it. The bare letter waits for the last step and
// arrives there only if the focused view has left it alone: 'n' gives cmTest with passer but
// nothing with taker.
TEST_P(ButtonKeyTest, PressesByPhase) {
  const KeyCase& c = GetParam();
  auto* taker = new KeyEater(TRect(2, 12, 10, 13), true);
  auto* passer = new KeyEater(TRect(12, 12, 20, 13), false);
  dialog->Insert(taker);
  dialog->Insert(passer);
  TButton* button = Add(TRect(2, 2, 12, 4), "~N~ext", cmTest);
  // A key of the key panel: not selectable, hot character 5.
  Add(TRect(14, 2, 20, 6), " ~5~", cmKey5, bfNormal, false);
  // A std::string, so that the comparisons below look at the text and not at pointers.
  const std::string focus = c.focus;
  if (focus == "taker") taker->Select();
  if (focus == "passer") passer->Select();
  if (focus == "button") button->Select();
  if (c.keyCode)
    h.Key(c.keyCode);
  else
    h.Text(c.ch);
  h.Pump();
  EXPECT_EQ(dialog->Commands(), c.commands);
}

INSTANTIATE_TEST_SUITE_P(
    Phases, ButtonKeyTest,
    testing::Values(
        KeyCase{"AltHotKeyBeforeTheFocusedView", "taker", kbAltN, "", {cmTest}},
        KeyCase{"HotKeyAloneNotWhenTheFocusedViewTakesIt", "taker", 0, "n", {}},
        KeyCase{"HotKeyAloneInPostProcess", "passer", 0, "n", {cmTest}},
        KeyCase{"HotKeyAloneUpperCase", "passer", 0, "N", {cmTest}},
        KeyCase{"AltHotKeyWithAPassingFocus", "passer", kbAltN, "", {cmTest}},
        KeyCase{"OtherLetterNothing", "passer", 0, "x", {}},
        KeyCase{"OtherAltLetterNothing", "passer", kbAltX, "", {}},
        KeyCase{"HotKeyOfFocusedButton", "button", 0, "n", {cmTest}},
        KeyCase{"SpaceWhenFocused", "button", 0, " ", {cmTest}},
        KeyCase{"SpaceNotWhenAnotherViewIsFocused", "passer", 0, " ", {}},
        KeyCase{"DigitOfAKey", "passer", 0, "5", {cmKey5}},
        KeyCase{"DigitOfAKeyNotPastATakingView", "taker", 0, "5", {}},
        KeyCase{"AltDigitOfAKey", "taker", kbAlt5, "", {cmKey5}}),
    [](const testing::TestParamInfo<KeyCase>& i) { return std::string(i.param.name); });

// ---- The default button ----

class DefaultButtonTest : public ButtonTest {
 protected:
  void SetUp() override {
    ButtonTest::SetUp();
    passer = new KeyEater(TRect(2, 12, 10, 13), false);
    dialog->Insert(passer);
    ok = Add(TRect(2, 2, 12, 4), "O~K~", cmOK, bfDefault);
    cancel = Add(TRect(14, 2, 24, 4), "~C~ancel", cmCancel);
    // With the focus on a view that is no button, ok keeps the role of default button. As passer
    // does not use keys, Enter can get past it.
    passer->Select();
  }
  // Column 1 is the first face cell of a released button and never part of the title here. It
  // reads 2B for the default button, 2F for the focused one and 20 for a plain one.
  uint8_t FaceAttr(const TButton* b) {
    const TPoint p = At(b, 1, 0);
    return h.Attr(p.x, p.y);
  }
  KeyEater* passer = nullptr;
  TButton* ok = nullptr;
  TButton* cancel = nullptr;
};

TEST_F(DefaultButtonTest, EnterPressesTheDefaultButton) {
  EXPECT_TRUE(ok->AmDefault);
  EXPECT_EQ(FaceAttr(ok), 0x2B);
  h.Key(kbEnter);
  h.Pump();
  EXPECT_EQ(dialog->Commands(), std::vector<uint16_t>{cmOK});
  EXPECT_EQ(dialog->notes[0].info, ok);
}

TEST_F(DefaultButtonTest, FocusedButtonTakesOverTheDefaultAndGivesItBack) {
  cancel->Select();
  EXPECT_TRUE(cancel->AmDefault);
  EXPECT_FALSE(ok->AmDefault);
  // ok still has bfDefault in its flags, but its colour follows AmDefault, which it has lost for
  // now.
  EXPECT_EQ(FaceAttr(ok), 0x20);
  EXPECT_EQ(FaceAttr(cancel), 0x2F);
  h.Key(kbEnter);
  h.Pump();
  EXPECT_EQ(dialog->Commands(), std::vector<uint16_t>{cmCancel});

  // Once the focus goes to a view that is no button, the default returns to the button that was
  // built with bfDefault.
  passer->Select();
  EXPECT_TRUE(ok->AmDefault);
  EXPECT_FALSE(cancel->AmDefault);
  EXPECT_EQ(FaceAttr(ok), 0x2B);
  EXPECT_EQ(FaceAttr(cancel), 0x20);
  h.Key(kbEnter);
  h.Pump();
  // The notes are not cleared between the two halves, so the cmCancel of the first Enter is still
  // in front.
  EXPECT_EQ(dialog->Commands(), (std::vector<uint16_t>{cmCancel, cmOK}));
}

TEST_F(DefaultButtonTest, FocusedDefaultButtonStaysTheDefault) {
  // Here the focused button and the default one are the same, so nothing is handed over, and Enter
  // must give one command, not two.
  ok->Select();
  EXPECT_TRUE(ok->AmDefault);
  EXPECT_FALSE(cancel->AmDefault);
  h.Key(kbEnter);
  h.Pump();
  EXPECT_EQ(dialog->Commands(), std::vector<uint16_t>{cmOK});
}

TEST_F(ButtonTest, DisabledCommandDisablesTheButtonUntilItIsEnabled) {
  // This has to come before Add(), so that the button finds its command disabled when it is built.
  TView::DisableCommand(cmGated);
  auto* gated = Add(TRect(2, 2, 12, 4), "~G~ated", cmGated, bfDefault);
  EXPECT_TRUE(gated->GetState(sfDisabled));
  EXPECT_EQ(h.Attr(At(gated, 1, 0).x, At(gated, 1, 0).y), 0x78);
  // Enter, the hot key and the mouse are all tried, since each reaches the button by its own path.
  h.Key(kbEnter);
  h.Key(kbAltG);
  const TPoint p = At(gated, 3, 0);
  h.Click(p.x, p.y);
  h.Pump();
  EXPECT_TRUE(dialog->Commands().empty());

  // The set of enabled commands is shared by all views, so enabling cmGated also keeps this test
  // from affecting later ones.
  TView::EnableCommand(cmGated);
  h.App().Idle();  // where the program announces a changed command set
  EXPECT_FALSE(gated->GetState(sfDisabled));
  EXPECT_EQ(h.Attr(At(gated, 1, 0).x, At(gated, 1, 0).y), 0x2B);
  h.Key(kbEnter);
  h.Pump();
  // Exactly one command: the key presses and the click made while the button was disabled have not
  // been saved up.
  EXPECT_EQ(dialog->Commands(), std::vector<uint16_t>{cmGated});
}

TEST(ButtonConstruction, SetsOptionsEventMaskAndDefault) {
  // Built with no application running and no owner. Title keeps its tildes, as they are needed to
  // find the hot character when drawing.
  TButton b(TRect(0, 0, 10, 2), "O~K~", cmOK, bfDefault | bfLeftJust);
  EXPECT_EQ(b.Title, "O~K~");
  EXPECT_EQ(b.Command, cmOK);
  EXPECT_EQ(b.Flags, bfDefault | bfLeftJust);
  EXPECT_TRUE(b.AmDefault);
  const uint16_t options = ofSelectable | ofFirstClick | ofPreProcess | ofPostProcess;
  // Masked, so that further option bits may be set without failing the test.
  EXPECT_EQ(b.Options & options, options);
  EXPECT_TRUE(b.EventMask & evBroadcast);
  EXPECT_FALSE(b.GetState(sfDisabled));
  TButton plain(TRect(0, 0, 10, 2), "Plain", cmTest, bfNormal);
  EXPECT_FALSE(plain.AmDefault);
}

}  // namespace
