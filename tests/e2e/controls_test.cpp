// The controls example end to end in tmux: its dialog and message boxes driven
// by keys and by SGR mouse reports, as a user at a terminal would.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "tests/support/tmux.h"

namespace {

using testsupport::TmuxSession;
using testsupport::Until;

// On 80 x 25 the 44 x 11 dialog is centred at (18, 7): OK at columns 26..35
// and Cancel at 42..53 on rows 14..15; the close icon at (21, 7). The message
// box is at (20, 8) with its OK button at columns 35..44 of row 14.
constexpr int kButtonRow = 14;
constexpr int kOkX = 26, kOkShadowX = 35, kCancelX = 42;
constexpr int kDialogIconX = 21, kDialogY = 7;
constexpr int kBoxOkX = 35, kBoxIconX = 23, kBoxY = 8;

const std::string kEndedOK = "The dialog ended with OK.";
const std::string kEndedCancel = "The dialog ended with Cancel.";

class ControlsTest : public testing::Test {
 protected:
  void SetUp() override {
    std::remove(statusFile_.c_str());  // written only when the program ends
    ASSERT_TRUE(s.Ok()) << "tmux did not start";
    ASSERT_TRUE(s.WaitFor("F2 Dialog")) << s.Capture();
  }
  void TearDown() override {
    if (HasFailure()) std::cout << "Screen at the end of the test:\n"
                                << s.Capture() << "\n";
    std::remove(statusFile_.c_str());
  }

  bool WaitGone(const std::string& text) {
    return Until([&] { return s.Capture().find(text) == std::string::npos; });
  }
  // The character shown at a cell.
  char32_t At(int x, int y) { return s.CharAt(x, y); }
  // SGR mouse reports, zero-based cells: press, motion with the button held, release.
  void Press(int x, int y) { s.SendLiteral(Report(0, x, y, 'M')); }
  void Drag(int x, int y) { s.SendLiteral(Report(32, x, y, 'M')); }
  void Release(int x, int y) { s.SendLiteral(Report(0, x, y, 'm')); }
  static std::string Report(int b, int x, int y, char end) {
    return "\033[<" + std::to_string(b) + ";" + std::to_string(x + 1) + ";" +
           std::to_string(y + 1) + end;
  }

  void OpenDialog() {
    s.SendKeys({"F2"});
    ASSERT_TRUE(s.WaitFor("Demo dialog"));
    ASSERT_TRUE(s.WaitFor("Enter presses OK, Esc cancels."));
  }
  // Waits for the result box, then closes it with key.
  void ExpectResult(const std::string& text, const std::string& key) {
    ASSERT_TRUE(s.WaitFor(text));
    EXPECT_NE(s.Capture().find("Information"), std::string::npos);
    EXPECT_EQ(s.Capture().find("Demo dialog"), std::string::npos) << "the dialog is gone";
    s.SendKeys({key});
    ASSERT_TRUE(WaitGone(text));
  }
  void Quit() {
    s.SendKeys({"M-x"});
    std::string status;
    ASSERT_TRUE(Until([&] {
      std::ifstream in(statusFile_);
      return std::getline(in, status) && !status.empty();
    })) << s.Capture();
    EXPECT_EQ(status, "0");
  }

  // tmux does not always keep the exit status (or the last output) of a pane
  // that ends while it is busy, so the shell writes the status to a file.
  const std::string statusFile_ =
      testing::TempDir() + "controls_status_" + std::to_string(getpid()) + "_" +
      testing::UnitTest::GetInstance()->current_test_info()->name();
  TmuxSession s{VELMOR_EXAMPLES_DIR "/example_demo; echo $? > '" + statusFile_ + "'"};
};

TEST_F(ControlsTest, KeysDriveTheDialog) {
  OpenDialog();
  // Enter presses the default button.
  s.SendKeys({"Enter"});
  ExpectResult(kEndedOK, "Enter");

  // Tab moves the focus, and with it the default, to Cancel.
  OpenDialog();
  s.SendKeys({"Tab"});
  s.SendKeys({"Enter"});
  ExpectResult(kEndedCancel, "Escape");

  // Hot keys: Alt+C from anywhere, C alone since the focused button does not use it.
  OpenDialog();
  s.SendKeys({"M-c"});
  ExpectResult(kEndedCancel, "Enter");
  OpenDialog();
  s.SendKeys({"c"});
  ExpectResult(kEndedCancel, "Enter");

  // Esc cancels; Space presses the focused button.
  OpenDialog();
  s.SendKeys({"Escape"});
  ExpectResult(kEndedCancel, "Enter");
  OpenDialog();
  s.SendKeys({"Space"});
  ExpectResult(kEndedOK, "Enter");
  Quit();
}

TEST_F(ControlsTest, MessageBoxShowsItsTextVerbatim) {
  s.SendKeys({"F3"});
  ASSERT_TRUE(s.WaitFor("as it is: 100% ~verbatim~.")) << s.Capture();
  EXPECT_NE(s.Capture().find("Message boxes show their text"), std::string::npos);
  s.SendKeys({"Enter"});
  ASSERT_TRUE(WaitGone("verbatim"));
  Quit();
}

TEST_F(ControlsTest, MouseDrivesTheDialog) {
  OpenDialog();
  ASSERT_EQ(At(kOkShadowX, kButtonRow), U'▄');

  // Held on the face the button is drawn pressed; dragged off, released;
  // dragged back, pressed again; a release there presses it.
  Press(kOkX + 4, kButtonRow);
  ASSERT_TRUE(Until([&] { return At(kOkShadowX, kButtonRow) != U'▄'; }));
  EXPECT_EQ(At(kOkX + 4, kButtonRow + 1), U' ');
  Drag(kOkX + 4, kButtonRow + 3);
  ASSERT_TRUE(Until([&] { return At(kOkShadowX, kButtonRow) == U'▄'; }));
  Drag(kOkShadowX, kButtonRow);  // the right shadow column counts as on the button
  ASSERT_TRUE(Until([&] { return At(kOkShadowX, kButtonRow) != U'▄'; }));
  Release(kOkShadowX, kButtonRow);
  ExpectResult(kEndedOK, "Enter");

  // Released off the button: nothing happens, the dialog stays.
  OpenDialog();
  Press(kOkX + 4, kButtonRow);
  Drag(kOkX + 20, kButtonRow + 2);
  Release(kOkX + 20, kButtonRow + 2);
  ASSERT_TRUE(Until([&] { return At(kOkShadowX, kButtonRow) == U'▄'; }));
  // A press on the first column is swallowed.
  s.Click(kOkX, kButtonRow);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(s.Capture().find("ended with"), std::string::npos);
  EXPECT_NE(s.Capture().find("Demo dialog"), std::string::npos);

  // A click on Cancel; the result box closed by a click on its OK button.
  s.Click(kCancelX + 5, kButtonRow);
  ASSERT_TRUE(s.WaitFor(kEndedCancel));
  s.Click(kBoxOkX + 4, kButtonRow);
  ASSERT_TRUE(WaitGone(kEndedCancel));

  // The close icons of the dialog and of the message box cancel them.
  OpenDialog();
  s.Click(kDialogIconX, kDialogY);
  ASSERT_TRUE(s.WaitFor(kEndedCancel));
  s.Click(kBoxIconX, kBoxY);
  ASSERT_TRUE(WaitGone(kEndedCancel));
  Quit();
}

}  // namespace
