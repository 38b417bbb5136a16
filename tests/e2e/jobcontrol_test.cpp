// Job control under an interactive shell: Ctrl+Z or SIGTSTP gives the
// terminal back (main screen, no mouse reports, the shell's tty modes) and
// stops the game; fg brings the whole screen back and the game goes on where
// the clock says. Started in the background, the game waits for fg without
// touching the terminal.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "game/melody.h"
#include "tests/e2e/velmor_run.h"
#include "tests/support/alsa_child.h"
#include "tests/support/shell.h"
#include "tests/support/tmux.h"

namespace {

using testsupport::ReadFile;
using testsupport::TmuxSession;

// One note of what the game sent to ALSA: its key (0 when no key has that
// pitch) and its length.
struct Heard {
  int key = 0;
  int ms = 0;
  size_t end = 0;  // the sample after it
};

std::string Show(const std::vector<Heard>& notes) {
  std::ostringstream s;
  for (const Heard& n : notes) s << "key " << n.key << " " << n.ms << " ms; ";
  return s.str();
}

// The notes in a capture of 48 kHz mono S16 samples. A note ends where the
// level stays low for a quarter of a millisecond: silence, or the fade out
// and in between two notes (a steady tone is low only at its steps, for a
// sample or two). Its pitch comes from the time between its first and last
// rising zero crossing.
std::vector<Heard> Notes(const std::string& rawFile, size_t* samples = nullptr) {
  constexpr size_t kQuiet = 12;
  const std::string b = ReadFile(rawFile);
  std::vector<int16_t> v(b.size() / 2);
  if (samples) *samples = v.size();
  int peak = 1;
  for (size_t i = 0; i < v.size(); ++i) {
    v[i] = int16_t(uint8_t(b[2 * i]) | (uint8_t(b[2 * i + 1]) << 8));
    peak = std::max(peak, std::abs(int(v[i])));
  }
  std::vector<Heard> notes;
  size_t start = 0, quiet = kQuiet, rises = 0, firstRise = 0, lastRise = 0;
  auto close = [&](size_t end) {
    Heard h{0, int(double(end - start) / 48.0 + 0.5), end};
    const double hz = rises > 1 ? double(rises - 1) * 48000.0 / double(lastRise - firstRise) : 0;
    for (int k = 1; k <= 10; ++k) {
      const double want = NoteFrequency[size_t(k - 1)];
      if (std::abs(hz - want) < want * 0.02) h.key = k;
    }
    notes.push_back(h);
  };
  for (size_t i = 0; i < v.size(); ++i) {
    const bool low = std::abs(int(v[i])) * 5 < peak;
    if (!low && quiet >= kQuiet) {
      start = i;
      rises = 0;
    } else if (quiet < kQuiet && i > 0 && v[i - 1] <= 0 && v[i] > 0) {
      lastRise = i;
      if (rises++ == 0) firstRise = i;
    }
    if (!low) {
      quiet = 0;
    } else if (++quiet == kQuiet && i >= kQuiet) {
      close(i + 1 - kQuiet);
    }
  }
  if (quiet < kQuiet && v.size() > start) close(v.size());
  return notes;
}

// An interactive shell with job control in the pane, in the game's directory;
// the game's tones go to a file there.
class JobControlE2E : public testing::Test {
 protected:
  void StartShell(const std::string& settings, const std::string& shell = "bash --norc --noprofile -i") {
    dir_ = std::make_unique<e2e::GameDir>(settings);
    ASSERT_TRUE(dir_->Ok());
    {
      std::ofstream c(Path("asound.conf"));
      c << "pcm.!default { type file slave.pcm { type null } file \"" << Path("tone.raw")
        << "\" format \"raw\" }\n";
    }
    TmuxSession::Options o;
    o.cwd = dir_->Path();
    o.env = {"ALSA_CONFIG_PATH=" + Path("asound.conf")};
    tmux_ = std::make_unique<TmuxSession>(
        "exec env PS1='$ ' HISTFILE=/dev/null " + shell, o);
    ASSERT_TRUE(tmux_->Ok());
    ASSERT_TRUE(tmux_->WaitFor("$ ", 10000)) << "the shell's prompt; saw:\n"
                                             << tmux_->Capture();
    // The shell's modes, to compare with while the game is stopped and after it.
    // set -b: job changes are reported at once, not at the next prompt.
    Shell("set -b; stty -a > tty.before", "tty.before");
  }
  // Runs a shell command that writes file, and waits until it has.
  void Shell(const std::string& command, const std::string& file) {
    tmux_->SendKeys({command, "Enter"});
    ASSERT_TRUE(e2e::Until([&] { return !ReadFile(dir_->Path() + "/" + file).empty(); }, 10000))
        << "the shell to write " << file << "; saw:\n"
        << tmux_->Capture();
  }
  void TearDown() override {
    if (tmux_) e2e::EndGame(*tmux_);
  }
  std::string Path(const std::string& f) const { return dir_->Path() + "/" + f; }

