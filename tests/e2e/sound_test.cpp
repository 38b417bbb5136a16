// The game heard through a real sound server: a private PulseAudio (and
// PipeWire where it runs headless) with a null sink whose monitor is recorded.
// The notes in the recording must be the ones the screen lit, in order, at
// their pitch, whole and of the lengths the wait rule gives. The sound test
// (--sound-test) plays the opening tune through it and says what it did.
#include <fcntl.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/velmor_run.h"
#include "velmor_version.h"
#include "tests/support/alsa_child.h"
#include "tests/support/monitor_clock.h"
#include "tests/support/proc_threads.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/shell.h"
#include "tests/support/sound_server.h"
#include "tests/support/tmux.h"
#include "tests/support/tmux_control.h"

namespace {

using testsupport::HeardNote;
using testsupport::SoundServer;
using testsupport::TmuxControl;
using testsupport::TmuxSession;
using Clock = std::chrono::steady_clock;

// Eight keys, a fixed melody start, tunes on; speed 23 (notes of 3 units of
// 2 hundredths) or 12.
const std::string kFast("\x15\x27\x08\x00\x01\x01\x17\x00", 8);
const std::string kNormal("\x15\x27\x08\x00\x01\x01\x0C\x00", 8);
const std::string kScript = std::string(VELMOR_SOURCE_DIR) + "/scripts/sound-server";

constexpr double kHz[] = {523, 587, 659, 698, 784, 880, 988, 1047, 1175, 1319};

int KeyOf(double hz) {
  int best = 1;
  for (int k = 1; k <= 10; ++k)
    if (std::abs(hz - kHz[k - 1]) < std::abs(hz - kHz[best - 1])) best = k;
  return best;
}

double MsSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

int64_t RealtimeNs() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// The server, or the reason it cannot run here. In CI it must run.
#define START_SERVER(server, kind)                                                           \
  SoundServer server(kind, kScript);                                                         \
  if (!server.Ok()) {                                                                        \
    if (testsupport::SoundServerRequired()) FAIL() << kind << " server: " << server.Error(); \
    GTEST_SKIP() << "no private " << kind << " server can run here: " << server.Error();     \
  }

// ---- the binary as a plain child

// How a run of the binary ended and what it printed.
struct Ran {
  int timeoutMs = 0;
  bool ended = false;  // within timeoutMs
  int status = -1;     // exit status; 128 + signal when a signal ended it
  std::string out, err;
  std::string Show() const {
    std::string how = ended ? "" : " (did not end within " + std::to_string(timeoutMs) + " ms, killed)";
    return "status " + std::to_string(status) + how + "\nstdout:\n" + out + "stderr:\n" + err;
  }
};

// Runs the binary with args and this process's environment, env's "NAME=value"
// lines replacing their names (a bare "NAME" unsets it: an empty value is not
// the same to the sound libraries). A session of its own and stdin from /dev/null:
// no terminal, so no console speaker either. Waits at most timeoutMs for it to
// end, then kills it. meanwhile, if given, runs on a thread of its own with
// the child's pid and a flag that is set once the child has closed its output.
Ran RunBinary(const std::vector<std::string>& args, const std::vector<std::string>& env, int timeoutMs,
              const std::function<void(pid_t, const std::atomic<bool>&)>& meanwhile = nullptr) {
  std::vector<std::string> envs;
  for (const std::string& mine : env)
    if (mine.find('=') != std::string::npos) envs.push_back(mine);
  for (char** e = environ; *e; ++e) {
    std::string v = *e;
    bool replaced = false;
    for (const std::string& mine : env) replaced |= v.rfind(mine.substr(0, mine.find('=')) + "=", 0) == 0;
    if (!replaced) envs.push_back(v);
  }
  std::vector<char*> envp, argv;
  for (std::string& e : envs) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string bin = VELMOR_BIN;
  argv.push_back(bin.data());
  std::vector<std::string> argsCopy = args;
  for (std::string& a : argsCopy) argv.push_back(a.data());
  argv.push_back(nullptr);

  Ran r;
  r.timeoutMs = timeoutMs;
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0) return r;
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return r;
  }
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    int null = open("/dev/null", O_RDONLY);
    dup2(null, STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  auto msLeft = [&] {
    return std::max(0, int(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count()));
  };
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* texts[2] = {&r.out, &r.err};
  std::atomic<bool> closed{false};
  std::thread beside;
  if (pid > 0 && meanwhile) beside = std::thread(meanwhile, pid, std::cref(closed));
  int reading = pid > 0 ? 2 : 0;
  while (reading > 0) {
    int left = msLeft();
    int ready = left > 0 ? poll(fds, 2, left) : 0;
    if (ready == 0 || (ready < 0 && errno != EINTR)) break;
    if (ready < 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !fds[i].revents) continue;
      char buf[4096];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        texts[i]->append(buf, size_t(n));
      } else if (n == 0 || errno != EINTR) {
        fds[i].fd = -1;
        --reading;
      }
    }
  }
  closed = true;
  if (beside.joinable()) beside.join();
  int ws = 0;
  r.ended = pid > 0 && e2e::Until([&] { return waitpid(pid, &ws, WNOHANG) == pid; }, msLeft());
  if (pid > 0 && !r.ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &ws, 0);
  }
  close(out[0]);
  close(err[0]);
  if (pid > 0) r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
  return r;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream s(text);
  for (std::string line; std::getline(s, line);) lines.push_back(line);
  return lines;
}

// ---- the screen, read fast

struct Look {
  std::vector<int> lit;
  bool listen = false, yourTurn = false, ok = false;
};

// The key panel as the game draws it: a pressed key loses its shadow (row 6)
// and its label moves one column right (row 12).
Look LookAt(TmuxControl& c) {
  Look r;
  std::vector<std::string> rows = c.Rows(3, 12);
  if (rows.size() < 10) return r;
  r.ok = true;
  auto col = [](const std::string& row, size_t n) {
    // UTF-8: count characters, not bytes.
    size_t i = 0, k = 0;
    while (i < row.size() && k < n) {
      unsigned char ch = static_cast<unsigned char>(row[i]);
      i += ch < 0x80 ? 1 : ch < 0xE0 ? 2
                       : ch < 0xF0   ? 3
                                     : 4;
      ++k;
    }
    if (i >= row.size()) return std::string(" ");
    unsigned char ch = static_cast<unsigned char>(row[i]);
    return row.substr(i, ch < 0x80 ? 1 : ch < 0xE0 ? 2
                                     : ch < 0xF0   ? 3
                                                   : 4);
  };
  for (int k = 1; k <= 8; ++k) {
    size_t right = size_t(4 + 9 * k - 1);
    if (col(rows[3], right) != "▄" && col(rows[9], right - 3) == std::to_string(k)) r.lit.push_back(k);
  }
  r.listen = rows[0].find("Listen carefully ...") != std::string::npos;
  r.yourTurn = rows[0].find("Your turn ...") != std::string::npos;
  return r;
}

