// The information box: where it stands, what ends it, and that the program's
// commands wait until it is closed.
#include "game/infobox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/app_fixture.h"
#include "tui/button.h"
#include "tui/program.h"
#include "tui/statictext.h"
#include "tui/statusline.h"
#include "tui/window.h"
#include "game/commands.h"

namespace {

using testsupport::AppTest;

// The program's status keys; notes every command that reaches it.
class BoxApp : public TApplication {
 public:
  // Setup() runs in this constructor's body, where virtual calls already reach BoxApp's overrides.
  // Called from the base constructor, they would still resolve to TApplication's own versions and
  // the test's status keys would be missing.
  BoxApp() : TApplication(DeferSetup{}) { Setup(); }
  TStatusLine* InitStatusLine() override {
    TRect r = GetExtent();
    r.a.y = r.b.y - 1;
    return new TStatusLine(
        r, NewStatusDef(0, 0xFFFF,
                        NewStatusKey("~F1~ Help", kbF1, cmExplain,
                                     NewStatusKey("~F2~ Start game", kbF2, cmStartGame,
                                                  NewStatusKey("~F3~ Options", kbF3, cmOptions,
                                                               StdStatusKeys())))));
  }
  void HandleEvent(TEvent& event) override {
    // Noted before the base handler runs, so a command that the base class consumes is recorded as
    // well.
    if (event.What == evCommand) Commands.push_back(event.message.command);
    TApplication::HandleEvent(event);
  }
  std::vector<uint16_t> Commands;
};

class InfoBoxTest : public AppTest {
 protected:
  void SetUp() override { app = &h.Start<BoxApp>(); }
  // Returns the first subview of type T in subview order, or null if there is none. The pointer is
  // good only while the box lives.
  template <class T>
  static T* Find(TInfoBox& box) {
    for (TView* v : box.Subviews())
      if (auto* p = dynamic_cast<T*>(v)) return p;
    return nullptr;
  }
  // The box's title row on the screen (the desktop starts at row 1).
  bool HelpBoxShown() { return h.Row(8).find(" Help ") != std::string::npos; }

  BoxApp* app = nullptr;
};

TEST_F(InfoBoxTest, StandsFromDesktopRow7AroundTheMiddleColumn) {
  // The height is n + 6: two rows above the text, n text rows, one empty row, two button rows and
  // one row below. With n = 3 the text takes rows 2 to 4, the button starts at row 6, and the box
  // ends at 7 + 9 = 16. The width stays 40, so on 80 columns the left edge is (80 - 40) / 2 = 20.
  const struct {
    const char* title;
    int16_t n;
    TRect box, text, button;
  } cases[] = {
      {"Help", 3, {20, 7, 60, 16}, {2, 2, 38, 5}, {15, 6, 25, 8}},
      {"About this game", 6, {20, 7, 60, 19}, {2, 2, 38, 8}, {15, 9, 25, 11}},
      {"Game over", 1, {20, 7, 60, 14}, {2, 2, 38, 3}, {15, 4, 25, 6}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    TInfoBox box(c.title, c.n, "Some text");
    EXPECT_EQ(box.GetBounds(), c.box);
    EXPECT_EQ(box.Title, c.title);
    TStaticText* text = Find<TStaticText>(box);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetBounds(), c.text);
    EXPECT_EQ(text->Text, "Some text");
    TButton* ok = Find<TButton>(box);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->GetBounds(), c.button);
    EXPECT_EQ(ok->Title, "O~K~");
    EXPECT_EQ(ok->Command, cmOK);
    EXPECT_EQ(ok->Flags, bfDefault);
    EXPECT_EQ(box.Current, ok);
  }

  // On a wider desktop it stays at row 7 and moves to the new middle.
  h.Resize(100, 30);
  // The resize has to be handled before the next box is built, because the box takes its place
  // from the desktop's size: (100 - 40) / 2 = 30.
  h.Pump();
  TInfoBox wide("Help", 3, "");
  EXPECT_EQ(wide.GetBounds(), TRect(30, 7, 70, 16));
}

