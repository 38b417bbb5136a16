// Radio buttons and check boxes: drawing, hot keys by phase, arrows and
// Space, mouse picks, disabled items and the data words of a dialog.
#include "tui/cluster.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/app_fixture.h"
#include "tests/support/views.h"
#include "tui/dialog.h"
#include "tui/label.h"
#include "tui/window.h"

namespace {

using testsupport::AppTest;
using testsupport::KeyEater;

// Gray dialog cluster colours.
constexpr uint8_t kNormal = 0x30, kSelected = 0x3F, kShortcut = 0x3E, kDisabled = 0x38;

class ClusterTest : public AppTest {
 protected:
  void SetUp() override {
    h.Start();
    dialog = new TDialog(TRect(0, 0, 40, 12), "Clusters");
    radio = new TRadioButtons(TRect(2, 2, 14, 5),
                              NewSItem("~A~lpha", NewSItem("~B~eta", NewSItem("~G~amma", nullptr))));
    check = new TCheckBoxes(TRect(16, 2, 30, 4), NewSItem("~C~heck", NewSItem("~D~ouble", nullptr)));
    eater = new KeyEater(TRect(16, 6, 30, 7));
    dialog->Insert(radio);
    dialog->Insert(check);
    dialog->Insert(eater);
    Desktop->Insert(dialog);
    radio->Select();
    h.Pump();
  }
  // Clicks cell (x, y) of v.
  void ClickIn(TView* v, int x, int y) {
    TPoint g = v->MakeGlobal({int16_t(x), int16_t(y)});
    h.Click(g.x, g.y);
    h.Pump();
  }
  std::string RowOf(TView* v, int y) {
    TPoint g = v->MakeGlobal({0, int16_t(y)});
    return h.Text(g.x, g.y, v->Size.x);
  }
  uint8_t AttrOf(TView* v, int x, int y) {
    TPoint g = v->MakeGlobal({int16_t(x), int16_t(y)});
    return h.Attr(g.x, g.y);
  }

