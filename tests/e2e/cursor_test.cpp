// Where the hidden cursor stands, for players with a braille display or a
// screen reader, which follow it: on the focused control, on the highlighted
// item of an open menu, on the first text line of an open box, on the lit key
// while a note sounds, on the message in the player's turn.
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/utf8.h"
#include "tests/e2e/velmor_run.h"
#include "tests/support/tmux.h"

namespace {

class CursorE2E : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::make_unique<e2e::GameDir>(e2e::kSlowSettings);
    ASSERT_TRUE(dir_->Ok());
    tmux_ = std::make_unique<testsupport::TmuxSession>(e2e::Wrapped(dir_->Bin()));  // the reaper finds the game under its shell
    ASSERT_TRUE(tmux_->Ok());
    ASSERT_TRUE(tmux_->WaitForRow(24, " F1 Help", 10000)) << tmux_->Capture();
  }
  void TearDown() override {
    if (tmux_) e2e::EndGame(*tmux_);
  }
  // The screen's text from the cursor on, to the end of its row.
  std::string AtCursor(int* row = nullptr) {
    const std::string at = tmux_->Format("#{cursor_x},#{cursor_y}");
    const int x = std::stoi(at), y = std::stoi(at.substr(at.find(',') + 1));
    if (row) *row = y;
    const std::u32string text = platform::DecodeUtf8(tmux_->CaptureRow(y));
    std::string out;
    for (size_t i = size_t(x); i < text.size(); ++i) platform::AppendUtf8(text[i], out);
    return out;
  }
  // Waits until the text at the cursor begins with want.
  ::testing::AssertionResult CursorOn(const std::string& want, int timeoutMs = 5000) {
    std::string seen;
    if (e2e::Until([&] { return (seen = AtCursor()).rfind(want, 0) == 0; }, timeoutMs))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the cursor on \"" << want << "\"; at "
                                         << tmux_->Format("#{cursor_x},#{cursor_y}") << " it shows \"" << seen
                                         << "\"; the screen:\n"
                                         << tmux_->Capture();
  }
  void Send(const std::string& key) {
    tmux_->SendKeys({key});
    usleep(100 * 1000);  // Esc-prefixed keys must not run into each other
  }

  std::unique_ptr<e2e::GameDir> dir_;
  std::unique_ptr<testsupport::TmuxSession> tmux_;
};

TEST_F(CursorE2E, OnTheFocusedControlTheMenuItemAndTheBoxText) {
  EXPECT_TRUE(CursorOn("Start game")) << "the focused button";
  Send("F10");
  EXPECT_TRUE(CursorOn("Game")) << "the menu bar's highlighted item";
  Send("Enter");
  int row = -1;
  EXPECT_TRUE(CursorOn("Start game"));
  AtCursor(&row);
  EXPECT_EQ(row, 2) << "the first item of the open Game menu";
  Send("Down");
  EXPECT_TRUE(CursorOn("Options")) << "the highlighted item after Down";
  Send("Escape");
  Send("Escape");
  EXPECT_TRUE(CursorOn("Start game"));
  Send("F1");
  EXPECT_TRUE(CursorOn("Chose \"Start game\"")) << "the first text line of the Help box";
  Send("Enter");
  EXPECT_TRUE(CursorOn("Start game"));
}

TEST_F(CursorE2E, OnTheLitKeyThenOnTheMessageThenOnTheScore) {
  Send("F2");
  // The one note of the first turn (720 ms at speed 1): the key's label.
  int row = -1;
  std::string lit;
  ASSERT_TRUE(e2e::Until(
      [&] {
        lit = AtCursor(&row);
        return row == 12 && lit.find_first_of("12345678") < 3;
      },
      5000))
      << "the cursor on the lit key's label; it shows \"" << lit << "\" on row " << row << ":\n"
      << tmux_->Capture();
  const char key = lit[lit.find_first_of("12345678")];
  EXPECT_TRUE(CursorOn("Your turn ...", 5000)) << "the player's turn";
  // A wrong note: the score is the first text line of the box.
  Send(key == '1' ? "2" : "1");
  EXPECT_TRUE(CursorOn("That's not the right note.", 5000)) << "the Game over box";
  Send("Enter");
  EXPECT_TRUE(CursorOn("Start game"));
}

}  // namespace
