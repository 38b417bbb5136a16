// The terminal: set up and given back through ncursesw, drawn by TermOutput
// in one write per flush, input bytes read from stdin and decoded here,
// resize via SIGWINCH.
#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include "platform/terminal.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>

#include "platform/signals.h"

namespace platform {
namespace {

constexpr char kMouseOn[] = "\033[?1002h\033[?1006h";
constexpr char kMouseOff[] = "\033[?1006l\033[?1002l";

void WriteAll(const char* s, size_t n);

// Alt keys as an ESC prefix (xterm's metaSendsEscape and altSendsEscape
// modes) instead of the 8-bit Meta that xterm and mlterm send by default.
// xterm saves the player's modes first and restores them on the way out;
// mlterm knows only the first mode, set and reset.
constexpr char kXtermAltKeysOn[] = "\033[?1036;1039s\033[?1036;1039h";
constexpr char kXtermAltKeysOff[] = "\033[?1036;1039r";
constexpr char kMltermAltKeysOn[] = "\033[?1036h";
constexpr char kMltermAltKeysOff[] = "\033[?1036l";
const char* altKeysOn = nullptr;  // null: the terminal sends ESC-prefixed Alt already
const char* altKeysOff = nullptr;

bool TermStarts(const char* prefix) {
  const char* term = std::getenv("TERM");
  return term != nullptr && std::strncmp(term, prefix, std::strlen(prefix)) == 0;
}

// Only to terminals that say they take these modes; others (urxvt, st, VTE,
// tmux, screen) send ESC-prefixed Alt already.
void AltKeysOn() {
  altKeysOn = altKeysOff = nullptr;
  if (TermStarts("xterm")) {
    altKeysOn = kXtermAltKeysOn;
    altKeysOff = kXtermAltKeysOff;
  } else if (TermStarts("mlterm")) {
    altKeysOn = kMltermAltKeysOn;
    altKeysOff = kMltermAltKeysOff;
  }
  if (altKeysOn) WriteAll(altKeysOn, std::strlen(altKeysOn));
}

// A real xterm (it names its version in the environment, which tmux and GNU
// screen inside it inherit) or mlterm may still send 8-bit Meta: the modes
// above are not passed on by a multiplexer, and may be turned off. Then those
// bytes are Alt keys: the game has no text input a Latin-1 letter could mean.
bool SendsMetaBytes() { return std::getenv("XTERM_VERSION") != nullptr || TermStarts("mlterm"); }

// What the crash handlers need, prepared while it is safe to allocate.
volatile sig_atomic_t active = 0;
char resetString[256];
size_t resetLength = 0;
char enterString[256];
size_t enterLength = 0;
struct termios savedTermios;    // the shell's modes, given back on every way out
struct termios programTermios;  // ours, taken again after a stop
bool haveTermios = false;
Terminal* openTerminal = nullptr;
int winchPipe[2] = {-1, -1};
bool atexitDone = false;

void OnWinch(int) {
  int saved = errno;
  char c = 'w';
  ssize_t r = write(winchPipe[1], &c, 1);
  (void)r;
  errno = saved;
}

void WriteAll(const char* s, size_t n) {
  while (n > 0) {
    ssize_t w = write(STDOUT_FILENO, s, n);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && (errno == EPIPE || errno == EIO)) {
      // The terminal has gone away: as if it had hung up.
      RequestQuit(SIGHUP);
      return;
    }
    if (w < 0 && errno == EAGAIN) {
      // A non-blocking stdout that is full: wait until it takes more.
      pollfd p = {STDOUT_FILENO, POLLOUT, 0};
      if (poll(&p, 1, 1000) > 0) continue;
      return;
    }
    if (w <= 0) return;
    s += w;
    n -= size_t(w);
  }
}

template <size_t N>
void Append(char (&buf)[N], size_t& len, const std::string& s) {
  if (len + s.size() >= N) return;
  std::memcpy(buf + len, s.data(), s.size());
  len += s.size();
}

// What leaving and taking the terminal again write, prepared while it is safe
// to allocate: crash handlers and job control use them as they are.
void PrepareStrings() {
  resetLength = 0;
  Append(resetString, resetLength, kMouseOff);
  Append(resetString, resetLength, Cap("sgr0"));
  Append(resetString, resetLength, Cap("rmacs"));  // the line-drawing set may be on (outside UTF-8)
  Append(resetString, resetLength, Cap("cnorm"));
  if (altKeysOff) Append(resetString, resetLength, altKeysOff);
  // Where the terminal has no alternate screen (or, like GNU screen, ignores
  // it) the shell goes on from the top of a clear screen; elsewhere the
  // alternate screen is cleared and left, and the shell's cursor comes back.
  Append(resetString, resetLength, Cap("clear"));
  Append(resetString, resetLength, Cap("rmcup"));
  enterLength = 0;
  Append(enterString, enterLength, Cap("smcup"));
  Append(enterString, enterLength, Cap("civis"));
  Append(enterString, enterLength, kMouseOn);
  if (altKeysOn) Append(enterString, enterLength, altKeysOn);
}

// Our tty modes: raw, except that the terminal's Ctrl+C, Ctrl+\ and Ctrl+Z
// stay signals, so that they work even while the program plays and reads
// nothing. NOFLSH keeps them from cutting output in the middle of a sequence.
void KeepSignalKeys() {
  struct termios t;
  if (tcgetattr(STDIN_FILENO, &t) != 0) return;
  t.c_lflag |= ISIG | NOFLSH;
  t.c_cc[VINTR] = 0x03;
  t.c_cc[VQUIT] = 0x1C;
  t.c_cc[VSUSP] = 0x1A;
  tcsetattr(STDIN_FILENO, TCSANOW, &t);
  programTermios = t;
}

volatile sig_atomic_t continued = 0;
void OnContinued(int) { continued = 1; }

// Started in the background: waits, stopped, until the shell brings the
// process to the foreground, without touching the terminal meanwhile. False
// when nobody could: the process group is orphaned or the stop is ignored.
bool WaitForForeground() {
  struct sigaction cont = {}, oldCont, stop = {}, oldStop;
  cont.sa_handler = OnContinued;
  sigemptyset(&cont.sa_mask);
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  bool ok = true;
  sigaction(SIGCONT, &cont, &oldCont);
  sigaction(SIGTTIN, &stop, &oldStop);
  sigset_t ttin;
  sigemptyset(&ttin);
  sigaddset(&ttin, SIGTTIN);
  sigprocmask(SIG_UNBLOCK, &ttin, nullptr);
  for (;;) {
    pid_t fg = tcgetpgrp(STDIN_FILENO);
    if (fg < 0 || fg == getpgrp()) break;
    continued = 0;
    kill(0, SIGTTIN);  // the whole job stops, as the terminal would stop it
    if (!continued) {
      ok = false;
      break;
    }
  }
  sigaction(SIGTTIN, &oldStop, nullptr);
  sigaction(SIGCONT, &oldCont, nullptr);
  return ok;
}

long long NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

}  // namespace

