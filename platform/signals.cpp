// Quit requests through a self-pipe, and terminal restore on crash signals.
#include "platform/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace platform {
namespace {

volatile sig_atomic_t quitSignal = 0;
volatile sig_atomic_t quitFlag = 0;
int pipeFds[2] = {-1, -1};
void (*restore)() = nullptr;

const int kQuitSignals[] = {SIGINT, SIGTERM, SIGHUP};
const int kCrashSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGQUIT};

void EnsurePipe() {
  if (pipeFds[0] >= 0) return;
  if (pipe2(pipeFds, O_NONBLOCK | O_CLOEXEC) != 0) pipeFds[0] = pipeFds[1] = -1;
}

// Async-signal-safe: flags and one write.
void Note(int sig) {
  int saved = errno;
  if (quitSignal == 0) quitSignal = sig;
  quitFlag = 1;
  if (pipeFds[1] >= 0) {
    char c = 'q';
    ssize_t r = write(pipeFds[1], &c, 1);  // a full pipe is readable already
    (void)r;
  }
  errno = saved;
}

void OnQuit(int sig) { Note(sig); }

void OnCrash(int sig) {
  if (restore) restore();
  // The handler was installed with SA_RESETHAND | SA_NODEFER: this raise
  // takes the default action at once.
  signal(sig, SIG_DFL);
  raise(sig);
}

void Handle(int sig, void (*fn)(int), int flags) {
  struct sigaction sa = {};
  sa.sa_handler = fn;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  sigaction(sig, &sa, nullptr);
}

void DefaultAndRaise(int sig) {
  Handle(sig, SIG_DFL, 0);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
}

}  // namespace

void InstallSignalHandlers(void (*restoreTerminal)()) {
  EnsurePipe();
  restore = restoreTerminal;
  for (int sig : kQuitSignals) Handle(sig, OnQuit, SA_RESTART);
  for (int sig : kCrashSignals) Handle(sig, OnCrash, SA_RESETHAND | SA_NODEFER);
}

bool QuitRequested() { return quitFlag != 0; }
int QuitSignal() { return quitSignal; }

int QuitFd() {
  EnsurePipe();
  return pipeFds[0];
}

void RequestQuit(int sig) {
  EnsurePipe();
  Note(sig);
}

void ReraiseQuitSignal() {
  int sig = quitSignal;
  if (sig == SIGINT || sig == SIGTERM || sig == SIGHUP) DefaultAndRaise(sig);
}

}  // namespace platform
