// Views: clipped drawing, shadows, colour mapping through the palettes and
// when drawing reaches the display.
#include "tui/view.h"

#include <gtest/gtest.h>

#include "tests/support/app_fixture.h"
#include "tui/dialog.h"
#include "tui/group.h"
#include "tui/window.h"

namespace {

using testsupport::AppHarness;
using testsupport::AppTest;

// Fills itself with one character in one application palette entry.
class Fill : public TView {
 public:
  Fill(const TRect& r, char32_t c, uint8_t color = 2) : TView(r), c_(c), color_(color) {}
  void Draw() override {
    for (int y = 0; y < Size.y; ++y) WriteChar(0, y, c_, color_, Size.x);
  }

 private:
  char32_t c_;
  uint8_t color_;
};

class ViewTest : public AppTest {
 protected:
  void SetUp() override { h.Start(); }
};

TEST_F(ViewTest, WritesAreClippedByOwnersAndByViewsInFront) {
  auto* group = new TGroup(TRect(10, 5, 20, 10));
  h.App().Insert(group);
  auto* back = new Fill(TRect(0, 0, 10, 3), U'b');
  group->Insert(back);
  auto* front = new Fill(TRect(4, 1, 12, 4), U'f');  // reaches 2 columns past the group
  group->Insert(front);
  EXPECT_EQ(h.Text(10, 5, 12), "bbbbbbbbbb░░");
  EXPECT_EQ(h.Text(10, 6, 12), "bbbbffffff░░");
  EXPECT_EQ(h.Text(10, 8, 12), "░░░░ffffff░░");
  // Drawing the back view again leaves the front one alone.
  back->DrawView();
  EXPECT_EQ(h.Text(10, 6, 12), "bbbbffffff░░");
  // A write beyond the view's own extent is dropped.
  back->WriteStr(8, 0, "XYZ", 2);
  EXPECT_EQ(h.Text(10, 5, 12), "bbbbbbbbXY░░");
  // Hidden, the front view uncovers what is behind it.
  front->Hide();
  EXPECT_EQ(h.Text(10, 6, 12), "bbbbbbbbbb░░");
}

TEST_F(ViewTest, ViewsInFrontOfAnOwnerClipItsSubviews) {
  auto* lower = new TGroup(TRect(0, 1, 20, 6));
  auto* inner = new Fill(TRect(0, 0, 20, 5), U'l');
  lower->Insert(inner);
  h.App().Insert(lower);
  h.App().Insert(new Fill(TRect(5, 2, 10, 4), U'u'));
  inner->DrawView();
  EXPECT_EQ(h.Text(0, 2, 12), "llllluuuuull");
}

TEST(ViewShadow, ShadowKeepsTheCharacterAndDarkensTheAttribute) {
  struct Case {
    platform::ColorMode mode;
    uint8_t shadow;
  } cases[] = {{platform::ColorMode::Color, 0x08},
               {platform::ColorMode::BlackWhite, 0x08},
               {platform::ColorMode::Monochrome, 0x07}};
  for (const auto& c : cases) {
    AppHarness h(80, 25, c.mode);
    h.Start();
    auto* box = new Fill(TRect(10, 5, 20, 10), U'#');  // desktop row 5 is screen row 6
    box->State |= sfShadow;
    Desktop->Insert(box);
    const uint8_t desk = h.Attr(0, 1);
    // Right: two columns from one row below the top down to the row below.
    for (int y = 6; y <= 11; ++y)
      for (int x = 20; x <= 21; ++x) {
        EXPECT_EQ(h.Char(x, y), U'░') << x << "," << y;
        EXPECT_EQ(h.Attr(x, y), y == 6 ? desk : c.shadow) << x << "," << y;
      }
    // Bottom: from two columns right of the left edge.
    EXPECT_EQ(h.Attr(11, 11), desk);
    EXPECT_EQ(h.Attr(12, 11), c.shadow);
    EXPECT_EQ(h.Attr(19, 11), c.shadow);
    EXPECT_EQ(h.Attr(22, 8), desk);
    // Moved away, the shadow goes with it.
    box->MoveTo(40, 5);
    EXPECT_EQ(h.Attr(20, 8), desk);
    EXPECT_EQ(h.Attr(50, 8), c.shadow);
  }
}

// A view with a palette of one entry, like a static text (06).
class Text6 : public TView {
 public:
  explicit Text6(const TRect& r) : TView(r) {}
  const TPalette* GetPalette() const override {
    static const TPalette p("\x06", 1);
    return &p;
  }
};

// Like the status line: indices 1..6 onto application entries 2..7.
class StatusLike : public TView {
 public:
  explicit StatusLike(const TRect& r) : TView(r) {}
  const TPalette* GetPalette() const override {
    static const TPalette p("\x02\x03\x04\x05\x06\x07", 6);
    return &p;
  }
};

TEST(ViewColors, MappingThroughThePalettesGivesTheApplicationAttributes) {
  struct Case {
    platform::ColorMode mode;
    int16_t dialog;  // -1: straight in the application
    int index;
    uint8_t want;
  } cases[] = {
      {platform::ColorMode::Color, dpGrayDialog, 1, 0x70},
      {platform::ColorMode::Color, dpBlueDialog, 1, 0x1E},
      {platform::ColorMode::Color, dpCyanDialog, 1, 0x3E},
      {platform::ColorMode::Color, -1, 2, 0x78},
      {platform::ColorMode::BlackWhite, -1, 2, 0x78},
      {platform::ColorMode::Monochrome, -1, 2, 0x07},
      {platform::ColorMode::Color, -1, 7, 0xCF},  // beyond the palette
      {platform::ColorMode::Color, -1, 0, 0xCF},
  };
  for (const auto& c : cases) {
    AppHarness h(80, 25, c.mode);
    h.Start();
    TView* v;
    if (c.dialog >= 0) {
      auto* d = new TDialog(TRect(0, 0, 20, 6), "D");
      d->Palette = c.dialog;
      v = new Text6(TRect(1, 1, 5, 2));
      d->Insert(v);
      Desktop->Insert(d);
    } else {
      v = new StatusLike(TRect(0, 0, 5, 1));
      h.App().Insert(v);
    }
    EXPECT_EQ(v->MapColor(uint8_t(c.index)), c.want)
        << "mode " << int(c.mode) << " dialog " << c.dialog << " index " << c.index;
  }
}

TEST_F(ViewTest, GetColorMapsTheLowAndHighByte) {
  auto* v = new StatusLike(TRect(0, 0, 5, 1));
  h.App().Insert(v);
  EXPECT_EQ(v->GetColor(0x0301), 0x7470);  // shortcut over normal
  EXPECT_EQ(v->GetColor(0x0002), 0x0078);
  // Without a palette of its own the index goes to the owner unchanged.
  auto* plain = new TView(TRect(0, 1, 5, 2));
  h.App().Insert(plain);
  EXPECT_EQ(plain->GetColor(1), 0x71);
}

TEST_F(ViewTest, AnOutermostDrawViewIsOnTheDisplayWhenItReturns) {
  auto* v = new Fill(TRect(0, 0, 3, 1), U'x');
  Desktop->Insert(v);
  EXPECT_EQ(h.ShownAt(0, 1).ch, U'x');
  // Inside a lock nothing reaches the display until the lock ends.
  auto* w = new Fill(TRect(5, 0, 8, 1), U'y');
  Desktop->Lock();
  Desktop->Insert(w);
  w->DrawView();
  EXPECT_EQ(h.Char(5, 1), U'y');
  EXPECT_EQ(h.ShownAt(5, 1).ch, U'░');
  Desktop->Unlock();
  EXPECT_EQ(h.ShownAt(5, 1).ch, U'y');
}

TEST_F(ViewTest, NothingIsDrawnOutsideAnExposedTree) {
  auto* loose = new TGroup(TRect(0, 0, 10, 3));
  auto* v = new Fill(TRect(0, 0, 10, 3), U'z');
  loose->Insert(v);
  v->DrawView();
  EXPECT_FALSE(v->Exposed());
  EXPECT_EQ(h.Char(0, 1), U'░');
  Desktop->Insert(loose);
  EXPECT_EQ(h.Char(0, 1), U'z');
  loose->Hide();
  EXPECT_FALSE(v->Exposed());
  EXPECT_EQ(h.Char(0, 1), U'░');
}

TEST_F(ViewTest, WriteStrShowsUtf8Text) {
  auto* v = new TView(TRect(0, 0, 10, 1));
  Desktop->Insert(v);
  v->WriteStr(1, 0, "a■b", 1);
  EXPECT_EQ(h.Text(0, 1, 5), " a■b ");
}

}  // namespace

