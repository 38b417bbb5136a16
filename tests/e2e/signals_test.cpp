// Every catchable signal whose default action ends the process, in each state
// of the game: the terminal is given back (tty modes, main screen, no mouse
// reports), the exit status tells the signal, the settings file is whole and
// no temporary file is left. SIGTERM, SIGHUP and SIGINT end on the normal path
// and save; SIGPIPE and SIGXFSZ are ignored; the rest end at once.
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/e2e/velmor_run.h"
#include "tests/support/shell.h"
#include "tests/support/tmux.h"

namespace {

enum class State {
  Idle,
  Melody,
  Options
};

const char* Name(State s) {
  switch (s) {
    case State::Idle: return "Idle";
    case State::Melody: return "Melody";
    case State::Options: return "Options";
  }
  return "";
}
void PrintTo(State s, std::ostream* os) { *os << Name(s); }

// How the game answers a signal.
enum class Answer {
  Quits,    // normal path: settings saved, then the signal's status
  Dies,     // terminal restored, then the signal's status; the file untouched
  Ignored,  // keeps running
};

Answer AnswerTo(int sig) {
  if (sig == SIGTERM || sig == SIGHUP || sig == SIGINT) return Answer::Quits;
  if (sig == SIGPIPE || sig == SIGXFSZ) return Answer::Ignored;
  return Answer::Dies;
}

// The files in dir other than the game and its settings file.
std::string StrayFiles(const std::string& dir) {
  std::string stray;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != ".." && n != "velmor" && n != "VELMOR.SET") stray += n + " ";
    }
    closedir(d);
  }
  return stray;
}

class SignalE2E : public testing::TestWithParam<std::tuple<int, State>> {};

TEST_P(SignalE2E, RestoresTheTerminalAndEndsWithTheSignalsStatus) {
  const auto [sig, state] = GetParam();
  const Answer answer = AnswerTo(sig);
  // At speed 1 the first note lasts 0.72 s: the signal comes while it sounds.
  const std::string settings = state == State::Melody ? e2e::kSlowSettings : e2e::kFastSettings;
  e2e::GameDir dir(settings);
  ASSERT_TRUE(dir.Ok());
  // No core files from the signals that would dump one.
  testsupport::TmuxSession tmux("ulimit -c 0; " + e2e::Wrapped(dir.Bin()));
  ASSERT_TRUE(tmux.Ok());
  e2e::GameReaper reaper{tmux};
  ASSERT_TRUE(tmux.WaitForRow(24, " F1 Help", 10000)) << "the status line; saw:\n"
                                                      << tmux.Capture();
  // The window comes after the settings are read, the status line before.
  ASSERT_TRUE(tmux.WaitForRow(1, "Velmoran", 10000)) << "the game window; saw:\n"
                                                     << tmux.Capture();

  if (state == State::Melody) {
    tmux.SendKeys({"F2"});
    ASSERT_TRUE(tmux.WaitFor("Listen carefully", 5000)) << "the melody; saw:\n"
                                                        << tmux.Capture();
  } else if (state == State::Options) {
    tmux.SendKeys({"F3"});
    ASSERT_TRUE(tmux.WaitFor("│Number  │", 5000)) << "the Options box; saw:\n"
                                                  << tmux.Capture();
  }
  // Gone from the disk where only the save at the end can bring it back.
  if (answer != Answer::Dies) {
    ASSERT_EQ(std::remove(dir.SettingsPath().c_str()), 0);
  }

  pid_t game = e2e::GamePid(tmux);
  ASSERT_GT(game, 0) << "the game's process; saw:\n"
                     << tmux.Capture();
  ASSERT_EQ(kill(game, sig), 0);
  int status = 128 + sig;
  if (answer == Answer::Ignored) {
    // Still there a moment later; a quit then ends it on the normal path.
    usleep(200 * 1000);
    ASSERT_EQ(kill(game, 0), 0) << "the game still running after " << sigabbrev_np(sig);
    ASSERT_EQ(kill(game, SIGTERM), 0);
    status = 128 + SIGTERM;
  }

  EXPECT_EQ(e2e::WaitForEnd(tmux, 15000), "tty=same status=" + std::to_string(status))
      << "the shell's report of tty modes and status; saw:\n"
      << tmux.Capture();
  EXPECT_EQ(e2e::TerminalModes(tmux), e2e::kPlainModes);
  EXPECT_EQ(e2e::Hex(dir.ReadSettings()), e2e::Hex(settings));
  EXPECT_EQ(StrayFiles(dir.Path()), "");
}

// The terminal's own keys are signals even while the computer plays, when
// every other key is thrown away: Ctrl+C quits with the settings saved.
TEST(SignalKeysE2E, CtrlCDuringAMelodyEndsAtOnceAndSaves) {
  e2e::GameDir dir(e2e::kSlowSettings);
  ASSERT_TRUE(dir.Ok());
  testsupport::TmuxSession tmux(e2e::Wrapped(dir.Bin()));
  ASSERT_TRUE(tmux.Ok());
  e2e::GameReaper reaper{tmux};
  ASSERT_TRUE(tmux.WaitForRow(24, " F1 Help", 10000)) << "the status line; saw:\n"
                                                      << tmux.Capture();
  tmux.SendKeys({"F2"});
  ASSERT_TRUE(tmux.WaitFor("Listen carefully", 5000)) << "the melody; saw:\n"
                                                      << tmux.Capture();
  ASSERT_EQ(std::remove(dir.SettingsPath().c_str()), 0);
  tmux.SendKeys({"C-c"});
  EXPECT_EQ(e2e::WaitForEnd(tmux, 15000), "tty=same status=130")
      << "the shell's report of tty modes and status; saw:\n"
      << tmux.Capture();
  EXPECT_EQ(e2e::TerminalModes(tmux), e2e::kPlainModes);
  EXPECT_EQ(e2e::Hex(dir.ReadSettings()), e2e::Hex(e2e::kSlowSettings));
}

