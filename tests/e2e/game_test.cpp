// The whole game on a real terminal inside tmux: the screen and its colours,
// Help and About by keys and mouse, a short game read off the key row, and
// the ways out with the settings file and the exit status.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/velmor_run.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tmux.h"
#include "velmor_version.h"

namespace {

using e2e::Hex;

constexpr const char* kStatusRow =
    " F1 Help  F2 Start game  F3 Options  F10 Menu  Alt+X Exit          " VELMOR_VERSION_TEXT "  ";

// Eight keys, a fixed melody start, tunes off, speed 1: each note 0.72 s.
const std::string kSlowNoTunes("\x15\x27\x08\x00\x01\x00\x01\x00", 8);
const std::string kDefaults("\x15\x27\x08\x00\x01\x01\x0C\x00", 8);

// UTF-8 text split into one string per character (each one column here).
std::vector<std::string> Chars(const std::string& s) {
  std::vector<std::string> out;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2
                                : c < 0xF0   ? 3
                                             : 4;
    out.push_back(s.substr(i, n));
    i += n;
  }
  return out;
}

std::string Columns(const std::string& row, size_t from, size_t n) {
  std::vector<std::string> c = Chars(row);
  std::string s;
  for (size_t i = from; i < from + n && i < c.size(); ++i) s += c[i];
  return s;
}

std::vector<std::string> Rows(const std::string& screen) {
  std::vector<std::string> rows;
  size_t at = 0;
  while (at <= screen.size()) {
    size_t nl = screen.find('\n', at);
    if (nl == std::string::npos) nl = screen.size();
    rows.push_back(screen.substr(at, nl - at));
    at = nl + 1;
  }
  return rows;
}

// One character of a capture with -e and the colours in force for it, as
// tmux writes them: "90" or "38;5;8" for a foreground, "47" or "48;5;7" for a
// background, "" for the default.
struct ColouredChar {
  std::string ch, fg, bg;
};

std::vector<ColouredChar> ParseSgr(const std::string& s) {
  std::vector<ColouredChar> out;
  std::string fg, bg;
  for (size_t i = 0; i < s.size();) {
    if (s[i] == '\033' && i + 1 < s.size() && s[i + 1] == '[') {
      const size_t end = s.find('m', i);
      if (end == std::string::npos) break;
      std::vector<int> p;
      std::string num;
      for (char c : s.substr(i + 2, end - i - 2) + ";") {
        if (c == ';') {
          p.push_back(num.empty() ? 0 : std::stoi(num));
          num.clear();
        } else {
          num += c;
        }
      }
      for (size_t k = 0; k < p.size(); ++k) {
        const int v = p[k];
        if (v == 0) {
          fg.clear();
          bg.clear();
        } else if ((v == 38 || v == 48) && k + 2 < p.size() && p[k + 1] == 5) {
          (v == 38 ? fg : bg) = std::to_string(v) + ";5;" + std::to_string(p[k + 2]);
          k += 2;
        } else if ((v >= 30 && v <= 37) || (v >= 90 && v <= 97)) {
          fg = std::to_string(v);
        } else if (v == 39) {
          fg.clear();
        } else if ((v >= 40 && v <= 47) || (v >= 100 && v <= 107)) {
          bg = std::to_string(v);
        } else if (v == 49) {
          bg.clear();
        }
      }
      i = end + 1;
      continue;
    }
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2
                                : c < 0xF0   ? 3
                                             : 4;
    out.push_back({s.substr(i, n), fg, bg});
    i += n;
  }
  return out;
}

// The terminal's own greys, or the classic ones' nearest 256-colour entries.
bool IsDarkGrey(const std::string& fg) { return fg == "90" || fg == "38;5;8" || fg == "38;5;240"; }
bool IsLightGrey(const std::string& bg) { return bg == "47" || bg == "48;5;7" || bg == "48;5;248"; }

