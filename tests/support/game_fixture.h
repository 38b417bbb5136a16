// A fixture for whole games: the real application shell on the in-memory
// screen, with a settings file of the test's own and a log of what the display
// showed at each tone.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "game/gamedialog.h"
#include "game/settings.h"
#include "platform/doubles/memory_screen.h"
#include "platform/random.h"
#include "platform/services.h"
#include "platform/tone.h"
#include "tests/support/app_fixture.h"
#include "app/app.h"
#include "game/commands.h"
#include "game/keypanel.h"
#include "game/textline.h"

namespace gametest {

struct SettingsValues {
  int16_t numKeys = 8;
  bool fixedStart = true;
  bool playTunes = true;
  int16_t speed = 12;
};

// The settings file's 8 bytes.
std::vector<uint8_t> SettingsBytes(const SettingsValues& v);

// Forwards to the harness's screen and tone device. At every flush it notes
// when the set of keys shown pressed changes ("[3]", "[]"), at every tone start
// "+Hz" and at every stop "-", so a test reads what the player saw and heard
// in order.
class Watch : public platform::Screen, public platform::ToneDevice {
 public:
  explicit Watch(testsupport::AppHarness& h) : h_(h) {}

  int Width() const override { return h_.Screen().Width(); }
  int Height() const override { return h_.Screen().Height(); }
  platform::ColorMode Colors() const override { return h_.Screen().Colors(); }
  void Put(int x, int y, const platform::Cell* cells, int n) override {
    h_.Screen().Put(x, y, cells, n);
  }
  platform::Cell At(int x, int y) const override { return h_.Screen().At(x, y); }
  void Flush() override;
  void Invalidate() override { h_.Screen().Invalidate(); }
  void SetCursor(int x, int y, bool visible) override { h_.Screen().SetCursor(x, y, visible); }

  void Start(uint16_t hz) override;
  void Stop() override;
  void ExpectNotes(bool on) override { h_.Tone().ExpectNotes(on); }

  // Where the keys of an n-key panel stand on a screen of this width, as the
  // game window lays them out under the menu bar.
  void MapKeys(int n);
  // Keys shown pressed on the display now (as last flushed).
  std::string LitKeys() const;

  std::string Log() const;
  void ClearLog() {
    log_.clear();
    litTimes_.clear();
  }
  // Each change of the keys shown pressed, with the clock's reading then.
  const std::vector<std::pair<int32_t, std::string>>& LitTimes() const { return litTimes_; }
  // Called at every tone start and stop, after the recorder saw it.
  std::function<void(bool start)> onTone;

 private:
  testsupport::AppHarness& h_;
  struct Key {
    int left, right, y;
  };
  std::vector<Key> keys_;
  std::vector<std::string> log_;
  std::vector<std::pair<int32_t, std::string>> litTimes_;
  std::string lastLit_;
};

class GameTest : public testsupport::AppTest {
 public:
  static constexpr uint32_t kSeed = 20240611;

 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes the settings file (unless null), seeds the generator and starts
  // the application, which plays its opening tune when tunes are on.
  void Start(const SettingsValues* values);
  void Start(const SettingsValues& values) { Start(&values); }
  void Start() { Start(SettingsValues{}); }

  TGameDialog& D() { return *app_->GameDialog; }
  std::filesystem::path SettingsFile() const { return dir_ / "VELMOR.SET"; }
  std::vector<uint8_t> ReadSettingsFile() const;

  // A command event for the program, handled at once.
  void Send(uint16_t command);
  // The digit of key n typed, handled at once.
  void Type(int key);
  // The player repeats the first n notes of the melody right.
  void PlayRight(int n);
  void CompleteTurn() { PlayRight(D().Melody->Count()); }
  std::vector<int> MelodyKeys();
  // A key that is not the melody's note at position i.
  int WrongKey(int i);

  // The message and count lines as the display shows them, blanks trimmed.
  std::string MessageRow() const { return ShownLine(3); }
  std::string CountRow() const { return ShownLine(4); }
  std::string ShownLine(int y) const;

  // Runs action at every tick of the fake clock (waits sleep one tick a step).
  void OnTick(std::function<void()> action) { h.Clock().SetTickHook(std::move(action)); }

  Watch watch_{h};
  TGameApp* app_ = nullptr;
  std::filesystem::path dir_;
};

}  // namespace gametest
