// Probe programs: own path, probe switch, application on the real terminal.
#include "tests/support/probe.h"

#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "tui/terminal_run.h"

namespace testsupport {

// Lets a test program run itself again as a probe: it finds its own executable through /proc and
// exits with the probe's result when the variable is set.
std::string SelfPath() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  // readlink writes no terminating null, so the length comes from n.
  return n > 0 ? std::string(buf, size_t(n)) : "";
}

bool ProbeWhen(const char* envVar, int (*probe)()) {
  if (std::getenv(envVar)) std::exit(probe());
  return false;
}

int RunOnTerminal(const std::function<void()>& run, const std::function<void()>& closed) {
  const int status = ::RunOnTerminal(
      nullptr,
      [&] {
        run();
        return 0;
      },
      {}, closed);
  return status == kNoTerminal ? 2 : status;
}

}  // namespace testsupport