class GameE2E : public testing::Test {
 protected:
  // Starts the game from a directory of its own, with the working directory
  // somewhere else, and waits for its screen.
  void Start(const std::string& settings, const std::vector<std::string>& env = {}) {
    dir_ = std::make_unique<e2e::GameDir>(settings);
    ASSERT_TRUE(dir_->Ok());
    elsewhere_ = dir_->Path() + "/elsewhere";
    ASSERT_EQ(mkdir(elsewhere_.c_str(), 0755), 0);
    testsupport::TmuxSession::Options o;
    o.cwd = elsewhere_;
    o.env = env;
    // A shell around the game reports its status: tmux itself now and then
    // leaves an ended game unreaped, and #{pane_dead_status} empty with it.
    tmux_ = std::make_unique<testsupport::TmuxSession>(e2e::Wrapped(dir_->Bin()), o);
    ASSERT_TRUE(tmux_->Ok());
    ASSERT_TRUE(tmux_->WaitForRow(24, VELMOR_VERSION_TEXT)) << tmux_->Capture();
    // The status line comes in the first frame, the game window in the next.
    ASSERT_TRUE(tmux_->WaitForRow(1, " Velmoran ")) << tmux_->Capture();
  }
  void TearDown() override {
    if (HasFailure() && tmux_) std::cout << "Screen at the end:\n"
                                         << tmux_->Capture();
    tmux_.reset();
    if (dir_) rmdir(elsewhere_.c_str());
    dir_.reset();
  }

  // The box's title row (screen row 8) names it; without a box the key row
  // shows through there.
  bool WaitForBox(const std::string& title) { return tmux_->WaitForRow(8, " " + title + " "); }
  bool WaitNoBox() {
    return e2e::Until([&] { return Columns(tmux_->CaptureRow(8), 20, 1) != "╔"; }, 5000);
  }
  // The game has ended by itself, with status 0 and the terminal as it was.
  void ExpectEndsWithZero() {
    EXPECT_EQ(e2e::WaitForEnd(*tmux_, 8000), "tty=same status=0") << tmux_->Capture();
    EXPECT_EQ(access((elsewhere_ + "/VELMOR.SET").c_str(), F_OK), -1) << "written next to the cwd";
  }

  std::unique_ptr<e2e::GameDir> dir_;
  std::string elsewhere_;
  std::unique_ptr<testsupport::TmuxSession> tmux_;
};

// ---- The screen ----

TEST_F(GameE2E, ScreenLayoutAndTheVersionInDarkGreyOnLightGrey) {
  Start(kSlowNoTunes);
  std::vector<std::string> rows = Rows(tmux_->Capture());
  ASSERT_GE(rows.size(), 25u);
  EXPECT_EQ(Columns(rows[0], 0, 12), " Game  Help ");
  EXPECT_EQ(rows[24], kStatusRow);
  EXPECT_EQ(Columns(rows[1], 0, 1), "╔");
  EXPECT_NE(rows[1].find(" Velmoran "), std::string::npos);
  EXPECT_EQ(Columns(rows[23], 79, 1), "╝");
  // The key panel, screen rows 6 to 22: eight keys with their shadows,
  // a blank row, the "Start game" button.
  for (int k = 1; k <= 8; ++k) {
    SCOPED_TRACE(k);
    const size_t right = size_t(4 + 9 * k - 1);
    EXPECT_EQ(Columns(rows[6], right, 1), "▄");
    EXPECT_EQ(Columns(rows[18], right, 1), "█");
    EXPECT_EQ(Columns(rows[19], right - 1, 1), "▀");
    EXPECT_EQ(Columns(rows[12], right - 4, 1), std::to_string(k));
  }
  EXPECT_EQ(Columns(rows[5], 4, 72), std::string(72, ' '));
  EXPECT_EQ(Columns(rows[20], 4, 72), std::string(72, ' '));
  EXPECT_NE(Columns(rows[21], 4, 72).find("Start game"), std::string::npos);
  EXPECT_EQ(Columns(rows[22], 75, 1), "▀");

  const std::vector<ColouredChar> status = ParseSgr(tmux_->CaptureRowColors(24));
  ASSERT_EQ(status.size(), 80u) << tmux_->CaptureRowColors(24);
  std::string version;
  for (size_t x = 67; x <= 77; ++x) {
    SCOPED_TRACE(x);
    version += status[x].ch;
    EXPECT_TRUE(IsDarkGrey(status[x].fg)) << status[x].fg;
    EXPECT_TRUE(IsLightGrey(status[x].bg)) << status[x].bg;
  }
  EXPECT_EQ(version, VELMOR_VERSION_TEXT);
  for (size_t x : {size_t(0), size_t(2), size_t(66), size_t(78), size_t(79)}) {
    SCOPED_TRACE(x);
    EXPECT_FALSE(IsDarkGrey(status[x].fg)) << status[x].fg;
    EXPECT_TRUE(IsLightGrey(status[x].bg)) << status[x].bg;
  }

  tmux_->SendKeys({"M-x"});
  ExpectEndsWithZero();
}

