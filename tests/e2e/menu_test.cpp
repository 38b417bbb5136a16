// Menus and the status line on a real terminal inside tmux. With
// VELMOR_MENU_PROBE set this program is a small application with the game's
// menu bar and status line that prints each command it receives.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "tests/support/game_menus.h"
#include "tests/support/probe.h"
#include "tests/support/tmux.h"
#include "tui/menu.h"
#include "tui/program.h"
#include "tui/statusline.h"

namespace {

using testsupport::cmAbout;
using testsupport::cmExplain;
using testsupport::cmOpts;
using testsupport::cmStart;

class ProbeApp : public TApplication {
 public:
  ProbeApp() : TApplication(DeferSetup{}) { Setup(); }

  TMenuView* InitMenuBar() override {
    TRect r = GetExtent();
    r.b.y = r.a.y + 1;
    return new TMenuBar(r, testsupport::GameMenu());
  }

  TStatusLine* InitStatusLine() override {
    TRect r = GetExtent();
    r.a.y = r.b.y - 1;
    return new TStatusLine(r, NewStatusDef(0, 0xFFFF, testsupport::GameStatusKeys()));
  }

  // Each command the application gets, numbered, on desktop row 20.
  void HandleEvent(TEvent& e) override {
    TApplication::HandleEvent(e);
    if (e.What != evCommand) return;
    std::string line = "#" + std::to_string(++count_) + " command " +
                       std::to_string(e.message.command) + "   ";
    Desktop->WriteStr(1, 20, line, 1);
    ClearEvent(e);
  }

 private:
  int count_ = 0;
};

int RunProbe() {
  return testsupport::RunOnTerminal([] {
    ProbeApp app;
    app.Run();
  });
}

const bool probeRan = testsupport::ProbeWhen("VELMOR_MENU_PROBE", RunProbe);

std::string Pos(int x, int y) { return std::to_string(x + 1) + ";" + std::to_string(y + 1); }

class MenuE2E : public testing::Test {
 protected:
  void SetUp() override {
    testsupport::TmuxSession::Options o;
    o.env = {"VELMOR_MENU_PROBE=1"};
    tmux_ = std::make_unique<testsupport::TmuxSession>(
        testsupport::SelfPath() + "; echo \"exit $?\"; exec sleep 60", o);
    ASSERT_TRUE(tmux_->Ok());
    ASSERT_TRUE(tmux_->WaitForRow(24, " F1 Help  F2 Start game")) << tmux_->Capture();
  }
  // The n-th command line of the probe names command.
  bool WaitForCommand(int n, uint16_t command) {
    return tmux_->WaitForRow(21, "#" + std::to_string(n) + " command " + std::to_string(command));
  }
  // Rows 1..7 show no box: the desktop pattern at the columns of both boxes.
  bool NoBox() {
    for (int i = 0; i < 100; ++i) {
      std::string r = tmux_->CaptureRow(2);
      if (r.rfind("░░░░░░░░", 0) == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  std::unique_ptr<testsupport::TmuxSession> tmux_;
};

TEST_F(MenuE2E, KeyboardOpensBoxesAndChoosesItems) {
  EXPECT_EQ(tmux_->CaptureRow(0).substr(0, 12), " Game  Help ");
  tmux_->SendKeys({"F10", "Enter"});
  ASSERT_TRUE(tmux_->WaitForRow(2, "│ Start game  F2 │")) << tmux_->Capture();
  EXPECT_TRUE(tmux_->WaitForRow(5, "│ Exit     Alt+X │")) << tmux_->Capture();
  tmux_->SendKeys({"Down", "Enter"});
  EXPECT_TRUE(WaitForCommand(1, cmOpts)) << tmux_->Capture();
  EXPECT_TRUE(NoBox()) << tmux_->Capture();
  tmux_->SendKeys({"M-h"});
  ASSERT_TRUE(tmux_->WaitFor("│ Explain  F1 │")) << tmux_->Capture();
  tmux_->SendKeys({"a"});
  EXPECT_TRUE(WaitForCommand(2, cmAbout)) << tmux_->Capture();
  tmux_->SendKeys({"M-g"});
  ASSERT_TRUE(tmux_->WaitForRow(2, "│ Start game  F2 │")) << tmux_->Capture();
  tmux_->SendKeys({"Escape"});
  EXPECT_TRUE(NoBox()) << tmux_->Capture();
  tmux_->SendKeys({"Escape", "F3"});
  EXPECT_TRUE(WaitForCommand(3, cmOpts)) << tmux_->Capture();
  tmux_->SendKeys({"M-x"});
  EXPECT_TRUE(tmux_->WaitFor("exit 0")) << tmux_->Capture();
}

TEST_F(MenuE2E, MouseClicksAndDragsOnTheBarAndInTheBoxes) {
  tmux_->Click(8, 0);  // "Help"
  ASSERT_TRUE(tmux_->WaitFor("│ Explain  F1 │")) << tmux_->Capture();
  tmux_->Click(8, 3);  // "About"
  EXPECT_TRUE(WaitForCommand(1, cmAbout)) << tmux_->Capture();
  // Press on "Game", drag over its box to "Options", release there.
  tmux_->SendLiteral("\033[<0;" + Pos(2, 0) + "M");
  ASSERT_TRUE(tmux_->WaitForRow(2, "│ Start game  F2 │")) << tmux_->Capture();
  tmux_->SendLiteral("\033[<32;" + Pos(4, 2) + "M\033[<32;" + Pos(4, 3) + "M");
  tmux_->SendLiteral("\033[<0;" + Pos(4, 3) + "m");
  EXPECT_TRUE(WaitForCommand(2, cmOpts)) << tmux_->Capture();
  EXPECT_TRUE(NoBox()) << tmux_->Capture();
  // A click on a status item; then on "Alt+X Exit", which ends the program.
  tmux_->Click(12, 24);
  EXPECT_TRUE(WaitForCommand(3, cmStart)) << tmux_->Capture();
  tmux_->Click(50, 24);
  EXPECT_TRUE(tmux_->WaitFor("exit 0")) << tmux_->Capture();
}

}  // namespace
