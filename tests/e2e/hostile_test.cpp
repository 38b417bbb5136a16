// The game against hostile surroundings: a burst of random input, terminals
// far too small and resized while a melody plays, and no terminal at all.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/e2e/velmor_run.h"
#include "tests/support/tmux.h"

namespace {

using testsupport::TmuxSession;

const char* const kHelpText = "Chose \"Start game\"";

// Random terminal input that never asks to quit: no Alt+X, no way into the
// menus (F10, Alt+G, Alt+H, clicks on the menu bar) and no clicks on the
// status line, so that the game is still running when the burst is over.
// Every escape sequence is complete, so that one token cannot finish what
// the one before began.
class Burst {
 public:
  explicit Burst(uint32_t seed) : rng_(seed) {}

  std::string Make(size_t size) {
    std::string out;
    while (out.size() < size) out += Token();
    return out;
  }

 private:
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  char Printable() { return char(0x20 + Pick(0x5F)); }

  std::string Token() {
    int k = Pick(100);
    if (k < 30) return std::string(1, Printable());
    if (k < 38) {  // control bytes other than ESC and the signal keys Ctrl+C, Ctrl+\, Ctrl+Z
      int c = Pick(33);
      const bool other = c == 32 || c == 0x1B || c == 0x03 || c == 0x1C || c == 0x1A;
      return std::string(1, other ? '\x7F' : char(c));
    }
    if (k < 42) return std::string(1, char(0x80 + Pick(0x80)));  // stray high bytes
    if (k < 46) return Utf8();
    if (k < 60) return Named();
    if (k < 65) {
      char c;
      do c = Printable();
      while (std::string("xXgGhH[O").find(c) != std::string::npos);
      return std::string("\x1b") + c;
    }
    if (k < 66) return "\x1b" + Utf8();
    if (k < 80) return SgrMouse();
    if (k < 83) return X10Mouse();
    if (k < 90) return JunkCsi();
    if (k < 94) return JunkSs3();
    if (k < 97) return std::string("\x1b\0", 2);  // a lone Esc, then Ctrl+@
    if (k < 98) {
      std::string text;
      for (int i = Pick(20); i > 0; --i) text += Printable();
      return "\x1b[200~" + text + "\x1b[201~";
    }
    return "\x1b[" + std::to_string(Pick(6) + 1) + "~";
  }

  std::string Utf8() {
    static const char* const chars[] = {"é", "ß", "€", "░", "█", "😀", "Ω", "字"};
    return chars[Pick(8)];
  }

  // Function keys except F10, arrows and editing keys in the forms of
  // xterm, tmux and the Linux console, with and without modifiers.
  std::string Named() {
    static const char* const tilde[] = {"1", "2", "3", "4", "5", "6", "7", "8", "11", "12",
                                        "13", "14", "15", "17", "18", "19", "20", "23", "24"};
    std::string mod = Pick(3) == 0 ? ";" + std::to_string(Pick(8) + 1) : "";
    switch (Pick(6)) {
      case 0: return std::string("\x1bO") + "PQRS"[Pick(4)];
      case 1: return std::string("\x1b[") + tilde[Pick(19)] + mod + "~";
      case 2: return std::string("\x1b[") + (mod.empty() ? "" : "1" + mod) + "ABCDHFPQRSZ"[Pick(11)];
      case 3: return std::string("\x1b[[") + "ABCDE"[Pick(5)];
      case 4: return std::string("\x1bO") + "MjklmnopqrstuvwxyX"[Pick(18)];
      default: return std::string("\x1bO") + std::to_string(Pick(8) + 1) + "ABCD"[Pick(4)];
    }
  }

  // Presses, releases, drags and wheel turns anywhere below the menu bar and
  // above the status line.
  std::string SgrMouse() {
    static const int codes[] = {0, 1, 2, 32, 33, 34, 35, 64, 65, 4, 8, 16, 20};
    std::string s = "\x1b[<" + std::to_string(codes[Pick(13)]) + ";" + std::to_string(Pick(80) + 1) +
                    ";" + std::to_string(Pick(23) + 2);
    return s + (Pick(2) ? "M" : "m");
  }

  std::string X10Mouse() {
    std::string s = "\x1b[M";
    s += char(32 + Pick(4) + (Pick(2) ? 32 : 0));
    s += char(33 + Pick(80));
    s += char(33 + 1 + Pick(23));
    return s;
  }

  // A sequence no terminal sends: parameters, then a final byte. Never a
  // mouse report (those start with '<' or are ESC [ M) and never F10 (21) or
  // the start of a paste (200).
  std::string JunkCsi() {
    for (;;) {
      std::string params;
      for (int i = Pick(40); i > 0; --i) params += char(0x20 + Pick(0x20));
      char final = char(0x40 + Pick(0x3F));
      if (!params.empty() && params[0] == '<') continue;
      if (params.empty() && (final == 'M' || final == '[')) continue;
      if (final == '~' && (params.find("21") != std::string::npos || params.find("200") != std::string::npos))
        continue;
      return "\x1b[" + params + final;
    }
  }