// On a pty of its own: the game drawn at 80x25, then grown and shrunk until
// its output fills the pty and it waits in write(); with nobody reading, a
// burst of fatal signals 50 ms apart (SIGQUIT first), and only then is the
// output read again. It prints whether the game was seen waiting in write(),
// the signal that ended it, whether the pty's modes are the ones it started
// with, and the last bytes the game wrote.
const char* const kStalledReader = R"(
import fcntl, os, select, signal, struct, sys, termios, time
game, count = sys.argv[1], int(sys.argv[2])
fd, slave = os.openpty()
def size(rows, cols):
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack('HHHH', rows, cols, 0, 0))
size(25, 80)
before = termios.tcgetattr(slave)
pid = os.fork()
if pid == 0:
    os.setsid()
    fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
    for i in range(3):
        os.dup2(slave, i)
    os.execv(game, [game])
out = b''
end = time.time() + 20
while b'Alt+X' not in out and time.time() < end:
    try:
        out += os.read(fd, 65536)
    except OSError:
        break
def writing():
    try:
        return open('/proc/%d/syscall' % pid).read().split()[0] == '1'
    except (OSError, IndexError):
        return False
end = time.time() + 10
big = False
while not writing() and time.time() < end:
    big = not big
    size(100, 300) if big else size(99, 299)
    os.kill(pid, signal.SIGWINCH)
    time.sleep(0.05)
blocked = writing()
for sig in [signal.SIGQUIT, signal.SIGUSR1, signal.SIGABRT, signal.SIGQUIT, signal.SIGALRM][:count]:
    os.kill(pid, sig)
    time.sleep(0.05)
time.sleep(0.3)
tail = b''
st = None
while True:
    r, _, _ = select.select([fd], [], [], 0.2)
    data = b''
    if r:
        try:
            data = os.read(fd, 65536)
        except OSError:
            pass
    tail = (tail + data)[-200:]
    if not data:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            st = status
            break
print('blocked=%d signal=%d same=%d' % (blocked, os.WTERMSIG(st) if os.WIFSIGNALED(st) else 0,
      termios.tcgetattr(slave) == before))
print(tail.hex())
)";

// However slowly the terminal reads, a second fatal signal (or more) waits
// until the first one's restore is written: the game ends by the first, with
// the terminal given back.
TEST(SignalBurstE2E, FatalSignalsWhileTheTerminalReadsNothingWaitForTheRestore) {
  e2e::GameDir dir(e2e::kFastSettings);
  ASSERT_TRUE(dir.Ok());
  const std::string script = dir.Path() + "/stalled.py";
  std::ofstream(script) << kStalledReader;
  for (int count : {2, 5}) {
    SCOPED_TRACE(std::to_string(count) + " signals");
    const testsupport::ShellRun r =
        testsupport::RunShell("ulimit -c 0; /usr/bin/python3 " + script + " " + dir.Bin() + " " + std::to_string(count), 60);
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string report = r.out.substr(0, r.out.find('\n'));
    // Ended by the first signal: the others waited.
    EXPECT_EQ(report, "blocked=1 signal=" + std::to_string(SIGQUIT) + " same=1") << r.out;
    // The last bytes: mouse reports off, the cursor shown, the main screen.
    std::string tail;
    const std::string hex = r.out.substr(r.out.find('\n') + 1);
    for (size_t i = 0; i + 1 < hex.size() && hex[i] != '\n'; i += 2) tail += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    EXPECT_NE(tail.find("\033[?1006l\033[?1002l"), std::string::npos) << e2e::Hex(tail);
    EXPECT_NE(tail.find("\033[?25h"), std::string::npos) << e2e::Hex(tail);
    EXPECT_NE(tail.find("\033[?1049l"), std::string::npos) << e2e::Hex(tail);
  }
}

std::string CaseName(const testing::TestParamInfo<SignalE2E::ParamType>& info) {
  const int sig = std::get<0>(info.param);
  std::string name = sig == SIGRTMIN   ? "RTMIN"
                     : sig == SIGRTMAX ? "RTMAX"
                     : sig > SIGRTMIN  ? "RTMIN" + std::to_string(sig - SIGRTMIN)
                                       : sigabbrev_np(sig);
  return name + "_" + Name(std::get<1>(info.param));
}

// Linux's signals with a default action of terminate or core that a process
// can catch, and the ends and the middle of the real-time range.
std::vector<int> Signals() {
  // clang-format off
  return {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,    SIGTRAP,   SIGABRT, SIGBUS, SIGFPE,
          SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE,   SIGALRM,   SIGTERM, SIGSTKFLT, SIGXCPU,
          SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,    SIGSYS,  SIGRTMIN, (SIGRTMIN + SIGRTMAX) / 2,
          SIGRTMAX};
  // clang-format on
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalE2E,
                         testing::Combine(testing::ValuesIn(Signals()),
                                          testing::Values(State::Idle, State::Melody, State::Options)),
                         CaseName);

}  // namespace