std::unique_ptr<Terminal> Terminal::Open(std::string& error) {
  if (active) {
    error = "the terminal is already in use";
    return nullptr;
  }
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    error = "standard input and output must be a terminal";
    return nullptr;
  }
  std::unique_ptr<Terminal> t(new Terminal);
  if (!t->Init(error)) return nullptr;
  return t;
}

bool Terminal::Init(std::string& error) {
  if (!WaitForForeground()) {
    error = "started in the background, and no shell can bring it to the foreground";
    return false;
  }
  setlocale(LC_ALL, "");
  // The terminal shows the locale's character set; the renderer writes in it.
  // Character widths are still looked up in UTF-8.
  const std::string codeset = nl_langinfo(CODESET);
  if (codeset != "UTF-8") setlocale(LC_CTYPE, "C.UTF-8");
  haveTermios = tcgetattr(STDIN_FILENO, &savedTermios) == 0;

  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') {
    error = "the terminal type is not set (TERM)";
    return false;
  }
  if (!CanAddressCursor(term, error)) return false;
  // ncurses keeps screens of its own at the terminal's size (three, 2.5 MB
  // at 300x100) that nothing draws through: told the screen is one column
  // wide it keeps them small. The size is found as ncurses finds it: the tty's, unless
  // LINES or COLUMNS say otherwise. (No other thread runs yet to read the
  // environment meanwhile.)
  int height = 0, width = 0;
  const bool narrow = ScreenSize(height, width);
  const char* oldLines = std::getenv("LINES");
  const char* oldCols = std::getenv("COLUMNS");
  const std::string keptLines = oldLines ? oldLines : "", keptCols = oldCols ? oldCols : "";
  if (narrow) {
    setenv("LINES", std::to_string(height).c_str(), 1);
    setenv("COLUMNS", "1", 1);
  }
  SCREEN* s = newterm(nullptr, stdout, stdin);
  if (narrow) {
    if (oldLines) setenv("LINES", keptLines.c_str(), 1);
    else unsetenv("LINES");
    if (oldCols) setenv("COLUMNS", keptCols.c_str(), 1);
    else unsetenv("COLUMNS");
  }
  if (s == nullptr) {
    error = std::string("unknown terminal type '") + term + "'";
    return false;
  }
  screen_ = s;
  set_term(s);
  lines_ = narrow ? height : LINES;
  cols_ = narrow ? width : COLS;
  raw();
  noecho();
  nonl();
  // No meta(): its string (smm) switches xterm to 8-bit Meta input.
  intrflush(stdscr, FALSE);
  typeahead(-1);  // we read stdin ourselves; pending input must not stop output
  leaveok(stdscr, TRUE);
  curs_set(0);
  mousemask(0, nullptr);

  colorCount_ = 0;
  if (has_colors() && start_color() == OK) colorCount_ = COLORS;
  // Pair 0 (only a fallback here) as the terminal's own colours, which also spares
  // a colour reset after every update.
  if (colorCount_ > 0) use_default_colors();
  mode_ = colorCount_ >= 8 ? ColorMode::Color : ColorMode::Monochrome;
  // A bare LF is a move straight down only when the tty adds no CR to it.
  struct termios tio;
  bool lfDown = tcgetattr(STDOUT_FILENO, &tio) == 0 && !((tio.c_oflag & OPOST) && (tio.c_oflag & ONLCR));
  TermCaps caps = TermCaps::FromTerminfo(lfDown, codeset);
  decoder_.SetCharset(codeset == "UTF-8", SendsMetaBytes());
  if (mode_ != ColorMode::Color) caps.colors = 0;
  output_ = std::make_unique<TermOutput>(std::move(caps));

  AltKeysOn();
  PrepareStrings();
  active = 1;
  openTerminal = this;
  if (!atexitDone) {
    atexitDone = true;
    std::atexit(&Terminal::EmergencyRestore);
  }
  InstallSignalHandlers(&Terminal::EmergencyRestore, {&Terminal::LeaveForStop, &Terminal::Reenter});

  if (winchPipe[0] < 0 && pipe2(winchPipe, O_NONBLOCK | O_CLOEXEC) != 0) winchPipe[0] = winchPipe[1] = -1;
  if (winchPipe[1] >= 0) {
    struct sigaction sa = {};
    sa.sa_handler = OnWinch;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &sa, nullptr);
  }

  ResizeBuffers();
  erase();
  refresh();
  // Last: ncurses applies its own copy of the modes on each change.
  KeepSignalKeys();
  WriteAll(kMouseOn, sizeof kMouseOn - 1);
  return true;
}