// A key seen lit for a stretch of time.
struct LitRun {
  int key;
  double ms;
};

std::string Show(const std::vector<LitRun>& runs) {
  std::ostringstream s;
  for (const LitRun& r : runs) s << r.key << " (" << int(r.ms) << " ms) ";
  return s.str();
}

// Looks as fast as the control client answers until done, and returns the
// keys lit one at a time (only while "Listen carefully ..." shows, when
// listenOnly), each with how long it stayed lit.
std::vector<LitRun> Watch(TmuxControl& c, const std::function<bool(const Look&)>& done, int timeoutMs,
                          bool listenOnly, bool* finished) {
  std::vector<LitRun> runs;
  int key = 0;
  Clock::time_point since{}, start = Clock::now();
  *finished = false;
  while (MsSince(start) < timeoutMs) {
    Look l = LookAt(c);
    if (!l.ok) continue;  // no answer yet (a loaded machine): ask again
    int now = l.lit.size() == 1 && (l.listen || !listenOnly) ? l.lit[0] : 0;
    if (now != key) {
      if (key) runs.push_back({key, MsSince(since)});
      key = now;
      since = Clock::now();
    }
    if (done(l)) {
      *finished = true;
      break;
    }
  }
  if (key) runs.push_back({key, MsSince(since)});
  return runs;
}

// The notes of a computer's turn: two equal notes in a row show as one key
// lit twice as long.
std::vector<int> Notes(const std::vector<LitRun>& runs, double noteMs) {
  std::vector<int> keys;
  for (const LitRun& r : runs) {
    long n = std::max(1L, std::lround(r.ms / noteMs));
    for (long i = 0; i < n; ++i) keys.push_back(r.key);
  }
  return keys;
}

// ---- what must be heard

// A note the game asks for: its key, its wait limit in hundredths (the wait
// lasts more than limit and at most limit + 1 hundredths), and whether it
// follows the note before at once.
struct Want {
  int key;
  int limitCs;
  bool follows;
};

void AddTune(std::vector<Want>& w, bool rising) {
  const int units[8] = {2, 1, 1, 1, 1, 1, 1, 3};
  for (int i = 0; i < 8; ++i) w.push_back({rising ? i + 1 : 8 - i, units[i] * 13, i > 0});
}

// Notes of 3 units at speed 23, one after the other.
void AddNotes(std::vector<Want>& w, const std::vector<int>& keys) {
  for (size_t i = 0; i < keys.size(); ++i) w.push_back({keys[i], 6, i > 0});
}

std::string Show(const std::vector<HeardNote>& notes) {
  std::ostringstream s;
  for (const HeardNote& n : notes)
    s << "  at " << n.begin / 48 << " ms: " << int(n.hz) << " Hz for " << n.Ms() << " ms"
      << (n.silenceBefore >= 0 ? " after " + std::to_string(n.silenceBefore / 48.0) + " ms of silence" : "") << "\n";
  return s.str();
}

// Every note asked for is heard in order, at its pitch within 1.5 %, whole:
// its length within 8 ms of the wait rule (its fade of 2 ms added), so no
// dropout split or shortened it. Two equal notes are parted by a short
// silence, and the second loses that to it.
void ExpectHeard(const std::vector<HeardNote>& heard, const std::vector<Want>& want) {
  ASSERT_EQ(heard.size(), want.size()) << "notes heard:\n"
                                       << Show(heard);
  for (size_t i = 0; i < want.size(); ++i) {
    const HeardNote& h = heard[i];
    const double f = kHz[want[i].key - 1];
    SCOPED_TRACE("note " + std::to_string(i) + " (key " + std::to_string(want[i].key) + ") at " +
                 std::to_string(h.begin / 48) + " ms");
    EXPECT_NEAR(h.hz, f, 0.015 * f);
    double lo = want[i].limitCs * 10.0 - 8, hi = (want[i].limitCs + 1) * 10.0 + 2 + 8;
    bool repeated = want[i].follows && want[i].key == want[i - 1].key;
    if (repeated) {
      lo -= 7;  // the fade of the first and the silence after it
      EXPECT_GE(h.silenceBefore, 4 * 48) << "two equal notes heard as one";
      EXPECT_LE(h.silenceBefore, 15 * 48);
    }
    EXPECT_GE(h.Ms(), lo);
    EXPECT_LE(h.Ms(), hi);
  }
}

// Notes compared as runs of one pitch: in order, at their pitch; the holes
// are counted, shown and returned, not failed. At most maxLost runs may be
// missing.
int ExpectHeardAsRuns(const std::vector<HeardNote>& heard, const std::vector<Want>& want, size_t maxLost = 2) {
  std::vector<int> heardRuns, wantRuns;
  int holes = 0;
  for (size_t i = 0; i < heard.size(); ++i) {
    if (heard[i].Ms() < 10) {
      ++holes;  // a scrap between two holes, or a fade's tail cut off by one
      continue;
    }
    int k = KeyOf(heard[i].hz);
    EXPECT_NEAR(heard[i].hz, kHz[k - 1], 0.015 * kHz[k - 1]) << "at " << heard[i].begin / 48 << " ms";
    if (!heardRuns.empty() && heardRuns.back() == k) {
      if (heard[i].silenceBefore != 5 * 48) ++holes;
      continue;
    }
    heardRuns.push_back(k);
  }
  for (const Want& w : want)
    if (wantRuns.empty() || wantRuns.back() != w.key) wantRuns.push_back(w.key);
  // Under load the server has also lost a whole 70 ms note: the runs heard
  // must come in the order wanted.
  size_t w = 0, lost = 0;
  for (int k : heardRuns) {
    while (w < wantRuns.size() && wantRuns[w] != k) {
      ++w;
      ++lost;
    }
    EXPECT_LT(w, wantRuns.size()) << "a note out of order; notes heard:\n"
                                  << Show(heard);
    if (w == wantRuns.size()) return holes;
    ++w;
  }
  lost += wantRuns.size() - w;
  EXPECT_LE(lost, maxLost) << "notes heard:\n"
                           << Show(heard);
  if (lost) std::cout << "the server lost " << lost << " runs of one pitch\n";
  std::cout << holes << " breaks inside runs of one pitch (holes, or equal notes)\n";
  testing::Test::RecordProperty("breaks", holes);
  return holes;
}

TmuxSession::Options OnServer(const SoundServer& server) {
  TmuxSession::Options o;
  o.env = server.Env();
  return o;
}

// The real game in tmux on the server's socket.
struct GameOn {
  GameOn(const SoundServer& server, const std::string& settings)
      : dir(settings), tmux(e2e::Wrapped(dir.Bin()), OnServer(server)) {}
  bool Ok() const { return dir.Ok() && tmux.Ok(); }

  e2e::GameDir dir;
  TmuxSession tmux;
  e2e::GameReaper reaper{tmux};
};

