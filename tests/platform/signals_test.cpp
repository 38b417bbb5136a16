// Signals: quit requests through the flag and the pipe, re-raise after the
// normal path, and the restore callback on crash signals. Each case runs in
// a child process of its own (death tests), as handlers are process-wide.
#include "platform/signals.h"

#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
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

TEST(SignalsDeathTest, EveryOtherEndingSignalRestoresThenDies) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGQUIT, SIGTRAP, SIGSYS, SIGXCPU, SIGUSR1,
                  SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSTKFLT, SIGRTMIN,
                  SIGRTMAX}) {
    EXPECT_TRUE(platform::EndsProcessByDefault(sig)) << sig;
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

// Signals that come while the terminal is being given back (here: raised by
// the restore itself) wait until it is done, the same one again or others.
void RestoreUnderFire() {
  const char start[] = "restoring\n", done[] = "all of it\n";
  ssize_t w = write(STDERR_FILENO, start, sizeof start - 1);
  for (int sig : {SIGQUIT, SIGUSR1, SIGSEGV, SIGTERM}) raise(sig);
  w = write(STDERR_FILENO, done, sizeof done - 1);
  (void)w;
}

TEST(SignalsDeathTest, SignalsDuringTheRestoreWaitUntilItIsWritten) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        NoCore();
        platform::InstallSignalHandlers(RestoreUnderFire);
        raise(SIGQUIT);
        _exit(0);
      },
      testing::KilledBySignal(SIGQUIT), "restoring\nall of it\n");
}

// A write to a closed pipe or past the file size limit fails instead.
TEST(SignalsDeathTest, PipeAndFileSizeSignalsAreIgnored) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        platform::InstallSignalHandlers(Restore);
        raise(SIGPIPE);
        raise(SIGXFSZ);
        int fds[2];
        if (pipe(fds) != 0) _exit(1);
        close(fds[0]);
        if (write(fds[1], "x", 1) != -1 || errno != EPIPE) _exit(2);
        if (platform::QuitRequested() || platform::EndsProcessByDefault(SIGPIPE)) _exit(3);
        _exit(7);
      },
      testing::ExitedWithCode(7), "");
}

int left = 0, back = 0;

// Exits 7 when a stop request was only noted by the handler and then carried
// out by ServiceSignals: leave, stop, reenter; and a continue alone reenters.
[[noreturn]] void StopThenContinue() {
  // A session of its own: no shell could continue it, so the stop itself is
  // skipped, as in any orphaned process group.
  setsid();
  platform::JobControlHooks hooks;
  hooks.leave = [] { ++left; };
  hooks.reenter = [] { ++back; };
  platform::InstallSignalHandlers(Restore, hooks);
  raise(SIGTSTP);
  if (left != 0 || !platform::JobControlPending()) _exit(1);
  if (platform::ServiceSignals()) _exit(2);  // no quit
  if (left != 1 || back != 1 || platform::JobControlPending()) _exit(3);
  raise(SIGCONT);
  platform::ServiceSignals();
  if (left != 1 || back != 2) _exit(4);
  _exit(7);
}

TEST(SignalsDeathTest, StopRequestLeavesAndReentersOnTheMainThread) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(StopThenContinue(), testing::ExitedWithCode(7), "");
}

}  // namespace
