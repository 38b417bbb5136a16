// The key panel: labels, layout at any size, the lock count, and the key
// commands that clicks and digit keys send.
#include "game/keypanel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/utf8.h"
#include "tests/support/app_fixture.h"
#include "tui/dialog.h"
#include "tui/program.h"
#include "tui/statictext.h"
#include "tui/window.h"
#include "game/commands.h"

namespace {

using testsupport::AppTest;

TEST(KeyLabel, MarksTheLastDigitAsTheHotCharacter) {
  EXPECT_EQ(KeyLabel(1), " ~1~");
  EXPECT_EQ(KeyLabel(9), " ~9~");
  EXPECT_EQ(KeyLabel(10), "1~0~");
}

// Checks every subview of a panel against the layout rule: key k at
// (M + (k - 1) W, 0)-(M + k W, PH - 3), "Start game" as given.
void ExpectLayout(const TKeyPanel& p, int n, int w, int m, const TRect& start) {
  const int ph = p.Size.y;
  const auto& views = p.Subviews();
  ASSERT_EQ(views.size(), size_t(n + 2));
  EXPECT_NE(dynamic_cast<TStaticText*>(views[0]), nullptr);
  EXPECT_EQ(views[0]->GetBounds(), p.GetExtent());
  ASSERT_EQ(p.Keys->Count(), n);
  for (int k = 1; k <= n; ++k) {
    SCOPED_TRACE("key " + std::to_string(k));
    TKeyButton* key = p.KeyButton(k);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key, views[size_t(k)]);
    EXPECT_EQ(key->Key, k);
    EXPECT_EQ(key->Command, cmKeyBase + k);
    EXPECT_EQ(key->Title, KeyLabel(int8_t(k)));
    EXPECT_EQ(key->Flags, bfNormal);
    EXPECT_FALSE(key->AmDefault);
    EXPECT_EQ(key->GetBounds(), TRect(m + (k - 1) * w, 0, m + k * w, ph - 3));
  }
  EXPECT_EQ(p.KeyButton(0), nullptr);
  EXPECT_EQ(p.KeyButton(n + 1), nullptr);
  auto* s = dynamic_cast<TButton*>(views.back());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Title, "Start game");
  EXPECT_EQ(s->Command, cmStartGame);
  EXPECT_EQ(s->Flags, bfDefault);
  EXPECT_EQ(s->GetBounds(), start);
  EXPECT_EQ(p.Current, s);
}

TEST(KeyPanelLayout, FollowsThePanelSize) {
  struct Case {
    int pw, ph, n;
    int w, m;
    TRect start;
  } cases[] = {
      {72, 17, 3, 24, 0, {0, 15, 72, 17}},
      {72, 17, 4, 18, 0, {0, 15, 72, 17}},
      {72, 17, 5, 14, 1, {1, 15, 71, 17}},
      {72, 17, 6, 12, 0, {0, 15, 72, 17}},
      {72, 17, 7, 10, 1, {1, 15, 71, 17}},
      {72, 17, 8, 9, 0, {0, 15, 72, 17}},
      {72, 17, 9, 8, 0, {0, 15, 72, 17}},
      {72, 17, 10, 7, 1, {1, 15, 71, 17}},
      // Odd remainder: keys from column 1 to 69, "Start game" one column further.
      {71, 17, 4, 17, 1, {1, 15, 70, 17}},
      // A taller screen: taller keys.
      {72, 27, 8, 9, 0, {0, 25, 72, 27}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.pw) + "x" + std::to_string(c.ph) + " with " +
                 std::to_string(c.n) + " keys");
    TKeyPanel panel(TRect(4, 5, 4 + c.pw, 5 + c.ph), int8_t(c.n));
    EXPECT_EQ(panel.GetBounds(), TRect(4, 5, 4 + c.pw, 5 + c.ph));
    EXPECT_EQ(panel.LockCount, 0);
    ExpectLayout(panel, c.n, c.w, c.m, c.start);
  }
}

TEST(KeyPanelLock, CountsNestedBracketsAndSaturatesBothWays) {
  TKeyPanel panel(TRect(0, 0, 72, 17), 8);
  EXPECT_TRUE(panel.IsUnlocked());
  panel.RaiseLock();
  panel.RaiseLock();
  panel.LowerLock();
  EXPECT_EQ(panel.LockCount, 1);
  EXPECT_FALSE(panel.IsUnlocked());
  panel.LowerLock();
  EXPECT_EQ(panel.LockCount, 0);
  EXPECT_TRUE(panel.IsUnlocked());
  panel.LowerLock();
  EXPECT_EQ(panel.LockCount, 0);

  for (int i = 0; i < 40000; ++i) panel.RaiseLock();
  EXPECT_EQ(panel.LockCount, 32767);
  panel.LowerLock();
  EXPECT_EQ(panel.LockCount, 32766);
  panel.ResetLock();
  EXPECT_EQ(panel.LockCount, 0);
  EXPECT_TRUE(panel.IsUnlocked());
}