Terminal::~Terminal() {
  if (screen_ == nullptr) return;
  signal(SIGWINCH, SIG_DFL);
  // Crash handlers stay, with nothing left to restore; job control ends.
  InstallSignalHandlers(&Terminal::EmergencyRestore);
  openTerminal = nullptr;
  // Given back by our own writes, not endwin(): that moves the cursor to
  // the bottom line (through stdio, flushed only at exit, so after the main
  // screen is back: the shell's prompt jumped to the bottom).
  EmergencyRestore();
  delscreen(static_cast<SCREEN*>(screen_));
  for (int& fd : winchPipe) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

// The tty's size, where the variables LINES and COLUMNS (numbers above 0)
// do not give it; false when neither knows it.
bool Terminal::ScreenSize(int& height, int& width) {
  struct winsize ws {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0) {
    height = ws.ws_row;
    width = ws.ws_col;
  }
  auto number = [](const char* name, int& v) {
    const char* s = std::getenv(name);
    if (s == nullptr || *s == '\0') return;
    char* end = nullptr;
    const long n = std::strtol(s, &end, 0);
    if (*end == '\0' && n > 0 && n < 100000) v = int(n);
  };
  number("LINES", height);
  number("COLUMNS", width);
  return height > 0 && width > 0;
}

// Without cursor addressing (dumb, unknown) the screen cannot be drawn at all.
// Looked up before the screen is set up, which would already write to it.
bool Terminal::CanAddressCursor(const char* term, std::string& error) {
  int status = 0;
  if (setupterm(term, STDOUT_FILENO, &status) != OK) return true;  // unknown: newterm says so
  const char* cup = tigetstr("cup");
  const bool ok = cup != nullptr && cup != reinterpret_cast<char*>(-1) && *cup;
  del_curterm(cur_term);
  if (!ok) error = std::string("terminal type '") + term + "' cannot move the cursor";
  return ok;
}

void Terminal::EmergencyRestore() {
  // A fatal signal meanwhile waits until all of it is written.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  if (active) {
    active = 0;
    WriteAll(resetString, resetLength);
    if (haveTermios) tcsetattr(STDIN_FILENO, TCSANOW, &savedTermios);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

// ---- Job control ----

void Terminal::LeaveForStop() {
  if (!active || !openTerminal) return;
  WriteAll(resetString, resetLength);
  if (haveTermios) tcsetattr(STDIN_FILENO, TCSADRAIN, &savedTermios);
  openTerminal->left_ = true;
}

void Terminal::Reenter() {
  Terminal* t = openTerminal;
  if (!active || !t) return;
  // From the background this stops the process (SIGTTOU) until it is in the
  // foreground again, before anything is written.
  if (haveTermios) tcsetattr(STDIN_FILENO, TCSADRAIN, &programTermios);
  WriteAll(enterString, enterLength);
  t->left_ = false;
  // The screen may have changed size meanwhile; either way all of it is drawn again.
  struct winsize ws;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && (ws.ws_row != t->Height() || ws.ws_col != t->Width())) {
    t->TakeResize();
    return;  // the resize redraws everything
  }
  t->output_->Forget();
  t->Invalidate();
  t->Flush();
}

void Terminal::ResizeBuffers() {
  back_.Reset(cols_, lines_);
  touched_.assign(size_t(back_.height), 0);
  front_ = back_;
  invalid_ = true;
  if (output_) output_->Forget();
}

// ---- Output ----

void Terminal::SetCursor(int x, int y, bool visible) {
  cursorX_ = x;
  cursorY_ = y;
  cursorVisible_ = visible;
}

void Terminal::Flush() {
  if (left_) return;  // stopped: the shell has the screen
  outBuf_.resize(0);
  output_->Render(front_, back_, invalid_, outBuf_, &touched_);
  std::fill(touched_.begin(), touched_.end(), uint8_t(0));
  invalid_ = false;
  // Hidden, it still goes where the program puts it, for a screen reader.
  const bool inside = back_.Inside(cursorX_, cursorY_);
  output_->PlaceCursor(inside ? cursorX_ : -1, inside ? cursorY_ : -1, cursorVisible_ && inside, outBuf_);
  WriteAll(outBuf_.data(), outBuf_.size());
}

// ---- Input ----

void Terminal::Take(std::vector<InputEvent>& evs) {
  for (const auto& e : evs) queue_.Push(e);
  evs.clear();
}

void Terminal::TakeResize() {
  char buf[64];
  while (read(winchPipe[0], buf, sizeof buf) > 0) {
  }
  struct winsize ws;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    resizeterm(ws.ws_row, 1);  // ncurses' own screens stay one column wide
    lines_ = ws.ws_row;
    cols_ = ws.ws_col;
  }
  ResizeBuffers();
  // Several quick resizes are one.
  if (queue_.HasResize()) return;
  InputEvent ev;
  ev.kind = InputEvent::Resize;
  queue_.Push(ev);
}

