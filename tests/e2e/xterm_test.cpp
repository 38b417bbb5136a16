// The game in a real xterm with its default resources, under Xvfb, driven by
// real key and mouse events (xdotool), in a UTF-8 locale and under LANG=C.
// A pty logger between xterm and the game records what the game wrote; pyte
// reads the screen from it. Terminal types without cursor addressing are
// refused, checked in tmux.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "platform/utf8.h"
#include "tests/e2e/velmor_run.h"
#include "tests/support/alsa_child.h"
#include "tests/support/shell.h"
#include "tests/support/tmux.h"

namespace {

using testsupport::ReadFile;
using testsupport::Until;

// Runs a shell command line; its standard output, and the status in *status.
std::string Shell(const std::string& cmd, int* status = nullptr) {
  testsupport::ShellRun r = testsupport::RunShell(cmd, 60);
  if (status) *status = r.status;
  return r.out;
}

// A lead byte of UTF-8 followed by a continuation byte, both shown as
// Latin-1 characters ("â" and the like).
bool ShowsUtf8AsLatin1(const std::string& screen) {
  const std::u32string s = platform::DecodeUtf8(screen);
  for (size_t i = 0; i + 1 < s.size(); ++i) {
    if (s[i] >= 0xC2 && s[i] <= 0xF4 && s[i + 1] >= 0x80 && s[i + 1] <= 0xBF) return true;
  }
  return false;
}

// Between xterm and the game: a pty of the same size, bytes passed both ways
// unchanged, the game's output appended to a log; its exit status written at
// the end.
const char* const kLogger = R"(
import errno, fcntl, os, pty, select, signal, struct, sys, termios, tty
log, status, cmd = sys.argv[1], sys.argv[2], sys.argv[3:]
size = fcntl.ioctl(0, termios.TIOCGWINSZ, b'\0' * 8)
pid, fd = pty.fork()
if pid == 0:
    fcntl.ioctl(0, termios.TIOCSWINSZ, size)
    os.execv(cmd[0], cmd)
saved = termios.tcgetattr(0)
tty.setraw(0)
signal.signal(signal.SIGWINCH, lambda *a: fcntl.ioctl(fd, termios.TIOCSWINSZ,
              fcntl.ioctl(0, termios.TIOCGWINSZ, b'\0' * 8)))
out = open(log, 'ab', buffering=0)
while True:
    try:
        r, _, _ = select.select([0, fd], [], [])
    except InterruptedError:
        continue
    if 0 in r:
        data = os.read(0, 4096)
        if not data:
            break
        os.write(fd, data)
    if fd in r:
        try:
            data = os.read(fd, 65536)
        except OSError:
            data = b''
        if not data:
            break
        out.write(data)
        os.write(1, data)
_, st = os.waitpid(pid, 0)
termios.tcsetattr(0, termios.TCSANOW, saved)
open(status, 'w').write('exit %d\n' % (os.WEXITSTATUS(st) if os.WIFEXITED(st) else -1))
)";

// The screen the log draws, one line a row; with "latin1" the bytes are read
// as a terminal not in UTF-8 mode would.
// pyte does not know xterm's saving and restoring of private modes, nor REP.
const char* const kScreen = R"(
import re, sys, pyte
screen = pyte.Screen(80, 25)
stream = pyte.ByteStream(screen)
stream.use_utf8 = sys.argv[2] != 'latin1'
log = re.sub(rb'\x1b\[\?[0-9;]*[sr]', b'', open(sys.argv[1], 'rb').read())
# nor REP, the repeat of the character just written
log = re.sub(rb'([\x20-\x7e]|[\xc0-\xf7][\x80-\xbf]+)\x1b\[([0-9]+)b', lambda m: m.group(1) * (int(m.group(2)) + 1), log)
stream.feed(log)
print('\n'.join(screen.display))
)";