  std::string JunkSs3() {
    std::string params;
    for (int i = Pick(4); i > 0; --i) params += "0123456789;"[Pick(11)];
    return "\x1bO" + params + char(0x40 + Pick(0x3F));
  }

  std::mt19937 rng_;
};

// Bytes into the pane unchanged, a few hundred at a time.
void SendBytes(TmuxSession& tmux, const std::string& bytes) {
  const size_t kChunk = 300;
  for (size_t at = 0; at < bytes.size(); at += kChunk) {
    std::vector<std::string> args = {"send-keys", "-t", "velmor", "-H"};
    for (size_t i = at; i < std::min(bytes.size(), at + kChunk); ++i) {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(bytes[i]));
      args.push_back(hex);
    }
    tmux.Tmux(args);
  }
}

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::string RowsExcept(TmuxSession& tmux, std::initializer_list<int> skip) {
  std::string all = tmux.Capture(), out;
  int row = 0;
  size_t at = 0;
  while (at < all.size()) {
    size_t end = all.find('\n', at);
    if (end == std::string::npos) end = all.size();
    if (std::find(skip.begin(), skip.end(), row) == skip.end()) out += all.substr(at, end - at) + "\n";
    at = end + 1;
    ++row;
  }
  return out;
}

class HostileE2E : public testing::Test {
 protected:
  void Start(const std::string& settings, int width = 80, int height = 25) {
    dir_ = std::make_unique<e2e::GameDir>(settings);
    ASSERT_TRUE(dir_->Ok());
    TmuxSession::Options o;
    o.width = width;
    o.height = height;
    tmux_ = std::make_unique<TmuxSession>(e2e::Wrapped(dir_->Bin()), o);
    ASSERT_TRUE(tmux_->Ok());
    ASSERT_TRUE(tmux_->WaitForRow(0, " Game  Help")) << tmux_->Capture();
  }
  // The whole game window is there at 80x25: title, panel, status line.
  void ExpectWholeWindow() {
    EXPECT_TRUE(tmux_->WaitForRow(1, "═ Velmoran ═")) << tmux_->Capture();
    EXPECT_TRUE(tmux_->WaitForRow(21, "Start game")) << tmux_->Capture();
    EXPECT_TRUE(tmux_->WaitForRow(24, " F1 Help  F2 Start game  F3 Options  F10 Menu  Alt+X Exit"))
        << tmux_->Capture();
  }
  void ExitWithAltX() {
    // Input given while a tune or melody plays is thrown away, and the burst
    // may have switched the tunes on: ask again until the game goes (the
    // closing tune takes 3 s at most).
    std::string end;
    for (int i = 0; i < 12 && end.empty(); ++i) {
      tmux_->SendKeys({"M-x"});
      end = e2e::WaitForEnd(*tmux_, 1000);
    }
    EXPECT_EQ(end, "tty=same status=0") << tmux_->Capture();
    EXPECT_EQ(e2e::TerminalModes(*tmux_), e2e::kPlainModes);
  }
  // A game still running (a test that failed half-way, or one stuck in a
  // system call) is ended before its directory goes.
  void TearDown() override {
    if (tmux_) e2e::EndGame(*tmux_);
  }
  std::unique_ptr<e2e::GameDir> dir_;
  std::unique_ptr<TmuxSession> tmux_;
};

class BurstE2E : public HostileE2E, public testing::WithParamInterface<uint32_t> {};

TEST_P(BurstE2E, LeavesTheGameAnsweringAndEndingCleanly) {
  Start(e2e::kFastSettings);
  SendBytes(*tmux_, Burst(GetParam()).Make(10000));
  // Let go of any button a press left held, then close whatever box is open.
  tmux_->SendLiteral("\033[<0;1;2m\033[<1;1;2m\033[<2;1;2m");
  bool help = false;
  for (int attempt = 0; attempt < 15 && !help; ++attempt) {
    tmux_->SendKeys({"Escape"});
    Sleep(100);
    tmux_->SendKeys({"Escape"});
    e2e::Until([&] { return tmux_->Capture().find(kHelpText) == std::string::npos; }, 1000);
    tmux_->SendKeys({"F1"});
    help = tmux_->WaitFor(kHelpText, 1500);
  }
  ASSERT_TRUE(help) << tmux_->Capture();
  tmux_->SendKeys({"Escape"});
  EXPECT_TRUE(e2e::Until([&] { return tmux_->Capture().find(kHelpText) == std::string::npos; }, 2000))
      << tmux_->Capture();
  ExpectWholeWindow();
  ExitWithAltX();
  std::string saved = dir_->ReadSettings();
  EXPECT_TRUE(e2e::ValidSettings(saved)) << e2e::Hex(saved);
}