void Terminal::ReadInput(long long now) {
  char buf[4096];
  ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
  if (n > 0) {
    lastByteMs_ = now;
    std::vector<InputEvent> evs;
    decoder_.Feed(std::string_view(buf, size_t(n)), evs);
    Take(evs);
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    // The terminal has gone away: as if it had hung up.
    inputClosed_ = true;
    RequestQuit(SIGHUP);
  }
}

void Terminal::Poll(int waitMs) {
  pollfd fds[3];
  int n = 0, in = -1, winch = -1, quit = -1;
  if (!inputClosed_) {
    in = n;
    fds[n++] = {STDIN_FILENO, POLLIN, 0};
  }
  if (winchPipe[0] >= 0) {
    winch = n;
    fds[n++] = {winchPipe[0], POLLIN, 0};
  }
  if (!quitDelivered_ && QuitFd() >= 0) {
    quit = n;
    fds[n++] = {QuitFd(), POLLIN, 0};
  }
  if (poll(fds, nfds_t(n), waitMs) <= 0) return;
  if (winch >= 0 && (fds[winch].revents & POLLIN)) TakeResize();
  if (in >= 0 && fds[in].revents) ReadInput(NowMs());
  if (quit >= 0 && (fds[quit].revents & POLLIN)) {
    ServiceSignals();
    if (QuitRequested()) {
      quitDelivered_ = true;
      InputEvent ev;
      ev.kind = InputEvent::Quit;
      queue_.Push(ev);
    }
  }
}

