// The whole-game fixture and its watch on the display and the tone device.
#include "tests/support/game_fixture.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "tui/event.h"
#include "tests/support/scratch_dir.h"

namespace gametest {

namespace fs = std::filesystem;

// Runs the real game on the harness's fakes with Watch placed between it and the screen and tone
// device, so drawing and sound pass through and leave one log in order. SetUp installs Watch
// before Start builds the application, and Start writes the settings and maps the keys before
// that. The helpers that send commands or digits pump the loop at once, so their effect can be
// read on return.
std::vector<uint8_t> SettingsBytes(const SettingsValues& v) {
  return {0x15,
          0x27,
          uint8_t(v.numKeys & 0xFF),
          uint8_t(uint16_t(v.numKeys) >> 8),
          uint8_t(v.fixedStart ? 1 : 0),
          uint8_t(v.playTunes ? 1 : 0),
          uint8_t(v.speed & 0xFF),
          uint8_t(uint16_t(v.speed) >> 8)};
}

// ---- Watch ----

void Watch::Flush() {
  // The real flush goes first, because LitKeys reads the shown cells, not those merely drawn.
  h_.Screen().Flush();
  std::string lit = LitKeys();
  if (lit != lastLit_) {
    log_.push_back("[" + lit + "]");
    litTimes_.emplace_back(h_.Clock().Now(), lit);
  }
  lastLit_ = lit;
}

void Watch::Start(uint16_t hz) {
  h_.Tone().Start(hz);
  log_.push_back("+" + std::to_string(hz));
  if (onTone) onTone(true);
}

void Watch::Stop() {
  h_.Tone().Stop();
  log_.push_back("-");
  if (onTone) onTone(false);
}

void Watch::MapKeys(int n) {
  keys_.clear();
  // The panel: 4 columns in from the window's sides, its top row on screen
  // row 6 (menu bar, window frame, four rows of text lines).
  const int pw = Width() - 8;
  const int w = pw / n;
  // Spare columns are split between both sides: at width 80, 7 keys give pw 72, w 10 and m 1, so
  // key 1 spans columns 5 to 14.
  const int m = (pw - n * w) / 2;
  for (int k = 1; k <= n; ++k) {
    const int left = 4 + m + (k - 1) * w;
    keys_.push_back({left, left + w - 1, 6});
  }
  // The present state becomes the baseline, so the next flush logs only a change from it.
  lastLit_ = LitKeys();
}

std::string Watch::LitKeys() const {
  // Drawn pressed, a key's face moves one column right over its shadow: its
  // first two columns share the shadow's colour and its top right cell is face.
  std::string lit;
  for (size_t i = 0; i < keys_.size(); ++i) {
    const Key& k = keys_[i];
    const platform::Cell l = h_.Screen().Shown(k.left, k.y);
    const platform::Cell l1 = h_.Screen().Shown(k.left + 1, k.y);
    const platform::Cell r = h_.Screen().Shown(k.right, k.y);
    if (l1.attr == l.attr && r.ch == U' ' && r.attr != l.attr) {
      if (!lit.empty()) lit += ',';
      lit += std::to_string(i + 1);
    }
  }
  return lit;
}

std::string Watch::Log() const {
  std::string s;
  for (const std::string& t : log_) {
    if (!s.empty()) s += ' ';
    s += t;
  }
  return s;
}

// ---- GameTest ----

void GameTest::SetUp() {
  dir_ = testsupport::MakeScratchDir("game");
  ASSERT_FALSE(dir_.empty());
  testsupport::UseAsExeDir(dir_);
  platform::Install({&watch_, &h.Input(), &h.Clock(), &watch_});
}

void GameTest::TearDown() {
  testsupport::AppTest::TearDown();
  h.Clock().SetTickHook(nullptr);
  watch_.onTone = nullptr;
  // watch_ belongs to the derived class and dies before h, so the application has to go here,
  // while its destruction can still reach the installed screen and tone.
  h.Stop();
  app_ = nullptr;
  std::error_code ec;
  fs::remove_all(dir_, ec);
}

void GameTest::Start(const SettingsValues* values) {
  if (values) {
    const std::vector<uint8_t> b = SettingsBytes(*values);
    std::ofstream f(SettingsFile(), std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  }
  watch_.MapKeys(values ? values->numKeys : kDefaultNumKeys);
  // Seeded before the application exists, so that its random choices repeat from run to run.
  platform::SeedRandom(kSeed);
  app_ = &h.Start<TGameApp>();
  ASSERT_NE(app_->GameDialog, nullptr);
}

std::vector<uint8_t> GameTest::ReadSettingsFile() const {
  std::ifstream f(SettingsFile(), std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

void GameTest::Send(uint16_t command) {
  TEvent e{};
  e.What = evCommand;
  e.message.command = command;
  h.App().PutEvent(e);
  h.Pump();
}

void GameTest::Type(int key) {
  // Key 10 is typed as the digit 0.
  h.Text(std::string(1, char('0' + key % 10)));
  h.Pump();
}

void GameTest::PlayRight(int n) {
  for (int i = 0; i < n; ++i) Send(uint16_t(cmKeyBase + D().Melody->NoteAt(int16_t(i))->Key));
}

std::vector<int> GameTest::MelodyKeys() {
  std::vector<int> keys;
  for (int16_t i = 0; i < D().Melody->Count(); ++i) keys.push_back(D().Melody->NoteAt(i)->Key);
  return keys;
}

int GameTest::WrongKey(int i) {
  const int k = D().Melody->NoteAt(int16_t(i))->Key;
  // Needs a panel of at least two keys: a right key of 1 gives 2, and every other gives 1.
  return k == 1 ? 2 : 1;
}

std::string GameTest::ShownLine(int y) const {
  const int w = h.Screen().Width();
  std::string s = h.Screen().Text(4, y, w - 8, platform::MemoryScreen::Buffer::Shown);
  const size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return "";
  const size_t b = s.find_last_not_of(' ');
  return s.substr(a, b - a + 1);
}

}  // namespace gametest
