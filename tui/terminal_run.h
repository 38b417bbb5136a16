// Running a program on the real terminal: the start-up and shut-down that the
// game, the examples, the probes and the benchmarks share.
#pragma once

#include <functional>
#include <memory>

#include "platform/tone.h"

// What RunOnTerminal returns when the terminal cannot be opened.
constexpr int kNoTerminal = -1;

// Opens the terminal (on failure writes "name: why" to standard error when
// name is given, and returns kNoTerminal), then the tone device openTone
// gives (silence without one), installs both with the system clock and calls
// run, which builds and runs the application and gives the exit status. Then
// silences the tone, uninstalls and closes the device and the terminal (which
// restores it), calls restored when given, and, when run gave 0, raises again
// a quit signal that ended the run, so the parent sees how it ended.
int RunOnTerminal(const char* name, const std::function<int()>& run,
                  const std::function<std::unique_ptr<platform::ToneDevice>()>& openTone = {},
                  const std::function<void()>& restored = {});
