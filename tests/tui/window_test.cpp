// Windows and frames: border lines by activity, title and close icon, the
// joined boxes around framed views, closing, moving; the desktop.
#include "tui/window.h"

#include <gtest/gtest.h>

#include "tests/support/app_fixture.h"
#include "tui/program.h"

namespace {

using testsupport::AppTest;

class WindowTest : public AppTest {
 protected:
  void SetUp() override {
    h.Start();
    one = new TWindow(TRect(0, 0, 30, 10), "One", 1);
    two = new TWindow(TRect(40, 0, 70, 10), "Two", 0);
    Desktop->Insert(one);
    Desktop->Insert(two);  // active; the desktop starts on screen row 1
  }
  TWindow* one = nullptr;
  TWindow* two = nullptr;
};

TEST_F(WindowTest, ActiveFramesAreDoubleWithIconPassiveOnesSingle) {
  EXPECT_EQ(h.Text(40, 1, 30), "╔═[■]═══════ Two ════════════╗");
  EXPECT_EQ(h.Text(40, 5, 30), "║                            ║");
  EXPECT_EQ(h.Text(40, 10, 30), "╚════════════════════════════╝");
  EXPECT_EQ(h.Text(0, 1, 30), "┌─────────── One ─────────1──┐");
  EXPECT_EQ(h.Text(0, 10, 30), "└────────────────────────────┘");
  EXPECT_EQ(h.Attr(40, 1), 0x1F);  // blue window, active frame
  EXPECT_EQ(h.Attr(43, 1), 0x1A);  // icon
  EXPECT_EQ(h.Attr(0, 1), 0x17);   // passive frame
  EXPECT_EQ(h.Attr(70, 5), 0x08);  // shadow on the desktop

  // Selecting the other window swaps the looks.
  one->Select();
  EXPECT_EQ(h.Char(0, 1), U'╔');
  EXPECT_EQ(h.Char(40, 1), U'┌');
  EXPECT_EQ(h.Text(0, 1, 5), "╔═[■]");
  EXPECT_EQ(Desktop->First(), one);
}

TEST_F(WindowTest, FramedViewsGetJoinedBoxes) {
  auto* w = new TWindow(TRect(5, 2, 25, 12), "Boxes", 0);
  auto* upper = new TView(TRect(2, 2, 10, 4));
  auto* lower = new TView(TRect(2, 5, 10, 7));
  auto* edge = new TView(TRect(12, 1, 18, 3));  // its box row above is the window's border
  for (TView* v : {upper, lower, edge}) {
    v->Options |= ofFramed;
    w->Insert(v);
  }
  Desktop->Insert(w);
  // The window's rows 1..7 from its column 1 are on screen at (6, 4..10).
  EXPECT_EQ(h.Text(5, 3, 20), "╔═[■]═ Boxes ══════╗");
  EXPECT_EQ(h.Text(6, 4, 18), "┌────────┐│      │");
  EXPECT_EQ(h.Text(6, 5, 1), "│");
  EXPECT_EQ(h.Text(6, 7, 10), "├────────┤");
  EXPECT_EQ(h.Text(6, 10, 10), "└────────┘");
  EXPECT_EQ(h.Text(16, 6, 8), "└──────┘");
  // Hidden views lose their box.
  lower->Hide();
  EXPECT_EQ(h.Text(6, 7, 10), "└────────┘");
}

TEST_F(WindowTest, TheCloseIconClosesTheWindow) {
  static int destroyed;
  destroyed = 0;
  struct Counted : TWindow {
    using TWindow::TWindow;
    ~Counted() override { ++destroyed; }
  };
  auto* w = new Counted(TRect(10, 12, 40, 20), "Closable", 0);
  Desktop->Insert(w);
  h.Click(12, 13);  // "[■]" at columns 2..4 of the top line
  h.Pump();
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(Desktop->Current, two);
  EXPECT_EQ(h.Char(10, 13), U'░');

  // A press on the icon released elsewhere does nothing.
  h.MouseDown(42, 1);
  h.MouseMove(50, 5);
  h.MouseUp(50, 5);
  h.Pump();
  EXPECT_EQ(Desktop->First(), two);
}

TEST_F(WindowTest, DraggingTheTopLineMovesTheWindow) {
  h.MouseDown(50, 1);
  h.MouseMove(55, 4);
  h.MouseMove(56, 6);
  h.MouseUp(56, 6);
  h.Pump();
  EXPECT_EQ(two->GetBounds(), TRect(46, 5, 76, 15));
  EXPECT_EQ(h.Char(46, 6), U'╔');
  EXPECT_EQ(h.Char(40, 1), U'░');  // the old place is desktop again
  // The top stays within the desktop.
  h.MouseDown(60, 6);
  h.MouseMove(60, 0);
  h.MouseUp(60, 0);
  h.Pump();
  EXPECT_EQ(two->Origin.y, 0);
}

TEST_F(WindowTest, DesktopCyclesWindowsAndShowsItsPattern) {
  EXPECT_EQ(h.Char(35, 12), U'░');
  EXPECT_EQ(h.Attr(35, 12), 0x71);
  TEvent e;
  e.What = evCommand;
  e.message.command = cmNext;
  Desktop->HandleEvent(e);
  EXPECT_EQ(Desktop->Current, one);
  e.What = evCommand;
  Desktop->HandleEvent(e);
  EXPECT_EQ(Desktop->Current, two);
  e.What = evCommand;
  e.message.command = cmPrev;  // sends the current window to the back
  Desktop->HandleEvent(e);
  EXPECT_EQ(Desktop->Current, one);
  EXPECT_EQ(Desktop->IndexOf(two), 1);
}

}  // namespace