// ---- Help and About ----

TEST_F(GameE2E, HelpAndAboutOpenAndCloseByKeysAndByMouse) {
  Start(kSlowNoTunes);
  const std::vector<std::string> help = {
      "Chose \"Start game\". Listen well,    ",
      "then play the same melody, using the",
      "mouse or the numerical keys.        ",
  };

  tmux_->SendKeys({"F1"});
  ASSERT_TRUE(WaitForBox("Help")) << tmux_->Capture();
  ASSERT_TRUE(tmux_->WaitForRow(12, "mouse or the numerical keys.")) << tmux_->Capture();
  {
    std::vector<std::string> rows = Rows(tmux_->Capture());
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(Columns(rows[10 + i], 22, 36), help[i]);
    EXPECT_EQ(Columns(rows[16], 20, 1), "╚");
  }
  // The program's keys wait until the box is closed: had Alt+X acted, F1
  // would find no program afterwards.
  tmux_->SendKeys({"M-x", "F2", "Escape"});
  ASSERT_TRUE(WaitNoBox()) << tmux_->Capture();
  tmux_->SendKeys({"F1"});
  ASSERT_TRUE(WaitForBox("Help")) << tmux_->Capture();
  EXPECT_FALSE(tmux_->PaneDead());
  EXPECT_EQ(tmux_->CaptureRow(3).find("Your turn"), std::string::npos) << "F2 started a game";
  tmux_->Click(38, 14);  // "OK"
  ASSERT_TRUE(WaitNoBox()) << tmux_->Capture();

  tmux_->Click(3, 24);  // "F1 Help"
  ASSERT_TRUE(WaitForBox("Help")) << tmux_->Capture();
  tmux_->SendKeys({"Enter"});
  ASSERT_TRUE(WaitNoBox()) << tmux_->Capture();

  tmux_->SendKeys({"M-h", "a"});
  ASSERT_TRUE(WaitForBox("About this game")) << tmux_->Capture();
  ASSERT_TRUE(tmux_->WaitForRow(10, VELMOR_VERSION_TEXT)) << tmux_->Capture();
  {
    std::vector<std::string> rows = Rows(tmux_->Capture());
    EXPECT_EQ(Columns(rows[10], 22, 36), std::string(12, ' ') + VELMOR_VERSION_TEXT + std::string(13, ' '));
    EXPECT_EQ(Columns(rows[12], 22, 36), std::string(36, ' '));
    EXPECT_EQ(Columns(rows[19], 20, 1), "╚");
  }
  tmux_->SendKeys({"Escape"});
  ASSERT_TRUE(WaitNoBox()) << tmux_->Capture();

  tmux_->Click(8, 0);  // "Help" on the menu bar
  ASSERT_TRUE(tmux_->WaitForRow(3, "About")) << tmux_->Capture();
  tmux_->Click(9, 3);  // "About"
  ASSERT_TRUE(WaitForBox("About this game")) << tmux_->Capture();
  tmux_->Click(23, 8);  // the close icon
  ASSERT_TRUE(WaitNoBox()) << tmux_->Capture();

  tmux_->SendKeys({"M-x"});
  ExpectEndsWithZero();
  EXPECT_EQ(Hex(dir_->ReadSettings()), Hex(kSlowNoTunes));
}

// ---- A game ----

// The key row as it looks now: the keys drawn pressed (a pressed key moves one
// column right and loses its shadow), and the message line.
struct KeyRow {
  std::vector<int> lit;
  bool yourTurn = false;
  bool listen = false;
};

KeyRow Look(testsupport::TmuxSession& tmux) {
  KeyRow r;
  std::vector<std::string> rows = Rows(tmux.Capture());
  if (rows.size() < 25) return r;
  for (int k = 1; k <= 8; ++k) {
    const size_t right = size_t(4 + 9 * k - 1);
    const bool shadowGone = Columns(rows[6], right, 1) != "▄";
    const bool labelMoved = Columns(rows[12], right - 3, 1) == std::to_string(k);
    if (shadowGone && labelMoved) r.lit.push_back(k);
  }
  r.yourTurn = rows[3].find("Your turn ...") != std::string::npos;
  r.listen = rows[3].find("Listen carefully ...") != std::string::npos;
  return r;
}

