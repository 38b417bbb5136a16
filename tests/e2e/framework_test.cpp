// The framework on a real terminal inside tmux: frames, colours, immediate
// drawing from an event handler, resizes and a quit signal during a modal box.
// With VELMOR_FRAMEWORK_PROBE set this program is a small application with one
// window; with VELMOR_FRAMEWORK_PID_FILE it writes its process id there.
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "platform/utf8.h"
#include "tests/support/probe.h"
#include "tests/support/tmux.h"
#include "tui/program.h"
#include "tui/statusline.h"
#include "tui/window.h"

namespace {

constexpr uint16_t cmCount = 100, cmBox = 101;

// One row that shows how often cmCount came.
class CountView : public TView {
 public:
  explicit CountView(const TRect& r) : TView(r) {}
  void Draw() override {
    WriteChar(0, 0, U' ', 6, Size.x);
    WriteStr(0, 0, "Count: " + std::to_string(count), 6);
  }
  int count = 0;
};

class ProbeApp : public TApplication {
 public:
  ProbeApp() : TApplication(DeferSetup{}) {
    Setup();
    auto* w = new TWindow(TRect(5, 1, 45, 12), "Probe", 1);
    counter_ = new CountView(TRect(3, 2, 20, 3));
    counter_->Options |= ofFramed;
    w->Insert(counter_);
    InsertWindow(w);
  }

  TStatusLine* InitStatusLine() override {
    TRect r = GetExtent();
    r.a.y = r.b.y - 1;
    // clang-format off
    return new TStatusLine(r, NewStatusDef(0, 0xFFFF,
        NewStatusKey("~Alt+X~ Exit", kbAltX, cmQuit,
        NewStatusKey("~F2~ Count", kbF2, cmCount,
        NewStatusKey("~F3~ Box", kbF3, cmBox,
        StdStatusKeys())))));
    // clang-format on
  }

  void HandleEvent(TEvent& e) override {
    TApplication::HandleEvent(e);
    if (e.What != evCommand) return;
    if (e.message.command == cmCount) {
      ++counter_->count;
      counter_->DrawView();
      // On the terminal already: the handler may block for a while now.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      ClearEvent(e);
    } else if (e.message.command == cmBox) {
      ClearEvent(e);
      ExecuteDialog(new TDialog(TRect(20, 5, 60, 12), "Box"), nullptr);
    }
  }

