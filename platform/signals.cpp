// Quit, stop and continue requests through flags and a self-pipe; terminal
// restore on the signals that end the process.
#include "platform/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <iterator>

#include "platform/services.h"
#include "platform/tone_console.h"

namespace platform {
namespace {

volatile sig_atomic_t quitSignal = 0;
volatile sig_atomic_t quitFlag = 0;
volatile sig_atomic_t stopFlag = 0;
volatile sig_atomic_t contFlag = 0;
int pipeFds[2] = {-1, -1};
// Set after each write to the pipe (a handler may run on another thread), so
// that a drain with nothing written costs no read.
std::atomic<bool> pipeWritten{false};
static_assert(std::atomic<bool>::is_always_lock_free, "used in signal handlers");
void (*restore)() = nullptr;
JobControlHooks jobHooks;
uint16_t resumeHz = 0;  // the tone a stop cut, until the next call
unsigned resumeChanges = 0;

const int kQuitSignals[] = {SIGINT, SIGTERM, SIGHUP};
// Default action core dump or terminate, apart from the quitting ones and the
// two that become write errors.
// clang-format off
const int kFatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS,    SIGFPE,  SIGILL,  SIGQUIT, SIGTRAP,
                             SIGSYS,  SIGXCPU, SIGUSR1,   SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
                             SIGIO,   SIGPWR,  SIGSTKFLT};
// clang-format on
// A full pipe or file is an error return of write, which the code handles.
const int kIgnoredSignals[] = {SIGPIPE, SIGXFSZ};

void Handle(int sig, void (*fn)(int), int flags, bool blockAll = false) {
  struct sigaction sa = {};
  sa.sa_handler = fn;
  if (blockAll)
    sigfillset(&sa.sa_mask);
  else
    sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  sigaction(sig, &sa, nullptr);
}

void Unblock(int sig) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void EnsurePipe() {
  if (pipeFds[0] >= 0) return;
  if (pipe2(pipeFds, O_NONBLOCK | O_CLOEXEC) != 0) pipeFds[0] = pipeFds[1] = -1;
}

// Async-signal-safe: one write; a full pipe is readable already.
void Wake() {
  if (pipeFds[1] < 0) return;
  int saved = errno;
  char c = 's';
  ssize_t r = write(pipeFds[1], &c, 1);
  (void)r;
  pipeWritten = true;
  errno = saved;
}

void Note(int sig) {
  if (quitSignal == 0) quitSignal = sig;
  quitFlag = 1;
  Wake();
}

void OnQuit(int sig) { Note(sig); }

volatile sig_atomic_t ttyStop = 0;  // the pending stop came by SIGTTIN or SIGTTOU
void HandleTtyStops(bool on);

// SIGTTIN and SIGTTOU are also what the terminal sends a process that reads
// or sets it from the background; the call is then made again, so from now
// on they stop the process at once, until the stop noted here is carried out.
void OnStop(int sig) {
  stopFlag = 1;
  if (sig == SIGTTIN || sig == SIGTTOU) {
    ttyStop = 1;
    HandleTtyStops(false);
  }
  Wake();
}

void OnCont(int) {
  contFlag = 1;
  Wake();
}

std::atomic_flag ending = ATOMIC_FLAG_INIT;

// Runs with every signal blocked, so that a second one (of any kind) waits
// until the terminal is given back, however slowly the terminal reads.
void OnFatal(int sig) {
  // Another thread is giving the terminal back already and ends the process.
  if (ending.test_and_set()) {
    for (;;) pause();
  }
  if (restore) restore();
  // A tone on the console speaker would sound on after the end.
  SilenceConsoleSpeaker();
  // Raised while blocked, the signal takes its default action as soon as it
  // is let through.
  Handle(sig, SIG_DFL, 0);
  raise(sig);
  Unblock(sig);
  _exit(128 + sig);
}

void DefaultAndRaise(int sig) {
  Handle(sig, SIG_DFL, 0);
  Unblock(sig);
  raise(sig);
}

template <typename F>
void ForEachFatal(F f) {
  for (int sig : kFatalSignals) f(sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) f(sig);
}

void DrainPipe() {
  // Waits call this at every clock reading: without a signal it costs no read.
  if (!pipeWritten.exchange(false)) return;
  char buf[64];
  while (pipeFds[0] >= 0 && read(pipeFds[0], buf, sizeof buf) > 0) {
  }
  // What is still to do keeps the pipe readable.
  if (quitFlag) Wake();
}

// Stops the process until SIGCONT with the default action of SIGTSTP, which
// does nothing in an orphaned process group (no shell could continue it).
void StopHere() {
  Handle(SIGTSTP, SIG_DFL, 0);
  Unblock(SIGTSTP);
  raise(SIGTSTP);
  Handle(SIGTSTP, OnStop, SA_RESTART);
}

void HandleTtyStops(bool on) {
  for (int sig : {SIGTTIN, SIGTTOU}) Handle(sig, on ? OnStop : SIG_DFL, on ? SA_RESTART : 0);
}

void HandleStops(bool jobs) {
  Handle(SIGTSTP, jobs ? OnStop : SIG_DFL, jobs ? SA_RESTART : 0);
  HandleTtyStops(jobs);
}

}  // namespace