// Watches the computer's turn until "Your turn ..." and returns the keys seen
// lit in order (a key held over several looks counts once).
std::vector<int> WatchTurn(testsupport::TmuxSession& tmux, int timeoutMs) {
  std::vector<int> seen;
  int last = 0;
  e2e::Until(
      [&] {
        KeyRow r = Look(tmux);
        if (r.lit.size() == 1 && r.lit[0] != last) seen.push_back(last = r.lit[0]);
        if (r.lit.empty()) last = 0;
        return r.yourTurn && r.lit.empty();
      },
      timeoutMs);
  return seen;
}

TEST_F(GameE2E, AShortGameReadOffTheKeysAndEndedByAWrongNote) {
  Start(kSlowNoTunes);
  tmux_->SendKeys({"F2"});
  const std::vector<int> turn1 = WatchTurn(*tmux_, 5000);
  ASSERT_EQ(turn1.size(), 1u) << tmux_->Capture();
  EXPECT_TRUE(tmux_->WaitForRow(4, "Keys:  1"));
  const int first = turn1[0];

  // Typed back: the key sounds with its button down, then the next turn comes
  // with the same first note and one more.
  tmux_->SendKeys({std::to_string(first)});
  ASSERT_TRUE(tmux_->WaitForRow(4, "Keys:  2", 5000)) << tmux_->Capture();
  const std::vector<int> turn2 = WatchTurn(*tmux_, 5000);
  ASSERT_FALSE(turn2.empty()) << tmux_->Capture();
  EXPECT_EQ(turn2.front(), first);
  // Two equal notes in a row may look like one; the last key seen is the new note.
  const int second = turn2.back();
  EXPECT_LE(turn2.size(), 2u);
  if (turn2.size() == 1) {
    EXPECT_EQ(second, first);
  }

  // The first note by mouse on its key's face, then a wrong one.
  tmux_->Click(4 + 9 * (first - 1) + 4, 10);
  EXPECT_TRUE(e2e::Until(
      [&] {
        KeyRow r = Look(*tmux_);
        return r.lit == std::vector<int>{first};
      },
      3000))
      << "the clicked key goes down";
  const int wrong = second % 8 + 1;
  tmux_->SendKeys({std::to_string(wrong)});
  ASSERT_TRUE(WaitForBox("Game over")) << tmux_->Capture();
  EXPECT_TRUE(tmux_->WaitForRow(10, "You had 1 notes right.")) << tmux_->Capture();
  EXPECT_EQ(tmux_->CaptureRow(3).find("Your turn"), std::string::npos);

  tmux_->SendKeys({"Enter"});
  ASSERT_TRUE(WaitNoBox()) << tmux_->Capture();
  EXPECT_TRUE(e2e::Until([&] { return tmux_->CaptureRow(4).find("Keys:") == std::string::npos; }, 3000))
      << "the count line is emptied";
  tmux_->SendKeys({"M-x"});
  ExpectEndsWithZero();
  EXPECT_EQ(Hex(dir_->ReadSettings()), Hex(kSlowNoTunes));
}

// A scores file that cannot be made: the game goes on without a box, and
// one line on standard error after the terminal is back says so.
TEST_F(GameE2E, AScoreThatCannotBeRecordedIsToldInOneLineAtTheEnd) {
  Start(kSlowNoTunes, {"XDG_STATE_HOME=/dev/null"});
  tmux_->SendKeys({"F2"});
  const std::vector<int> turn1 = WatchTurn(*tmux_, 5000);
  ASSERT_EQ(turn1.size(), 1u) << tmux_->Capture();
  tmux_->SendKeys({std::to_string(turn1[0] % 8 + 1)});
  ASSERT_TRUE(WaitForBox("Game over")) << tmux_->Capture();
  EXPECT_TRUE(tmux_->WaitForRow(10, "That's not the right note.")) << tmux_->Capture();
  tmux_->SendKeys({"Enter"});
  ASSERT_TRUE(WaitNoBox()) << tmux_->Capture();
  tmux_->SendKeys({"M-x"});
  ExpectEndsWithZero();
  const std::string screen = tmux_->Capture();
  const std::string line = "velmor: cannot record the score in /dev/null/velmor/scores: Not a directory\n";
  const size_t at = screen.find(line);
  EXPECT_NE(at, std::string::npos) << screen;
  EXPECT_EQ(screen.find("velmor:", at + 1), std::string::npos) << "one line only:\n"
                                                               << screen;
}

