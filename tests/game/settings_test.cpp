// The settings file: what loads, what falls back to the defaults, and saving.
#include "game/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "tui/msgbox.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

const Bytes kDefaultBytes = {0x15, 0x27, 0x08, 0x00, 0x01, 0x01, 0x0C, 0x00};

struct Values {
  int16_t numKeys;
  uint8_t fixedStart, playTunes;
  int16_t speed;
};
constexpr Values kDefaults = {8, 1, 1, 12};

class SettingsFile : public ::testing::Test {
 protected:
  fs::path dir;
  struct Box {
    std::string text;
    uint16_t options;
  };
  std::vector<Box> boxes;

  void SetUp() override {
    dir = testsupport::MakeScratchDir("settings");
    ASSERT_FALSE(dir.empty());
    RegisterSettings();  // every test calls it again: must be harmless
    SetMessageBoxHook([this](std::string_view msg, uint16_t options) -> uint16_t {
      boxes.push_back({std::string(msg), options});
      return 0;
    });
  }
  void TearDown() override {
    SetMessageBoxHook(nullptr);
    fs::remove_all(dir);
  }

  fs::path File() const { return dir / "VELMOR.SET"; }
  void WriteFile(const Bytes& b) const {
    std::ofstream f(File(), std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  }
  Bytes ReadFile() const {
    std::ifstream f(File(), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
  }
  std::vector<std::string> Entries(const fs::path& d) const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(d)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  static void ExpectValues(const TGameSettings& s, const Values& v) {
    EXPECT_EQ(s.NumKeys, v.numKeys);
    EXPECT_EQ(s.FixedStart, v.fixedStart);
    EXPECT_EQ(s.PlayTunes, v.playTunes);
    EXPECT_EQ(s.Speed, v.speed);
  }
  static std::string ExpectedBoxText(const std::string& file) {
    return "\x03Unable to save settings\r\r\x03" + file;
  }
};

TEST_F(SettingsFile, Load) {
  const Bytes valid = {0x15, 0x27, 0x05, 0x00, 0x00, 0x01, 0x07, 0x00};
  struct Case {
    std::string name;
    std::optional<Bytes> file;  // nullopt: no file
    Values want;
  };
  std::vector<Case> cases = {
      {"missing", std::nullopt, kDefaults},
      {"valid", valid, {5, 0, 1, 7}},
      {"longer than a record", Bytes{0x15, 0x27, 0x05, 0x00, 0x00, 0x01, 0x07, 0x00, 0x15, 0x27,
                                     0x09},
       {5, 0, 1, 7}},
      {"wrong type number", Bytes{0x16, 0x27, 0x05, 0x00, 0x00, 0x01, 0x07, 0x00}, kDefaults},
      {"type 0", Bytes{0x00, 0x00, 0x05, 0x00, 0x00, 0x01, 0x07, 0x00}, kDefaults},
      {"type 0 alone", Bytes{0x00, 0x00}, kDefaults},
      {"boolean bytes 2", Bytes{0x15, 0x27, 0x04, 0x00, 0x02, 0x02, 0x0A, 0x00}, {4, 2, 2, 10}},
      {"range ends", Bytes{0x15, 0x27, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00}, {3, 0, 0, 1}},
      {"range ends 2", Bytes{0x15, 0x27, 0x0A, 0x00, 0x01, 0x01, 0x17, 0x00}, {10, 1, 1, 23}},
      {"2 keys", Bytes{0x15, 0x27, 0x02, 0x00, 0x00, 0x01, 0x07, 0x00}, kDefaults},
      {"11 keys", Bytes{0x15, 0x27, 0x0B, 0x00, 0x00, 0x01, 0x07, 0x00}, kDefaults},
      {"-1 keys", Bytes{0x15, 0x27, 0xFF, 0xFF, 0x00, 0x01, 0x07, 0x00}, kDefaults},
      {"speed 0", Bytes{0x15, 0x27, 0x05, 0x00, 0x00, 0x01, 0x00, 0x00}, kDefaults},
      {"speed 24", Bytes{0x15, 0x27, 0x05, 0x00, 0x00, 0x01, 0x18, 0x00}, kDefaults},
      {"speed -32768", Bytes{0x15, 0x27, 0x05, 0x00, 0x00, 0x01, 0x00, 0x80}, kDefaults},
  };
  for (size_t n = 0; n < valid.size(); ++n)  // empty and 1..7 bytes
    cases.push_back({std::to_string(n) + " bytes", Bytes(valid.begin(), valid.begin() + n),
                     kDefaults});

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(File());
    if (c.file) WriteFile(*c.file);
    std::unique_ptr<TGameSettings> s;
    LoadSettings(s, File());
    ASSERT_NE(s, nullptr);
    ExpectValues(*s, c.want);
  }
  EXPECT_TRUE(boxes.empty());
}

TEST_F(SettingsFile, LoadFromADirectoryGivesTheDefaults) {
  fs::create_directory(File());
  auto s = MakeDefaultSettings();
  s->NumKeys = 4;
  LoadSettings(s, File());  // replaces what the pointer held
  ExpectValues(*s, kDefaults);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(SettingsFile, SaveWritesTheExactRecord) {
  auto check = [&](const TGameSettings& s, const Bytes& want) {
    EXPECT_TRUE(SaveSettings(&s, File()));
    EXPECT_EQ(ReadFile(), want);
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"VELMOR.SET"});  // no temporary left
    std::unique_ptr<TGameSettings> back;
    LoadSettings(back, File());
    EXPECT_EQ(back->NumKeys, s.NumKeys);
    EXPECT_EQ(bool(back->FixedStart), bool(s.FixedStart));
    EXPECT_EQ(bool(back->PlayTunes), bool(s.PlayTunes));
    EXPECT_EQ(back->Speed, s.Speed);
  };
  WriteFile(Bytes(20, 0x15));  // a longer file shrinks to the record
  check(*MakeDefaultSettings(), kDefaultBytes);
  check(TGameSettings(10, false, true, 23), {0x15, 0x27, 0x0A, 0x00, 0x00, 0x01, 0x17, 0x00});
  check(TGameSettings(3, true, false, 1), {0x15, 0x27, 0x03, 0x00, 0x01, 0x00, 0x01, 0x00});
  // A Boolean byte loaded as 2 is written back as 1.
  TGameSettings two(4, true, true, 10);
  two.FixedStart = 2;
  check(two, {0x15, 0x27, 0x04, 0x00, 0x01, 0x01, 0x0A, 0x00});
  EXPECT_TRUE(boxes.empty());
}