void InstallSignalHandlers(void (*restoreTerminal)(), JobControlHooks hooks) {
  EnsurePipe();
  restore = restoreTerminal;
  jobHooks = hooks;
  for (int sig : kQuitSignals) Handle(sig, OnQuit, SA_RESTART);
  ForEachFatal([](int sig) { Handle(sig, OnFatal, 0, true); });
  for (int sig : kIgnoredSignals) Handle(sig, SIG_IGN, 0);
  const bool jobs = hooks.leave && hooks.reenter;
  HandleStops(jobs);
  Handle(SIGCONT, jobs ? OnCont : SIG_DFL, jobs ? SA_RESTART : 0);
  stopFlag = 0;
  contFlag = 0;
  ttyStop = 0;
}

void UninstallSignalHandlers() {
  for (int sig : kQuitSignals) Handle(sig, SIG_DFL, 0);
  ForEachFatal([](int sig) { Handle(sig, SIG_DFL, 0); });
  for (int sig : kIgnoredSignals) Handle(sig, SIG_DFL, 0);
  HandleStops(false);
  Handle(SIGCONT, SIG_DFL, 0);
  restore = nullptr;
  jobHooks = {};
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
  const int sig = quitSignal;
  if (std::find(std::begin(kQuitSignals), std::end(kQuitSignals), sig) != std::end(kQuitSignals)) DefaultAndRaise(sig);
}

bool JobControlPending() { return stopFlag != 0 || contFlag != 0; }

bool ServiceSignals() {
  // A tone cut by a stop sounds again for what is left of its wait: the wait
  // calls again only if time is left, and nobody has started or stopped a
  // tone since.
  if (resumeHz && ToneChanges() == resumeChanges && !quitFlag) Sound(resumeHz);
  resumeHz = 0;
  // First, so that a signal from now on leaves the pipe readable again.
  DrainPipe();
  if (!JobControlPending()) return QuitRequested();
  // A stop by the terminal itself (reading or setting it from the
  // background) has been carried out already when a continue came after it.
  if (stopFlag && ttyStop && contFlag) stopFlag = 0;
  // Our own calls on the terminal from here on stop the process by the
  // default action when it is in the background (reenter waits so).
  HandleTtyStops(false);
  ttyStop = 0;
  if (stopFlag && !quitFlag && jobHooks.leave) {
    stopFlag = 0;
    const uint16_t hz = SoundingHz();
    if (hz) NoSound();
    jobHooks.leave();
    contFlag = 0;
    StopHere();
    // Continued (or never stopped): the terminal is ours again.
    contFlag = 1;
    resumeHz = hz;
    resumeChanges = ToneChanges();
  }
  stopFlag = 0;
  if (contFlag && jobHooks.reenter) {
    contFlag = 0;
    jobHooks.reenter();
  }
  contFlag = 0;
  HandleTtyStops(jobHooks.leave && jobHooks.reenter);
  return QuitRequested();
}

bool ToneResumePending() { return resumeHz != 0; }

bool EndsProcessByDefault(int sig) {
  for (int s : kQuitSignals)
    if (s == sig) return true;
  for (int s : kFatalSignals)
    if (s == sig) return true;
  return sig >= SIGRTMIN && sig <= SIGRTMAX;
}

}  // namespace platform