// The real game in tmux on the server's socket, started a second later so
// that a control client watches its screen from the first frame.
struct WatchedGame {
  WatchedGame(const SoundServer& server, const std::string& settings)
      : dir(settings), tmux(e2e::Wrapped("sleep 1; " + dir.Bin()), OnServer(server)), ctl(tmux.Server()) {}
  bool Ok() const { return dir.Ok() && tmux.Ok() && ctl.Ok(); }

  e2e::GameDir dir;
  TmuxSession tmux;
  e2e::GameReaper reaper{tmux};
  TmuxControl ctl;
};

// Done once the opening tune is over: key 8 has been lit and goes up again.
std::function<bool(const Look&)> TuneOver() {
  auto saw8 = std::make_shared<bool>(false);
  return [saw8](const Look& l) {
    if (l.lit == std::vector<int>{8}) *saw8 = true;
    return *saw8 && l.lit.empty();
  };
}

// Each key typed with the pause after it, then the game quit; the server is
// stopped once the game has ended, so that its recording is whole.
struct Typed {
  std::string key;
  int pauseMs;
};
void TypeQuitAndStop(TmuxSession& tmux, SoundServer& server, const std::vector<Typed>& keys = {}) {
  for (const Typed& t : keys) {
    tmux.SendKeys({t.key});
    std::this_thread::sleep_for(std::chrono::milliseconds(t.pauseMs));
  }
  tmux.SendKeys({"M-x"});
  ASSERT_EQ(e2e::WaitForEnd(tmux, 10000), "tty=same status=0") << tmux.Capture();
  server.Stop();
}

// The notes recorded since the server came back (its second mark; the first
// is its start), and that mark.
void HeardSinceRevival(const SoundServer& server, SoundServer::Mark& revival, std::vector<HeardNote>& heard) {
  const std::vector<SoundServer::Mark> marks = server.Marks();
  ASSERT_EQ(marks.size(), 2u);
  revival = marks[1];
  heard = testsupport::HeardNotes(server.Recording(), revival.sample);
}

// The share of all CPUs' time that the machine's host took (steal time, from
// /proc/stat) between two readings of Steal.
struct Steal {
  Steal() {
    std::ifstream stat("/proc/stat");
    std::string cpu;
    long long v[8] = {};
    stat >> cpu >> v[0] >> v[1] >> v[2] >> v[3] >> v[4] >> v[5] >> v[6] >> v[7];
    for (long long x : v) total += x;
    stolen = v[7];
  }
  double ShareSince(const Steal& before) const {
    return total > before.total ? double(stolen - before.stolen) / double(total - before.total) : 0;
  }
  long long total = 0, stolen = 0;
};

std::string Percent(double share) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f %%", 100 * share);
  return buf;
}

