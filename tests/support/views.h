// Small views and applications that framework tests put around the code they
// test: a control that takes the keyboard, an application that notes the
// commands it gets, and the colours of a screen row as runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/app_fixture.h"
#include "tui/event.h"
#include "tui/program.h"
#include "tui/view.h"

namespace testsupport {

// A focusable control that, when eats, uses every key it gets while it has
// the focus, like an input line would; otherwise it lets them pass.
class KeyEater : public TView {
 public:
  explicit KeyEater(const TRect& r, bool eats = true);
  void HandleEvent(TEvent& event) override;

 private:
  bool eats_;
};

// An application that notes every command it gets, in order, and keeps it
// from going further; cmQuit is noted before the application acts on it. The
// derived class calls Setup() in its constructor.
class RecordingApp : public TApplication {
 public:
  void HandleEvent(TEvent& event) override;
  std::vector<uint16_t> commands;

 protected:
  RecordingApp() : TApplication(DeferSetup{}) {}
};

// Attribute runs of n cells of row y from x, like "70x1 74x2".
std::string Runs(const AppHarness& h, int x, int y, int n);

}  // namespace testsupport
