// The application harness: fakes installed, the event loop pumped, hangs
// turned into failures.
#include "tests/support/app_fixture.h"

#include "tui/screen_writer.h"

namespace testsupport {
namespace {

// Blocking reads that find the input dry before a Pump gives up.
constexpr int kDryReadLimit = 100;

}  // namespace

AppHarness::AppHarness(int width, int height, platform::ColorMode mode)
    : screen_(width, height, mode), saved_(platform::Current()) {
  platform::Install({&screen_, &input_, &clock_, &tone_});
  input_.SetOnEmpty([this](platform::ScriptedInput& in) { OnInputEmpty(in); });
}

AppHarness::~AppHarness() {
  app_.reset();
  platform::Install(saved_);
}

void AppHarness::MouseDown(int x, int y, uint8_t buttons) {
  input_.PushMouse(platform::InputEvent::Press, x, y, buttons);
}

void AppHarness::MouseMove(int x, int y, uint8_t buttons) {
  input_.PushMouse(platform::InputEvent::Move, x, y, buttons);
}

void AppHarness::MouseUp(int x, int y) {
  input_.PushMouse(platform::InputEvent::Release, x, y, 0);
}

void AppHarness::OnInputEmpty(platform::ScriptedInput& in) {
  // A look with timeout 0 (EventAvail) may well find nothing.
  if (in.LastTimeout() == 0) return;
  if (!idle_.empty()) {
    auto action = std::move(idle_.front());
    idle_.pop_front();
    dryReads_ = 0;
    action();
    return;
  }
  if (running_) {
    in.PushQuit();
    return;
  }
  if (++dryReads_ == kDryReadLimit) {
    ADD_FAILURE() << "The input ran dry inside a loop that waits for more (a modal box or "
                     "mouse tracking still open?); ending it with a quit. Screen:\n"
                  << Picture();
    in.PushQuit();
  }
}

bool AppHarness::HasWork() {
  // A quit already seen still has to reach the program as cmQuit.
  return input_.Pending() > 0 || app_->HasPendingEvent() || QuitPending();
}

void AppHarness::Pump() {
  if (!app_) return;
  dryReads_ = 0;
  while (!quitted_) {
    if (!HasWork()) {
      if (idle_.empty()) break;
      auto action = std::move(idle_.front());
      idle_.pop_front();
      action();
      continue;
    }
    app_->RunOnce();
    if (app_->EndState == cmQuit) quitted_ = true;
  }
  tvdraw::Flush();
}

void AppHarness::Run() {
  if (!app_) return;
  running_ = true;
  app_->Run();
  running_ = false;
  quitted_ = true;
  tvdraw::Flush();
}

std::string AppHarness::Picture() const {
  return screen_.Dump() + "Attributes:\n" + screen_.AttrMap();
}

}  // namespace testsupport