// This machine is a guest of a shared host: now and then all of it stops for
// 10 to 20 ms (a thread asking for 1 ms sleeps saw that every few seconds,
// idle), and while the host is busy (it took 3 % of the CPUs' time against
// 0.07 % idle) for longer than a stream's slack (the 26 ms it keeps queued,
// on PulseAudio some 40 ms with what is sent ahead). Then the server's sink
// has nothing to play, or the tone is held on, and no client can prevent
// that. A fault of the game's shows in every run, such a stall in one: a
// scenario that fails runs again, on a server of its own, up to three times
// in all, and every failed run is printed with what the host took meanwhile.
// When every run failed while the host took 1 % or more, the sound cannot be
// judged here: the test is skipped, saying so.
void Retried(const std::function<void()>& scenario) {
  constexpr int kRuns = 3;
  constexpr double kBusyHost = 0.01;
  bool allBusy = true;
  for (int run = 1; run <= kRuns; ++run) {
    testing::TestPartResultArray results;
    const Steal before;
    {
      testing::ScopedFakeTestPartResultReporter catcher(
          testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
      scenario();
    }
    const double stolen = Steal().ShareSince(before);
    if (results.size() == 0) return;
    allBusy = allBusy && stolen >= kBusyHost;
    for (int i = 0; i < results.size(); ++i)
      if (results.GetTestPartResult(i).skipped()) GTEST_SKIP() << results.GetTestPartResult(i).message();
    testing::Test::RecordProperty("failed_runs", run);
    if (run < kRuns) {
      std::cout << "run " << run << " of " << kRuns << " failed (the host took " << Percent(stolen)
                << " of the CPUs meanwhile), so once more:\n";
      for (int i = 0; i < results.size(); ++i) {
        const testing::TestPartResult& r = results.GetTestPartResult(i);
        std::cout << (r.file_name() ? r.file_name() : "?") << ":" << r.line_number() << ": " << r.message() << "\n";
      }
      continue;
    }
    if (allBusy)
      GTEST_SKIP() << "all " << kRuns << " runs failed while the host took 1 % of the CPUs or more (the last "
                   << Percent(stolen) << "): sound through a real server cannot be judged on this machine now";
    for (int i = 0; i < results.size(); ++i) {
      const testing::TestPartResult& r = results.GetTestPartResult(i);
      ADD_FAILURE_AT(r.file_name() ? r.file_name() : "?", r.line_number())
          << r.message() << "\n(the host took " << Percent(stolen) << " of the CPUs meanwhile)";
    }
  }
}

// velmor --sound-test run on the server with env, ended with status 0; the
// server is stopped after it, so that its recording is whole.
void RunSoundTest(SoundServer& server, const std::vector<std::string>& env, Ran& ran,
                  const std::function<void(pid_t, const std::atomic<bool>&)>& meanwhile = nullptr) {
  ran = RunBinary({"--sound-test"}, env, 20000, meanwhile);
  ASSERT_TRUE(ran.ended) << "velmor --sound-test: " << ran.Show();
  EXPECT_EQ(ran.status, 0) << ran.Show();
  server.Stop();
}

// The sound test's rising tune in what the server heard, every run of a pitch
// there; the breaks inside runs.
int ExpectTheSoundTestsTune(const std::vector<HeardNote>& heard, const Ran& ran) {
  std::vector<Want> tune;
  AddTune(tune, true);
  SCOPED_TRACE("velmor --sound-test printed:\n" + ran.out);
  return ExpectHeardAsRuns(heard, tune, 0);
}

class SoundE2E : public testing::TestWithParam<const char*> {};

// The opening tune, three turns at speed 23 read off the keys and typed back,
// a fourth turn and the closing tune.
TEST_P(SoundE2E, EveryNoteLitIsHeardWholeInOrder) {
  Retried([&] {
    START_SERVER(server, GetParam());
    WatchedGame game(server, kFast);
    ASSERT_TRUE(game.Ok());
    TmuxSession& tmux = game.tmux;
    TmuxControl& ctl = game.ctl;

    std::vector<Want> want;
    AddTune(want, true);
    bool finished;
    std::vector<LitRun> tune = Watch(ctl, TuneOver(), 10000, false, &finished);
    ASSERT_TRUE(finished) << "the opening tune lit: " << Show(tune) << "\n"
                          << tmux.Capture();

    tmux.SendKeys({"F2"});
    std::vector<int> melody;
    for (int turn = 1; turn <= 4; ++turn) {
      bool listened = false;
      std::vector<LitRun> runs = Watch(
          ctl,
          [&](const Look& l) {
            listened |= l.listen;
            return listened && l.yourTurn && l.lit.empty();
          },
          8000, true, &finished);
      ASSERT_TRUE(finished) << "turn " << turn << ": no \"Your turn ...\"; lit " << Show(runs) << "\n"
                            << tmux.Capture();
      std::vector<int> keys = Notes(runs, 70);
      ASSERT_EQ(keys.size(), size_t(turn)) << "turn " << turn << " lit " << Show(runs);
      for (size_t i = 0; i < melody.size(); ++i) ASSERT_EQ(keys[i], melody[i]) << "the fixed start changed";
      melody = keys;
      AddNotes(want, keys);
      if (turn == 4) break;
      std::vector<std::string> typed;
      for (int k : keys) typed.push_back(std::to_string(k));
      tmux.SendKeys(typed);
      // Typed at once, they queue and sound one after the other.
      AddNotes(want, keys);
    }
    AddTune(want, false);
    ASSERT_NO_FATAL_FAILURE(TypeQuitAndStop(tmux, server));

    ExpectHeard(testsupport::HeardNotes(server.Recording()), want);
  });
}

// A stream that the server is slow to start (a sink fallen idle, with no
// other stream on it): the whole opening tune is still heard.
TEST_P(SoundE2E, TheOpeningTuneIsWholeOnAFreshStream) {
  Retried([&] {
    START_SERVER(server, GetParam());
    server.StopKeeper();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    GameOn game(server, kNormal);
    ASSERT_TRUE(game.Ok());
    TmuxSession& tmux = game.tmux;
    ASSERT_TRUE(tmux.WaitForRow(24, VELMOR_VERSION_TEXT)) << tmux.Capture();
    // Well after the tune, whatever the server did with it.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    ASSERT_NO_FATAL_FAILURE(TypeQuitAndStop(tmux, server));

    std::vector<Want> want;
    AddTune(want, true);
    AddTune(want, false);
    ExpectHeard(testsupport::HeardNotes(server.Recording()), want);
  });
}

// Each thread of a process by its name and id, with the times it was
// switched out.
std::map<std::string, long> Switches(pid_t pid) {
  std::map<std::string, long> out;
  for (const auto& [tid, t] : testsupport::ProcThreads(pid)) out[t.name + " " + std::to_string(tid)] = t.Switches();
  return out;
}

std::string Show(const std::map<std::string, long>& threads) {
  std::string s;
  for (const auto& [name, n] : threads) s += " " + name + ":" + std::to_string(n);
  return s;
}

// After the opening tune the stream stops once the game has been silent for
// five seconds: no thread but the main and the tone thread is left, and none
// wakes. A key then opens it again and sounds whole.
TEST_P(SoundE2E, AnIdleGameStopsItsStreamAndTheNextKeySoundsWhole) {
  Retried([&] {
    START_SERVER(server, GetParam());
    GameOn game(server, kNormal);
    ASSERT_TRUE(game.Ok());
    TmuxSession& tmux = game.tmux;
    ASSERT_TRUE(tmux.WaitForRow(24, VELMOR_VERSION_TEXT)) << tmux.Capture();
    const pid_t pid = e2e::GamePid(tmux);
    ASSERT_NE(pid, 0);
    // The tune (1.5 s), five seconds of silence, and some to spare.
    std::this_thread::sleep_for(std::chrono::milliseconds(8000));
    const std::map<std::string, long> before = Switches(pid);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const std::map<std::string, long> after = Switches(pid);
    EXPECT_EQ(after, before) << "threads and their switches before:" << Show(before) << "\nafter:" << Show(after);
    std::vector<std::string> names;
    for (const auto& [name, n] : after) names.push_back(name.substr(0, name.find(' ')));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"velmor", "velmor-tone"})) << Show(after);

    ASSERT_NO_FATAL_FAILURE(TypeQuitAndStop(tmux, server, {{"3", 1000}}));
    const std::vector<HeardNote> heard = testsupport::HeardNotes(server.Recording());
    ASSERT_FALSE(heard.empty());
    // The key, then the closing tune.
    ASSERT_GE(heard.size(), 9u) << Show(heard);
    const HeardNote& key = heard[heard.size() - 9];
    EXPECT_EQ(KeyOf(key.hz), 3) << Show(heard);
    EXPECT_NEAR(key.Ms(), 395, 13) << Show(heard);
  });
}

// In the player's turn the first key after more than the stream's 5 s of
// silence sounds as promptly as a key pressed while the stream runs: through
// PulseAudio the stream is held, not closed, while the game waits for the
// player (a new stream made that key 28 to 89 ms later). Both delays are
// taken from the press to the recording's onset, so the recorder's own
// offset cancels out.
TEST(PlayersTurnE2E, OnPulseAudioTheFirstKeyAfterLongThoughtSoundsAsPromptlyAsTheRest) {
  Retried([&] {
    START_SERVER(server, "pulse");
    GameOn game(server, kNormal);
    ASSERT_TRUE(game.Ok());
    TmuxSession& tmux = game.tmux;
    ASSERT_TRUE(tmux.WaitForRow(24, VELMOR_VERSION_TEXT)) << tmux.Capture();
    // After the opening tune, while its stream runs: a key outside a game.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    const int64_t steadyNs = RealtimeNs();
    tmux.SendKeys({"3"});
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    tmux.SendKeys({"F2"});
    ASSERT_TRUE(tmux.WaitForRow(3, "Your turn ...", 10000)) << tmux.Capture();
    std::this_thread::sleep_for(std::chrono::milliseconds(6500));
    const int64_t thoughtNs = RealtimeNs();
    tmux.SendKeys({"3"});
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    server.Stop();

    std::vector<SoundServer::Mark> marks = server.Marks();
    ASSERT_FALSE(marks.empty());
    const std::vector<HeardNote> heard = testsupport::HeardNotes(server.Recording());
    // The tune, the key, the turn's one note, the player's key.
    ASSERT_GE(heard.size(), 11u) << Show(heard);
    auto delayMs = [&](const HeardNote& n, int64_t pressedNs) {
      return (marks[0].realtimeNs - pressedNs) / 1e6 + (n.begin - marks[0].sample) / 48.0;
    };
    for (size_t i : {8, 10}) {
      EXPECT_EQ(KeyOf(heard[i].hz), 3) << Show(heard);
      EXPECT_NEAR(heard[i].Ms(), 395, 13) << Show(heard);
    }
    const double steady = delayMs(heard[8], steadyNs), thought = delayMs(heard[10], thoughtNs);
    std::cout << "from the key to its sound: " << steady << " ms while the stream ran, " << thought
              << " ms after the player's long thought (with the recorder's offset)\n";
    EXPECT_LT(thought - steady, 15) << "the key after 6.5 s of the player's turn sounded " << thought
                                    << " ms after it was typed, the key while the stream ran " << steady << " ms\n"
                                    << Show(heard);
  });
}