  std::unique_ptr<e2e::GameDir> dir_;
  std::unique_ptr<TmuxSession> tmux_;
};

// The process's state letter from /proc ('T' while stopped), 0 if it is gone.
char ProcessState(pid_t pid) {
  const std::string stat = e2e::ProcStat(std::to_string(pid));
  const size_t close = stat.rfind(") ");
  return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

// Alt+X, and the game's end awaited: typed while the game still reads the
// terminal, the shell's next line would be the game's (under load it read
// the "echo $?" typed after Alt+X, and the shell never wrote the status).
void QuitGame(TmuxSession& tmux, pid_t game) {
  tmux.SendKeys({"M-x"});
  ASSERT_TRUE(e2e::Until([&] { return ProcessState(game) == 0 || ProcessState(game) == 'Z'; }, 10000))
      << "the game to end; saw:\n"
      << tmux.Capture();
}

// What the game is doing when it is stopped, and for how long it stays so.
enum class State {
  MelodyShortStop,  // in the melody's one note, stopped for less than its rest
  MelodyLongStop,   // in that note, stopped for longer than the whole note
  HelpBox
};
enum class How {
  CtrlZ,
  Sigtstp,
  Sigttin,  // sent by another process: stops the game as SIGTSTP would
  Sigttou
};
// A note at speed 1, and how far its length in the capture may be off on a
// loaded machine.
constexpr int kNoteMs = 720;
constexpr int kSlack = 150;
// The short stop lasts at least this long.
constexpr int kShortStopMs = 200;

class SuspendE2E : public JobControlE2E, public testing::WithParamInterface<std::tuple<State, How>> {
 protected:
  // The notes in the capture once n have ended and the device has written
  // a tenth of a second after the last; what there is after the wait.
  std::vector<Heard> HeardNotes(size_t n) {
    std::vector<Heard> heard;
    e2e::Until(
        [&] {
          size_t samples = 0;
          heard = Notes(Path("tone.raw"), &samples);
          return heard.size() >= n && samples >= size_t(heard.back().end) + 4800;
        },
        10000);
    return heard;
  }
};

TEST_P(SuspendE2E, StopsWithTheTerminalGivenBackAndResumesTheWholeScreen) {
  const auto [state, how] = GetParam();
  const bool melody = state != State::HelpBox;
  ASSERT_NO_FATAL_FAILURE(StartShell(e2e::kSlowSettings));
  tmux_->SendKeys({"./velmor", "Enter"});
  ASSERT_TRUE(tmux_->WaitForRow(24, " F1 Help", 10000)) << "the game; saw:\n"
                                                        << tmux_->Capture();
  const pid_t game = e2e::GamePid(*tmux_);
  ASSERT_GT(game, 0);
  if (melody) {
    tmux_->SendKeys({"F2"});
    ASSERT_TRUE(tmux_->WaitFor("Listen carefully", 5000)) << "the melody; saw:\n"
                                                          << tmux_->Capture();
  } else {
    tmux_->SendKeys({"F1"});
    ASSERT_TRUE(tmux_->WaitFor("Chose \"Start game\"", 5000)) << "the Help box; saw:\n"
                                                              << tmux_->Capture();
  }
  const std::string before = tmux_->Capture();

  if (how == How::CtrlZ) {
    tmux_->SendKeys({"C-z"});
  } else {
    kill(game, how == How::Sigtstp ? SIGTSTP : how == How::Sigttin ? SIGTTIN
                                                                   : SIGTTOU);
  }
  ASSERT_TRUE(e2e::Until([&] { return ProcessState(game) == 'T'; }, 10000))
      << "the game to stop; its state is " << ProcessState(game) << ", saw:\n"
      << tmux_->Capture();
  // A click now would type nothing at the prompt: the pane reports no mouse.
  EXPECT_TRUE(e2e::Until([&] { return e2e::TerminalModes(*tmux_) == e2e::kPlainModes; }, 5000))
      << "the terminal's modes given back; they are " << e2e::TerminalModes(*tmux_);
  if (state == State::MelodyShortStop) {
    usleep(kShortStopMs * 1000);
  } else {
    ASSERT_TRUE(tmux_->WaitFor("Stopped", 10000)) << "the shell's report of the stop; saw:\n"
                                                  << tmux_->Capture();
    Shell("stty -a > tty.stopped", "tty.stopped");
    EXPECT_EQ(ReadFile(Path("tty.stopped")), ReadFile(Path("tty.before")));
    // Stopped for longer than the note that was sounding.
    usleep(1000 * 1000);
  }
  tmux_->SendKeys({"fg", "Enter"});
  if (melody) {
    // The melody goes on by the clock, the player's turn comes.
    ASSERT_TRUE(tmux_->WaitFor("Your turn", 10000)) << "the player's turn; saw:\n"
                                                    << tmux_->Capture();
    EXPECT_EQ(tmux_->CaptureRow(0), before.substr(0, before.find('\n')));
    EXPECT_TRUE(tmux_->WaitForRow(24, " F1 Help", 1000)) << tmux_->Capture();
    // The note sounded until the stop; after the continue, for what its time
    // had left: the time it was stopped counted as its own.
    std::vector<Heard> heard;
    if (state == State::MelodyShortStop) {
      heard = HeardNotes(2);
      ASSERT_EQ(heard.size(), 2u) << "the note cut by the stop, then its rest; heard " << Show(heard);
      EXPECT_EQ(heard[1].key, heard[0].key) << Show(heard);
      EXPECT_LE(heard[0].ms + heard[1].ms, kNoteMs - kShortStopMs + kSlack) << Show(heard);
    } else {
      heard = HeardNotes(1);
      ASSERT_EQ(heard.size(), 1u) << "the note cut by the stop, and not again; heard " << Show(heard);
      EXPECT_LE(heard[0].ms, kNoteMs + kSlack) << Show(heard);
    }
    const int first = heard[0].key;
    ASSERT_GT(first, 0) << Show(heard);
    // Carried out at once, not when the note was over.
    EXPECT_LT(heard[0].ms, kNoteMs - kSlack) << "the note cut by the stop; heard " << Show(heard);
    // Played back right, the game goes on: that note, then it and one more,
    // each of its length, in order.
    const size_t cut = heard.size();
    tmux_->SendKeys({std::to_string(first)});
    EXPECT_TRUE(e2e::Until(
        [&] {
          const std::string s = tmux_->Capture();
          return s.find("Keys:  2") != std::string::npos && s.find("Your turn") != std::string::npos;
        },
        15000))
        << "the second turn to end; saw:\n"
        << tmux_->Capture();
    heard = HeardNotes(cut + 3);
    ASSERT_EQ(heard.size(), cut + 3) << Show(heard);
    EXPECT_EQ(heard[cut].key, first) << Show(heard);
    EXPECT_EQ(heard[cut + 1].key, first) << Show(heard);
    EXPECT_GT(heard[cut + 2].key, 0) << Show(heard);
    for (size_t i = cut; i < heard.size(); ++i) EXPECT_NEAR(heard[i].ms, kNoteMs, kSlack) << Show(heard);
  } else {
    EXPECT_TRUE(e2e::Until([&] { return tmux_->Capture() == before; }, 10000))
        << "the whole screen as before the stop:\n"
        << before << "\nsaw:\n"
        << tmux_->Capture();
  }
  EXPECT_EQ(tmux_->Format("#{alternate_on}#{mouse_sgr_flag}"), "11");

  // Still answering: Esc closes the box, Alt+X ends the game as always.
  tmux_->SendKeys({"Escape"});
  usleep(100 * 1000);
  ASSERT_NO_FATAL_FAILURE(QuitGame(*tmux_, game));
  Shell("echo $? > status", "status");
  EXPECT_EQ(ReadFile(Path("status")), "0\n");
  Shell("stty -a > tty.after", "tty.after");
  EXPECT_EQ(ReadFile(Path("tty.after")), ReadFile(Path("tty.before")));
  EXPECT_EQ(e2e::TerminalModes(*tmux_), e2e::kPlainModes);
}

std::string SuspendName(const testing::TestParamInfo<SuspendE2E::ParamType>& info) {
  const State state = std::get<0>(info.param);
  const How how = std::get<1>(info.param);
  return std::string(state == State::MelodyShortStop  ? "MelodyShortStop"
                     : state == State::MelodyLongStop ? "MelodyLongStop"
                                                      : "HelpBox") +
         (how == How::CtrlZ ? "_CtrlZ" : how == How::Sigtstp ? "_SIGTSTP"
                                     : how == How::Sigttin   ? "_SIGTTIN"
                                                             : "_SIGTTOU");
}

INSTANTIATE_TEST_SUITE_P(States, SuspendE2E,
                         testing::Combine(testing::Values(State::MelodyShortStop, State::MelodyLongStop, State::HelpBox),
                                          testing::Values(How::CtrlZ, How::Sigtstp)),
                         SuspendName);
INSTANTIATE_TEST_SUITE_P(TerminalStops, SuspendE2E,
                         testing::Combine(testing::Values(State::MelodyLongStop, State::HelpBox),
                                          testing::Values(How::Sigttin, How::Sigttou)),
                         SuspendName);

TEST_F(JobControlE2E, StartedInTheBackgroundWaitsForTheForeground) {
  ASSERT_NO_FATAL_FAILURE(StartShell(e2e::kFastSettings));
  tmux_->SendKeys({"./velmor &", "Enter"});
  ASSERT_TRUE(tmux_->WaitFor("Stopped", 10000)) << "the shell's report of the stop; saw:\n"
                                                << tmux_->Capture();
  EXPECT_EQ(e2e::TerminalModes(*tmux_), e2e::kPlainModes);
  Shell("stty -a > tty.stopped", "tty.stopped");
  EXPECT_EQ(ReadFile(Path("tty.stopped")), ReadFile(Path("tty.before")));
  tmux_->SendKeys({"fg", "Enter"});
  EXPECT_TRUE(tmux_->WaitForRow(24, " F1 Help", 10000)) << "the game after fg; saw:\n"
                                                        << tmux_->Capture();
  const pid_t game = e2e::GamePid(*tmux_);
  ASSERT_GT(game, 0);
  ASSERT_NO_FATAL_FAILURE(QuitGame(*tmux_, game));
  Shell("echo $? > status", "status");
  EXPECT_EQ(ReadFile(Path("status")), "0\n");
}

// bash puts its own saved modes back when a job stops; dash keeps none, so
// under it the modes of the stopped game's terminal are the game's doing
// alone. Read from outside the shell, they are the shell's while the game is
// stopped and after it has ended.
TEST_F(JobControlE2E, AShellThatKeepsNoModesGetsItsOwnBack) {
  ASSERT_NO_FATAL_FAILURE(StartShell(e2e::kFastSettings, "dash -i"));
  const std::string tty = tmux_->Format("#{pane_tty}");
  const auto modes = [&] { return testsupport::RunShell("stty -a -F '" + tty + "' </dev/null", 10).out; };
  const std::string before = modes();
  ASSERT_NE(before.find(" icanon"), std::string::npos) << "the shell's modes of " << tty << ": " << before;
  tmux_->SendKeys({"./velmor", "Enter"});
  ASSERT_TRUE(tmux_->WaitForRow(24, " F1 Help", 10000)) << "the game; saw:\n"
                                                        << tmux_->Capture();
  const pid_t game = e2e::GamePid(*tmux_);
  ASSERT_GT(game, 0);
  EXPECT_NE(modes(), before) << "the game's own modes, read from outside";

  tmux_->SendKeys({"C-z"});
  ASSERT_TRUE(e2e::Until([&] { return ProcessState(game) == 'T'; }, 10000))
      << "the game to stop; its state is " << ProcessState(game) << ", saw:\n"
      << tmux_->Capture();
  std::string stopped;
  ASSERT_TRUE(e2e::Until([&] { return (stopped = modes()) == before; }, 3000))
      << "the shell's modes while the game is stopped:\n"
      << before << "they are:\n"
      << stopped;

  tmux_->SendKeys({"fg", "Enter"});
  ASSERT_TRUE(tmux_->WaitForRow(24, " F1 Help", 10000)) << "the game after fg; saw:\n"
                                                        << tmux_->Capture();
  ASSERT_NO_FATAL_FAILURE(QuitGame(*tmux_, game));
  std::string after;
  EXPECT_TRUE(e2e::Until([&] { return (after = modes()) == before; }, 3000))
      << "the shell's modes after the game:\n"
      << before << "they are:\n"
      << after;
}

}  // namespace