// The game window as the game builds it: fills the desktop, follows its
// size, and holds the panel at (4, 5)-(76, 22) on 80 x 25. Notes every
// command that reaches it.
class GameWindow : public TDialog {
 public:
  explicit GameWindow(int8_t keys) : TDialog(Desktop->GetExtent(), "Game") {
    GrowMode = gfGrowHiX | gfGrowHiY;
    TRect r = GetExtent();
    r.Grow(-4, -1);
    r.a.y += 4;
    Panel = Insert(std::make_unique<TKeyPanel>(r, keys));
    Panel->GrowMode = gfGrowHiX | gfGrowHiY;
  }
  void HandleEvent(TEvent& event) override {
    TDialog::HandleEvent(event);
    if (event.What == evCommand) {
      Commands.push_back(event.message.command);
      Infos.push_back(event.message.infoPtr);
      ClearEvent(event);
    }
  }

  TKeyPanel* Panel;
  std::vector<uint16_t> Commands;
  std::vector<void*> Infos;
};

class KeyPanelInput : public AppTest {
 protected:
  void SetUp() override { h.Start(); }
  GameWindow* Open(int8_t keys) {
    auto* w = new GameWindow(keys);
    Desktop->Insert(w);
    h.Pump();
    return w;
  }
};

TEST_F(KeyPanelInput, DigitsAndAltDigitsPressTheirKey) {
  struct Case {
    int8_t keys;
    const char* typed;  // or nullptr for the Alt key
    uint16_t altKey;
    std::vector<uint16_t> commands;
  } cases[] = {
      {8, "3", 0, {203}},
      {8, nullptr, kbAlt3, {203}},
      {8, "9", 0, {}},
      {8, "0", 0, {}},
      {8, nullptr, kbAlt0, {}},
      {10, "0", 0, {210}},
      {10, nullptr, kbAlt0, {210}},
      {10, "1", 0, {201}},  // the "1" of key 10's label is not its hot character
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.keys) + " keys, " +
                 (c.typed ? std::string("typed ") + c.typed : "Alt key"));
    GameWindow* w = Open(c.keys);
    // Digits reach the panel only as the window's current view.
    ASSERT_EQ(w->Current, w->Panel);
    if (c.typed)
      h.Text(c.typed);
    else
      h.Key(c.altKey);
    h.Pump();
    EXPECT_EQ(w->Commands, c.commands);
    if (!c.commands.empty()) {
      EXPECT_EQ(w->Infos[0], w->Panel->KeyButton(c.commands[0] - cmKeyBase));
    }
    delete w;
  }
}

TEST_F(KeyPanelInput, DrawsKeysAboveABlankRowAndTheStartButton) {
  Open(8);
  // The panel's top-left cell is column 4 of row 6.
  std::string digits;
  for (char32_t ch : platform::DecodeUtf8(h.Text(4, 12, 72)))
    if (ch >= U'0' && ch <= U'9') digits += char(ch);
  EXPECT_EQ(digits, "12345678");
  EXPECT_EQ(h.Text(4, 20, 72), std::string(72, ' '));
  EXPECT_NE(h.Text(4, 21, 72).find("Start game"), std::string::npos);
}

// Without colours the faces are in reverse video: a key, and the same key
// lit (drawn pressed, one column over its shadow), show as such.
TEST(KeyPanelMonochrome, FacesInReverseVideoSoThatALitKeyShows) {
  testsupport::AppHarness h(80, 25, platform::ColorMode::Monochrome);
  h.Start();
  auto* w = new GameWindow(8);
  Desktop->Insert(w);
  h.Pump();
  // Key 1's face: columns 5 to 11 of row 12 (the panel starts at column 4),
  // its shadow column 12.
  auto faces = [&] {
    std::string row;
    for (int x = 4; x < 14; ++x) row += (h.Attr(x, 12) & 0x70) == 0x70 ? 'R' : '.';
    return row;
  };
  EXPECT_EQ(faces(), ".RRRRRRR..");
  w->Panel->KeyButton(1)->DrawState(true);
  EXPECT_EQ(faces(), "..RRRRRRR.");
  w->Panel->KeyButton(1)->DrawState(false);
  EXPECT_EQ(faces(), ".RRRRRRR..");
}

