// Scroll bars: parameters and their limits, drawing, clicks, auto-repeat,
// thumb drags and keys.
#include "tui/scrollbar.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/app_fixture.h"
#include "tui/dialog.h"
#include "tui/window.h"

namespace {

using testsupport::AppTest;

// Counts the value changes the bars of its owner announce.
class ChangeCounter : public TView {
 public:
  // The view has no area, so it takes no cells of the dialog. It is there to hear broadcasts,
  // which is why evBroadcast is added to its mask.
  ChangeCounter() : TView(TRect(0, 0, 0, 0)) { EventMask |= evBroadcast; }
  void HandleEvent(TEvent& event) override {
    // The sender is not checked, so a second bar in the same owner would be counted too. The event
    // is left uncleared for the views after this one.
    if (event.What == evBroadcast && event.message.command == cmScrollBarChanged) ++changes;
  }
  int changes = 0;
};

// The row of a 25-cell horizontal bar with the thumb at cell pos.
std::string BarRow(int pos) {
  // Cells 0 and 24 are the arrows, which leaves 1 to 23 for the track; a pos outside that range
  // gives a row without a thumb. The glyphs take several bytes in UTF-8, so the row is built by
  // appending strings, not by setting characters at an index.
  std::string s = "◄";
  for (int i = 1; i < 24; ++i) s += i == pos ? "■" : "▒";
  return s + "►";
}

class ScrollBarTest : public AppTest {
 protected:
  // The harness must be started before Desktop is used. The plain view is selected last, so the
  // tests begin with the focus away from the bar.
  void SetUp() override {
    h.Start();
    dialog = new TDialog(TRect(0, 0, 42, 12), "Bars");
    other = new TView(TRect(2, 2, 10, 3));
    other->Options |= ofSelectable;
    counter = new ChangeCounter;
    bar = new TScrollBar(TRect(14, 6, 39, 7));
    // The arguments are value, min, max, page step and arrow step. A range of 1..23 on a track of
    // 23 cells makes the value equal the thumb's cell, so the tests below can use one number for
    // both.
    bar->SetParams(12, 1, 23, 4, 1);
    // With ofFirstClick the click that selects the bar also acts on it. The click test needs this,
    // since it moves the focus away before each click.
    bar->Options |= ofSelectable | ofFirstClick;
    dialog->Insert(counter);
    dialog->Insert(other);
    dialog->Insert(bar);
    Desktop->Insert(dialog);
    other->Select();
    h.Pump();
  }
  // The cell may lie outside the bar: the drag test passes 40 and -10 to pull the mouse past both
  // ends.
  TPoint At(int cell) { return bar->MakeGlobal({int16_t(cell), 0}); }
  std::string Row() {
    const TPoint g = At(0);
    return h.Text(g.x, g.y, 25);
  }
  void Press(int cell) { h.MouseDown(At(cell).x, At(cell).y); }
  void Move(int cell) { h.MouseMove(At(cell).x, At(cell).y); }
  void Release(int cell) { h.MouseUp(At(cell).x, At(cell).y); }
  // One more auto-repeat event, after clock hundredths, while the button is held.
  void RepeatAfter(int cs) {
    // The clock moves from an idle callback and not at once, so the time passes during Pump, after
    // the press has been queued.
    h.WhenIdle([this, cs] { h.Clock().Advance(cs); });
  }