// Three games ended by wrong notes (0, 1 and 0 notes right), the game left by
// Alt+X, then the table of best scores: the best of them, three games.
TEST_F(GameE2E, ThreeGamesThenTheScoresShowTheBestOfThem) {
  const std::filesystem::path state = testsupport::MakeScratchDir("e2e-state");
  ASSERT_FALSE(state.empty());
  struct Cleanup {
    std::filesystem::path p;
    ~Cleanup() { std::filesystem::remove_all(p); }
  } cleanup{state};
  const std::string env = "XDG_STATE_HOME=" + state.string();
  Start(kSlowNoTunes, {env});
  for (int right : {0, 1, 0}) {
    SCOPED_TRACE(right);
    tmux_->SendKeys({"F2"});
    const std::vector<int> turn1 = WatchTurn(*tmux_, 5000);
    ASSERT_EQ(turn1.size(), 1u) << tmux_->Capture();
    if (right == 1) {
      tmux_->SendKeys({std::to_string(turn1[0])});
      ASSERT_TRUE(tmux_->WaitForRow(4, "Keys:  2", 5000)) << tmux_->Capture();
      ASSERT_FALSE(WatchTurn(*tmux_, 5000).empty()) << tmux_->Capture();
    }
    // The melody starts with the same note every turn: any other is wrong.
    tmux_->SendKeys({std::to_string(turn1[0] % 8 + 1)});
    ASSERT_TRUE(WaitForBox("Game over")) << tmux_->Capture();
    tmux_->SendKeys({"Enter"});
    ASSERT_TRUE(WaitNoBox()) << tmux_->Capture();
  }
  tmux_->SendKeys({"M-x"});
  ExpectEndsWithZero();
  EXPECT_EQ(tmux_->Capture().find("velmor:"), std::string::npos) << "nothing said at the end";

  FILE* p = popen((env + " " + dir_->Bin() + " --scores 2>&1").c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[512];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  const int status = pclose(p);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(std::regex_match(out, std::regex("Keys  Start  Speed  Best  Date        Games\n"
                                               "   8  fixed      1     1  [0-9]{4}-[0-9]{2}-[0-9]{2}      3\n")))
      << out;
}

// ---- The ways out ----

struct ExitRoute {
  const char* name;
  std::vector<std::string> keys;  // or a click when empty
  int clickX, clickY;
};

TEST_F(GameE2E, AltXTheMenuItemAndTheStatusItemEndWithTheSettingsSaved) {
  const ExitRoute routes[] = {
      {"Alt+X", {"M-x"}, 0, 0},
      {"menu item Exit", {"M-g", "x"}, 0, 0},
      {"F10 and the menu", {"F10", "Enter", "Up", "Enter"}, 0, 0},
      {"click on Alt+X Exit", {}, 50, 24},
  };
  for (const ExitRoute& r : routes) {
    SCOPED_TRACE(r.name);
    Start(kSlowNoTunes);
    // The file at the end is the one the game writes as it ends.
    ASSERT_EQ(std::remove(dir_->SettingsPath().c_str()), 0);
    if (r.keys.empty()) {
      tmux_->Click(r.clickX, r.clickY);
    } else {
      tmux_->SendKeys(r.keys);
    }
    ExpectEndsWithZero();
    EXPECT_EQ(Hex(dir_->ReadSettings()), Hex(kSlowNoTunes));
    TearDown();
  }
}

TEST_F(GameE2E, WithoutASettingsFileTheTunesPlayAndTheDefaultsAreWritten) {
  Start("");
  // The opening tune ends with key 8 down; input during it is thrown away,
  // so wait for its end. The closing tune starts with key 8.
  ASSERT_TRUE(e2e::Until([&] { return Look(*tmux_).lit == std::vector<int>{8}; }, 5000))
      << tmux_->Capture();
  ASSERT_TRUE(e2e::Until([&] { return Look(*tmux_).lit.empty(); }, 3000));
  tmux_->Click(50, 24);
  EXPECT_TRUE(e2e::Until([&] { return Look(*tmux_).lit == std::vector<int>{8}; }, 3000))
      << "the closing tune lights the keys";
  ExpectEndsWithZero();
  EXPECT_EQ(Hex(dir_->ReadSettings()), Hex(kDefaults));
}

}  // namespace