namespace {

// A 40x9 box put at row 7, centred across, in owners of these sizes one after
// the other: moved as little as keeps it whole, and where it does not fit,
// centred across and showing its title, else its buttons' row (the third
// from the bottom) on the owner's last row.
TEST_F(ViewTest, ABoxKeptInViewMovesNeverShrinksAndComesBackWhereItWasPut) {
  auto* owner = new TGroup(TRect(0, 0, 80, 23));
  h.App().Insert(owner);
  auto* box = new TView(TRect(20, 7, 60, 16));
  box->Options |= ofCenterX | ofKeepInView;
  owner->Insert(box);
  const struct {
    int w, h;
    TRect want;
  } steps[] = {
      {132, 41, {46, 7, 86, 16}},  // wider: centred again, the row kept
      {40, 13, {0, 4, 40, 13}},    // just fits: up as far as needed
      {41, 9, {0, 0, 40, 9}},      // exactly
      {30, 8, {-5, 0, 35, 9}},     // too small both ways: the title and the buttons
      {30, 7, {-5, 0, 35, 9}},     // the buttons' row last
      {30, 5, {-5, -2, 35, 7}},    // then only up to the buttons' row
      {81, 23, {20, 7, 60, 16}},   // back where it was put
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(testing::Message() << s.w << "x" << s.h);
    owner->ChangeBounds(TRect(0, 0, s.w, s.h));
    EXPECT_EQ(box->GetBounds(), s.want);
  }
  // Put into an owner too small for it, it is kept in view at once.
  auto* small = new TGroup(TRect(0, 0, 50, 10));
  h.App().Insert(small);
  auto* late = new TView(TRect(5, 7, 45, 16));
  late->Options |= ofKeepInView;
  small->Insert(late);
  EXPECT_EQ(late->GetBounds(), TRect(5, 1, 45, 10));
  small->ChangeBounds(TRect(0, 0, 50, 30));
  EXPECT_EQ(late->GetBounds(), TRect(5, 7, 45, 16));
}

}  // namespace