TEST_F(InfoBoxTest, LongTitleAndTextAreCut) {
  TInfoBox box(std::string(100, 't'), 3, std::string(300, 'x'));
  EXPECT_EQ(box.Title, std::string(80, 't'));
  EXPECT_EQ(Find<TStaticText>(box)->Text, std::string(255, 'x'));
}

TEST_F(InfoBoxTest, LongTitleIsCutByCharactersNotBytes) {
  // Each of these characters takes two bytes in UTF-8, so 80 of them are 160 bytes. A cut at byte
  // 80 would keep only 40.
  std::string title, first80;
  for (int i = 0; i < 100; ++i) title += "\u00e9";
  for (int i = 0; i < 80; ++i) first80 += "\u00e9";
  TInfoBox box(title, 3, "");
  EXPECT_EQ(box.Title, first80);
}

TEST_F(InfoBoxTest, ShowsOnlyTheFirstNLines) {
  // Queued first because ExecuteDialog returns only once the box is closed. The action runs inside
  // that call, and its Esc is what lets the call return.
  h.WhenIdle([&] {
    // The one text row of the box is screen row 10 from column 22; row 11
    // is the empty row above the button.
    EXPECT_EQ(h.Text(22, 10, 36), "one" + std::string(33, ' '));
    EXPECT_EQ(h.Text(22, 11, 36), std::string(36, ' '));
    EXPECT_EQ(h.Screen().Dump().find("two"), std::string::npos);
    h.Key(kbEsc);
  });
  Application->ExecuteDialog(new TInfoBox("Game over", 1, "one\rtwo\rthree"), nullptr);
}

TEST_F(InfoBoxTest, EnterEscOkAndTheCloseIconEndIt) {
  // Screen rows are desktop rows plus one. The OK button starts at column 20 + 15 = 35 and row 1 +
  // 7 + 6 = 14, so (38, 14) hits it.
  const struct {
    const char* how;
    std::function<void()> input;
    uint16_t result;
  } cases[] = {
      {"Enter", [&] { h.Key(kbEnter); }, cmOK},
      {"Esc", [&] { h.Key(kbEsc); }, cmCancel},
      {"click on OK", [&] { h.Click(38, 14); }, cmOK},
      {"click on the close icon", [&] { h.Click(23, 8); }, cmCancel},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    h.WhenIdle([&] {
      EXPECT_TRUE(HelpBoxShown());
      c.input();
    });
    EXPECT_EQ(Application->ExecuteDialog(new TInfoBox("Help", 3, "Help text"), nullptr), c.result);
    // Zero shows that the queued checks really ran while the box was open.
    EXPECT_EQ(h.IdleActionsLeft(), 0u);
    EXPECT_FALSE(HelpBoxShown());
    EXPECT_EQ(Desktop->Subviews().size(), 1u);  // the background only
  }
  EXPECT_TRUE(app->Commands.empty());
}

TEST_F(InfoBoxTest, ProgramKeysDoNothingWhileItIsOpen) {
  h.WhenIdle([&] {
    h.Key(kbAltX);
    h.Key(kbF1);
    h.Key(kbF2);
    h.Key(kbF3);
  });
  // A second idle action, so the four keys have been handled before the box is checked and closed.
  h.WhenIdle([&] {
    EXPECT_TRUE(HelpBoxShown());
    h.Key(kbEsc);
  });
  EXPECT_EQ(Application->ExecuteDialog(new TInfoBox("Help", 3, "Help text"), nullptr), cmCancel);
  EXPECT_TRUE(app->Commands.empty());
  EXPECT_FALSE(QuitPending());

  // Once it is closed they act again.
  h.Key(kbF2);
  h.Pump();
  // Exactly one command shows that F2 is bound, and that the keys pressed earlier were dropped,
  // not held back until the box closed.
  EXPECT_EQ(app->Commands, std::vector<uint16_t>{cmStartGame});
}

}  // namespace