bool Terminal::Read(InputEvent& ev, int timeoutMs) {
  long long deadline = timeoutMs < 0 ? -1 : NowMs() + timeoutMs;
  bool polled = false;
  for (;;) {
    if (!queue_.Empty()) {
      // What has come meanwhile goes into the buffer first, so that a full
      // buffer drops it now rather than let it pile up in the tty.
      ReadWaiting();
      queue_.Pop(ev);
      return true;
    }
    long long now = NowMs();
    int escWait = decoder_.WaitMs();
    if (escWait >= 0 && now >= lastByteMs_ + escWait) {
      std::vector<InputEvent> evs;
      decoder_.Timeout(evs);
      Take(evs);
      continue;
    }
    if (deadline >= 0 && now >= deadline && polled) return false;
    long long wait = deadline < 0 ? -1 : std::max(deadline - now, 0LL);
    if (escWait >= 0) {
      long long left = lastByteMs_ + escWait - now;
      wait = wait < 0 ? left : std::min(wait, left);
    }
    Poll(int(wait));
    polled = true;
  }
}

void Terminal::ReadWaiting() {
  for (;;) {
    pollfd fd = {STDIN_FILENO, POLLIN, 0};
    if (inputClosed_ || poll(&fd, 1, 0) <= 0) break;
    ReadInput(NowMs());
  }
}

void Terminal::Discard() {
  // Whatever is readable now is decoded (so no sequence is cut in half) and dropped.
  ReadWaiting();
  // An ESC that has waited long enough is a lone Esc, typed before now.
  if (decoder_.WaitMs() >= 0 && NowMs() >= lastByteMs_ + decoder_.WaitMs()) {
    std::vector<InputEvent> evs;
    decoder_.Timeout(evs);
    Take(evs);
  }
  queue_.DropInput();
}

}  // namespace platform