// A terminal emulator under Xvfb (one server for a suite), the game in it
// behind the pty logger.
class EmulatorE2E : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    skip_.clear();
    display_.clear();
    if (Shell("command -v Xvfb xterm xdotool >/dev/null && /usr/bin/python3 -c 'import pyte' 2>/dev/null && echo ok") !=
        "ok\n") {
      skip_ = "Xvfb, xterm, xdotool or python3-pyte is missing (scripts/install-deps --test installs them)";
      return;
    }
    int fds[2];
    if (pipe(fds) != 0) return;
    xvfb_ = fork();
    if (xvfb_ == 0) {
      close(fds[0]);
      int null = open("/dev/null", O_RDWR);
      dup2(null, STDIN_FILENO);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    // Xvfb writes its display number once it is ready.
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    std::string number;
    Until(
        [&] {
          char buf[32];
          ssize_t n = read(fds[0], buf, sizeof buf);
          if (n > 0) number.append(buf, size_t(n));
          return number.find('\n') != std::string::npos || n == 0;
        },
        10000);
    close(fds[0]);
    if (number.find('\n') == std::string::npos) {
      skip_ = "Xvfb did not start within 10 s";
      return;
    }
    display_ = ":" + number.substr(0, number.find('\n'));
  }
  static void TearDownTestSuite() {
    if (xvfb_ > 0) {
      kill(xvfb_, SIGTERM);
      if (!Until([] { return waitpid(xvfb_, nullptr, WNOHANG) == xvfb_; }, 3000)) {
        kill(xvfb_, SIGKILL);
        waitpid(xvfb_, nullptr, 0);
      }
    }
    xvfb_ = -1;
  }

  // Starts emulator (xterm, st, mlterm) in locale lang, running wrap (a shell
  // command line: "$@" is the logger and the game) or the logger and the
  // game alone; focuses its window.
  void Start(const std::string& emulator, const std::string& lang, const std::string& wrap = "") {
    if (!skip_.empty()) GTEST_SKIP() << skip_;
    ASSERT_FALSE(display_.empty());
    if (Shell("command -v " + emulator + " >/dev/null && echo ok") != "ok\n")
      GTEST_SKIP() << emulator << " is missing (scripts/install-deps --test installs it)";
    lang_ = lang;
    dir_ = std::make_unique<e2e::GameDir>(e2e::kFastSettings);
    ASSERT_TRUE(dir_->Ok());
    log_ = dir_->Path() + "/out.log";
    status_ = dir_->Path() + "/status";
    std::ofstream(dir_->Path() + "/logger.py") << kLogger;
    std::ofstream(dir_->Path() + "/screen.py") << kScreen;
    // No sound device of the machine's: ALSA's default is a null device.
    std::ofstream(dir_->Path() + "/asound.conf") << "pcm.!default { type null }\n";
    // A Latin-1 locale of our own, where the machine has none.
    std::string locpath;
    if (Latin1() && lang != "C") {
      locpath = dir_->Path() + "/locale";
      int st = -1;
      Shell("mkdir -p " + locpath + " && localedef -i en_US -f ISO-8859-1 " + locpath + "/" + lang + " >/dev/null 2>&1",
            &st);
      if (st != 0) GTEST_SKIP() << "cannot generate the locale " << lang << " (localedef, package locales)";
    }
    const std::string home = dir_->Path() + "/home";
    ASSERT_EQ(mkdir(home.c_str(), 0700), 0) << home;
    title_ = "velmor-" + emulator + "-" + std::to_string(getpid()) + "-" + lang;
    std::vector<std::string> args = {emulator};
    const std::vector<std::string> geometry =
        emulator == "xterm" ? std::vector<std::string>{"-T", title_, "-geometry", "80x25"}
        : emulator == "st"  ? std::vector<std::string>{"-t", title_, "-g", "80x25"}
                            : std::vector<std::string>{"-T", title_, "-g", "80x25"};
    args.insert(args.end(), geometry.begin(), geometry.end());
    args.push_back("-e");
    if (!wrap.empty()) args.insert(args.end(), {"/bin/sh", "-c", wrap, "sh"});
    args.insert(args.end(), {"/usr/bin/python3", dir_->Path() + "/logger.py", log_, status_, dir_->Bin()});
    xterm_ = fork();
    if (xterm_ == 0) {
      int null = open("/dev/null", O_RDWR);
      dup2(null, STDIN_FILENO);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
      for (const char* v : {"LC_ALL", "LC_CTYPE", "LC_MESSAGES", "LANGUAGE", "COLORTERM", "XTERM_VERSION", "TMUX"})
        unsetenv(v);
      setenv("DISPLAY", display_.c_str(), 1);
      setenv("LANG", lang_.c_str(), 1);
      // Python would otherwise give the game LC_CTYPE=C.UTF-8 under LANG=C.
      setenv("PYTHONCOERCECLOCALE", "0", 1);
      if (!locpath.empty()) setenv("LOCPATH", locpath.c_str(), 1);
      setenv("ALSA_CONFIG_PATH", (dir_->Path() + "/asound.conf").c_str(), 1);
      // What the emulators keep in a home (mlterm: ~/.mlterm/challenge) goes
      // with the game's directory, and no player's settings of theirs apply.
      setenv("HOME", home.c_str(), 1);
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    ASSERT_GT(xterm_, 0);
    window_ = Shell("DISPLAY=" + display_ + " timeout 10 xdotool search --sync --onlyvisible --name '^" + title_ +
                    "$' 2>/dev/null | head -1");
    while (!window_.empty() && window_.back() == '\n') window_.pop_back();
    ASSERT_FALSE(window_.empty()) << "no " << emulator << " window named " << title_ << " within 10 s";
    // Keys go to the focused window (xterm ignores sent events); a window
    // just mapped may not take the focus yet.
    ASSERT_TRUE(Until(
        [this] {
          int st = -1;
          Shell(X("windowfocus --sync " + window_ + " 2>/dev/null"), &st);
          return st == 0;
        },
        10000))
        << "could not focus the " << emulator << " window within 10 s";
  }

  void TearDown() override {
    if (xterm_ > 0) {
      if (!Until([this] { return waitpid(xterm_, nullptr, WNOHANG) == xterm_; }, 3000)) {
        kill(xterm_, SIGKILL);
        waitpid(xterm_, nullptr, 0);
      }
    }
    xterm_ = -1;
    dir_.reset();
  }

  // Not a UTF-8 locale: xterm shows each byte as a Latin-1 character.
  bool Latin1() const { return lang_.find("UTF-8") == std::string::npos; }
  // An xdotool command line on our display, bounded.
  std::string X(const std::string& args) const { return "DISPLAY=" + display_ + " timeout 10 xdotool " + args; }
  void Keys(const std::string& keys) {
    int st = -1;
    Shell(X("key " + keys), &st);
    EXPECT_EQ(st, 0) << "xdotool key " << keys;
  }
  std::string Screen() const {
    int st = -1;
    std::string s = Shell("PYTHONIOENCODING=utf-8 /usr/bin/python3 " + dir_->Path() + "/screen.py " + log_ +
                              (Latin1() ? " latin1" : " utf8"),
                          &st);
    EXPECT_EQ(st, 0) << "pyte could not read the log " << log_;
    return s;
  }
  // Waits until a row of the screen matches; on failure the screen is shown.
  ::testing::AssertionResult WaitForScreen(const std::string& pattern, int timeoutMs = 10000) {
    std::regex re(pattern);
    std::string s;
    if (Until(
            [&] {
              s = Screen();
              return std::regex_search(s, re);
            },
            timeoutMs))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "waited " << timeoutMs << " ms for /" << pattern << "/; the screen:\n"
                                         << s;
  }
  // Alt+G opens the Game menu, Esc closes it.
  void AltGOpensTheMenu() {
    Keys("alt+g");
    ASSERT_TRUE(WaitForScreen("Exit +Alt\\+X")) << "the Game menu after Alt+G";
    Keys("Escape");
    ASSERT_TRUE(Until([&] { return !std::regex_search(Screen(), std::regex("Exit +Alt\\+X")); }, 10000))
        << "the menu still open after Esc:\n"
        << Screen();
  }
  // Alt+X ends the game with status 0.
  void AltXEnds() {
    Keys("alt+x");
    ASSERT_TRUE(Until([&] { return !ReadFile(status_).empty(); }, 10000)) << "no exit after Alt+X:\n"
                                                                          << Screen();
    EXPECT_EQ(ReadFile(status_), "exit 0\n");
  }

  // Clicks the left button on a cell, in the window's own pixels.
  void ClickCell(int x, int y) {
    const std::string g = Shell(X("getwindowgeometry --shell " + window_));
    std::smatch m;
    int w = 0, h = 0;
    if (std::regex_search(g, m, std::regex("WIDTH=(\\d+)"))) w = std::stoi(m[1]);
    if (std::regex_search(g, m, std::regex("HEIGHT=(\\d+)"))) h = std::stoi(m[1]);
    ASSERT_GT(w, 80) << g;
    ASSERT_GT(h, 25) << g;
    // xterm keeps a border of 2 pixels round the cells.
    const int px = 2 + (2 * x + 1) * (w - 4) / 160, py = 2 + (2 * y + 1) * (h - 4) / 50;
    int st = -1;
    Shell(X("mousemove --window " + window_ + " " + std::to_string(px) + " " + std::to_string(py) + " click 1"), &st);
    EXPECT_EQ(st, 0);
  }

  static inline std::string skip_, display_;
  static inline pid_t xvfb_ = -1;
  std::unique_ptr<e2e::GameDir> dir_;
  std::string lang_, log_, status_, title_, window_;
  pid_t xterm_ = -1;
};

