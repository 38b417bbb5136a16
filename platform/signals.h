// Signals: SIGINT, SIGTERM and SIGHUP ask the program to quit (it then ends on
// its normal path); every other signal whose default action ends the process
// restores the terminal and re-raises; SIGPIPE and SIGXFSZ are ignored, so
// that writes fail and the code handles them; SIGTSTP and SIGCONT are job
// control, carried out on the main thread by ServiceSignals.
#pragma once

namespace platform {

// What job control does to the terminal. Called on the main thread only.
struct JobControlHooks {
  void (*leave)() = nullptr;    // give the terminal back before the stop
  void (*reenter)() = nullptr;  // take it again and repaint, after SIGCONT
};

// Installs the handlers. restoreTerminal is called from fatal handlers and
// must be async-signal-safe. The job control hooks may be left empty.
void InstallSignalHandlers(void (*restoreTerminal)(), JobControlHooks hooks = {});
// Puts every handler back to the default action (SIGPIPE and SIGXFSZ too).
void UninstallSignalHandlers();
// True once a quitting signal has arrived; waits and loops end early.
bool QuitRequested();
// The signal that asked to quit, 0 if none.
int QuitSignal();
// A descriptor that becomes readable when a quitting signal, a stop request
// or a continue arrives, for poll. ServiceSignals empties it.
int QuitFd();
// Tests and the normal path may raise the request themselves.
void RequestQuit(int sig);
// After the program has ended on its normal path: if a signal asked it to quit,
// re-raise that signal with its default action so the exit status tells.
void ReraiseQuitSignal();

// Carries out what the handlers noted: a pending stop (leave, silence the
// tone, stop until SIGCONT, reenter and sound again) and a pending continue
// (reenter). Returns QuitRequested(), so a wait can pass it as its stop test.
bool ServiceSignals();
// True while a stop or continue is waiting for ServiceSignals.
bool JobControlPending();
// True while a tone cut by a stop waits to sound again at ServiceSignals'
// next call, so that a wait asks again soon rather than at its end.
bool ToneResumePending();

// True for the signals handled as ending the process: the quitting ones, the
// fatal ones and the real-time ones (not SIGPIPE and SIGXFSZ, ignored).
bool EndsProcessByDefault(int sig);

}  // namespace platform
