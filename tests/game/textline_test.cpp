// The message and count lines: centred, cut to 80 characters, and on the
// display as soon as they change.
#include "game/textline.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/support/app_fixture.h"
#include "tui/dialog.h"
#include "tui/program.h"

namespace {

using testsupport::AppTest;
using Buffer = platform::MemoryScreen::Buffer;

// The lines where the game window puts them: (4, 2)-(76, 3) and
// (4, 3)-(76, 4) in a window that fills the desktop, so screen rows 3 and 4
// from column 4, 72 columns wide.
class TextLines : public AppTest {
 protected:
  void SetUp() override {
    h.Start();
    auto* w = new TDialog(Desktop->GetExtent(), "Game");
    message = w->Insert(std::make_unique<TTextLine>(TRect(4, 2, 76, 3)));
    count = w->Insert(std::make_unique<TCountLine>(TRect(4, 3, 76, 4)));
    Desktop->Insert(w);
    h.Pump();
  }
  // Row y of the line as the display shows it, checking it is centred.
  std::string ShownCentred(int y, size_t length) {
    const std::string row = h.Screen().Text(4, y, 72, Buffer::Shown);
    const size_t left = (72 - length) / 2;
    EXPECT_EQ(row.substr(0, left), std::string(left, ' ')) << row;
    EXPECT_EQ(row.substr(left + length), std::string(72 - left - length, ' ')) << row;
    return row.substr(left, length);
  }

  TTextLine* message = nullptr;
  TCountLine* count = nullptr;
};

TEST_F(TextLines, SetTextIsShownCentredAtOnce) {
  message->SetText("Listen carefully ...");
  EXPECT_EQ(ShownCentred(3, 20), "Listen carefully ...");
  // A shorter text leaves nothing of the longer one behind.
  message->SetText("Your turn ...");
  EXPECT_EQ(ShownCentred(3, 13), "Your turn ...");
  message->Clear();
  EXPECT_EQ(message->Buffer, "");
  EXPECT_EQ(h.Screen().Text(4, 3, 72, Buffer::Shown), std::string(72, ' '));
}

TEST_F(TextLines, SetTextKeepsTheFirst80Characters) {
  const std::string ascii = std::string(80, 'a') + std::string(20, 'b');
  message->SetText(ascii);
  EXPECT_EQ(message->Buffer, std::string(80, 'a'));

  std::string accented;
  for (int i = 0; i < 100; ++i) accented += "\u00e9";
  message->SetText(accented);
  EXPECT_EQ(message->Buffer, accented.substr(0, 160));  // 80 two-byte characters

  message->SetText(std::string(80, 'c'));
  EXPECT_EQ(message->Buffer, std::string(80, 'c'));
}

TEST_F(TextLines, ShowKeyCountRightAlignsTheCountInThreeColumns) {
  // clang-format off
  const struct {
    int16_t n;
    const char* shown;
  } cases[] = {{0, "Keys:  0"}, {5, "Keys:  5"}, {42, "Keys: 42"}, {999, "Keys:999"},
               {1000, "Keys:1000"}, {32767, "Keys:32767"}};
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    count->ShowKeyCount(c.n);
    EXPECT_EQ(count->Buffer, c.shown);
    EXPECT_EQ(ShownCentred(4, std::string(c.shown).size()), c.shown);
  }
  count->Clear();
  EXPECT_EQ(count->Buffer, "");
  EXPECT_EQ(h.Screen().Text(4, 4, 72, Buffer::Shown), std::string(72, ' '));
}

}  // namespace
