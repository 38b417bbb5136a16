// The program: its event source (status keys first, pending events, mouse
// timing, resizes, quitting), modal dialogs, window numbers and the cursor.
#include "tui/program.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/support/app_fixture.h"
#include "tui/statusline.h"
#include "tui/window.h"

namespace {

using testsupport::AppTest;

constexpr uint16_t cmCount = 100, cmOpenBox = 101, cmOpenInner = 102;

// A dialog that opens a second box on cmOpenInner.
class OuterBox : public TDialog {
 public:
  OuterBox(std::vector<uint16_t>& results)
      : TDialog(TRect(10, 3, 60, 15), "Outer"), results_(results) {}
  void HandleEvent(TEvent& event) override {
    TDialog::HandleEvent(event);
    if (event.What == evCommand && event.message.command == cmOpenInner) {
      ClearEvent(event);
      results_.push_back(Application->ExecuteDialog(new TDialog(TRect(20, 5, 50, 12), "Inner"), nullptr));
    }
  }

 private:
  std::vector<uint16_t>& results_;
};

// Status keys F2 (count), F3 (open a box), F4 (open an inner box), Alt+X.
class TestApp : public TApplication {
 public:
  TestApp() : TApplication(DeferSetup{}) { Setup(); }
  TStatusLine* InitStatusLine() override {
    TRect r = GetExtent();
    r.a.y = r.b.y - 1;
    return new TStatusLine(
        r, NewStatusDef(0, 0xFFFF,
                        NewStatusKey("~F2~ Count", kbF2, cmCount,
                                     NewStatusKey("~F3~ Box", kbF3, cmOpenBox,
                                                  NewStatusKey("", kbF4, cmOpenInner,
                                                               StdStatusKeys())))));
  }
  void HandleEvent(TEvent& event) override {
    TApplication::HandleEvent(event);
    if (event.What != evCommand) return;
    if (event.message.command == cmCount) {
      ++counted;
      ClearEvent(event);
    } else if (event.message.command == cmOpenBox) {
      ClearEvent(event);
      results.push_back(ExecuteDialog(new OuterBox(results), nullptr));
    }
  }
  int counted = 0;
  std::vector<uint16_t> results;
};

class ProgramTest : public AppTest {
 protected:
  void SetUp() override { app = &h.Start<TestApp>(); }
  TestApp* app = nullptr;
};

TEST_F(ProgramTest, StatusKeysActInsideABoxOnlyAsDiscardedCommands) {
  h.Key(kbF3);  // opens the box
  h.WhenIdle([&] {
    EXPECT_NE(h.Row(4).find(" Outer "), std::string::npos);
    h.Key(kbF2);  // a command the box does not handle
    h.Key(kbAltX);
    h.Key(kbEsc);
    h.Key(kbF2);  // after the box
  });
  h.Pump();
  EXPECT_EQ(app->results, (std::vector<uint16_t>{cmCancel}));
  EXPECT_EQ(app->counted, 1);  // only the F2 after the box
  EXPECT_FALSE(h.Quitted());   // Alt+X inside the box was dropped
  EXPECT_EQ(h.Row(4).find(" Outer "), std::string::npos);
  h.Key(kbAltX);
  h.Pump();
  EXPECT_TRUE(h.Quitted());
}

TEST_F(ProgramTest, AQuitRequestEndsNestedModalLoopsAndTheProgram) {
  h.Key(kbF3);
  h.Key(kbF4);
  h.Quit();
  h.Run();
  EXPECT_TRUE(h.Quitted());
  // Inner box first, then the outer one; both ended as cancelled.
  EXPECT_EQ(app->results, (std::vector<uint16_t>{cmCancel, cmCancel}));
  EXPECT_TRUE(QuitPending());
  // Waiting for an event after that gives cmQuit at once.
  TEvent e;
  app->GetEvent(e);
  EXPECT_EQ(e.What, evCommand);
  EXPECT_EQ(e.message.command, cmQuit);
}

TEST_F(ProgramTest, EventAvailKeepsWhatItSeesAndAppliesResizesWhileDraining) {
  h.Key(kbF7);
  h.Resize(100, 30);
  h.Key(kbF8);
  ASSERT_TRUE(app->EventAvail());
  TEvent e;
  app->GetEvent(e);
  EXPECT_EQ(e.What, evKeyDown);
  EXPECT_EQ(e.keyDown.keyCode, kbF7);
  // Draining as the game does: every event is taken, the resize still applied.
  int drained = 0;
  while (app->EventAvail()) {
    app->GetEvent(e);
    ++drained;
  }
  EXPECT_EQ(drained, 1);
  EXPECT_EQ(e.keyDown.keyCode, kbF8);
  EXPECT_EQ(app->GetBounds(), TRect(0, 0, 100, 30));
  EXPECT_EQ(h.Input().Pending(), 0u);
}

TEST_F(ProgramTest, ResizeMovesEverythingByItsGrowMode) {
  struct Case {
    uint8_t growMode;
    TRect before, after;  // in the desktop, 80 x 23 growing to 100 x 28
  } cases[] = {
      {0, {10, 5, 30, 10}, {10, 5, 30, 10}},
      {gfGrowHiX | gfGrowHiY, {10, 5, 30, 10}, {10, 5, 50, 15}},
      {gfGrowAll, {10, 5, 30, 10}, {30, 10, 50, 15}},
      {gfGrowAll | gfGrowRel, {0, 0, 80, 23}, {0, 0, 100, 28}},
      {gfGrowAll | gfGrowRel, {40, 0, 80, 23}, {50, 0, 100, 28}},
  };
  std::vector<TView*> views;
  for (const auto& c : cases) {
    auto* v = new TView(c.before);
    v->GrowMode = c.growMode;
    Desktop->Insert(v);
    views.push_back(v);
  }
  auto* window = new TWindow(Desktop->GetExtent(), "Full", 0);
  Desktop->Insert(window);
  const long sentBefore = h.Screen().TotalCellsSent();
  h.Resize(100, 30);
  h.Pump();
  for (size_t i = 0; i < views.size(); ++i)
    EXPECT_EQ(views[i]->GetBounds(), cases[i].after) << "case " << i;
  EXPECT_EQ(Desktop->GetBounds(), TRect(0, 1, 100, 29));
  EXPECT_EQ(StatusLine->GetBounds(), TRect(0, 29, 100, 30));
  EXPECT_EQ(window->GetBounds(), TRect(0, 0, 100, 28));
  // Redrawn in full at the new size.
  EXPECT_EQ(h.Char(99, 28), U'╝');
  EXPECT_EQ(h.Text(0, 29, 9), " F2 Count");
  EXPECT_GE(h.Screen().TotalCellsSent() - sentBefore, 100 * 30);
}

// Views follow the screen from where they were put, not from where the last
// size left them: a screen too small cuts them, and any sequence of sizes
// that ends at the first one puts everything back; a centred box is centred
// again at every size it fits.
TEST_F(ProgramTest, AnySequenceOfSizesEndingAtTheFirstPutsEveryViewBack) {
  std::vector<TView*> views;
  for (uint8_t mode : {uint8_t(0), uint8_t(gfGrowHiX | gfGrowHiY), uint8_t(gfGrowAll),
                       uint8_t(gfGrowAll | gfGrowRel)}) {
    auto* v = new TView(TRect(10, 5, 30, 20));
    v->GrowMode = mode;
    Desktop->Insert(v);
    views.push_back(v);
  }
  auto* window = new TWindow(Desktop->GetExtent(), "Full", 0);  // at least 16 x 6
  Desktop->Insert(window);
  auto* box = new TDialog(TRect(0, 0, 42, 15), "Box");
  box->Options |= ofCentered;
  Desktop->Insert(box);
  views.push_back(window);
  views.push_back(box);
  std::vector<TRect> first;
  for (TView* v : views) first.push_back(v->GetBounds());
  const TRect desktop = Desktop->GetBounds(), status = StatusLine->GetBounds();

  for (auto [w, ht] : {std::pair{80, 15}, {80, 1}, {20, 5}, {132, 43}, {1, 1}, {80, 25}}) {
    h.Resize(w, ht);
    h.Pump();
    if (w == 132) {
      EXPECT_EQ(box->GetBounds(), TRect(45, 13, 87, 28)) << "centred in 132 x 41";
    }
    if (w == 80 && ht == 15) {
      EXPECT_EQ(box->GetBounds(), TRect(19, 0, 61, 13)) << "cut at the bottom";
    }
  }
  for (size_t i = 0; i < views.size(); ++i) EXPECT_EQ(views[i]->GetBounds(), first[i]) << "view " << i;
  EXPECT_EQ(Desktop->GetBounds(), desktop);
  EXPECT_EQ(StatusLine->GetBounds(), status);
}

TEST_F(ProgramTest, AltDigitsSelectNumberedWindowsAndOtherwiseReachTheFocusedView) {
  std::vector<uint16_t> keys;
  struct KeyLog : TView {
    KeyLog(std::vector<uint16_t>& k) : TView(TRect(1, 1, 5, 2)), keys(k) {
      Options |= ofSelectable;
    }
    void HandleEvent(TEvent& e) override {
      if (e.What == evKeyDown) keys.push_back(e.keyDown.keyCode);
    }
    std::vector<uint16_t>& keys;
  };
  auto* one = new TWindow(TRect(0, 0, 30, 10), "One", 1);
  auto* two = new TWindow(TRect(5, 5, 40, 15), "Two", 2);
  two->Insert(new KeyLog(keys));
  Desktop->Insert(one);
  Desktop->Insert(two);
  ASSERT_EQ(Desktop->Current, two);
  h.Key(kbAlt1);
  h.Pump();
  EXPECT_EQ(Desktop->Current, one);
  EXPECT_EQ(Desktop->First(), one);
  h.Key(kbAlt2);
  h.Key(kbAlt3);  // no window 3: the key goes on
  h.Pump();
  EXPECT_EQ(Desktop->Current, two);
  EXPECT_EQ(keys, (std::vector<uint16_t>{kbAlt3}));
}

// Notes mouse events; on a press it tracks the mouse until the release.
class MouseLog : public TView {
 public:
  MouseLog() : TView(TRect(0, 0, 20, 5)) { EventMask |= evMouseAuto; }
  void HandleEvent(TEvent& e) override {
    if (e.What != evMouseDown) return;
    downs.push_back(e.mouse.eventFlags);
    while (MouseEvent(e, evMouseAuto | evMouseMove))
      if (e.What == evMouseAuto) autos.push_back(e.mouse.where);
    ClearEvent(e);
  }
  std::vector<uint8_t> downs;
  std::vector<TPoint> autos;
};

TEST_F(ProgramTest, MouseHeldRepeatsAndQuickSecondPressesAreDoubleClicks) {
  auto* log = new MouseLog;
  Desktop->Insert(log);
  // Held: auto events after 40 hundredths, then every 5, at the last position.
  h.MouseDown(3, 2);
  h.MouseMove(4, 2);
  h.WhenIdle([&] { h.Clock().Advance(39); });
  h.WhenIdle([&] { h.Clock().Advance(1); });
  h.WhenIdle([&] { h.Clock().Advance(5); });
  h.WhenIdle([&] { h.MouseUp(4, 2); });
  h.Pump();
  EXPECT_EQ(log->autos, (std::vector<TPoint>{{4, 2}, {4, 2}}));
  // A second press at the same cell within 30 hundredths is a double click;
  // a third starts over; a slow one is single.
  log->downs.clear();
  h.Clock().Advance(100);
  h.Click(3, 2);
  h.Click(3, 2);
  h.Click(3, 2);
  h.Pump();
  h.Clock().Advance(31);
  h.Click(3, 2);
  h.Pump();
  EXPECT_EQ(log->downs, (std::vector<uint8_t>{0, meDoubleClick, 0, 0}));
}

// A dialog with one field of data that can refuse to be valid.
class DataBox : public TDialog {
 public:
  DataBox(bool valid, int& destroyed)
      : TDialog(TRect(0, 0, 30, 8), "Data"), valid_(valid), destroyed_(destroyed) {}
  ~DataBox() override { ++destroyed_; }
  uint16_t DataSize() override { return 2; }
  void SetData(void* rec) override { std::memcpy(value, rec, 2); }
  void GetData(void* rec) override { std::memcpy(rec, value, 2); }
  bool Valid(uint16_t command) override {
    return command == cmValid ? valid_ : TDialog::Valid(command);
  }
  void HandleEvent(TEvent& event) override {
    TDialog::HandleEvent(event);
    if (event.What == evKeyDown && event.keyDown.keyCode == kbF9) {
      value[0] = 'z';
      ClearEvent(event);
    }
  }
  char value[2] = {};