class XtermE2E : public EmulatorE2E, public testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override { Start("xterm", GetParam()); }
};

TEST_P(XtermE2E, AltKeysAndClicksWorkWithDefaultResources) {
  ASSERT_TRUE(WaitForScreen("Velmoran")) << "the game window";
  ASSERT_TRUE(WaitForScreen("Alt\\+X Exit")) << "the status line";
  // The frame: its own characters in UTF-8, the line-drawing set under C.
  const std::string first = Screen();
  EXPECT_NE(first.find(Latin1() ? "┌" : "╔"), std::string::npos) << first;

  AltGOpensTheMenu();

  // A game; a click on key 1 is the player's note: right, the melody grows;
  // wrong, the game is over. Either way the click played the key.
  Keys("F2");
  ASSERT_TRUE(WaitForScreen("Your turn \\.\\.\\."));
  ClickCell(8, 12);
  ASSERT_TRUE(WaitForScreen("Keys:  2|Game over")) << "the click on key 1";
  if (std::regex_search(Screen(), std::regex("Game over"))) {
    Keys("Return");
    ASSERT_TRUE(Until([&] { return Screen().find("Game over") == std::string::npos; }, 10000)) << Screen();
  } else {
    // The melody of two is playing: wait for the player's turn again.
    ASSERT_TRUE(WaitForScreen("Your turn \\.\\.\\."));
  }

  AltXEnds();
  EXPECT_TRUE(e2e::ValidSettings(dir_->ReadSettings()));

  // Outside UTF-8 nothing was written as UTF-8: no cell showed its bytes as
  // Latin-1 letters; under LANG=C no byte beyond ASCII was written at all.
  if (Latin1()) {
    const std::string log = ReadFile(log_);
    size_t high = 0;
    for (char c : log) high += static_cast<unsigned char>(c) >= 0x80;
    if (lang_ == "C") {
      EXPECT_EQ(high, 0u) << "bytes beyond ASCII written under LANG=C";
    }
    for (const std::string& screen : {first, Screen()}) EXPECT_FALSE(ShowsUtf8AsLatin1(screen)) << screen;
  }
}

