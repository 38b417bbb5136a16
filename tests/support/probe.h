// Test programs that start themselves again as a probe inside tmux: the
// program's own path, the switch into probe mode, and running an application
// on the real terminal.
#pragma once

#include <functional>
#include <string>

namespace testsupport {

// This program's own path, "" if it cannot be read.
std::string SelfPath();

// When the environment variable envVar is set, runs probe and exits with its
// result (meant for a namespace-scope initializer, before any test runs);
// otherwise returns false.
bool ProbeWhen(const char* envVar, int (*probe)());

// Opens the terminal, installs it with the system clock and a silent tone,
// calls run (which builds and runs the application), uninstalls and closes the
// terminal, calls closed when given, and passes on a quit signal that came
// meanwhile. Returns 0, or 2 when the terminal does not open.
int RunOnTerminal(const std::function<void()>& run, const std::function<void()>& closed = {});

}  // namespace testsupport