 private:
  bool valid_;
  int& destroyed_;
};

TEST_F(ProgramTest, ExecuteDialogMovesDataInAndOutAndDestroysTheBox) {
  struct Case {
    bool valid;
    uint16_t ending;
    uint16_t want;
    const char* after;
  } cases[] = {
      {true, cmOK, cmOK, "zb"},          // data back out
      {true, cmCancel, cmCancel, "ab"},  // cancelled: the record is untouched
      {false, cmOK, cmCancel, "ab"},     // refused before running: never shown
  };
  for (const auto& c : cases) {
    int destroyed = 0;
    char rec[2] = {'a', 'b'};
    TEvent f9;
    f9.What = evKeyDown;
    f9.keyDown.keyCode = kbF9;
    app->PutEvent(f9);
    TEvent end;
    end.What = evCommand;
    end.message.command = c.ending;
    app->PutEvent(end);
    auto* box = new DataBox(c.valid, destroyed);
    EXPECT_EQ(app->ExecuteDialog(box, rec), c.want);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(std::string(rec, 2), c.after);
    h.Pump();  // what the refused box left queued
  }
  int destroyed = 0;
  EXPECT_EQ(app->InsertWindow(new DataBox(false, destroyed)), nullptr);
  EXPECT_EQ(destroyed, 1);
  auto* ok = new DataBox(true, destroyed);
  EXPECT_EQ(app->InsertWindow(ok), ok);
  EXPECT_EQ(ok->Owner, Desktop);
  delete ok;  // it counts into this frame
  EXPECT_EQ(destroyed, 2);
}

TEST_F(ProgramTest, TheCursorIsShownOnlyForAFocusedViewThatWantsIt) {
  auto* window = new TWindow(TRect(10, 2, 40, 12), "Edit", 0);
  auto* field = new TView(TRect(2, 2, 12, 3));
  field->Options |= ofSelectable;
  window->Insert(field);
  Desktop->Insert(window);
  field->SetCursor(3, 0);
  field->ShowCursor();
  h.Pump();
  EXPECT_TRUE(h.Screen().CursorVisible());
  EXPECT_EQ(h.Screen().CursorX(), 15);
  EXPECT_EQ(h.Screen().CursorY(), 5);
  // Covered by another window (which does not take the focus), the cursor goes.
  auto* over = new TWindow(TRect(12, 0, 30, 8), "Over", 0);
  over->Options &= uint16_t(~ofSelectable);
  Desktop->Insert(over);
  h.Pump();
  EXPECT_FALSE(h.Screen().CursorVisible());
}

TEST_F(ProgramTest, DestroyingTheProgramClearsTheGlobals) {
  EXPECT_EQ(Application, app);
  EXPECT_NE(Desktop, nullptr);
  EXPECT_NE(StatusLine, nullptr);
  h.Stop();
  EXPECT_EQ(Application, nullptr);
  EXPECT_EQ(Desktop, nullptr);
  EXPECT_EQ(StatusLine, nullptr);
  EXPECT_EQ(MenuBar, nullptr);
}

}  // namespace