INSTANTIATE_TEST_SUITE_P(Locales, XtermE2E, testing::Values("C.UTF-8", "C", "en_US.ISO-8859-1"),
                         [](const testing::TestParamInfo<const char*>& i) {
                           const std::string p = i.param;
                           return p == "C" ? std::string("LangC") : p == "C.UTF-8" ? std::string("Utf8")
                                                                                   : std::string("Latin1");
                         });

// After Alt+X the shell goes on under its command: the terminal's own cursor
// report, asked for right after the game, says the second row.
TEST_F(EmulatorE2E, AfterTheGameTheShellGoesOnUnderItsCommand) {
  const std::string pos = "/tmp/velmor-xterm-pos-" + std::to_string(getpid());
  std::remove(pos.c_str());
  Start("xterm", "C.UTF-8",
        "echo '$ velmor'; \"$@\"; stty raw -echo; printf '\\033[6n'; r=$(dd bs=1 count=6 2>/dev/null); "
        "stty sane; printf '%s' \"$r\" > " +
            pos + "; sleep 30");
  ASSERT_TRUE(WaitForScreen("Alt\\+X Exit")) << "the status line";
  Keys("alt+x");
  ASSERT_TRUE(Until([&] { return !ReadFile(pos).empty(); }, 10000)) << "no cursor report after Alt+X";
  EXPECT_EQ(ReadFile(pos), "\033[2;1R") << "the cursor after the game (row;column)";
  std::remove(pos.c_str());
}

// Alt keys with mlterm's default settings, which send 8-bit Meta unless told
// otherwise.
TEST_F(EmulatorE2E, AltKeysInMlterm) {
  Start("mlterm", "C.UTF-8");
  ASSERT_TRUE(WaitForScreen("Alt\\+X Exit")) << "the status line";
  AltGOpensTheMenu();
  AltXEnds();
}