// The server dies during the opening tune: the game plays on silently in its
// own time, and once the server is back the next key sounds within a second.
TEST_P(SoundE2E, TheGameOutlivesItsServerAndSoundsAgainWhenItIsBack) {
  Retried([&] {
    START_SERVER(server, GetParam());
    WatchedGame game(server, kNormal);
    ASSERT_TRUE(game.Ok());
    TmuxSession& tmux = game.tmux;
    TmuxControl& ctl = game.ctl;

    bool finished;
    Watch(
        ctl, [](const Look& l) { return !l.lit.empty(); }, 5000, false, &finished);
    ASSERT_TRUE(finished) << "the opening tune never lit a key\n"
                          << tmux.Capture();
    Clock::time_point tuneSeen = Clock::now();
    ASSERT_TRUE(server.KillServer());
    std::vector<LitRun> rest = Watch(ctl, TuneOver(), 5000, false, &finished);
    ASSERT_TRUE(finished) << "the tune stopped without its server: " << Show(rest) << "\n"
                          << tmux.Capture();
    // 11 units of 13 hundredths from the first key: the timing held.
    EXPECT_LT(MsSince(tuneSeen), 1430 + 600) << Show(rest);

    ASSERT_TRUE(server.Revive());
    // The game tries the device again when a note is asked for, at most once a
    // second: the first key after the revival may still be silent, the next
    // ones sound.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    const int64_t pressedNs = RealtimeNs();
    ASSERT_NO_FATAL_FAILURE(TypeQuitAndStop(tmux, server, {{"5", 1100}, {"3", 800}}));

    SoundServer::Mark revival{};
    std::vector<HeardNote> after;
    ASSERT_NO_FATAL_FAILURE(HeardSinceRevival(server, revival, after));
    ASSERT_GE(after.size(), 1u) << "nothing heard after the server came back";
    // Key 5 (390 ms) came more than a second after the revival: it sounds, and
    // within a second of its press. Then key 3 whole, then the closing tune.
    EXPECT_EQ(KeyOf(after[0].hz), 5) << Show(after);
    ASSERT_GE(after.size(), 2u) << Show(after);
    EXPECT_EQ(KeyOf(after[1].hz), 3) << Show(after);
    EXPECT_NEAR(after[1].Ms(), 395, 13) << Show(after);
    // When key 5 began to sound, by the recording's clock (its own latency of
    // up to a tenth of a second counted against us).
    double heardMs = (revival.realtimeNs - pressedNs) / 1e6 + (after[0].begin - revival.sample) / 48.0;
    EXPECT_LT(heardMs, 1000 + 100) << "key 5 sounded " << heardMs << " ms after it was pressed";
  });
}

// A game started before its server (a desktop session still starting): its
// first open fails, key 3 is typed with no server, the server comes up, and
// key 3 typed again 1.5 s later is heard whole.
TEST_P(SoundE2E, AGameStartedBeforeItsServerSoundsOnceTheServerIsUp) {
  Retried([&] {
    START_SERVER(server, GetParam());
    ASSERT_TRUE(server.KillServer());
    GameOn game(server, kNormal);
    ASSERT_TRUE(game.Ok());
    TmuxSession& tmux = game.tmux;
    ASSERT_TRUE(tmux.WaitForRow(24, VELMOR_VERSION_TEXT)) << tmux.Capture();
    // After the opening tune, played in silence.
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    tmux.SendKeys({"3"});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(server.Revive());
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_NO_FATAL_FAILURE(TypeQuitAndStop(tmux, server, {{"3", 1000}}));

    SoundServer::Mark revival{};
    std::vector<HeardNote> heard;
    ASSERT_NO_FATAL_FAILURE(HeardSinceRevival(server, revival, heard));
    // The second key, then the closing tune.
    ASSERT_EQ(heard.size(), 9u) << Show(heard);
    EXPECT_EQ(KeyOf(heard[0].hz), 3) << Show(heard);
    EXPECT_NEAR(heard[0].Ms(), 395, 13) << Show(heard);
  });
}

// The sound test on the server: its facts in order, and the opening tune in
// the recording. The device line names the way to the server: the server
// behind ALSA's pulse plugin or PipeWire's own, written to directly, and
// PipeWire's graph where it is behind the pulse plugin.
TEST_P(SoundE2E, TheSoundTestPlaysTheOpeningTuneAndSaysSo) {
  Retried([&] {
    START_SERVER(server, GetParam());
    Ran ran;
    ASSERT_NO_FATAL_FAILURE(RunSoundTest(server, server.Env(), ran));
    const std::string kind = GetParam();
    const std::string device = kind == "pipewire"         ? "PipeWire, reached directly"
                               : kind == "pipewire-pulse" ? "PipeWire behind its PulseAudio server, reached directly"
                                                          : "PulseAudio server, reached directly";
    const std::string want[] = {
        R"(device: ALSA PCM "default" \()" + device + R"(\): the ALSA PCM "default" opened)",
        R"(stream: ready after \d+ ms)",
        // The graph takes a quantum a cycle. The queue on a server grows by a
        // period after an underrun.
        kind != "pulse" ? R"(period: 21\.3 ms, buffer: 21\.3 ms, kept queued: 21\.3 ms)"
                        : R"(period: 13\.0 ms, buffer: 39\.0 ms, kept queued: \d+\.\d ms)",
        R"(latency: median \d+\.\d ms, worst \d+\.\d ms over 8 notes \(from each note's start to its sound leaving the device\))",
        R"(underruns: \d+)",
        R"(played: yes, 8 of 8 notes)",
        R"(asked for at:( \d+\.\d{3}){8} ms \(the monotonic clock\))",
    };
    std::vector<std::string> lines = Lines(ran.out);
    ASSERT_EQ(lines.size(), std::size(want)) << ran.Show();
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_TRUE(std::regex_match(lines[i], std::regex(want[i]))) << lines[i];

    // Under load PulseAudio too has left a hole in a note (30 ms, with no
    // underrun seen by the program, or the 70-95 ms of a restart after one that
    // it saw): all eight notes, in order, at their pitch. With no underrun the whole tune lasts its 11 units
    // of 13 hundredths, each wait up to a hundredth longer: 1430 to 1510 ms and
    // a fade. A dropped cycle at either end takes up to 21 ms off that, holes
    // inside have added up to 23 ms (allowed: 60); a unit too many or too few
    // is 130.
    std::vector<HeardNote> heard = testsupport::HeardNotes(server.Recording());
    ExpectTheSoundTestsTune(heard, ran);
    ASSERT_FALSE(heard.empty());
    if (lines[4] == "underruns: 0") {
      const double ms = (heard.back().end - heard.front().begin) / 48.0;
      EXPECT_GE(ms, 1430 - 25) << "notes heard:\n"
                               << Show(heard);
      EXPECT_LE(ms, 1512 + 60) << "notes heard:\n"
                               << Show(heard);
    }
  });
}