  TDialog* dialog = nullptr;
  TRadioButtons* radio = nullptr;
  TCheckBoxes* check = nullptr;
  KeyEater* eater = nullptr;
};

TEST_F(ClusterTest, DrawsMarksHotLettersAndTheCursorItem) {
  radio->Value = 1;
  check->Value = 2;
  dialog->Redraw();
  h.Pump();
  EXPECT_EQ(RowOf(radio, 0), " ( ) Alpha  ");
  EXPECT_EQ(RowOf(radio, 1), " (•) Beta   ");
  EXPECT_EQ(RowOf(radio, 2), " ( ) Gamma  ");
  EXPECT_EQ(RowOf(check, 0), " [ ] Check    ");
  EXPECT_EQ(RowOf(check, 1), " [X] Double   ");

  // Radio focused with its cursor on item 0: that item's column is in the
  // selected colour, its hot letter in the selected shortcut colour.
  EXPECT_EQ(AttrOf(radio, 0, 0), kSelected);
  EXPECT_EQ(AttrOf(radio, 5, 0), kShortcut);  // selected shortcut maps to 3E as well
  EXPECT_EQ(AttrOf(radio, 6, 0), kSelected);
  EXPECT_EQ(AttrOf(radio, 10, 0), kSelected);  // the column is "Gamma" + 6 wide
  EXPECT_EQ(AttrOf(radio, 11, 0), kNormal);    // beyond the column
  EXPECT_EQ(AttrOf(radio, 6, 1), kNormal);
  EXPECT_EQ(AttrOf(radio, 5, 1), kShortcut);
  // The unfocused check boxes show no cursor item.
  EXPECT_EQ(AttrOf(check, 0, 0), kNormal);

  const TPoint mark = radio->MakeGlobal({2, 0});
  EXPECT_TRUE(h.Screen().CursorVisible());
  EXPECT_EQ(h.Screen().CursorX(), mark.x);
  EXPECT_EQ(h.Screen().CursorY(), mark.y);
}

TEST_F(ClusterTest, ItemsFillColumnsByTheLongestText) {
  auto* wide = new TCheckBoxes(
      TRect(2, 7, 30, 9),
      NewSItem("~O~ne", NewSItem("Th~r~ee", NewSItem("~T~wo", nullptr))));
  dialog->Insert(wide);
  h.Pump();
  // Column 0 holds "One" and "Three" (5 + 6 wide), column 1 "Two".
  EXPECT_EQ(RowOf(wide, 0), " [ ] One    [ ] Two         ");
  EXPECT_EQ(RowOf(wide, 1), " [ ] Three                  ");
  ClickIn(wide, 12, 0);
  EXPECT_EQ(wide->Value, 4u);
  ClickIn(wide, 12, 1);  // no item below "Two"
  EXPECT_EQ(wide->Value, 4u);

  // Right goes across the row, then to the next row; Left the other way.
  struct Case {
    int from;
    uint16_t key;
    int to;
  };
  // clang-format off
  const Case cases[] = {{0, kbRight, 2}, {2, kbRight, 1}, {1, kbRight, 0},
                        {0, kbLeft, 1},  {1, kbLeft, 2},  {0, kbDown, 1}};
  // clang-format on
  for (const Case& c : cases) {
    wide->Sel = c.from;
    h.Key(c.key);
    h.Pump();
    EXPECT_EQ(wide->Sel, c.to) << "from " << c.from << " key " << std::hex << c.key;
  }
  EXPECT_EQ(wide->Value, 4u);  // moving never toggles a check box
}

// Hot keys: with Alt from anywhere; alone when the focused control does not
// use the key, or when the cluster itself has the focus.
TEST_F(ClusterTest, HotKeysByFocusAndAlt) {
  struct Case {
    const char* what;
    int focus;        // 0 radio, 1 check boxes, 2 the key eater
    uint16_t altKey;  // 0: type text instead
    const char* text;
    uint32_t radioValue, checkValue;
    int focusAfter;
  };
  const Case cases[] = {
      {"Alt from the other cluster", 1, kbAltG, nullptr, 2, 0, 0},
      {"Alt past a control that eats keys", 2, kbAltG, nullptr, 2, 0, 0},
      {"Alt for a check box", 0, kbAltD, nullptr, 0, 2, 1},
      {"alone, post-process", 1, 0, "g", 2, 0, 0},
      {"alone, upper case", 1, 0, "G", 2, 0, 0},
      {"alone, cluster focused", 0, 0, "b", 1, 0, 0},
      {"alone, eaten by the focused control", 2, 0, "g", 0, 0, 2},
      {"alone, no such hot key", 0, 0, "x", 0, 0, 0},
  };
  for (const Case& c : cases) {
    TView* views[] = {radio, check, eater};
    radio->Value = 0;
    radio->Sel = 0;
    check->Value = 0;
    views[c.focus]->Select();
    if (c.altKey)
      h.Key(c.altKey);
    else
      h.Text(c.text);
    h.Pump();
    EXPECT_EQ(radio->Value, c.radioValue) << c.what;
    EXPECT_EQ(check->Value, c.checkValue) << c.what;
    EXPECT_EQ(dialog->Current, views[c.focusAfter]) << c.what;
    if (c.radioValue != 0) {
      EXPECT_EQ(radio->Sel, int(c.radioValue)) << c.what;
    }
  }
}

TEST_F(ClusterTest, ArrowsMoveTheCursorAndSpacePresses) {
  // Radio buttons: moving marks; Up and Down wrap; Left/Right act alike in
  // a single column.
  struct Case {
    uint16_t key;
    int sel;
  };
  // clang-format off
  const Case moves[] = {{kbDown, 1}, {kbDown, 2}, {kbDown, 0}, {kbUp, 2},
                        {kbLeft, 1}, {kbRight, 2}, {kbRight, 0}};
  // clang-format on
  for (const Case& c : moves) {
    h.Key(c.key);
    h.Pump();
    EXPECT_EQ(radio->Sel, c.sel);
    EXPECT_EQ(radio->Value, uint32_t(c.sel));
  }

  // Check boxes: moving leaves the marks, Space toggles the cursor item.
  check->Select();
  h.Key(kbSpace);
  h.Key(kbDown);
  h.Key(kbSpace);
  h.Key(kbSpace);
  h.Key(kbUp);
  h.Key(kbSpace);
  h.Pump();
  EXPECT_EQ(check->Sel, 0);
  EXPECT_EQ(check->Value, 0u);
  h.Key(kbDown);
  h.Key(kbSpace);
  h.Pump();
  EXPECT_EQ(check->Value, 2u);
  EXPECT_EQ(RowOf(check, 1), " [X] Double   ");

  // Without the focus the arrows and Space are not the cluster's.
  eater->Select();
  h.Key(kbDown);
  h.Key(kbSpace);
  h.Pump();
  EXPECT_EQ(check->Sel, 1);
  EXPECT_EQ(check->Value, 2u);
}

TEST_F(ClusterTest, AClickFocusesAndPressesTheItem) {
  eater->Select();
  ClickIn(radio, 8, 2);
  EXPECT_EQ(dialog->Current, radio);
  EXPECT_EQ(radio->Sel, 2);
  EXPECT_EQ(radio->Value, 2u);

  ClickIn(check, 1, 1);
  ClickIn(check, 1, 1);
  ClickIn(check, 3, 0);
  EXPECT_EQ(dialog->Current, check);
  EXPECT_EQ(check->Value, 1u);

  // Released over another item: the cursor moved, nothing pressed.
  const TPoint from = radio->MakeGlobal({3, 0});
  const TPoint to = radio->MakeGlobal({3, 1});
  h.MouseDown(from.x, from.y);
  h.MouseMove(to.x, to.y);
  h.MouseUp(to.x, to.y);
  h.Pump();
  EXPECT_EQ(radio->Sel, 0);
  EXPECT_EQ(radio->Value, 2u);
  EXPECT_EQ(check->Value, 1u);
}

TEST_F(ClusterTest, DisabledItemsAreSkippedAndGreyed) {
  radio->SetButtonState(0x2, false);
  h.Pump();
  EXPECT_EQ(AttrOf(radio, 6, 1), kDisabled);
  h.Key(kbDown);
  h.Pump();
  EXPECT_EQ(radio->Sel, 2);
  h.Key(kbAltB);
  ClickIn(radio, 6, 1);
  EXPECT_EQ(radio->Value, 2u);

  radio->SetButtonState(0x7, false);
  EXPECT_FALSE(radio->Options & ofSelectable);
  radio->SetButtonState(0x1, true);
  EXPECT_TRUE(radio->Options & ofSelectable);
}

TEST_F(ClusterTest, AClusterWithoutItemsIgnoresKeys) {
  auto* empty = new TCheckBoxes(TRect(2, 7, 10, 8), nullptr);
  dialog->Insert(empty);
  empty->Select();
  h.Key(kbDown);
  h.Key(kbSpace);
  h.Pump();
  EXPECT_EQ(empty->Value, 0u);
  EXPECT_EQ(RowOf(empty, 0), "        ");
}

// Over a dialog the clusters take one 16-bit word each, in insertion order;
// the other controls take none.
TEST_F(ClusterTest, DialogDataIsOneWordPerClusterInInsertionOrder) {
  auto* d = new TDialog(TRect(0, 0, 42, 15), "Data");
  auto* keys = new TRadioButtons(TRect(3, 5, 11, 8),
                                 NewSItem(" ~3~", NewSItem(" ~4~", NewSItem(" ~5~", nullptr))));
  auto* first = new TCheckBoxes(TRect(14, 2, 39, 3), NewSItem("~F~ixed melody start", nullptr));
  auto* second = new TCheckBoxes(TRect(14, 3, 39, 4), NewSItem("Play ~t~unes", nullptr));
  d->Insert(keys);
  d->Insert(first);
  d->Insert(new TLabel(TRect(14, 5, 39, 6), "Label", second));
  d->Insert(second);
  Desktop->Insert(d);
  EXPECT_EQ(d->DataSize(), 6);

  uint16_t in[3] = {2, 1, 0};
  d->SetData(in);
  h.Pump();
  EXPECT_EQ(keys->Value, 2u);
  EXPECT_EQ(keys->Sel, 2);  // the cursor goes to the marked button
  EXPECT_EQ(first->Value, 1u);
  EXPECT_EQ(second->Value, 0u);
  EXPECT_EQ(RowOf(first, 0).substr(0, 5), " [X] ");
  EXPECT_EQ(RowOf(second, 0).substr(0, 5), " [ ] ");

  h.Key(kbAltT);
  h.Pump();
  uint16_t out[3] = {};
  d->GetData(out);
  EXPECT_EQ(std::vector<uint16_t>(out, out + 3), (std::vector<uint16_t>{2, 1, 1}));

  // A value that names no button marks none and comes back unchanged.
  keys->Sel = 1;
  uint16_t none[3] = {9, 0, 0};
  d->SetData(none);
  h.Pump();
  for (int y = 0; y < 3; ++y) EXPECT_EQ(RowOf(keys, y).find("•"), std::string::npos) << y;
  EXPECT_EQ(keys->Sel, 1);
  d->GetData(out);
  EXPECT_EQ(out[0], 9);
}

}  // namespace