// Inside tmux in a default xterm, which keeps sending 8-bit Meta (tmux does
// not pass the mode that would change it on): Alt+G and Alt+X still work.
TEST_F(EmulatorE2E, AltKeysInTmuxInsideXterm) {
  const std::string server = "velmor-xt-" + std::to_string(getpid());
  struct Reaper {
    std::string server;
    // The server leaves its socket behind, where TMUX_TMPDIR says.
    ~Reaper() {
      Shell("tmux -L " + server + " kill-server 2>/dev/null; rm -f \"${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/" + server +
            "\"");
    }
  } reaper{server};
  Start("xterm", "C.UTF-8", "exec tmux -L " + server + " -f /dev/null new-session \"$@\"");
  ASSERT_TRUE(WaitForScreen("Alt\\+X Exit")) << "the status line";
  AltGOpensTheMenu();
  AltXEnds();
}

// A screenshot of the window (xwd), as 0xRRGGBB pixels.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> px;
  uint32_t At(int x, int y) const { return px[size_t(y) * size_t(width) + size_t(x)]; }
};

// An XWD file of a 24-bit TrueColor window at 32 bits a pixel; empty if not.
Picture ReadXwd(const std::string& b) {
  Picture p;
  auto field = [&](size_t i) -> uint32_t {
    if (b.size() < 4 * i + 4) return 0;
    return uint32_t(uint8_t(b[4 * i])) << 24 | uint32_t(uint8_t(b[4 * i + 1])) << 16 |
           uint32_t(uint8_t(b[4 * i + 2])) << 8 | uint32_t(uint8_t(b[4 * i + 3]));
  };
  const uint32_t header = field(0), w = field(4), h = field(5), lsbFirst = field(7) == 0, bpp = field(11),
                 line = field(12), colours = field(19);
  const size_t data = size_t(header) + size_t(colours) * 12;
  if (bpp != 32 || w == 0 || h == 0 || b.size() < data + size_t(line) * h) return p;
  p.width = int(w);
  p.height = int(h);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      const size_t at = data + size_t(y) * line + size_t(x) * 4;
      uint32_t v = 0;
      for (int k = 0; k < 4; ++k) {
        const uint32_t byte = uint8_t(b[at + size_t(k)]);
        v |= lsbFirst ? byte << (8 * k) : byte << (8 * (3 - k));
      }
      p.px.push_back(v & 0xFFFFFF);
    }
  }
  return p;
}

// Outside UTF-8 the game draws only glyphs the terminal's fonts have: the
// button shadows (half and full blocks in UTF-8) are solid cells of the
// shadow's colour, not the line-drawing set's scan lines or empty boxes.
class ShadowE2E : public EmulatorE2E, public testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override { Start(GetParam(), "C"); }
};

TEST_P(ShadowE2E, ShadowsAreSolidCellsUnderLangC) {
  ASSERT_TRUE(WaitForScreen("Alt\\+X Exit")) << "the status line";
  // Where the shadows are: the same game in UTF-8, in tmux.
  std::vector<std::pair<int, int>> shadows;
  {
    e2e::GameDir dir(e2e::kFastSettings);
    ASSERT_TRUE(dir.Ok());
    testsupport::TmuxSession tmux(e2e::Wrapped(dir.Bin()));  // the reaper finds the game under its shell
    ASSERT_TRUE(tmux.Ok());
    e2e::GameReaper reaper{tmux};
    ASSERT_TRUE(tmux.WaitForRow(24, " F1 Help", 10000)) << tmux.Capture();
    for (int y = 0; y < 25; ++y)
      for (int x = 0; x < 80; ++x)
        if (char32_t c = tmux.CharAt(x, y); c == U'▀' || c == U'▄' || c == U'█') shadows.emplace_back(x, y);
  }
  ASSERT_GT(shadows.size(), 100u) << "the key panel's shadows in tmux";
  usleep(300 * 1000);  // what the log holds is drawn
  const std::string file = dir_->Path() + "/shot.xwd";
  int st = -1;
  Shell("DISPLAY=" + display_ + " timeout 10 xwd -silent -id " + window_ + " -out " + file, &st);
  ASSERT_EQ(st, 0) << "xwd (package x11-apps)";
  const Picture pic = ReadXwd(ReadFile(file));
  ASSERT_GT(pic.width, 80 * 4) << "a picture of the window";
  // Both emulators keep a border of 2 pixels round the cells.
  const double cw = (pic.width - 4) / 80.0, ch = (pic.height - 4) / 25.0;
  int wrong = 0;
  std::string seen;
  for (auto [x, y] : shadows) {
    // Inside the cell, a pixel off each edge.
    const int x0 = 2 + int(x * cw) + 1, x1 = 2 + int((x + 1) * cw) - 1;
    const int y0 = 2 + int(y * ch) + 1, y1 = 2 + int((y + 1) * ch) - 1;
    bool solid = true;
    const uint32_t first = pic.At(x0, y0);
    for (int py = y0; py < y1 && solid; ++py)
      for (int px = x0; px < x1 && solid; ++px) solid = pic.At(px, py) == first;
    const bool dark = ((first >> 16) & 0xFF) < 0x40 && ((first >> 8) & 0xFF) < 0x40 && (first & 0xFF) < 0x40;
    if (!solid || !dark) {
      if (++wrong <= 5) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "(%d,%d) %s #%06x; ", x, y, solid ? "solid" : "not solid", first);
        seen += buf;
      }
    }
  }
  EXPECT_EQ(wrong, 0) << "shadow cells that are not a solid dark colour, of " << shadows.size() << ": " << seen;
  // The game window's classic blue: exact in xterm (direct colour, though its
  // TERM has eight), the nearest of the 256 in st.
  const uint32_t blue = pic.At(2 + int(3.5 * cw), 2 + int(3.5 * ch));
  EXPECT_EQ(blue, std::string(GetParam()) == "xterm" ? 0x0000AAu : 0x0000AFu) << std::hex << blue;
}

