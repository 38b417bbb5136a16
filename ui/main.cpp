// The main program: start the platform, then the game, in a fixed order.
#include <cstdio>
#include <memory>
#include <string>

#include "game/settings.h"
#include "platform/clock.h"
#include "platform/exepath.h"
#include "platform/random.h"
#include "platform/services.h"
#include "platform/signals.h"
#include "platform/terminal.h"
#include "platform/tone_select.h"
#include "ui/app.h"
#include "ui/cli.h"
#include "ui/soundtest.h"

// Arguments that need no screen are answered first; otherwise the devices are opened, lent to the
// services, and released once the application is gone.
int main(int argc, char** argv) {
  // --help, --version and --sound-test answer without a terminal.
  int status = ParseArguments(argc, argv);
  if (status == kSoundTest) return RunSoundTest();
  if (status != kRunGame) return status;
  platform::SetArgv0(argv[0] ? argv[0] : "");

  std::string error;
  std::unique_ptr<platform::Terminal> terminal = platform::Terminal::Open(error);
  if (!terminal) {
    std::fprintf(stderr, "velmor: %s\n", error.c_str());
    return 1;
  }
  std::unique_ptr<platform::ToneDevice> tone = platform::OpenToneDevice();
  // Install receives raw pointers, the terminal filling two slots; the unique_ptrs here keep
  // ownership.
  platform::Install({terminal.get(), terminal.get(), &platform::SystemClock(), tone.get()});

  platform::Randomize();
  ExeDir = GetExeDir();
  RegisterSettings();

  // Declared outside the block because the result is needed after app is destroyed.
  bool windowMade;
  {
    auto app = std::make_unique<TGameApp>();
    windowMade = app->GameDialog != nullptr;
    if (windowMade) app->Run();
  }

  NoSound();
  // Replaces the device pointers before the resets below would leave them dangling.
  platform::Install({});
  tone.reset();
  terminal.reset();
  // Reported only after the terminal object is destroyed.
  if (!windowMade) {
    std::fprintf(stderr, "velmor: the game window could not be created\n");
    return 1;
  }
  // Comes last, so teardown is complete even if this call never returns.
  platform::ReraiseQuitSignal();
  return 0;
}
