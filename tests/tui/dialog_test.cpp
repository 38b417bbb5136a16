// Dialogs: palettes, flags, the keys and commands that end a modal run, and
// what a dialog leaves alone when it is not modal.
#include "tui/dialog.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/app_fixture.h"
#include "tui/button.h"
#include "tui/statictext.h"
#include "tui/window.h"

namespace {

using testsupport::AppTest;

// Refuses every command but the ones the test lets through.
class Refuser : public TView {
 public:
  explicit Refuser(const TRect& r) : TView(r) {}
  bool Valid(uint16_t command) override { return command == cmValid; }
};

TEST(DialogConstruction, GrayMovableClosableWithoutNumber) {
  TDialog d(TRect(0, 0, 30, 10), "Title");
  EXPECT_EQ(d.Palette, dpGrayDialog);
  EXPECT_EQ(d.Flags, wfMove | wfClose);
  EXPECT_EQ(d.Number, wnNoNumber);
  EXPECT_EQ(d.Title, "Title");
}

struct PaletteCase {
  int16_t palette;
  uint8_t first, last;  // application palette entries of indices 1 and 32
  uint8_t staticText;   // attribute of a static text inside
  friend void PrintTo(const PaletteCase& c, std::ostream* os) { *os << "palette " << c.palette; }
};

class DialogPaletteTest : public AppTest, public testing::WithParamInterface<PaletteCase> {};

TEST_P(DialogPaletteTest, MapsOntoItsRunOfTheApplicationPalette) {
  const PaletteCase& c = GetParam();
  h.Start();
  auto* d = new TDialog(TRect(5, 2, 45, 12), "Colours");
  d->Palette = c.palette;
  Desktop->Insert(d);
  const TPalette* p = d->GetPalette();
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->size(), 32u);
  EXPECT_EQ(uint8_t((*p)[0]), c.first);
  EXPECT_EQ(uint8_t((*p)[31]), c.last);
  for (size_t i = 1; i < p->size(); ++i) EXPECT_EQ(uint8_t((*p)[i]), c.first + i);
  auto* text = new TStaticText(TRect(2, 2, 20, 3), "Shown");
  d->Insert(text);
  EXPECT_EQ(text->MapColor(1), c.staticText);
  const TPoint at = text->MakeGlobal({0, 0});
  EXPECT_EQ(h.Text(at.x, at.y, 5), "Shown");
  EXPECT_EQ(h.Attr(at.x, at.y), c.staticText);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DialogPaletteTest,
                         testing::Values(PaletteCase{dpGrayDialog, 0x20, 0x3F, 0x70},
                                         PaletteCase{dpCyanDialog, 0x40, 0x5F, 0x3E},
                                         PaletteCase{dpBlueDialog, 0x60, 0x7F, 0x1E}));

// A modal run driven by the input, ended by what the case sends.
struct EndCase {
  const char* name;
  uint16_t key;      // a key to press, or 0
  uint16_t command;  // a command to queue, or 0
  uint16_t expected;
  friend void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }
};

class DialogModalTest : public AppTest, public testing::WithParamInterface<EndCase> {
 protected:
  void SetUp() override {
    h.Start();
    dialog = std::make_unique<TDialog>(TRect(10, 3, 50, 13), "Modal");
    ok = new TButton(TRect(5, 6, 15, 8), "O~K~", cmOK, bfDefault);
    dialog->Insert(ok);
    // A control that refuses to let the dialog close, except with cmCancel.
    dialog->Insert(new Refuser(TRect(2, 2, 4, 3)));
  }
  std::unique_ptr<TDialog> dialog;
  TButton* ok = nullptr;
};

