// The terminal end to end: this test program, started with
// VELMOR_TERMINAL_PROBE set, acts as a small full-screen program inside tmux.
#include "platform/terminal.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <thread>

#include "platform/doubles/memory_screen.h"
#include "platform/signals.h"
#include "tests/support/probe.h"
#include "tests/support/tmux.h"
#include "tui/event.h"

namespace {

using platform::InputEvent;
using platform::Terminal;

// Each code point becomes one cell, so a string of n characters fills columns x to x+n-1 of row y.
// The cells go to Put in one call, and DrawProbe flushes once after its last write.
void Write(Terminal& t, int x, int y, const std::u32string& s, uint8_t attr) {
  std::vector<platform::Cell> cells;
  for (char32_t c : s) cells.push_back({c, attr});
  t.Put(x, y, cells.data(), int(cells.size()));
}

// Widens byte by byte without decoding UTF-8, so it suits ASCII text. Glyphs such as the box
// characters are passed to Write as U"" literals instead.
std::u32string Wide(const std::string& s) { return std::u32string(s.begin(), s.end()); }

// The tests match these strings literally, so a change of format here must be made in their
// expectations too. Characters are printed as hex codes, which keeps a log line ASCII even for é
// (ch e9).
std::string Describe(const InputEvent& e, const Terminal& t) {
  char buf[80];
  static const char* const actions[] = {"press", "release", "move", "wheelup", "wheeldown"};
  switch (e.kind) {
    case InputEvent::Key:
      std::snprintf(buf, sizeof buf, "key %04x ch %x shift %x", e.keyCode, unsigned(e.ch), e.shift);
      break;
    case InputEvent::Mouse:
      // The action is used directly as an index, so the order of the names must follow the values
      // of the event's action enum.
      std::snprintf(buf, sizeof buf, "mouse %s %d,%d b%d", actions[e.action], e.x, e.y, e.buttons);
      break;
    case InputEvent::Resize:
      // The size comes from the terminal and not from the event, so it is the size in force when
      // the line is written.
      std::snprintf(buf, sizeof buf, "resize %dx%d", t.Width(), t.Height());
      break;
    case InputEvent::Quit:
      std::snprintf(buf, sizeof buf, "quit");
      break;
    default:
      std::snprintf(buf, sizeof buf, "none");
  }
  return buf;
}

// The probe program: a header line, coloured samples, then one log line per
// event, all drawn again after each event (a resize blanks the screen).
// 'q' ends it, 'a' aborts, 'd' sleeps and then discards what came meanwhile,
// 'p' adds all 256 attributes as a 16x16 grid at column 50, row 4; 'r' makes
// room for 30 keystrokes in the keyboard buffer and 'n' takes it back to 15,
// each then showing the room and sleeping while more comes. The digits taken
// are counted on row 3.
void DrawProbe(Terminal& t, const std::vector<std::string>& log, bool discarded, bool palette,
               const std::string& digits = "") {
  const char* mode = t.Colors() == platform::ColorMode::Color ? "color" : "mono";
  Write(t, 0, 0,
        Wide("ready " + std::string(mode) + " " + std::to_string(t.ColorCount()) + " pid " +
             std::to_string(getpid()) + " size " + std::to_string(t.Width()) + "x" + std::to_string(t.Height()) +
             " COLUMNS=" + (std::getenv("COLUMNS") ? std::getenv("COLUMNS") : "-") + " ."),
        0x07);
  Write(t, 2, 1, U"Hi", 0x1E);
  Write(t, 10, 1, U"Rv", 0x70);
  Write(t, 20, 1, U"Br", 0x9C);
  Write(t, 0, 2, U"╔═╗░▒▓█", 0x07);
  if (discarded) Write(t, 0, 3, U"discarded", 0x07);
  Write(t, 12, 3, Wide("digits" + digits + "."), 0x07);
  size_t first = log.size() > 18 ? log.size() - 18 : 0;
  for (size_t i = first; i < log.size(); ++i) {
    Write(t, 0, 4 + int(i - first), Wide(log[i] + std::string(40 - log[i].size(), ' ')), 0x07);
  }
  for (int a = 0; palette && a < 256; ++a) {
    platform::Cell c = {U'X', uint8_t(a)};
    t.Put(50 + a % 16, 4 + a / 16, &c, 1);
  }
  t.Flush();
}

int RunProbe() {
  std::string error;
  auto t = Terminal::Open(error);
  if (!t) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::vector<std::string> log;
  bool discarded = false, palette = false;
  int counts[10] = {};
  int room = 15;
  auto digits = [&] {
    std::string s;
    for (int d = 0; d < 10; ++d)
      if (counts[d]) s += " " + std::to_string(d) + "x" + std::to_string(counts[d]);
    return s + " room " + std::to_string(room);
  };
  DrawProbe(*t, log, discarded, palette);
  InputEvent ev;
  while (t->Read(ev, -1)) {
    log.push_back(Describe(ev, *t));
    if (ev.kind == InputEvent::Key && ev.ch >= '0' && ev.ch <= '9') ++counts[ev.ch - '0'];
    DrawProbe(*t, log, discarded, palette, digits());
    if (ev.kind == InputEvent::Quit) break;
    if (ev.kind != InputEvent::Key) continue;
    if (ev.ch == 'q') break;
    if (ev.ch == 'a') std::abort();
    if (ev.ch == 'p') {
      palette = true;
      DrawProbe(*t, log, discarded, palette);
    }
    if (ev.ch == 'r' || ev.ch == 'n') {
      room = ev.ch == 'r' ? 30 : 15;
      t->SetTypeAheadRoom(ev.ch == 'r' ? 30 : 0);
      DrawProbe(*t, log, discarded, palette, digits());
      std::this_thread::sleep_for(std::chrono::milliseconds(700));
    }
    if (ev.ch == 'd') {
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      t->Discard();
      discarded = true;
      DrawProbe(*t, log, discarded, palette);
    }
  }
  t.reset();
  platform::ReraiseQuitSignal();
  return 0;
}

// The initialiser runs before main, so a process started with the variable set can act as the
// probe before gtest comes into play.
const bool probeRan = testsupport::ProbeWhen("VELMOR_TERMINAL_PROBE", RunProbe);

// Foreground and background of each column of a row captured with colour
// escapes (ANSI numbers 0-15, -1 for the default).
std::vector<std::pair<int, int>> ColoursOfRow(const std::string& row) {
  // One entry is added per character and none per escape, so for single-width text the index is
  // the screen column.
  std::vector<std::pair<int, int>> cols;
  int fg = -1, bg = -1;
  for (size_t i = 0; i < row.size();) {
    if (row[i] == '\e' && i + 1 < row.size() && row[i + 1] == '[') {
      size_t end = row.find('m', i);
      if (end == std::string::npos) break;
      std::vector<int> p;
      std::string params = row.substr(i + 2, end - i - 2);
      // The <= lets an empty parameter list through once: "\e[m" gives a single 0, which is a
      // reset. "38;5;227" gives 38, 5, 227.
      for (size_t at = 0; at <= params.size();) {
        size_t semi = params.find(';', at);
        if (semi == std::string::npos) semi = params.size();
        p.push_back(std::atoi(params.substr(at, semi - at).c_str()));
        at = semi + 1;
      }
      for (size_t k = 0; k < p.size(); ++k) {
        // Normal codes map to 0-7 and bright ones to 8-15, so 31 gives 1 and 91 gives 9. Codes not
        // listed, such as bold, leave the colours as they are.
        int n = p[k];
        if (n == 0) fg = bg = -1;
        else if (n >= 30 && n <= 37) fg = n - 30;
        else if (n >= 90 && n <= 97) fg = n - 90 + 8;
        else if (n == 39) fg = -1;
        else if (n >= 40 && n <= 47) bg = n - 40;
        else if (n >= 100 && n <= 107) bg = n - 100 + 8;
        else if (n == 49) bg = -1;
        else if ((n == 38 || n == 48) && k + 2 < p.size() && p[k + 1] == 5) {
          (n == 38 ? fg : bg) = p[k + 2];
          // Steps over the 5 and the palette index. Otherwise the 34 in "38;5;34" would be taken
          // for a colour code of its own and turn the foreground to 4.
          k += 2;
        }
      }
      i = end + 1;
      continue;
    }
    unsigned char c = static_cast<unsigned char>(row[i]);
    // The lead byte tells the length of the UTF-8 sequence: ═ starts with 0xE2, so three bytes are
    // passed over for one column.
    i += c < 0x80 ? 1 : c < 0xE0 ? 2
                    : c < 0xF0   ? 3
                                 : 4;
    cols.emplace_back(fg, bg);
  }
  return cols;
}

class TerminalE2E : public testing::Test {
 protected:
  // The probe runs under a shell that then reports its exit status and
  // whether the tty modes came back, and stays alive for the checks.
  void Start(const std::string& term = "tmux-256color", const std::vector<std::string>& env = {}) {
    testsupport::TmuxSession::Options o;
    o.term = term;
    o.env = {"VELMOR_TERMINAL_PROBE=1"};
    o.env.insert(o.env.end(), env.begin(), env.end());
    // Ends the previous session before the next is built; tests that loop over cases call Start
    // several times.
    tmux_.reset();
    tmux_ = std::make_unique<testsupport::TmuxSession>(
        "ulimit -c 0; trap : INT QUIT; s=$(stty -g); " + testsupport::SelfPath() +
            "; echo \"exit $?\"; [ \"$(stty -g)\" = \"$s\" ] && echo tty restored; exec sleep 60",
        o);
    ASSERT_TRUE(tmux_->Ok());
    ASSERT_TRUE(tmux_->WaitFor("ready")) << tmux_->Capture();
    std::string head = tmux_->CaptureRow(0);
    size_t at = head.find("pid ");
    ASSERT_NE(at, std::string::npos);
    // Signals must go to the probe, not to the shell around it, so its pid is taken from the
    // header. atoi stops at the space after the number.
    pid_ = std::atoi(head.c_str() + at + 4);
  }
  // After the probe has ended: its exit status as the shell saw it, and the
  // terminal as it was before.
  void ExpectEndedAndRestored(int status) {
    ASSERT_TRUE(tmux_->WaitFor("exit ")) << tmux_->Capture();
    // The newline makes the match exact: without it "exit 13" would also be found in "exit 139".
    EXPECT_TRUE(tmux_->WaitFor("exit " + std::to_string(status) + "\n")) << tmux_->Capture();
    EXPECT_TRUE(tmux_->WaitFor("tty restored")) << tmux_->Capture();
    EXPECT_EQ(tmux_->Format("#{alternate_on}"), "0");
    EXPECT_EQ(tmux_->Format("#{mouse_button_flag}#{mouse_sgr_flag}#{mouse_any_flag}"), "000");
    EXPECT_EQ(tmux_->Format("#{cursor_flag}"), "1");
  }
  // The log lines the probe has written, in order.
  std::string Log() {
    std::string all;
    // These are the rows DrawProbe uses for its log. Trailing blanks are its padding and are cut
    // off, and empty rows are left out.
    for (int y = 4; y < 22; ++y) {
      std::string row = tmux_->CaptureRow(y);
      while (!row.empty() && row.back() == ' ') row.pop_back();
      if (!row.empty()) all += row + "\n";
    }
    return all;
  }
  // Polls up to 150 times, 20 ms apart, so it gives up after about three seconds plus the time of
  // the captures. The text may match any visible line, including one from an earlier event.
  bool WaitForLog(const std::string& text) {
    for (int i = 0; i < 150; ++i) {
      if (Log().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  std::unique_ptr<testsupport::TmuxSession> tmux_;
  int pid_ = 0;
};

TEST_F(TerminalE2E, DrawsColoursAndGlyphsAndRestoresOnExit) {
  Start();
  EXPECT_EQ(tmux_->Format("#{alternate_on}"), "1");
  EXPECT_EQ(tmux_->Format("#{mouse_button_flag}#{mouse_sgr_flag}"), "11");
  EXPECT_EQ(tmux_->Format("#{cursor_flag}"), "0");
  // substr counts bytes, and these seven glyphs take three bytes apiece in UTF-8.
  EXPECT_EQ(tmux_->CaptureRow(2).substr(0, 7 * 3), "╔═╗░▒▓█");
  std::string colours = tmux_->CaptureRowColors(1);
  // 256 colours: the classic colours as their nearest palette entries.
  EXPECT_NE(colours.find("\e[38;5;227m\e[48;5;19mHi"), std::string::npos) << colours;  // 0x1E
  EXPECT_NE(colours.find("\e[38;5;16m\e[48;5;248mRv"), std::string::npos) << colours;  // 0x70
  EXPECT_NE(colours.find("\e[38;5;203m\e[48;5;63mBr"), std::string::npos) << colours;  // 0x9C: bright background
  tmux_->SendKeys({"q"});
  ExpectEndedAndRestored(0);
}

// Every attribute, in the PC colour order, shows as the palette entries
// nearest the classic colours.
TEST_F(TerminalE2E, AllAttributesMapToTheirColours) {
  Start();
  tmux_->SendKeys({"p"});
  // Row 19 is the last of the grid (4 + 15), so the capture waits until that row has been drawn.
  ASSERT_TRUE(tmux_->WaitForRow(19, "XXXXXXXXXXXXXXXX")) << tmux_->Capture();
  // Indexed in PC order, where 1 is blue and 4 is red, the reverse of the ANSI numbering.
  // Attribute 0x9C is thus expected as foreground ansi[12] = 203 on background ansi[9] = 63.
  const int ansi[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
  for (int bg = 0; bg < 16; ++bg) {
    auto cols = ColoursOfRow(tmux_->CaptureRowColors(4 + bg));
    // The grid ends at column 65, so a shorter row must stop the test before cols is indexed.
    ASSERT_GE(cols.size(), 66u);
    for (int fg = 0; fg < 16; ++fg) {
      EXPECT_EQ(cols[50 + fg], std::make_pair(ansi[fg], ansi[bg])) << "attribute " << std::hex << bg * 16 + fg;
    }
  }
  tmux_->SendKeys({"q"});
  ExpectEndedAndRestored(0);
}

TEST_F(TerminalE2E, ColoursFollowWhatTheTerminalOffers) {
  // The header is looked for in row 0 and the wanted pieces in the coloured capture of row 1. With
  // 8 colours, 0x1E becomes bold, 33 and 44, while the background 9 of 0x9C falls back to 1,
  // giving 44.
  struct Case {
    const char* term;
    const char* header;
    std::vector<std::string> want;
  } cases[] = {
      // 8 colours: bright foreground through bold, bright background dropped
      {"xterm", "ready color 8", {"\e[1m\e[33m\e[44mHi", "\e[30m\e[47mRv", "\e[1m\e[31m\e[44mBr"}},
      // no colours: light backgrounds reverse, bright foregrounds bold
      {"vt100", "ready mono 0", {"\e[7mRv", "\e[1;7mBr"}},
  };
  for (const auto& c : cases) {
    Start(c.term);
    EXPECT_NE(tmux_->CaptureRow(0).find(c.header), std::string::npos) << c.term;
    std::string colours = tmux_->CaptureRowColors(1);
    for (const auto& w : c.want) EXPECT_NE(colours.find(w), std::string::npos) << c.term << ": " << colours;
    tmux_->SendKeys({"q"});
    ExpectEndedAndRestored(0);
  }
}

TEST_F(TerminalE2E, KeysArriveAsPcCodes) {
  Start();
  // Keys go by tmux's names. In the expected code the high byte is the PC scan code and the low
  // byte the character: Tab is 0f and 09. Shift reads 8 with Alt, 4 with Ctrl and 3 for Shift+Tab.
  struct Case {
    const char* key;
    const char* want;
  } cases[] = {
      // clang-format off
      {"F1", "key 3b00 ch 0 shift 0"},   {"F5", "key 3f00 ch 0 shift 0"},
      {"F10", "key 4400 ch 0 shift 0"},  {"M-x", "key 2d00 ch 0 shift 8"},
      {"M-3", "key 7a00 ch 0 shift 8"},  {"M-0", "key 8100 ch 0 shift 8"},
      {"C-Left", "key 7300 ch 0 shift 4"}, {"C-Right", "key 7400 ch 0 shift 4"},
      {"Home", "key 4700 ch 0 shift 0"}, {"End", "key 4f00 ch 0 shift 0"},
      {"Up", "key 4800 ch 0 shift 0"},   {"PPage", "key 4900 ch 0 shift 0"},
      {"NPage", "key 5100 ch 0 shift 0"}, {"IC", "key 5200 ch 0 shift 0"},
      {"DC", "key 5300 ch 0 shift 0"},   {"Escape", "key 011b ch 1b shift 0"},
      {"Enter", "key 1c0d ch d shift 0"}, {"Tab", "key 0f09 ch 9 shift 0"},
      {"BTab", "key 0f00 ch 0 shift 3"}, {"BSpace", "key 0e08 ch 8 shift 0"},
      {"5", "key 0635 ch 35 shift 0"},   {"C-a", "key 1e01 ch 1 shift 4"},
  };
  // clang-format on
  // One at a time: Esc followed at once by Enter would be Alt+Enter.
  for (const auto& c : cases) {
    // There are more keys than the log has rows, so a key's line must be checked before later ones
    // scroll it away.
    tmux_->SendKeys({c.key});
    EXPECT_TRUE(WaitForLog(c.want)) << c.key << "\n"
                                    << Log();
  }
  // Two UTF-8 bytes must arrive as one character; its code has no scan code, just e9 in the low
  // byte.
  tmux_->SendLiteral("é");
  EXPECT_TRUE(WaitForLog("key 00e9 ch e9 shift 0")) << Log();
  tmux_->SendKeys({"q"});
  ExpectEndedAndRestored(0);
}

TEST_F(TerminalE2E, MouseBurstArrivesInOrder) {
  Start();
  // SGR mouse reports count from 1, so 11;6 is cell 10,5. Adding 32 to the button means motion,
  // and a final M or m means press or release. Sent as one string, the reports arrive as a burst.
  tmux_->SendLiteral("\e[<0;11;6M\e[<32;12;6M\e[<32;13;7M\e[<0;13;7m\e[<2;1;1M\e[<2;1;1m");
  // This is the last event of the burst, so the log is complete when it is compared as a whole.
  ASSERT_TRUE(WaitForLog("mouse release 0,0 b0")) << Log();
  EXPECT_EQ(Log(),
            "mouse press 10,5 b1\n"
            "mouse move 11,5 b1\n"
            "mouse move 12,6 b1\n"
            "mouse release 12,6 b0\n"
            "mouse press 0,0 b2\n"
            "mouse release 0,0 b0\n");
  tmux_->SendKeys({"q"});
  ExpectEndedAndRestored(0);
}

TEST_F(TerminalE2E, ResizeReportsTheNewSize) {
  Start();
  tmux_->Resize(100, 30);
  EXPECT_TRUE(WaitForLog("resize 100x30")) << Log();
  tmux_->SendKeys({"q"});
  ExpectEndedAndRestored(0);
}

// The size is the tty's unless LINES and COLUMNS say otherwise, as ncurses
// has it; the variables stay as they were for the program.
TEST_F(TerminalE2E, SizeIsTheTtysOrTheOneTheVariablesGive) {
  Start();
  EXPECT_NE(tmux_->CaptureRow(0).find("size 80x25 COLUMNS=- ."), std::string::npos) << tmux_->CaptureRow(0);
  tmux_->SendKeys({"q"});
  ExpectEndedAndRestored(0);
  // The variables win over the tty's size, and COLUMNS=60 in the header shows the probe still sees
  // the value it was given.
  Start("tmux-256color", {"COLUMNS=60", "LINES=20"});
  EXPECT_NE(tmux_->CaptureRow(0).find("size 60x20 COLUMNS=60 ."), std::string::npos) << tmux_->CaptureRow(0);
  tmux_->SendKeys({"q"});
  ExpectEndedAndRestored(0);
}

TEST_F(TerminalE2E, DiscardDropsTypedInputButKeepsResize) {
  Start();
  tmux_->SendKeys({"d"});
  tmux_->SendKeys({"x", "y", "F1"});
  tmux_->SendLiteral("\e[<0;3;3M\e[<0;3;3m");
  tmux_->Resize(90, 25);
  // The marker must be seen before 'k' is sent, or 'k' could be discarded with the rest.
  ASSERT_TRUE(tmux_->WaitForRow(3, "discarded")) << tmux_->Capture();
  tmux_->SendKeys({"k"});
  // Events are logged in order, so once 'k' (6b) shows, any earlier input that survived would be
  // in the log as well.
  ASSERT_TRUE(WaitForLog("ch 6b")) << Log();
  std::string log = Log();
  EXPECT_EQ(log.find("ch 78"), std::string::npos) << log;
  EXPECT_EQ(log.find("key 3b00"), std::string::npos) << log;
  EXPECT_EQ(log.find("mouse"), std::string::npos) << log;
  EXPECT_NE(log.find("resize 90x25"), std::string::npos) << log;
  tmux_->SendKeys({"q"});
  ExpectEndedAndRestored(0);
}

// Digits typed in one burst while the program is busy: as many as the
// keyboard buffer has room for are taken, the rest dropped.
TEST_F(TerminalE2E, TheKeyboardBufferTakesAsManyKeystrokesAsItHasRoomFor) {
  Start();
  // Each burst comes while the probe sleeps after setting the room.
  tmux_->SendKeys({"r"});
  ASSERT_TRUE(tmux_->WaitForRow(3, "digits room 30.")) << tmux_->Capture();
  tmux_->SendLiteral(std::string(28, '1'));
  ASSERT_TRUE(tmux_->WaitForRow(3, "digits 1x28 room 30.")) << tmux_->Capture();
  tmux_->SendKeys({"n"});
  ASSERT_TRUE(tmux_->WaitForRow(3, "digits 1x28 room 15.")) << tmux_->Capture();
  tmux_->SendLiteral(std::string(28, '2'));
  ASSERT_TRUE(tmux_->WaitForRow(3, "digits 1x28 2x15 ")) << tmux_->Capture();
  // The buffer has given up what it kept: a last digit shows that nothing
  // more comes out of it.
  tmux_->SendKeys({"3"});
  ASSERT_TRUE(tmux_->WaitForRow(3, " 3x1 ")) << tmux_->Capture();
  EXPECT_NE(tmux_->CaptureRow(3).find("digits 1x28 2x15 3x1 room 15."), std::string::npos)
      << tmux_->Capture();
  tmux_->SendKeys({"q"});
  ExpectEndedAndRestored(0);
}

TEST_F(TerminalE2E, QuitSignalsEndOnTheNormalPath) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    Start();
    kill(pid_, sig);
    // A shell reports death by a signal as 128 plus its number, so SIGTERM (15) shows as 143. The
    // probe must therefore die of the signal again after its cleanup, not exit normally.
    ExpectEndedAndRestored(128 + sig);
  }
  // The terminal's own keys stay signals in our raw mode.
  Start();
  tmux_->SendKeys({"C-c"});
  ExpectEndedAndRestored(128 + SIGINT);
}

TEST_F(TerminalE2E, CrashSignalsRestoreTheTerminal) {
  for (int sig : {SIGSEGV, SIGABRT, SIGBUS, SIGQUIT}) {
    Start();
    if (sig == SIGABRT) {
      tmux_->SendKeys({"a"});  // a real abort()
    } else if (sig == SIGQUIT) {
      tmux_->SendKeys({"C-\\"});  // the terminal's quit key
    } else {
      kill(pid_, sig);
    }
    // The status shows that restoring the terminal does not swallow the crash: SIGSEGV (11) must
    // still end the probe, as 139.
    ExpectEndedAndRestored(128 + sig);
  }
}

TEST(Terminal, OpenWithoutUsableTerminalFails) {
  struct Case {
    const char* what;
    const char* term;
    bool tty;
    const char* want;
  } cases[] = {
      {"not a tty", "xterm", false, "standard input and output must be a terminal"},
      {"unknown type", "no-such-terminal", true, "unknown terminal type 'no-such-terminal'"},
  };
  for (const auto& c : cases) {
    int out[2];
    // Open runs in a forked child so that its standard input and output can be replaced. The error
    // text returns through this pipe, as the child's memory is its own.
    ASSERT_EQ(pipe(out), 0);
    pid_t pid = fork();
    if (pid == 0) {
      int fd = -1, slave = -1;
      if (c.tty) {
        fd = posix_openpt(O_RDWR | O_NOCTTY);
        // Status 2 marks a failed pty setup, apart from 1, which means that Open succeeded
        // unexpectedly.
        if (fd < 0 || grantpt(fd) != 0 || unlockpt(fd) != 0) _exit(2);
        // The master fd stays open in the child, since the slave side needs it to go on working as
        // a terminal. O_NOCTTY keeps it from becoming the controlling terminal.
        slave = open(ptsname(fd), O_RDWR | O_NOCTTY);
      } else {
        slave = open("/dev/null", O_RDWR);
      }
      dup2(slave, 0);
      dup2(slave, 1);
      setenv("TERM", c.term, 1);
      std::string error;
      auto t = Terminal::Open(error);
      ssize_t w = write(out[1], error.data(), error.size());
      (void)w;
      // _exit leaves without running the exit handlers and destructors copied from the test
      // process. A failed Open is the expected outcome and gives 0.
      _exit(t ? 1 : 0);
    }
    // The parent's copy of the write end must be closed, or the read loop below would never see
    // the end of the data.
    close(out[1]);
    std::string msg;
    char buf[256];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0) msg.append(buf, size_t(n));
    close(out[0]);
    int st = 0;
    // The pipe is drained first, then the child is reaped and its status checked.
    waitpid(pid, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << c.what;
    EXPECT_EQ(msg, c.want) << c.what;
  }
}

}  // namespace