INSTANTIATE_TEST_SUITE_P(Seeds, BurstE2E, testing::Values(20240611u, 7u, 4151u));

TEST_F(HostileE2E, TinyTerminalAtStartThenFullSize) {
  Start(e2e::kFastSettings, 20, 6);
  EXPECT_TRUE(tmux_->WaitForRow(5, " F1 ")) << tmux_->Capture();
  // Boxes larger than the screen, a game without room for its keys.
  for (const char* key : {"F1", "Escape", "F3", "Escape", "F2", "1", "2", "Enter", "Escape"}) {
    tmux_->SendKeys({key});
    Sleep(60);
  }
  tmux_->Resize(80, 25);
  ExpectWholeWindow();
  ExitWithAltX();
}

// A window too low for its text lines still shows its whole frame.
TEST_F(HostileE2E, TinyTerminalKeepsTheWindowFrameWhole) {
  Start(e2e::kFastSettings, 20, 6);
  EXPECT_TRUE(tmux_->WaitForRow(4, "╚")) << tmux_->Capture();
  EXPECT_EQ(tmux_->CaptureRow(4), "╚══════════════════╝") << tmux_->Capture();
}

TEST_F(HostileE2E, ResizesDuringAMelodyThenTheGameGoesOn) {
  Start(e2e::kSlowSettings);
  ExpectWholeWindow();
  const std::string before = RowsExcept(*tmux_, {3, 4});
  tmux_->SendKeys({"F2"});
  ASSERT_TRUE(tmux_->WaitFor("Listen carefully", 2000)) << tmux_->Capture();
  // The first note lasts 0.72 s at speed 1; these come while it sounds.
  // clang-format off
  const std::pair<int, int> sizes[] = {{40, 12}, {100, 30}, {20, 6}, {132, 43}, {10, 3},
                                       {81, 26}, {2, 2},    {79, 24}, {60, 20}, {120, 10}};
  // clang-format on
  for (auto [w, h] : sizes) {
    tmux_->Resize(w, h);
    Sleep(25);
  }
  tmux_->Resize(80, 25);
  EXPECT_TRUE(tmux_->WaitFor("Your turn", 5000)) << tmux_->Capture();
  ExpectWholeWindow();
  // Everything but the two text lines is as it was before the game.
  EXPECT_EQ(RowsExcept(*tmux_, {3, 4}), before);
  ExitWithAltX();
}

// A settings file that is a named pipe cannot be read: the defaults, at once.
// The save at the end writes into the pipe, for whoever reads it, and leaves
// it a pipe.
TEST_F(HostileE2E, SettingsFileThatIsAPipeGivesTheDefaults) {
  dir_ = std::make_unique<e2e::GameDir>("");
  ASSERT_TRUE(dir_->Ok());
  ASSERT_EQ(mkfifo(dir_->SettingsPath().c_str(), 0644), 0);
  const int reader = open(dir_->SettingsPath().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  tmux_ = std::make_unique<TmuxSession>(e2e::Wrapped(dir_->Bin()));
  ASSERT_TRUE(tmux_->Ok());
  ASSERT_GT(e2e::GamePid(*tmux_), 0);
  ASSERT_TRUE(tmux_->WaitForRow(12, "8   █", 6000)) << tmux_->Capture();
  ExpectWholeWindow();
  // The defaults play the opening tune, which throws away what is typed
  // meanwhile.
  ExitWithAltX();
  char got[16] = {};
  const ssize_t n = read(reader, got, sizeof got);
  close(reader);
  EXPECT_EQ(e2e::Hex(std::string(got, size_t(n > 0 ? n : 0))), "15 27 08 00 01 01 0c 00 ");
  struct stat st;
  ASSERT_EQ(lstat(dir_->SettingsPath().c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(NoTerminalE2E, OneLineOnStandardErrorAndStatus1) {
  e2e::GameDir dir("");
  ASSERT_TRUE(dir.Ok());
  int err[2];
  ASSERT_EQ(pipe(err), 0);
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    close(err[0]);
    close(err[1]);
    execl(dir.Bin().c_str(), "velmor", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(err[1]);
  int status = 0;
  bool ended = e2e::Until([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 5000);
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  std::string text;
  char buf[512];
  ssize_t n;
  while ((n = read(err[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)) {
    if (n > 0) text.append(buf, size_t(n));
  }
  close(err[0]);
  ASSERT_TRUE(ended);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
  EXPECT_EQ(dir.ReadSettings(), "<none>");  // nothing was started, nothing saved
}

}  // namespace