INSTANTIATE_TEST_SUITE_P(Emulators, ShadowE2E, testing::Values("xterm", "st"),
                         [](const testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

// A terminal that cannot move its cursor is refused like an unknown one.
TEST(TerminalTypeE2E, WithoutCursorAddressingIsRefused) {
  for (const char* term : {"dumb", "unknown-velmor-terminal"}) {
    SCOPED_TRACE(term);
    e2e::GameDir dir("");
    ASSERT_TRUE(dir.Ok());
    // ncurses loses the screen it set up for a terminal type it cannot find;
    // the game ends at once, so that is no leak to report.
    const std::string leaks = std::string(term) == "dumb" ? "" : "ASAN_OPTIONS=detect_leaks=0 ";
    testsupport::TmuxSession tmux(leaks + "TERM=" + std::string(term) + " " + dir.Bin() +
                                  " 2>&1; echo \"status=$?\"; sleep 60");
    ASSERT_TRUE(tmux.Ok());
    ASSERT_TRUE(tmux.WaitFor("status=")) << tmux.Capture();
    const std::string s = tmux.Capture();
    const std::string want = std::string(term) == "dumb" ? "velmor: terminal type 'dumb' cannot move the cursor\n"
                                                         : "velmor: unknown terminal type 'unknown-velmor-terminal'\n";
    EXPECT_EQ(s.rfind(want + "status=1", 0), 0u) << s;
    EXPECT_EQ(dir.ReadSettings(), "<none>");
  }
}

// vt100 cannot hide its cursor: it waits in the bottom right corner, whatever
// was drawn last, and the game still ends by Alt+X.
TEST(TerminalTypeE2E, ACursorThatCannotHideWaitsInTheCorner) {
  e2e::GameDir dir(e2e::kFastSettings);
  ASSERT_TRUE(dir.Ok());
  testsupport::TmuxSession::Options o;
  o.term = "vt100";
  testsupport::TmuxSession tmux(e2e::Wrapped(dir.Bin()), o);
  ASSERT_TRUE(tmux.Ok());
  ASSERT_TRUE(tmux.WaitForRow(1, "Velmoran")) << tmux.Capture();
  EXPECT_TRUE(Until([&] { return tmux.Format("#{cursor_x},#{cursor_y}") == "79,24"; }, 5000))
      << tmux.Format("#{cursor_x},#{cursor_y}");
  tmux.SendKeys({"F2"});
  ASSERT_TRUE(tmux.WaitFor("Your turn")) << tmux.Capture();
  EXPECT_TRUE(Until([&] { return tmux.Format("#{cursor_x},#{cursor_y}") == "79,24"; }, 5000))
      << tmux.Format("#{cursor_x},#{cursor_y}");
  tmux.SendKeys({"M-x"});
  EXPECT_EQ(e2e::WaitForEnd(tmux, 8000), "tty=same status=0") << tmux.Capture();
}

}  // namespace