TEST_F(KeyPanelInput, AClickOnAKeyFaceSendsItsCommandAndKeepsTheFocus) {
  GameWindow* w = Open(8);
  TButton* start = static_cast<TButton*>(w->Panel->Subviews().back());
  ASSERT_TRUE(start->GetState(sfFocused));
  // Key 4 covers screen columns 31 to 39 (39 its shadow) and rows 6 to 19
  // (19 its shadow).
  h.Click(35, 10);
  h.Pump();
  EXPECT_EQ(w->Commands, std::vector<uint16_t>{204});
  EXPECT_EQ(w->Infos[0], w->Panel->KeyButton(4));
  EXPECT_FALSE(w->Panel->KeyButton(4)->IsDown());
  EXPECT_TRUE(start->GetState(sfFocused));

  // Tab finds nothing else to stop on; Enter presses "Start game".
  h.Key(kbTab);
  h.Key(kbEnter);
  h.Pump();
  EXPECT_TRUE(start->GetState(sfFocused));
  EXPECT_EQ(w->Commands, (std::vector<uint16_t>{204, cmStartGame}));
}

TEST_F(KeyPanelInput, AClickOnAKeysFirstColumnOrShadowSendsNothing) {
  GameWindow* w = Open(8);
  const struct {
    int x, y;
  } spots[] = {{31, 10}, {39, 10}, {35, 19}};
  for (const auto& s : spots) h.Click(s.x, s.y);
  h.Pump();
  EXPECT_TRUE(w->Commands.empty());
}

// Every subview lies inside the panel (or is empty).
void ExpectInside(const TKeyPanel& p) {
  for (TView* v : p.Subviews()) {
    const TRect b = v->GetBounds();
    if (b.Empty()) continue;
    EXPECT_GE(b.a.x, 0);
    EXPECT_GE(b.a.y, 0);
    EXPECT_LE(b.b.x, p.Size.x);
    EXPECT_LE(b.b.y, p.Size.y);
  }
}

TEST_F(KeyPanelInput, AResizedPanelIsLaidOutAnewAndKeepsItsLock) {
  GameWindow* w = Open(8);
  TKeyPanel* p = w->Panel;
  p->RaiseLock();
  p->RaiseLock();
  TKeyButton* first = p->KeyButton(1);

  h.Resize(100, 30);  // the panel becomes 92 x 22
  h.Pump();
  EXPECT_EQ(p->GetBounds(), TRect(4, 5, 96, 27));
  ExpectLayout(*p, 8, 11, 2, TRect(2, 20, 90, 22));
  EXPECT_EQ(p->KeyButton(1), first);
  EXPECT_EQ(p->LockCount, 2);

  h.Resize(5, 2);  // a tiny terminal
  h.Pump();
  ExpectInside(*p);

  h.Resize(80, 25);
  h.Pump();
  EXPECT_EQ(p->GetBounds(), TRect(4, 5, 76, 22));
  ExpectLayout(*p, 8, 9, 0, TRect(0, 15, 72, 17));
  EXPECT_EQ(p->LockCount, 2);
}

TEST_F(KeyPanelInput, APanelTooSmallForItsKeysDrawsOnlyInsideItself) {
  struct Case {
    int pw, ph, n;
  } cases[] = {{5, 2, 10}, {1, 1, 10}, {0, 0, 3}, {3, 6, 10}, {12, 3, 10}, {30, 4, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.pw) + "x" + std::to_string(c.ph) + " with " +
                 std::to_string(c.n) + " keys");
    auto* window = new TWindow(TRect(10, 3, 50, 15), "Small", wnNoNumber);
    Desktop->Insert(window);
    h.Pump();
    std::vector<platform::Cell> before;
    for (int y = 0; y < 25; ++y)
      for (int x = 0; x < 80; ++x) before.push_back(h.CellAt(x, y));

    // At screen column 12 of row 6.
    auto* p = window->Insert(
        std::make_unique<TKeyPanel>(TRect(2, 2, 2 + c.pw, 2 + c.ph), int8_t(c.n)));
    ExpectInside(*p);
    for (int k = 1; k <= c.n; ++k) p->KeyButton(k)->DrawState(true);
    p->ChangeBounds(p->GetBounds());
    h.Pump();
    for (int y = 0; y < 25; ++y)
      for (int x = 0; x < 80; ++x) {
        if (x >= 12 && x < 12 + c.pw && y >= 6 && y < 6 + c.ph) continue;
        const platform::Cell was = before[size_t(y * 80 + x)], now = h.CellAt(x, y);
        ASSERT_EQ(was, now) << "changed at " << x << "," << y;
      }
    delete window;
  }
}

TEST_F(KeyPanelInput, DestroyingAPanelDestroysEachButtonOnce) {
  GameWindow* w = Open(10);
  w->Panel->KeyButton(3)->DrawState(true);
  std::unique_ptr<TView> gone = w->Delete(w->Panel);
  ASSERT_NE(gone, nullptr);
  gone.reset();  // under ASan a second destruction of a button would fail here
  EXPECT_EQ(w->Current, nullptr);
  h.Pump();
  // A panel destroyed with its window and the program.
  Open(3);
}

}  // namespace