TEST_P(DialogModalTest, EndsTheRun) {
  const EndCase& c = GetParam();
  if (c.key) h.Key(c.key);
  if (c.command) {
    TEvent e;
    e.What = evCommand;
    e.message.command = c.command;
    h.App().PutEvent(e);
  }
  // What would otherwise keep it open: the refusing control lets only cmCancel through.
  if (c.expected != cmCancel) dialog->Delete(dialog->Subviews().back());
  EXPECT_EQ(Desktop->ExecView(dialog.get()), c.expected);
  EXPECT_FALSE(dialog->GetState(sfModal));
  EXPECT_EQ(dialog->Owner, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Endings, DialogModalTest,
    testing::Values(EndCase{"EscCancels", kbEsc, 0, cmCancel},
                    EndCase{"EnterPressesTheDefaultButton", kbEnter, 0, cmOK},
                    EndCase{"OK", 0, cmOK, cmOK}, EndCase{"Cancel", 0, cmCancel, cmCancel},
                    EndCase{"Yes", 0, cmYes, cmYes}, EndCase{"No", 0, cmNo, cmNo},
                    EndCase{"CloseCommandCancels", 0, cmClose, cmCancel}),
    [](const testing::TestParamInfo<EndCase>& i) { return std::string(i.param.name); });

TEST_F(DialogModalTest, RefusedCommandKeepsItOpenUntilCancel) {
  h.Key(kbEnter);  // cmOK, refused by the control
  h.Key(kbEsc);
  EXPECT_EQ(Desktop->ExecView(dialog.get()), cmCancel);
}

TEST_F(DialogModalTest, CloseIconCancelsWithoutDestroying) {
  h.WhenIdle([&] {
    // The close icon "[■]" sits at columns 2..4 of the top frame line.
    const TPoint icon = dialog->MakeGlobal({3, 0});
    ASSERT_EQ(h.Char(icon.x, icon.y), U'■') << h.Picture();
    h.Click(icon.x, icon.y);
  });
  EXPECT_EQ(Desktop->ExecView(dialog.get()), cmCancel);
  EXPECT_EQ(dialog->Subviews().size(), 3u);  // frame, button, refuser: still whole
}

TEST(DialogValid, CancelIsAlwaysValid) {
  TDialog d(TRect(0, 0, 30, 10), "Valid");
  d.Insert(new Refuser(TRect(1, 1, 3, 2)));
  EXPECT_TRUE(d.Valid(cmCancel));
  EXPECT_FALSE(d.Valid(cmOK));
  EXPECT_TRUE(d.Valid(cmValid));
}

class DialogModelessTest : public AppTest {
 protected:
  void SetUp() override {
    h.Start();
    dialog = new TDialog(TRect(10, 3, 50, 13), "Modeless");
    Desktop->Insert(dialog);
  }
  TEvent Next() {
    TEvent e;
    if (h.App().HasPendingEvent()) h.App().GetEvent(e);
    return e;
  }
  TDialog* dialog = nullptr;
};

TEST_F(DialogModelessTest, EndingCommandsAreLeftForOthers) {
  for (uint16_t command : {cmOK, cmCancel, cmYes, cmNo}) {
    TEvent e;
    e.What = evCommand;
    e.message.command = command;
    dialog->HandleEvent(e);
    EXPECT_EQ(e.What, evCommand) << command;
  }
}

TEST_F(DialogModelessTest, EscQueuesCancelAndEnterQueuesTheDefaultBroadcast) {
  TEvent esc;
  esc.What = evKeyDown;
  esc.keyDown.keyCode = kbEsc;
  dialog->HandleEvent(esc);
  EXPECT_EQ(esc.What, evNothing);
  TEvent queued = Next();
  EXPECT_EQ(queued.What, evCommand);
  EXPECT_EQ(queued.message.command, cmCancel);

  TEvent enter;
  enter.What = evKeyDown;
  enter.keyDown.keyCode = kbEnter;
  dialog->HandleEvent(enter);
  EXPECT_EQ(enter.What, evNothing);
  queued = Next();
  EXPECT_EQ(queued.What, evBroadcast);
  EXPECT_EQ(queued.message.command, cmDefault);
}

TEST_F(DialogModelessTest, CloseCommandDestroysIt) {
  TEvent e;
  e.What = evCommand;
  e.message.command = cmClose;
  e.message.infoPtr = dialog;
  const size_t before = Desktop->Subviews().size();
  dialog->HandleEvent(e);
  EXPECT_EQ(Desktop->Subviews().size(), before - 1);
}

TEST_F(DialogModelessTest, AltDigitsPassThroughAWindowWithoutNumber) {
  auto* key = new TButton(TRect(2, 2, 8, 6), " ~3~", 203, bfNormal);
  key->Options &= uint16_t(~ofSelectable);
  dialog->Insert(key);
  h.Key(kbAlt3);
  TEvent e;
  h.App().GetEvent(e);
  h.App().HandleEvent(e);
  // The key button took it and queued its command.
  EXPECT_EQ(e.What, evNothing);
  TEvent queued = Next();
  EXPECT_EQ(queued.What, evCommand);
  EXPECT_EQ(queued.message.command, 203);
}

}  // namespace
