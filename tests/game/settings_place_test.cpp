// Which settings file the game uses: beside the executable while the player
// may write there, else the player's own under XDG_CONFIG_HOME.
#include "game/settings_place.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"
#include "tui/msgbox.h"
#include "tui/textcut.h"

namespace {

namespace fs = std::filesystem;

// Sets an environment variable for the test's length.
class ScopedEnv {
 public:
  // nullopt unsets the variable for the object's lifetime. The old value is copied before setenv
  // can invalidate it, and the destructor puts it back.
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  // A copy would restore the old value a second time, perhaps over a newer one.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class SettingsPlace : public ::testing::Test {
 protected:
  fs::path dir = testsupport::MakeScratchDir("place");
  std::vector<std::string> boxes;

  void SetUp() override {
    ASSERT_FALSE(dir.empty());
    // The hook holds a pointer to this fixture, so TearDown has to remove it before the object is
    // destroyed.
    SetMessageBoxHook([this](std::string_view msg, uint16_t) -> uint16_t {
      boxes.emplace_back(msg);
      return 0;
    });
  }
  void TearDown() override {
    SetMessageBoxHook(nullptr);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // The executable in a directory the player may write, or in one that is
  // not there (which nobody can write, root included).
  void ExeIn(bool writable) {
    const fs::path bin = dir / "bin";
    if (writable) fs::create_directory(bin);
    testsupport::UseAsExeDir(writable ? bin : dir / "gone");
  }
  // Writes a whole settings file of 2 + 1 + 5 = 8 bytes, the size the tests expect of a saved one.
  // Only the key count in the third byte varies, and the explicit lengths keep the NUL bytes from
  // ending the strings early.
  static void Write(const fs::path& file, int numKeys) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << std::string("\x15\x27", 2) << char(numKeys)
                                          << std::string("\x00\x01\x01\x0c\x00", 5);
  }
  // No file name is passed, so LoadSettings picks the place itself and the number of keys tells
  // which file it read.
  static int LoadedKeys() {
    std::unique_ptr<TGameSettings> s;
    LoadSettings(s);
    return s->NumKeys;
  }
  // A missing path gives -1, which no real mode can equal.
  static int Mode(const fs::path& p) {
    struct stat st {};
    return stat(p.c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
  }
};

TEST_F(SettingsPlace, TheUsersOwnFileIsUnderTheConfigurationHome) {
  struct Case {
    const char* name;
    std::optional<std::string> xdg;
    std::string want;  // below dir
  } cases[] = {
      {"XDG_CONFIG_HOME", (dir / "cfg").string(), "cfg/velmor/VELMOR.SET"},
      {"with a trailing slash", (dir / "cfg/").string(), "cfg/velmor/VELMOR.SET"},
      {"a relative one is ignored", "cfg", "home/.config/velmor/VELMOR.SET"},
      {"unset", std::nullopt, "home/.config/velmor/VELMOR.SET"},
  };
  // HOME is set for every case, including those with a usable XDG_CONFIG_HOME, which shows that
  // the latter wins.
  ScopedEnv home("HOME", (dir / "home").string());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
    EXPECT_EQ(UserSettingsFileName(), (dir / c.want).string());
  }
}

TEST_F(SettingsPlace, BesideAWritableExecutableTheUsersOwnFileIsNotUsed) {
  ScopedEnv xdg("XDG_CONFIG_HOME", (dir / "cfg").string());
  ExeIn(true);
  // The two files differ in their key count, 5 against 4, so the number loaded shows which one was
  // chosen.
  Write(dir / "cfg/velmor/VELMOR.SET", 5);
  Write(dir / "bin/VELMOR.SET", 4);
  EXPECT_EQ(LoadedKeys(), 4);

  const TGameSettings s(6, true, true, 12);
  EXPECT_TRUE(SaveSettings(&s));
  EXPECT_EQ(LoadedKeys(), 6);
  EXPECT_EQ(fs::file_size(dir / "bin/VELMOR.SET"), 8u);
  std::unique_ptr<TGameSettings> own;
  // Naming the file passes over the choice of place: it must still hold 5 after the save of 6 went
  // beside the executable.
  LoadSettings(own, (dir / "cfg/velmor/VELMOR.SET").string());
  EXPECT_EQ(own->NumKeys, 5) << "the player's own file was written";
}

TEST_F(SettingsPlace, AnExecutableOutOfReachSavesInTheUsersOwnPrivateDirectory) {
  ScopedEnv xdg("XDG_CONFIG_HOME", (dir / "cfg").string());
  ExeIn(false);
  // With neither file there, the name beside the executable is the answer; once the save below has
  // made the player's own file, that one is chosen.
  EXPECT_EQ(SettingsFileToLoad(), SettingsFileName()) << "no file of the player's own yet";

  const TGameSettings s(7, false, true, 20);
  EXPECT_TRUE(SaveSettings(&s));
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(SettingsFileToLoad(), (dir / "cfg/velmor/VELMOR.SET").string());
  EXPECT_EQ(LoadedKeys(), 7);
  EXPECT_EQ(fs::file_size(dir / "cfg/velmor/VELMOR.SET"), 8u);
  // Both directories made, for the player alone, whatever the umask.
  EXPECT_EQ(Mode(dir / "cfg"), 0700);
  EXPECT_EQ(Mode(dir / "cfg/velmor"), 0700);
  EXPECT_FALSE(fs::exists(dir / "gone"));
}

TEST_F(SettingsPlace, NoPlaceToSaveShowsTheBoxWithTheFileTriedLast) {
  // The configuration home is a file: its velmor directory cannot be made.
  std::ofstream(dir / "cfg") << "x";
  ScopedEnv xdg("XDG_CONFIG_HOME", (dir / "cfg").string());
  ExeIn(false);
  const std::string own = (dir / "cfg/velmor/VELMOR.SET").string();

  const TGameSettings s(7, false, true, 20);
  EXPECT_FALSE(SaveSettings(&s));
  // A fatal check, since the next line reads the first box and would be undefined without one.
  ASSERT_EQ(boxes.size(), 1u);
  // The box shows the path cut in the middle to fit its width, while the failure text below keeps
  // it whole.
  EXPECT_EQ(boxes[0], "\x03Unable to save settings\r\r\x03" + MiddleCut(own, kMessageBoxTextWidth));
  EXPECT_EQ(LastSaveFailure(), "cannot save settings to " + own + ": Not a directory");
  // Neither place has a file to read, so loading falls back to the default number of keys, not to
  // the 7 that could not be saved.
  EXPECT_EQ(LoadedKeys(), kDefaultNumKeys);
}

}  // namespace