TEST_F(SettingsFile, SaveFailures) {
  std::ofstream(dir / "plainfile") << "x";
  struct Case {
    const char* name;
    std::string file;
  } cases[] = {
      {"parent is a regular file", (dir / "plainfile" / "VELMOR.SET").string()},
      {"no such directory, '%' and '~' shown as they are", (dir / "50%s ~x~" / "VELMOR.SET").string()},
  };
  auto s = MakeDefaultSettings();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.clear();
    EXPECT_FALSE(SaveSettings(s.get(), c.file));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, ExpectedBoxText(c.file));
    EXPECT_EQ(boxes[0].options, 0x0401);
  }
  EXPECT_EQ(Entries(dir), std::vector<std::string>{"plainfile"});
}

TEST_F(SettingsFile, FailedRenameLeavesThePreviousStateAndNoTemporary) {
  fs::create_directory(File());
  std::ofstream(File() / "keep") << "content";
  auto s = MakeDefaultSettings();
  EXPECT_FALSE(SaveSettings(s.get(), File()));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, ExpectedBoxText(File()));
  EXPECT_EQ(Entries(dir), std::vector<std::string>{"VELMOR.SET"});
  EXPECT_EQ(Entries(File()), std::vector<std::string>{"keep"});
}

TEST_F(SettingsFile, SaveReplacesThroughALinkAndKeepsThePermissions) {
  // The player keeps the real file elsewhere and links it here, read for
  // nobody else.
  const fs::path real = dir / "elsewhere.set";
  std::ofstream(real) << "old";
  fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink(real, File());
  EXPECT_TRUE(SaveSettings(MakeDefaultSettings().get(), File()));
  EXPECT_TRUE(fs::is_symlink(File()));
  EXPECT_EQ(ReadFile(), kDefaultBytes);
  EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(Entries(dir), (std::vector<std::string>{"VELMOR.SET", "elsewhere.set"}));
}

TEST_F(SettingsFile, ARecordStoredByPutLoadsThroughGet) {
  // The registration record itself: Put finds the type, Get builds it.
  TGameSettings s(6, false, true, 20);
  {
    TDosStream f(File().string(), stCreate);
    f.Put(&s);
    EXPECT_EQ(f.Status, stOk);
  }
  EXPECT_EQ(ReadFile(), (Bytes{0x15, 0x27, 0x06, 0x00, 0x00, 0x01, 0x14, 0x00}));
  TDosStream f(File().string(), stOpenRead);
  auto obj = f.Get();
  auto* back = dynamic_cast<TGameSettings*>(obj.get());
  ASSERT_NE(back, nullptr);
  ExpectValues(*back, {6, 0, 1, 20});
}

}  // namespace
