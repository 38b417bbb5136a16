// A framework application on an in-memory 80x25 screen with scripted input,
// a fake clock and a recording tone device, for tests of views, dialogs and
// whole programs.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/doubles/fake_clock.h"
#include "platform/doubles/memory_screen.h"
#include "platform/doubles/scripted_input.h"
#include "platform/services.h"
#include "platform/doubles/tone_recorder.h"
#include "tui/program.h"

namespace testsupport {

class AppHarness {
 public:
  // Installs the fakes (the services in place before come back afterwards).
  explicit AppHarness(int width = 80, int height = 25,
                      platform::ColorMode mode = platform::ColorMode::Color);
  // Destroys the application first, while the fakes are still installed.
  ~AppHarness();
  AppHarness(const AppHarness&) = delete;
  AppHarness& operator=(const AppHarness&) = delete;

  // Builds the application: a plain TApplication, or App(args...).
  template <class App = TApplication, class... Args>
  App& Start(Args&&... args) {
    app_.reset();
    auto app = std::make_unique<App>(std::forward<Args>(args)...);
    App& ref = *app;
    app_ = std::move(app);
    return ref;
  }
  TProgram& App() { return *app_; }
  bool HasApp() const { return app_ != nullptr; }
  // Destroys the application now (for tests of what its destruction does).
  void Stop() { app_.reset(); }

  platform::MemoryScreen& Screen() { return screen_; }
  const platform::MemoryScreen& Screen() const { return screen_; }
  platform::ScriptedInput& Input() { return input_; }
  const platform::ScriptedInput& Input() const { return input_; }
  platform::FakeClock& Clock() { return clock_; }
  const platform::FakeClock& Clock() const { return clock_; }
  platform::ToneRecorder& Tone() { return tone_; }
  const platform::ToneRecorder& Tone() const { return tone_; }

  // Input, queued for the next Pump or Run.
  void Key(uint16_t keyCode, uint8_t shift = 0) { input_.PushKey(keyCode, shift); }
  void Text(std::string_view utf8) { input_.PushText(utf8); }
  void Click(int x, int y) { input_.PushClick(x, y); }
  void MouseDown(int x, int y, uint8_t buttons = 1);
  void MouseMove(int x, int y, uint8_t buttons = 1);
  void MouseUp(int x, int y);
  void Resize(int width, int height) { input_.PushResize(&screen_, width, height); }
  void Quit() { input_.PushQuit(); }

  // Handles every event the input and the queue hold, as the program's loop
  // would, nested modal loops included, and returns once both are empty (or
  // the program has accepted cmQuit). Whenever the input runs dry inside a
  // loop that waits for more (a modal box, mouse tracking), the next WhenIdle
  // action runs; with none left, the test fails with a picture of the screen
  // and a quit ends the loops, so a test never hangs.
  void Pump();
  // Runs the program's own Run(); when the input runs dry (and no WhenIdle
  // action is left), a quit ends it.
  void Run();
  // Queues an action for the next time the input runs dry inside a loop; it
  // may look at the screen and push more input.
  void WhenIdle(std::function<void()> action) { idle_.push_back(std::move(action)); }
  size_t IdleActionsLeft() const { return idle_.size(); }
  // True once the program has accepted cmQuit during Pump or Run.
  bool Quitted() const { return quitted_; }

  // The screen as drawn (Shown: as last flushed to the display).
  platform::Cell CellAt(int x, int y) const { return screen_.At(x, y); }
  char32_t Char(int x, int y) const { return screen_.At(x, y).ch; }
  uint8_t Attr(int x, int y) const { return screen_.At(x, y).attr; }
  platform::Cell ShownAt(int x, int y) const { return screen_.Shown(x, y); }
  std::string Row(int y) const { return screen_.Text(y); }
  std::string Text(int x, int y, int n) const { return screen_.Text(x, y, n); }
  // Rows of text followed by the attribute map, for failure messages.
  std::string Picture() const;

 private:
  void OnInputEmpty(platform::ScriptedInput& in);
  bool HasWork();

  platform::MemoryScreen screen_;
  platform::ScriptedInput input_;
  platform::FakeClock clock_;
  platform::ToneRecorder tone_{clock_};
  platform::Services saved_;
  std::unique_ptr<TProgram> app_;
  std::deque<std::function<void()>> idle_;
  bool running_ = false;  // inside Run
  bool quitted_ = false;
  int dryReads_ = 0;
};

// A test with a harness whose screen is printed when the test fails.
class AppTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (HasFailure()) std::cout << "Screen at the end of the test:\n"
                                << h.Picture();
  }
  AppHarness h;
};

}  // namespace testsupport
