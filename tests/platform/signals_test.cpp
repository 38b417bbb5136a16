// Signals: quit requests through the flag and the pipe, re-raise after the
// normal path, and the restore callback on crash signals. Each case runs in
// a child process of its own (death tests), as handlers are process-wide.
#include "platform/signals.h"

#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

namespace {

void Restore() {
  const char msg[] = "terminal restored\n";
  ssize_t w = write(STDERR_FILENO, msg, sizeof msg - 1);
  (void)w;
}

// Dying children leave no core files behind.
void NoCore() {
  rlimit r = {0, 0};
  setrlimit(RLIMIT_CORE, &r);
}

bool Readable(int fd) {
  pollfd p = {fd, POLLIN, 0};
  return poll(&p, 1, 0) == 1;
}

// Exits 0 only when the signal was noted as a quit request and nothing else happened.
[[noreturn]] void RaiseQuitAndReraise(int sig) {
  platform::InstallSignalHandlers(Restore);
  if (platform::QuitRequested() || Readable(platform::QuitFd())) _exit(10);
  raise(sig);
  if (!platform::QuitRequested()) _exit(11);
  if (platform::QuitSignal() != sig) _exit(12);
  if (!Readable(platform::QuitFd())) _exit(13);
  raise(SIGTERM);  // a second signal does not replace the first
  if (platform::QuitSignal() != sig) _exit(14);
  platform::ReraiseQuitSignal();
  _exit(15);  // not reached: the re-raise ends the process
}

TEST(SignalsDeathTest, QuitSignalsAreNotedThenReraised) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    EXPECT_EXIT(RaiseQuitAndReraise(sig), testing::KilledBySignal(sig), "") << sig;
  }
}

TEST(SignalsDeathTest, RequestWithoutSignalEndsNormally) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        platform::RequestQuit(0);
        if (!platform::QuitRequested() || !Readable(platform::QuitFd())) _exit(1);
        platform::ReraiseQuitSignal();  // nothing to re-raise
        _exit(7);
      },
      testing::ExitedWithCode(7), "");
}

TEST(SignalsDeathTest, CrashSignalsRestoreThenDie) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGQUIT}) {
    EXPECT_EXIT(
        {
          NoCore();
          platform::InstallSignalHandlers(Restore);
          raise(sig);
          _exit(0);
        },
        testing::KilledBySignal(sig), "terminal restored")
        << sig;
  }
  EXPECT_EXIT(
      {
        NoCore();
        platform::InstallSignalHandlers(Restore);
        std::abort();
      },
      testing::KilledBySignal(SIGABRT), "terminal restored");
}

}  // namespace