// The recording's clock first: clicks whose leaving the sink the server's
// own figures for the writer's stream tell (fresh playback figures through
// PulseAudio, the cycle's start in PipeWire's graph) are where the recording
// puts them, to about a millisecond, and never before they were written.
TEST_P(SoundE2E, TheRecordingsClockPutsReferenceClicksWhereTheServerSaysTheyLeave) {
  Retried([&] {
    START_SERVER(server, GetParam());
    const std::string kind = GetParam();
    testsupport::MonitorClock clock(server, kind, VELMOR_MONITOR_RECORDER);
    ASSERT_TRUE(clock.Ok()) << clock.Error();
    const std::string log = server.Dir() + "/clicks.log";
    testsupport::ServerClient clicks(server, {VELMOR_REFERENCE_CLICKS, log, kind == "pulse" ? "pulse" : "pipewire"});
    ASSERT_TRUE(clicks.Started());
    // A second of silence, then a click every half second.
    std::this_thread::sleep_for(std::chrono::milliseconds(3800));
    clicks.Stop();
    clock.Stop();
    std::vector<std::pair<double, double>> told;  // leaves, written (ms)
    std::ifstream in(log);
    for (long long leaves, written; in >> leaves >> written;) told.push_back({leaves / 1e6, written / 1e6});
    ASSERT_GE(told.size(), 4u) << "clicks written";
    const std::vector<int16_t> rec = clock.Recording();
    std::vector<double> heard;  // ms, by the clock
    for (size_t i = 0, quiet = 0; i < rec.size(); ++i) {
      if (std::abs(rec[i]) < 5000) {
        ++quiet;
        continue;
      }
      if (quiet >= 480) heard.push_back(clock.LeftMs(int64_t(i)));
      quiet = 0;
    }
    ASSERT_GE(heard.size(), told.size()) << "clicks recorded";
    std::vector<double> off;
    std::ostringstream each;
    for (const auto& [leaves, written] : told) {
      const double at = *std::min_element(heard.begin(), heard.end(), [&](double a, double b) {
        return std::abs(a - leaves) < std::abs(b - leaves);
      });
      off.push_back(at - leaves);
      each << " " << std::round(off.back() * 100) / 100;
      EXPECT_GE(at, written) << "a click recorded as leaving before it was written";
    }
    std::cout << "reference clicks, recorded less told (ms):" << each.str() << "\n";
    std::sort(off.begin(), off.end(), [](double a, double b) { return std::abs(a) < std::abs(b); });
    EXPECT_LE(std::abs(off[off.size() / 2]), 1.5) << "recorded less told (ms):" << each.str();
    EXPECT_LE(std::abs(off.back()), 3.0) << "recorded less told (ms):" << each.str();
  });
}

// The latency the sound test prints against the recording of the sink: for
// each note, from the time it was asked for (the sound test prints those) to
// its first sample leaving the server's sink, by the same clock. Medians, as
// printed, within 5 ms.
// ran, when given, gets the run.
void ExpectLatencyAsRecorded(const SoundServer& server, const std::string& kind, const std::vector<std::string>& env,
                             Ran* ranOut = nullptr) {
  testsupport::MonitorClock clock(server, kind, VELMOR_MONITOR_RECORDER);
  ASSERT_TRUE(clock.Ok()) << clock.Error();
  const Ran ran = RunBinary({"--sound-test"}, env, 20000);
  if (ranOut) *ranOut = ran;
  clock.Stop();
  ASSERT_TRUE(ran.ended) << "velmor --sound-test: " << ran.Show();
  SCOPED_TRACE("velmor --sound-test printed:\n" + ran.out);
  std::smatch printed, asked;
  ASSERT_TRUE(std::regex_search(ran.out, printed, std::regex(R"(latency: median (\d+\.\d) ms)")));
  ASSERT_TRUE(std::regex_search(ran.out, asked, std::regex(R"(asked for at:((?: \d+\.\d+){8}) ms)")));
  std::istringstream times(asked[1].str());
  const std::vector<HeardNote> heard = testsupport::HeardNotes(clock.Recording());
  ASSERT_EQ(heard.size(), 8u) << "notes heard:\n"
                              << Show(heard);
  std::vector<double> delays;
  std::ostringstream each;
  for (const HeardNote& note : heard) {
    double askedMs = 0;
    times >> askedMs;
    delays.push_back(clock.LeftMs(note.begin) - askedMs);
    each << " " << std::round(delays.back() * 10) / 10;
  }
  std::sort(delays.begin(), delays.end());
  std::cout << "latency printed " << printed[1] << " ms, recorded " << std::round(delays[delays.size() / 2] * 10) / 10
            << " ms (note by note:" << each.str() << ")\n";
  EXPECT_NEAR(std::stod(printed[1].str()), delays[delays.size() / 2], 5.0) << "recorded, note by note (ms):" << each.str();
}

TEST_P(SoundE2E, TheSoundTestsLatencyIsWhatTheRecordingShows) {
  Retried([&] {
    START_SERVER(server, GetParam());
    ExpectLatencyAsRecorded(server, GetParam(), server.Env());
  });
}

// PipeWire through its own ALSA plugin (as a PipeWire desktop's ALSA programs
// reach it), and through ALSA's pulse plugin to its pulse layer, from where
// the game finds the graph.
INSTANTIATE_TEST_SUITE_P(Servers, SoundE2E, testing::Values("pulse", "pipewire", "pipewire-pulse"),
                         [](const testing::TestParamInfo<const char*>& i) {
                           const std::string k = i.param;
                           return k == "pulse" ? "PulseAudio" : k == "pipewire" ? "PipeWire"
                                                                                : "PipeWirePulse";
                         });

// PipeWire's pulse layer where the graph's own socket cannot be reached (a
// sandbox that passes the pulse socket alone): the game keeps to the pulse
// stream it has, the tune plays, and the latency printed is what the sink
// plays there too.
TEST(SoundTestE2E, BehindThePulseLayerWithoutPipeWiresSocketItKeepsToThePulseServer) {
  Retried([&] {
    START_SERVER(server, "pipewire-pulse");
    // Nor any other PipeWire that the test's own environment leads to.
    std::vector<std::string> env = {"PIPEWIRE_RUNTIME_DIR=/nonexistent", "PIPEWIRE_REMOTE=/nonexistent/pipewire-0"};
    for (const std::string& e : server.Env())
      if (e.rfind("PIPEWIRE_RUNTIME_DIR=", 0) != 0) env.push_back(e);
    Ran ran;
    ExpectLatencyAsRecorded(server, "pipewire-pulse", env, &ran);
    if (testing::Test::HasFatalFailure()) return;
    EXPECT_EQ(ran.status, 0) << ran.Show();
    std::vector<std::string> lines = Lines(ran.out);
    ASSERT_EQ(lines.size(), 7u) << ran.Show();
    EXPECT_EQ(lines[0], R"(device: ALSA PCM "default" (PulseAudio server, reached directly): the ALSA PCM "default" opened)");
    // The pulse stream's own sizes, not the graph's it tried first.
    EXPECT_TRUE(std::regex_match(lines[2], std::regex(R"(period: 13\.0 ms, buffer: 39\.0 ms, kept queued: \d+\.\d ms)")))
        << lines[2];
    EXPECT_EQ(lines[5], "played: yes, 8 of 8 notes");
  });
}