 private:
  CountView* counter_ = nullptr;
};

int RunProbe() {
  if (const char* f = std::getenv("VELMOR_FRAMEWORK_PID_FILE")) std::ofstream(f) << getpid();
  return testsupport::RunOnTerminal(
      [] {
        ProbeApp app;
        app.Run();
      },
      [] {
        std::printf("probe ended\n");
        std::fflush(stdout);
      });
}

const bool probeRan = testsupport::ProbeWhen("VELMOR_FRAMEWORK_PROBE", RunProbe);

// The character at column x of a captured row.
char32_t CharAt(const std::string& row, int x) {
  const std::u32string s = platform::DecodeUtf8(row);
  return x < int(s.size()) ? s[size_t(x)] : U'\0';
}

class FrameworkE2E : public testing::Test {
 protected:
  void SetUp() override {
    pidFile_ = (std::filesystem::temp_directory_path() /
                ("velmor-framework-" + std::to_string(getpid()) + "-" +
                 testing::UnitTest::GetInstance()->current_test_info()->name()))
                   .string();
    testsupport::TmuxSession::Options o;
    o.env = {"VELMOR_FRAMEWORK_PROBE=1", "VELMOR_FRAMEWORK_PID_FILE=" + pidFile_};
    tmux_ = std::make_unique<testsupport::TmuxSession>(
        testsupport::SelfPath() + "; echo \"exit $?\"; exec sleep 60", o);
    ASSERT_TRUE(tmux_->Ok());
    ASSERT_TRUE(tmux_->WaitForRow(24, " Alt+X Exit  F2 Count")) << tmux_->Capture();
  }
  void TearDown() override { std::remove(pidFile_.c_str()); }
  pid_t ProbePid() {
    std::ifstream f(pidFile_);
    pid_t pid = 0;
    f >> pid;
    return pid;
  }
  std::string pidFile_;
  std::unique_ptr<testsupport::TmuxSession> tmux_;
};

TEST_F(FrameworkE2E, WindowFrameColoursAndImmediateDrawing) {
  // The window at desktop (5, 1), so its corner is screen (5, 2).
  const std::string top = tmux_->CaptureRow(2);
  EXPECT_EQ(CharAt(top, 5), U'╔') << top;
  EXPECT_NE(top.find("═ Probe ═"), std::string::npos) << top;
  EXPECT_EQ(CharAt(tmux_->CaptureRow(1), 5), U'░');
  // The framed counter's box: one cell outside it, inside the window.
  EXPECT_EQ(CharAt(tmux_->CaptureRow(3), 7), U'┌') << tmux_->Capture();
  // Desktop 0x71 (blue on light grey), then the active frame 0x1F (bright
  // white on blue); the shadow 0x08 (dark grey on black) two columns wide;
  // the classic colours as their nearest 256-colour entries.
  const std::string colours = tmux_->CaptureRowColors(2);
  EXPECT_EQ(colours.rfind("\033[38;5;19m\033[48;5;248m░░░░░\033[38;5;231m\033[48;5;19m╔", 0), 0u) << colours;
  const std::string shadowed = tmux_->CaptureRowColors(5);
  EXPECT_NE(shadowed.find("║\033[38;5;240m\033[48;5;16m░░\033[38;5;19m\033[48;5;248m░"), std::string::npos)
      << shadowed;
  // Drawn inside the handler, shown while it still sleeps.
  tmux_->SendKeys({"F2"});
  EXPECT_TRUE(tmux_->WaitForRow(4, "Count: 1", 250)) << tmux_->Capture();
  tmux_->SendKeys({"M-x"});
  EXPECT_TRUE(tmux_->WaitFor("exit 0")) << tmux_->Capture();
}

TEST_F(FrameworkE2E, ResizeMovesTheStatusLineAndGrowsTheDesktop) {
  tmux_->Resize(100, 30);
  ASSERT_TRUE(tmux_->WaitForRow(29, " Alt+X Exit  F2 Count")) << tmux_->Capture();
  EXPECT_EQ(CharAt(tmux_->CaptureRow(28), 99), U'░') << tmux_->Capture();
  // The window follows in proportion (5 of 80 columns is 6 of 100) and still
  // takes commands.
  EXPECT_EQ(CharAt(tmux_->CaptureRow(2), 6), U'╔') << tmux_->Capture();
  tmux_->SendKeys({"F2"});
  EXPECT_TRUE(tmux_->WaitForRow(4, "Count: 1")) << tmux_->Capture();
  tmux_->SendKeys({"M-x"});
  EXPECT_TRUE(tmux_->WaitFor("exit 0")) << tmux_->Capture();
}

TEST_F(FrameworkE2E, QuitSignalDuringABoxEndsTheProgramOnItsNormalPath) {
  tmux_->SendKeys({"F3"});
  ASSERT_TRUE(tmux_->WaitFor(" Box ")) << tmux_->Capture();
  // Alt+X inside the box is discarded.
  tmux_->SendKeys({"M-x"});
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_NE(tmux_->Capture().find(" Box "), std::string::npos);
  const pid_t pid = ProbePid();
  ASSERT_GT(pid, 0);
  kill(pid, SIGTERM);
  // The box and the program ended, the terminal came back, then the signal.
  EXPECT_TRUE(tmux_->WaitFor("exit 143")) << tmux_->Capture();
  EXPECT_NE(tmux_->Capture().find("probe ended"), std::string::npos) << tmux_->Capture();
}

}  // namespace
