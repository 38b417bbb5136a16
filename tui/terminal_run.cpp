// Start-up and shut-down on the real terminal.
#include "tui/terminal_run.h"

#include <cstdio>
#include <string>

#include "platform/clock.h"
#include "platform/services.h"
#include "platform/signals.h"
#include "platform/terminal.h"
#include "platform/tone_silent.h"

// Brackets one application run with setting up and taking down its terminal and tone device. Both
// objects are owned here and only lent to platform::Install, so they are uninstalled before they
// are destroyed. The restored callback and the re-raised signal come after the terminal is closed,
// when ordinary output works again.
int RunOnTerminal(const char* name, const std::function<int()>& run,
                  const std::function<std::unique_ptr<platform::ToneDevice>()>& openTone,
                  const std::function<void()>& restored) {
  std::string error;
  std::unique_ptr<platform::Terminal> terminal = platform::Terminal::Open(error);
  if (!terminal) {
    if (name) std::fprintf(stderr, "%s: %s\n", name, error.c_str());
    return kNoTerminal;
  }
  std::unique_ptr<platform::ToneDevice> tone;
  if (openTone) tone = openTone();
  if (!tone) tone = std::make_unique<platform::SilentTone>();
  platform::Install({terminal.get(), terminal.get(), &platform::SystemClock(), tone.get()});

  const int status = run();

  NoSound();
  platform::Install({});
  tone.reset();
  terminal.reset();
  if (restored) restored();
  if (status == 0) platform::ReraiseQuitSignal();
  return status;
}