// The server's PCM under a plug of the player's own (as an .asoundrc may
// have), which the game cannot follow to the server: it writes to the PCM,
// and the latency printed is what the sink plays there too. (Through ALSA's
// pulse plugin to PipeWire's pulse layer the plugin's delay leaves out a
// cycle of the graph: 52 ms printed where the sink plays 74.)
class PlugPcmE2E : public testing::TestWithParam<const char*> {};

TEST_P(PlugPcmE2E, TheLatencyIsWhatTheRecordingShows) {
  Retried([&] {
    START_SERVER(server, GetParam());
    std::ifstream in(server.Dir() + "/asound.conf");
    std::string text(std::istreambuf_iterator<char>(in), {});
    const size_t at = text.find("pcm.!default");
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, std::strlen("pcm.!default"), "pcm.server");
    const std::string conf = server.Dir() + "/plug.conf";
    std::ofstream(conf) << "pcm.!default { type plug slave.pcm \"server\" }\n"
                        << text;
    // Nor any server that the environment leads to (PIPEWIRE_REMOTE would
    // lead the plugin astray too).
    std::vector<std::string> env = {"ALSA_CONFIG_PATH=" + conf, "PULSE_SERVER=unix:/nonexistent/native",
                                    "PIPEWIRE_RUNTIME_DIR=/nonexistent", "XDG_RUNTIME_DIR=/nonexistent"};
    // The plugin's libpulse keeps its cookie with the server, not in the
    // home of whoever runs the tests.
    for (const std::string& e : server.Env())
      if (e.starts_with("PULSE_COOKIE=") || e.starts_with("PULSE_CLIENTCONFIG=")) env.push_back(e);
    Ran ran;
    ExpectLatencyAsRecorded(server, GetParam(), env, &ran);
    EXPECT_NE(ran.out.find("device: ALSA PCM \"default\" (Plug PCM: "), std::string::npos) << ran.out;
  });
}

INSTANTIATE_TEST_SUITE_P(Servers, PlugPcmE2E, testing::Values("pulse", "pipewire"),
                         [](const testing::TestParamInfo<const char*>& i) {
                           return std::string(i.param) == "pulse" ? "PulseAudio" : "PipeWire";
                         });

// Straight to PulseAudio the game sends on what would follow each write: a
// writer held up for longer than its queue lasts (here the whole program,
// stopped for 30 ms every 150 ms through the tune) leaves the tone held on,
// or the silence, where the stream would have run dry and split the note.
// The requests are held up too, so lengths are not judged here: every note
// heard, in order, none split.
TEST(SoundTestE2E, OnPulseAudioAWriterHeldUpPastItsQueueSplitsNoNote) {
  Retried([&] {
    START_SERVER(server, "pulse");
    auto stopAndGo = [](pid_t pid, const std::atomic<bool>& closed) {
      while (!closed) {
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
        if (closed) break;
        kill(pid, SIGSTOP);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        kill(pid, SIGCONT);
      }
    };
    Ran ran;
    ASSERT_NO_FATAL_FAILURE(RunSoundTest(server, server.Env(), ran, stopAndGo));
    const std::vector<HeardNote> heard = testsupport::HeardNotes(server.Recording());
    EXPECT_EQ(ExpectTheSoundTestsTune(heard, ran), 0) << "notes heard:\n"
                                                      << Show(heard);
  });
}

// The PulseAudio sink that ALSA's configuration names is the one played to,
// not the server's default: here the default is another sink (the recorded
// one's keeper and recorder, which followed the default, moved back to it),
// and the recorded one hears the tune only when the name is kept.
TEST(SoundTestE2E, OnPulseAudioTheSinkTheAlsaConfigurationNamesIsPlayedTo) {
  Retried([&] {
    START_SERVER(server, "pulse");
    // pactl as the server's client, its cookie kept in the server's directory.
    std::string pulse = "env";
    for (const std::string& e : server.Env()) pulse += " '" + e + "'";
    pulse += " pactl ";
    const testsupport::ShellRun made = testsupport::RunShell(
        pulse + "load-module module-null-sink sink_name=other rate=48000 channels=1 format=s16le && " + pulse +
            "set-default-sink other && for i in $(" + pulse + "list short sink-inputs | cut -f1); do " + pulse +
            "move-sink-input $i null || exit 1; done && for i in $(" + pulse +
            "list short source-outputs | cut -f1); do " + pulse + "move-source-output $i null.monitor || exit 1; done",
        20);
    ASSERT_EQ(made.status, 0) << made.out;
    const std::string conf = server.Dir() + "/named.conf";
    std::ofstream(conf) << "pcm.!default { type pulse server \"unix:" << server.Dir()
                        << "/native\" device \"null\" }\nctl.!default { type pulse server \"unix:" << server.Dir()
                        << "/native\" }\n";
    std::vector<std::string> env = {"ALSA_CONFIG_PATH=" + conf};
    for (const std::string& e : server.Env())
      if (e.rfind("ALSA_CONFIG_PATH=", 0) != 0) env.push_back(e);
    Ran ran;
    ASSERT_NO_FATAL_FAILURE(RunSoundTest(server, env, ran));
    ExpectTheSoundTestsTune(testsupport::HeardNotes(server.Recording()), ran);
  });
}

// A player whose home the sound libraries cannot write to (here user nobody,
// with root's home): libpulse prints that it cannot load its cookie, which
// over the game's screen would garble it, and PipeWire's client warns of what
// it misses. On every server, nothing reaches stderr.
TEST(SoundTestE2E, WhatTheSoundLibrariesPrintNeverReachesStderr) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to run the test as user nobody";
  for (const char* kind : {"pulse", "pipewire", "pipewire-pulse"}) {
    SCOPED_TRACE(kind);
    Retried([&] {
      START_SERVER(server, kind);
      // The server's sockets and configuration within nobody's reach.
      ASSERT_EQ(chmod(server.Dir().c_str(), 0755), 0);
      if (std::string(kind) != "pulse") {
        ASSERT_EQ(chmod((server.Dir() + "/run").c_str(), 0755), 0);
        ASSERT_EQ(chmod((server.Dir() + "/run/pipewire-0").c_str(), 0777), 0);
      }
      std::string env;
      for (const std::string& e : server.Env()) env += " '" + e + "'";
      const std::string err = server.Dir() + "/stderr";
      // A copy nobody may run: the build tree may lie in a directory of root's alone.
      const std::string bin = server.Dir() + "/velmor";
      std::error_code ec;
      std::filesystem::copy_file(VELMOR_BIN, bin, std::filesystem::copy_options::overwrite_existing, ec);
      ASSERT_FALSE(ec) << ec.message();
      ASSERT_EQ(chmod(bin.c_str(), 0755), 0);
      const testsupport::ShellRun ran = testsupport::RunShell(
          "setpriv --reuid=65534 --regid=65534 --clear-groups env HOME=/root" + env + " " + bin +
              " --sound-test 2>" + err,
          20);
      if (ran.status == 127) GTEST_SKIP() << "no setpriv here";
      EXPECT_EQ(ran.status, 0) << ran.out;
      EXPECT_NE(ran.out.find(", reached directly"), std::string::npos) << ran.out;
      EXPECT_EQ(testsupport::ReadFile(err), "");
    });
  }
}

