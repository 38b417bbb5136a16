// Probe programs: own path, probe switch, application on the real terminal.
#include "tests/support/probe.h"

#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "platform/clock.h"
#include "platform/services.h"
#include "platform/signals.h"
#include "platform/terminal.h"
#include "platform/tone_silent.h"

namespace testsupport {

std::string SelfPath() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, size_t(n)) : "";
}

bool ProbeWhen(const char* envVar, int (*probe)()) {
  if (std::getenv(envVar)) std::exit(probe());
  return false;
}

int RunOnTerminal(const std::function<void()>& run, const std::function<void()>& closed) {
  std::string error;
  std::unique_ptr<platform::Terminal> t = platform::Terminal::Open(error);
  if (!t) return 2;
  platform::SilentTone tone;
  platform::Install({t.get(), t.get(), &platform::SystemClock(), &tone});
  run();
  platform::Install({});
  t.reset();
  if (closed) closed();
  platform::ReraiseQuitSignal();
  return 0;
}

}  // namespace testsupport