  TDialog* dialog = nullptr;
  TView* other = nullptr;
  ChangeCounter* counter = nullptr;
  TScrollBar* bar = nullptr;
};

TEST_F(ScrollBarTest, SetParamsRaisesMaxThenLimitsTheValue) {
  struct Case {
    // The inputs are int, wider than the int16_t results, so that 40000 can be passed and seen to
    // end at 32767.
    int value, min, max;
    int16_t wantValue, wantMin, wantMax;
    int changes;
  };
  // clang-format off
  const Case cases[] = {
      {12, 1, 23, 12, 1, 23, 0}, {7, 1, 23, 7, 1, 23, 1},   {30, 1, 23, 23, 1, 23, 1},
      {-5, 1, 23, 1, 1, 23, 1},  {5, 10, 3, 10, 10, 10, 1}, {12, 12, 12, 12, 12, 12, 0},
      {40000, 0, 40000, 32767, 0, 32767, 1},
  };
  // clang-format on
  for (const Case& c : cases) {
    // Each case starts from value 12 in 1..23, so the change count is measured against a known
    // value. With {5, 10, 3} the max is raised to 10, then the value to 10: one change. With {12,
    // 12, 12} the range shrinks but the value stays, so nothing is announced.
    bar->SetParams(12, 1, 23, 4, 1);
    counter->changes = 0;
    bar->SetParams(c.value, c.min, c.max, 2, 3);
    EXPECT_EQ(bar->Value, c.wantValue) << c.value << " in " << c.min << ".." << c.max;
    EXPECT_EQ(bar->Min, c.wantMin);
    EXPECT_EQ(bar->Max, c.wantMax);
    EXPECT_EQ(bar->PgStep, 2);
    EXPECT_EQ(bar->ArStep, 3);
    EXPECT_EQ(counter->changes, c.changes) << c.value << " in " << c.min << ".." << c.max;
  }

  bar->SetParams(12, 1, 23, 4, 1);
  bar->SetValue(99);
  EXPECT_EQ(bar->Value, 23);
  EXPECT_EQ(bar->PgStep, 4);
  // Narrowing the range pulls the value along, from 23 down to 10. SetStep below leaves the value
  // alone.
  bar->SetRange(1, 10);
  EXPECT_EQ(bar->Value, 10);
  bar->SetStep(5, 2);
  EXPECT_EQ(bar->Value, 10);
  EXPECT_EQ(bar->PgStep, 5);
  EXPECT_EQ(bar->ArStep, 2);
}

TEST_F(ScrollBarTest, DrawsArrowsTrackAndThumb) {
  EXPECT_EQ(Row(), BarRow(12));
  for (int cell = 0; cell < 25; ++cell) EXPECT_EQ(h.Attr(At(cell).x, At(cell).y), 0x13) << cell;

  // The thumb's offset is rounded to the nearest of 23 cells. For 52 in 0..100 it is 52 * 22 / 100
  // = 11.44, so 11 and cell 12; for 53 it is 11.66, so 12 and cell 13. An empty range such as 5..5
  // has nothing to divide by and puts the thumb at cell 1.
  struct Case {
    int value, min, max, pos;
  };
  // clang-format off
  const Case cases[] = {{1, 1, 23, 1},   {23, 1, 23, 23}, {2, 1, 23, 2},
                        {5, 5, 5, 1},    {50, 0, 100, 12}, {51, 0, 100, 12}, {52, 0, 100, 12},
                        {53, 0, 100, 13}};
  // clang-format on
  for (const Case& c : cases) {
    bar->SetParams(c.value, c.min, c.max, 4, 1);
    h.Pump();
    EXPECT_EQ(Row(), BarRow(c.pos)) << c.value << " in " << c.min << ".." << c.max;
  }

  auto* vertical = new TScrollBar(TRect(40, 2, 41, 7));
  // Five cells leave a track of three, so the middle value of 0..2 puts the thumb in the middle
  // row.
  vertical->SetParams(1, 0, 2, 1, 1);
  dialog->Insert(vertical);
  h.Pump();
  std::string column;
  for (int y = 0; y < 5; ++y) {
    const TPoint g = vertical->MakeGlobal({0, int16_t(y)});
    column += platform::ToUtf8(h.Char(g.x, g.y));
  }
  EXPECT_EQ(column, "▲▒■▒▼");
}

TEST_F(ScrollBarTest, ClicksStepByArrowOrPage) {
  struct Case {
    int cell, value;
  };
  // From 12, a click on the track moves by the page step of 4 however far away it lands: cells 13
  // and 23 both give 16. Cell 12 is the thumb itself and changes nothing.
  const Case cases[] = {{0, 11}, {24, 13}, {1, 8}, {11, 8}, {13, 16}, {23, 16}, {12, 12}};
  for (const Case& c : cases) {
    bar->SetValue(12);
    // The focus is taken away before each click, so the sfFocused check proves that this click
    // brought it back.
    other->Select();
    h.Click(At(c.cell).x, At(c.cell).y);
    h.Pump();
    EXPECT_EQ(bar->Value, c.value) << "cell " << c.cell;
    EXPECT_TRUE(bar->GetState(sfFocused)) << "cell " << c.cell;
  }
  bar->SetValue(1);
  h.Click(At(0).x, At(0).y);
  h.Pump();
  EXPECT_EQ(bar->Value, 1);
}

TEST_F(ScrollBarTest, HeldButtonsRepeat) {
  // An arrow: one step on the press, one at each repeat, none past Max.
  Press(24);
  // The first repeat comes after a longer wait, 40 hundredths, and the later ones after 5. The
  // press gives 13 and the three repeats 14, 15 and 16.
  RepeatAfter(40);
  RepeatAfter(5);
  RepeatAfter(5);
  h.WhenIdle([this] { Release(24); });
  h.Pump();
  EXPECT_EQ(bar->Value, 16);

  bar->SetValue(20);
  Press(24);
  // The press gives 21 and two repeats reach 23; the other four must leave it there.
  for (int i = 0; i < 6; ++i) RepeatAfter(i == 0 ? 40 : 5);
  h.WhenIdle([this] { Release(24); });
  h.Pump();
  EXPECT_EQ(bar->Value, 23);

  // The track: paging stops once the thumb has reached the mouse.
  bar->SetValue(12);
  Press(20);
  // The press pages from 12 to 16 and the first repeat to 20, where the thumb is under the mouse.
  // The remaining repeats must not page past it.
  for (int i = 0; i < 5; ++i) RepeatAfter(i == 0 ? 40 : 5);
  h.WhenIdle([this] { Release(20); });
  h.Pump();
  EXPECT_EQ(bar->Value, 20);

  // Moving off the part stops the steps while the button is held.
  bar->SetValue(12);
  Press(0);
  Move(8);
  RepeatAfter(40);
  RepeatAfter(5);
  h.WhenIdle([this] { Release(8); });
  h.Pump();
  EXPECT_EQ(bar->Value, 11);
}

TEST_F(ScrollBarTest, TheThumbFollowsADrag) {
  struct Case {
    int from, to, value;
  };
  // The cases depend on their order: each drag starts at the cell where the one before left the
  // thumb, beginning with 12 from SetUp. Cells 40 and -10 are past the ends and give Max and Min.
  const Case cases[] = {{12, 18, 18}, {18, 40, 23}, {23, -10, 1}, {1, 7, 7}};
  for (const Case& c : cases) {
    counter->changes = 0;
    Press(c.from);
    Move(c.to);
    Release(c.to);
    h.Pump();
    EXPECT_EQ(bar->Value, c.value) << c.from << " to " << c.to;
    EXPECT_EQ(counter->changes, 1) << c.from << " to " << c.to;
    EXPECT_EQ(Row(), BarRow(c.value));
  }
}

TEST_F(ScrollBarTest, KeysWithTheFocus) {
  struct Case {
    int from;
    uint16_t key;
    int value;
  };
  // clang-format off
  const Case cases[] = {
      {12, kbLeft, 11},     {12, kbRight, 13}, {12, kbCtrlLeft, 8},  {12, kbCtrlRight, 16},
      {12, kbHome, 1},      {12, kbEnd, 23},   {21, kbCtrlRight, 23}, {3, kbCtrlLeft, 1},
      {1, kbLeft, 1},       {23, kbRight, 23}, {12, kbUp, 12},       {12, kbPgDn, 12},
  };
  // clang-format on
  bar->Select();
  for (const Case& c : cases) {
    bar->SetValue(c.from);
    h.Key(c.key);
    h.Pump();
    EXPECT_EQ(bar->Value, c.value) << c.from << " key " << std::hex << c.key;
  }

  // Without the focus it ignores them, even where it sees them.
  bar->Options |= ofPostProcess;
  other->Select();
  bar->SetValue(12);
  for (uint16_t key : {kbLeft, kbRight, kbCtrlRight, kbHome, kbEnd}) h.Key(key);
  h.Pump();
  EXPECT_EQ(bar->Value, 12);
}

TEST_F(ScrollBarTest, VerticalKeys) {
  auto* vertical = new TScrollBar(TRect(40, 1, 41, 11));
  vertical->SetParams(50, 0, 100, 10, 1);
  vertical->Options |= ofSelectable;
  dialog->Insert(vertical);
  vertical->Select();
  struct Case {
    uint16_t key;
    int value;
  };
  // clang-format off
  const Case cases[] = {{kbUp, 49},     {kbDown, 51},   {kbPgUp, 40}, {kbPgDn, 60},
                        {kbCtrlPgUp, 0}, {kbCtrlPgDn, 100}, {kbLeft, 50}, {kbHome, 50}};
  // clang-format on
  for (const Case& c : cases) {
    vertical->SetValue(50);
    h.Key(c.key);
    h.Pump();
    EXPECT_EQ(vertical->Value, c.value) << std::hex << c.key;
  }
  // A click on the lower arrow steps towards Max.
  const TPoint down = vertical->MakeGlobal({0, 9});
  h.Click(down.x, down.y);
  h.Pump();
  EXPECT_EQ(vertical->Value, 51);
}

}  // namespace
