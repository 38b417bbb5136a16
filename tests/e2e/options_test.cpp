// The Options dialog of the real game in tmux: the number of keys and the
// speed changed with keys and the mouse, the key panel rebuilt, and the
// values in the settings file after Alt+X.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/velmor_run.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tmux.h"
#include "velmor_version.h"

namespace {

namespace fs = std::filesystem;
using e2e::Hex;
using testsupport::TmuxSession;
using testsupport::Until;

// On 80 x 25 the dialog's top left corner is at (19, 5); the radio item for
// n keys on row 7 + n, its mark at column 24; the speed bar on row 11 from
// column 33 (left arrow) to 57 (right arrow), the thumb of value v at 33 + v;
// OK's face on row 17.
constexpr int kRadioMarkX = 24, kBarY = 11, kBarLeftX = 33, kBarRightX = 57, kOkX = 50,
              kOkY = 17;
// The key buttons' labels stand on screen row 12.
constexpr int kKeyLabelRow = 12;

// The numbers on a row, in order: the labels of the key buttons.
std::vector<std::string> Numbers(const std::string& row) {
  std::vector<std::string> out;
  std::istringstream in(row);
  for (std::string w; in >> w;)
    if (w.find_first_not_of("0123456789") == std::string::npos) out.push_back(w);
  return out;
}

class OptionsE2E : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = testsupport::MakeScratchDir("options-e2e");
    ASSERT_FALSE(dir_.empty());
    fs::copy_file(VELMOR_BIN, dir_ / "velmor");
    fs::permissions(dir_ / "velmor", fs::perms::owner_all);
    // 8 keys, fixed start, no tunes (so nothing waits on a speaker), speed 12.
    std::ofstream(dir_ / "VELMOR.SET", std::ios::binary) << std::string("\x15\x27\x08\x00\x01\x00\x0C\x00", 8);
  }
  void TearDown() override {
    if (HasFailure() && s) std::cout << "Screen at the end of the test:\n"
                                     << s->Capture() << "\n";
    s.reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string Settings() {
    std::ifstream f(dir_ / "VELMOR.SET", std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  }
  // The character shown at a cell.
  char32_t At(int x, int y) { return s->CharAt(x, y); }
  bool RowHas(int y, const std::string& text) {
    return Until([&] { return s->CaptureRow(y).find(text) != std::string::npos; });
  }

  fs::path dir_;
  std::unique_ptr<TmuxSession> s;
};

TEST_F(OptionsE2E, KeysAndMouseChangeTheGameAndTheSavedFile) {
  TmuxSession::Options o;
  o.cwd = dir_.string();
  s = std::make_unique<TmuxSession>((dir_ / "velmor").string(), o);
  ASSERT_TRUE(s->Ok()) << "tmux did not start";
  ASSERT_TRUE(s->WaitFor(VELMOR_VERSION_TEXT));
  ASSERT_TRUE(Until([&] { return Numbers(s->CaptureRow(kKeyLabelRow)).size() == 8; }))
      << s->CaptureRow(kKeyLabelRow);

  s->SendKeys({"F3"});
  ASSERT_TRUE(s->WaitFor("│Number  │"));
  ASSERT_TRUE(RowHas(7 + 8, "(•)  8"));

  // Keys: the radio buttons have the focus; Up twice marks 6.
  s->SendKeys({"Up", "Up"});
  ASSERT_TRUE(RowHas(7 + 6, "(•)  6"));
  // Mouse: a click on the item for 3 keys.
  s->Click(kRadioMarkX, 7 + 3);
  ASSERT_TRUE(RowHas(7 + 3, "(•)  3"));
  // Keys: to the speed bar, then 12 + 4; mouse: its right arrow, + 1.
  s->SendKeys({"Tab", "Tab", "Tab", "C-Right"});
  ASSERT_TRUE(Until([&] { return At(kBarLeftX + 16, kBarY) == U'\u25A0'; })) << s->CaptureRow(kBarY);
  s->Click(kBarRightX, kBarY);
  ASSERT_TRUE(Until([&] { return At(kBarLeftX + 17, kBarY) == U'\u25A0'; })) << s->CaptureRow(kBarY);

  s->Click(kOkX, kOkY);
  ASSERT_TRUE(Until([&] { return s->Capture().find("│Number  │") == std::string::npos; }));
  ASSERT_TRUE(Until([&] {
    return Numbers(s->CaptureRow(kKeyLabelRow)) == std::vector<std::string>{"1", "2", "3"};
  })) << s->CaptureRow(kKeyLabelRow);

  s->SendKeys({"M-x"});
  ASSERT_TRUE(s->WaitUntilDead());
  EXPECT_EQ(s->DeadStatus(), 0);
  EXPECT_EQ(Hex(Settings()), Hex(std::string("\x15\x27\x03\x00\x01\x00\x11\x00", 8)));
}

}  // namespace
