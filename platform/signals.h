// Signals: SIGINT, SIGTERM and SIGHUP ask the program to quit (it then ends on
// its normal path); crash signals restore the terminal and re-raise.
#pragma once

namespace platform {

// Installs the handlers. restoreTerminal is called from crash handlers and must
// be async-signal-safe.
void InstallSignalHandlers(void (*restoreTerminal)());
// True once a quitting signal has arrived; waits and loops end early.
bool QuitRequested();
// The signal that asked to quit, 0 if none.
int QuitSignal();
// A descriptor that becomes readable when a quitting signal arrives, for poll.
int QuitFd();
// Tests and the normal path may raise the request themselves.
void RequestQuit(int sig);
// After the program has ended on its normal path: if a signal asked it to quit,
// re-raise that signal with its default action so the exit status tells.
void ReraiseQuitSignal();

}  // namespace platform