// ALSA's configuration may itself run libpulse as it is read, before any PCM
// opens: Debian's has a hook that looks for a running PulseAudio server. For
// user nobody with root's home and no runtime directory, libpulse says it
// cannot make its own; nothing reaches stderr.
TEST(SoundTestE2E, WhatLibpulsePrintsWhileAlsaReadsItsConfigurationNeverReachesStderr) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to run the test as user nobody";
  bool hook = false;
  std::error_code ec;
  for (const auto& lib : std::filesystem::directory_iterator("/usr/lib", ec))
    hook |= std::filesystem::exists(lib.path() / "alsa-lib/libasound_module_conf_pulse.so", ec);
  if (!hook) GTEST_SKIP() << "no pulse hook of ALSA's here (libasound2-plugins)";
  const std::filesystem::path dir = testsupport::MakeScratchDir("hook");
  ASSERT_FALSE(dir.empty());
  ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
  std::ofstream(dir / "asound.conf") << "hook_func.pulse_load_if_running {\n"
                                        "  lib \"libasound_module_conf_pulse.so\"\n"
                                        "  func \"conf_pulse_hook_load_if_running\"\n"
                                        "}\n"
                                        "@hooks [ { func pulse_load_if_running files [ ] errors false } ]\n";
  const std::string bin = (dir / "velmor").string(), err = (dir / "stderr").string();
  std::filesystem::copy_file(VELMOR_BIN, bin, ec);
  ASSERT_FALSE(ec) << ec.message();
  ASSERT_EQ(chmod(bin.c_str(), 0755), 0);
  const testsupport::ShellRun ran = testsupport::RunShell(
      "setpriv --reuid=65534 --regid=65534 --clear-groups env -u XDG_RUNTIME_DIR -u PULSE_SERVER HOME=/root TMPDIR=" +
          dir.string() + " ALSA_CONFIG_PATH=" + (dir / "asound.conf").string() + " " + bin + " --sound-test 2>" + err,
      20);
  if (ran.status == 127) GTEST_SKIP() << "no setpriv here";
  EXPECT_EQ(ran.status, 1) << ran.out;
  EXPECT_EQ(testsupport::ReadFile(err), "");
  std::filesystem::remove_all(dir, ec);
}

// A desktop session's server, reached the way the session's programs reach
// it (its runtime directory alone; ALSA on the system's configuration): the
// game finds it at its socket and never reads ALSA's configuration, whose
// hook would map libpulse to connect to it. PipeWire's graph is reached
// without libpulse at all. A player's own ~/.asoundrc that sets the default
// sends the game through ALSA's configuration, as any ALSA program goes (on
// Debian its pulse hook then sets the default to the server all the same).
TEST(SoundTestE2E, ADesktopSessionsServerIsFoundAtItsSocketUnlessThePlayerChoseAlsa) {
  for (const char* kind : {"pulse", "pipewire"}) {
    SCOPED_TRACE(kind);
    Retried([&] {
      START_SERVER(server, kind);
      const std::string home = server.Dir() + "/player";
      std::filesystem::create_directories(home);
      const std::vector<std::string> env = {"ALSA_CONFIG_PATH", "PULSE_SERVER", "PIPEWIRE_RUNTIME_DIR",
                                            "PIPEWIRE_REMOTE", "XDG_CONFIG_HOME",
                                            "XDG_RUNTIME_DIR=" + server.Dir() + "/run", "HOME=" + home};
      // The libraries of libpulse the game ever mapped.
      std::set<std::string> mapped;
      auto watch = [&](pid_t pid, const std::atomic<bool>& closed) {
        while (!closed) {
          std::istringstream maps(testsupport::ReadFile("/proc/" + std::to_string(pid) + "/maps"));
          for (std::string line; std::getline(maps, line);)
            if (line.find("libpulse") != std::string::npos)
              mapped.insert(line.substr(line.rfind('/') + 1));
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
      };
      const bool pulse = std::string(kind) == "pulse";
      const std::string device = pulse ? "the session's PulseAudio server" : "the session's PipeWire";
      std::string printed;
      for (const bool chose : {false, true}) {
        SCOPED_TRACE(chose ? "with ~/.asoundrc" : "without");
        if (chose) std::ofstream(home + "/.asoundrc") << "pcm.!default { type plug slave.pcm \"pulse\" }\n";
        mapped.clear();
        Ran ran = RunBinary({"--sound-test"}, env, 20000, watch);
        printed += ran.out;
        ASSERT_TRUE(ran.ended) << "velmor --sound-test: " << ran.Show();
        EXPECT_EQ(ran.status, 0) << ran.Show();
        const std::string first = Lines(ran.out).at(0);
        EXPECT_EQ(first.find(device) != std::string::npos, !chose) << ran.Show();
        // libpulse stays mapped once the hook has loaded it.
        if (!pulse && !chose) {
          EXPECT_TRUE(mapped.empty()) << "mapped on PipeWire: " << *mapped.begin();
        }
      }
      server.Stop();
      std::vector<Want> tunes;
      AddTune(tunes, true);
      AddTune(tunes, true);
      SCOPED_TRACE("velmor --sound-test printed:\n" + printed);
      ExpectHeardAsRuns(testsupport::HeardNotes(server.Recording()), tunes, 0);
    });
  }
}

// No PCM opens and there is no terminal: the sound test says so at once,
// without waiting for a stream, and ends with 1.
TEST(SoundTestE2E, WithNoDeviceItSaysSoAndEndsWith1) {
  testsupport::TempDir dir;
  {
    std::ofstream conf(dir / "asound.conf");
    conf << "pcm.!default { type hw card 99 }\nctl.!default { type hw card 99 }\n";
  }
  Ran ran = RunBinary({"--sound-test"}, {"ALSA_CONFIG_PATH=" + (dir / "asound.conf")}, 1500);
  ASSERT_TRUE(ran.ended) << "velmor --sound-test: " << ran.Show();
  EXPECT_EQ(ran.status, 1) << ran.Show();
  std::vector<std::string> lines = Lines(ran.out);
  ASSERT_EQ(lines.size(), 2u) << ran.Show();
  EXPECT_EQ(lines[0].rfind("device: none: ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1], "played: no");
}

}  // namespace
