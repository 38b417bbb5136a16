// Labels: drawing, the highlight that follows the link's focus, and handing
// the focus to the link by click and hot key.
#include "tui/label.h"

#include <gtest/gtest.h>

#include "tests/support/app_fixture.h"
#include "tests/support/views.h"
#include "tui/dialog.h"
#include "tui/scrollbar.h"
#include "tui/window.h"

namespace {

using testsupport::AppTest;
using testsupport::KeyEater;

// Gray dialog label colours.
constexpr uint8_t kNormal = 0x70, kLight = 0x7F, kShortcut = 0x7E;

// A dialog with two labels: "~N~ame" belongs to "other", "speed" to the scroll bar. "eater" has no
// label, so it can hold the focus while both labels stay unlit.
class LabelTest : public AppTest {
 protected:
  void SetUp() override {
    h.Start();
    dialog = new TDialog(TRect(0, 0, 42, 12), "Labels");
    other = new KeyEater(TRect(14, 2, 39, 3));
    eater = new KeyEater(TRect(14, 3, 39, 4));
    bar = new TScrollBar(TRect(14, 6, 39, 7));
    // A label can only pass the focus to a selectable link; the last test removes this option to
    // show it.
    bar->Options |= ofSelectable | ofFirstClick;
    speed = new TLabel(TRect(14, 5, 39, 6), "slow      Speed    fast", bar);
    eaterLabel = new TLabel(TRect(2, 2, 12, 3), "~N~ame", other);
    dialog->Insert(other);
    dialog->Insert(eater);
    dialog->Insert(eaterLabel);
    dialog->Insert(speed);
    dialog->Insert(bar);
    Desktop->Insert(dialog);
    // The bar, inserted last and selectable, would otherwise be the current view. The tests count
    // on starting with the focus on "other".
    other->Select();
    h.Pump();
  }
  TPoint At(TView* v, int x, int y) { return v->MakeGlobal({int16_t(x), int16_t(y)}); }
  uint8_t AttrOf(TView* v, int x) {
    TPoint g = At(v, x, 0);
    return h.Attr(g.x, g.y);
  }

  TDialog* dialog = nullptr;
  KeyEater* other = nullptr;  // linked to "~N~ame"
  KeyEater* eater = nullptr;  // linked to nothing
  TScrollBar* bar = nullptr;
  TLabel* speed = nullptr;
  TLabel* eaterLabel = nullptr;
};

// The tildes take no column and the rest of the label is filled with blanks: 1 + 23 + 1 = 25 cells
// for "speed", 1 + 4 + 5 = 10 for "Name".
TEST_F(LabelTest, DrawsAfterOneBlankWithTheHotLetterMarked) {
  const TPoint g = At(speed, 0, 0);
  EXPECT_EQ(h.Text(g.x, g.y, 25), " slow      Speed    fast ");
  const TPoint n = At(eaterLabel, 0, 0);
  EXPECT_EQ(h.Text(n.x, n.y, 10), " Name     ");
  // "other" has the focus, so the Name label is highlighted.
  EXPECT_EQ(AttrOf(eaterLabel, 0), kLight);
  // Column 0 is the leading blank, so the hot letter N is in column 1.
  EXPECT_EQ(AttrOf(eaterLabel, 1), kShortcut);
  EXPECT_EQ(AttrOf(eaterLabel, 2), kLight);
  EXPECT_EQ(AttrOf(speed, 1), kNormal);
}

TEST_F(LabelTest, AClickFocusesTheLinkAndTheHighlightFollowsIt) {
  const TPoint g = At(speed, 8, 0);
  h.Click(g.x, g.y);
  h.Pump();
  EXPECT_TRUE(bar->GetState(sfFocused));
  EXPECT_EQ(AttrOf(speed, 0), kLight);
  // Column 24 is the last of the label's 25, so the highlight covers the trailing blank as well.
  EXPECT_EQ(AttrOf(speed, 24), kLight);
  EXPECT_EQ(AttrOf(eaterLabel, 2), kNormal);

  other->Select();
  h.Pump();
  EXPECT_TRUE(other->GetState(sfFocused));
  EXPECT_EQ(AttrOf(speed, 1), kNormal);
  EXPECT_EQ(AttrOf(eaterLabel, 2), kLight);
}

TEST_F(LabelTest, HotKeysFocusTheLink) {
  struct Case {
    const char* what;
    TView* focus;
    uint16_t altKey;  // 0: type text instead
    const char* text;
    TView* focusAfter;
  };
  const Case cases[] = {
      {"Alt past a control that eats keys", eater, kbAltN, nullptr, other},
      {"alone, post-process", bar, 0, "n", other},
      {"alone, eaten by the focused control", eater, 0, "n", eater},
      {"a text without '~' has no hot key", eater, kbAltS, nullptr, eater},
      {"nor alone", bar, 0, "s", bar},
  };
  // Each case sets its own focus first and does not depend on the one before. Alt+N works although
  // "eater" swallows keys, so the label must see it before the focused view; a plain "n" comes to
  // the label only if the focused view leaves it.
  for (const Case& c : cases) {
    c.focus->Select();
    if (c.altKey)
      h.Key(c.altKey);
    else
      h.Text(c.text);
    h.Pump();
    EXPECT_EQ(dialog->Current, c.focusAfter) << c.what;
  }
}

TEST_F(LabelTest, ALinkThatCannotBeSelectedIsLeftAlone) {
  bar->Options &= uint16_t(~ofSelectable);
  const TPoint g = At(speed, 3, 0);
  h.Click(g.x, g.y);
  h.Pump();
  EXPECT_EQ(dialog->Current, other);

  // With no link at all, neither the hot key nor the click may move the focus or light the label.
  auto* loose = new TLabel(TRect(2, 8, 12, 9), "~L~oose", nullptr);
  dialog->Insert(loose);
  h.Key(kbAltL);
  const TPoint l = At(loose, 2, 0);
  h.Click(l.x, l.y);
  h.Pump();
  EXPECT_EQ(dialog->Current, other);
  EXPECT_EQ(AttrOf(loose, 3), kNormal);
}

}  // namespace
