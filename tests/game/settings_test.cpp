// The settings file: what loads, what falls back to the defaults, and saving.
#include "game/settings.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

#include "platform/signals.h"
#include "tests/support/app_fixture.h"
#include "tests/support/scratch_dir.h"
#include "tui/event.h"
#include "tui/msgbox.h"

namespace {

// Called for each fsync of the program's own code: 0 lets it go on to the
// system, an errno fails it with that. Set by a test for its save alone.
std::function<int(int fd)> fsyncHook;
// Called for each getrandom of the program's own code: true when it has
// filled the buffer itself. Set by a test for its save alone.
std::function<bool(void* buf, size_t len)> getrandomHook;

}  // namespace

// Defined in the test program, these stand in for the C library's functions
// in the code linked into it, so that a test sees what a save syncs and when,
// and knows the name of its temporary file.
extern "C" int fsync(int fd) {
  if (fsyncHook) {
    if (const int err = fsyncHook(fd)) {
      errno = err;
      return -1;
    }
  }
  return int(syscall(SYS_fsync, fd));
}

extern "C" ssize_t getrandom(void* buf, size_t len, unsigned int flags) {
  if (getrandomHook && getrandomHook(buf, len)) return ssize_t(len);
  return ssize_t(syscall(SYS_getrandom, buf, len, flags));
}

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// The record as it lies on disk, integers low byte first: type number 0x2715, then NumKeys 8,
// FixedStart 1, PlayTunes 1 and Speed 12. It must agree with kDefaults below, which holds the same
// values as numbers.
const Bytes kDefaultBytes = {0x15, 0x27, 0x08, 0x00, 0x01, 0x01, 0x0C, 0x00};

// The two flags are bytes rather than bool so that a flag loaded as 2 can be told from one loaded
// as 1.
struct Values {
  int16_t numKeys;
  uint8_t fixedStart, playTunes;
  int16_t speed;
};
constexpr Values kDefaults = {8, 1, 1, 12};

// Gives each test an empty scratch directory that also serves as the program's directory, and
// swaps the real message box for a hook that records calls in boxes. A test can thus require that
// a box came, or that none did.
class SettingsFile : public ::testing::Test {
 protected:
  fs::path dir;
  // Holds a copy of the text, since the hook is handed only a string_view that need not outlive
  // the call.
  struct Box {
    std::string text;
    uint16_t options;
  };
  std::vector<Box> boxes;

  void SetUp() override {
    dir = testsupport::MakeScratchDir("settings");
    // Stops the set-up here if no directory was made, so that no later step works with an empty
    // path.
    ASSERT_FALSE(dir.empty());
    testsupport::UseAsExeDir(dir);
    RegisterSettings();  // every test calls it again: must be harmless
    // The hook captures this, so it must not outlive the fixture; TearDown takes it away again. It
    // answers 0 at once, which lets SaveSettings return without a user.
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
  // Truncates any earlier content. The stream closes as the function returns, so the bytes are on
  // file before the next call reads them.
  void WriteFile(const Bytes& b) const {
    std::ofstream f(File(), std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  }
  // A file that is missing or cannot be opened reads as an empty vector, which then differs from
  // any expected record.
  Bytes ReadFile() const {
    std::ifstream f(File(), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
  }
  // Sorted because directory_iterator gives no fixed order. Links are listed by their own names
  // and not followed, and a directory that cannot be read throws.
  std::vector<std::string> Entries(const fs::path& d) const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(d)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Uses EXPECT rather than ASSERT, so one bad record reports each field that differs.
  static void ExpectValues(const TGameSettings& s, const Values& v) {
    EXPECT_EQ(s.NumKeys, v.numKeys);
    EXPECT_EQ(s.FixedStart, v.fixedStart);
    EXPECT_EQ(s.PlayTunes, v.playTunes);
    EXPECT_EQ(s.Speed, v.speed);
  }
};

// Accepted are 3 to 10 keys and speeds 1 to 23, tested at both ends and one step beyond. A single
// bad field discards the whole record: with 2 keys and speed 7 the result is 8 keys and speed 12,
// not a mixture. The bytes FF FF and 00 80 must be read as signed numbers, -1 and -32768.
TEST_F(SettingsFile, Load) {
  // Decodes to 5 keys, FixedStart 0, PlayTunes 1, speed 7. Three of the four fields differ from
  // the defaults, so a load that wrongly fell back would show. Its prefixes of 0 to 7 bytes become
  // the truncated cases further down.
  const Bytes valid = {0x15, 0x27, 0x05, 0x00, 0x00, 0x01, 0x07, 0x00};
  struct Case {
    std::string name;
    std::optional<Bytes> file;  // nullopt: no file
    Values want;
  };
  // clang-format off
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
  // clang-format on
  for (size_t n = 0; n < valid.size(); ++n)  // empty and 1..7 bytes
    cases.push_back({std::to_string(n) + " bytes", Bytes(valid.begin(), valid.begin() + n),
                     kDefaults});

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the previous case left, so that nullopt means no file wherever it stands in the
    // list. Removing a file that is not there is no error.
    fs::remove(File());
    if (c.file) WriteFile(*c.file);
    // Starts out null, so each case also checks that LoadSettings makes an object even when it
    // finds nothing to read.
    std::unique_ptr<TGameSettings> s;
    LoadSettings(s, File());
    ASSERT_NE(s, nullptr);
    ExpectValues(*s, c.want);
  }
  // Bad files are replaced by the defaults silently: no case may have raised a box.
  EXPECT_TRUE(boxes.empty());
}

// Something exists at the name but yields no record. NumKeys starts as 4, not the default 8, so an
// implementation that left the old object in place on failure would be caught.
TEST_F(SettingsFile, LoadFromADirectoryGivesTheDefaults) {
  fs::create_directory(File());
  auto s = MakeDefaultSettings();
  s->NumKeys = 4;
  LoadSettings(s, File());  // replaces what the pointer held
  ExpectValues(*s, kDefaults);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(SettingsFile, SaveWritesTheExactRecord) {
  // Saves, compares the bytes, then loads the file again and compares the fields. The byte
  // comparison matters on its own: a writer and a reader that shared one mistake would still agree
  // with each other.
  auto check = [&](const TGameSettings& s, const Bytes& want) {
    EXPECT_TRUE(SaveSettings(&s, File()));
    EXPECT_EQ(ReadFile(), want);
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"VELMOR.SET"});  // no temporary left
    std::unique_ptr<TGameSettings> back;
    LoadSettings(back, File());
    EXPECT_EQ(back->NumKeys, s.NumKeys);
    // Compared as truth values because the two sides may differ in number: the object below has
    // FixedStart 2 in memory, but 1 comes back from the file.
    EXPECT_EQ(bool(back->FixedStart), bool(s.FixedStart));
    EXPECT_EQ(bool(back->PlayTunes), bool(s.PlayTunes));
    EXPECT_EQ(back->Speed, s.Speed);
  };
  // Twenty bytes against a record of eight: without truncation or replacement, twelve old bytes
  // would trail the new ones and the comparison would fail.
  WriteFile(Bytes(20, 0x15));  // a longer file shrinks to the record
  check(*MakeDefaultSettings(), kDefaultBytes);
  check(TGameSettings(10, false, true, 23), {0x15, 0x27, 0x0A, 0x00, 0x00, 0x01, 0x17, 0x00});
  check(TGameSettings(3, true, false, 1), {0x15, 0x27, 0x03, 0x00, 0x01, 0x00, 0x01, 0x00});
  // A Boolean byte loaded as 2 is written back as 1.
  TGameSettings two(4, true, true, 10);
  // Stored straight into the field, which is the state a load of byte 2 leaves behind.
  two.FixedStart = 2;
  check(two, {0x15, 0x27, 0x04, 0x00, 0x01, 0x01, 0x0A, 0x00});
  EXPECT_TRUE(boxes.empty());
}

// The paths run through a device node or a directory that does not exist, so the save fails for
// root too and the test does not depend on who runs it.
TEST_F(SettingsFile, SaveFailures) {
  struct Case {
    const char* name;
    // Ends in a slash, since the file name is appended to it directly.
    std::string exeDir;
    // Length is counted in characters, not bytes. For the path of d's it is 13 for
    // "/nonexistent/", 2 d's, 3 dots, 5 d's and 11 for "/VELMOR.SET", 34 in all. The accented path
    // also comes to 34 characters but takes 38 bytes, and no character may be cut in half.
    std::string shown;  // the box's third line; "" for the whole file name
  } cases[] = {
      {"parent is not a directory", "/dev/null/", ""},
      {"no such directory, '%' and '~' shown as they are", "/nonexistent 50%s ~x~/", ""},
      // Too long for the box's line: the start and the end, with the file
      // name, stay; 34 characters in all.
      {"long path", "/nonexistent/" + std::string(90, 'd') + "/",
       "/nonexistent/dd...ddddd/VELMOR.SET"},
      {"long path of two-byte characters",
       "/nonexistent/" + std::string(30, 'd') + "/\u00e9\u00e9\u00e9\u00e9/",
       "/nonexistent/dd.../\u00e9\u00e9\u00e9\u00e9/VELMOR.SET"},
  };
  auto s = MakeDefaultSettings();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case must raise exactly one box of its own, so those of the case before are dropped.
    boxes.clear();
    const std::string file = c.exeDir + "VELMOR.SET";
    EXPECT_FALSE(SaveSettings(s.get(), file));
    ASSERT_EQ(boxes.size(), 1u);
    const std::string shown = c.shown.empty() ? file : c.shown;
    // Each \x03 centres the line it starts, and the two \r leave an empty line between, which puts
    // the path on the third line. The path must arrive unchanged: '%' is not a format and '~' does
    // not mark a hot key here.
    EXPECT_EQ(boxes[0].text, "\x03Unable to save settings\r\r\x03" + shown);
    EXPECT_EQ(boxes[0].options, 0x0401);
    // rfind with position 0 can match only at the start, so this tests a prefix. The system's
    // reason after the colon is left open because it differs between the cases. Unlike the box,
    // this message holds the path in full.
    EXPECT_EQ(LastSaveFailure().rfind("cannot save settings to " + file + ": ", 0),
              0u)
        << LastSaveFailure();
  }
  // A success forgets the failure.
  EXPECT_TRUE(SaveSettings(s.get(), File()));
  EXPECT_EQ(LastSaveFailure(), "");
}

TEST_F(SettingsFile, SaveReplacesThroughALinkAndKeepsThePermissions) {
  // The player keeps the real file elsewhere and links it here, read for
  // nobody else.
  const fs::path real = dir / "elsewhere.set";
  // The temporary stream is destroyed at the end of this statement, so the content is written and
  // the file closed before the permissions change.
  std::ofstream(real) << "old";
  fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink(real, File());
  EXPECT_TRUE(SaveSettings(MakeDefaultSettings().get(), File()));
  // The link must survive: renaming a new file over VELMOR.SET itself would leave a regular file
  // here and the old bytes in elsewhere.set.
  EXPECT_TRUE(fs::is_symlink(File()));
  EXPECT_EQ(ReadFile(), kDefaultBytes);
  EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  // The new file may have been prepared next to the target, so this also checks that no extra
  // entry stayed behind.
  EXPECT_EQ(Entries(dir), (std::vector<std::string>{"VELMOR.SET", "elsewhere.set"}));
}

TEST_F(SettingsFile, ARecordStoredByPutLoadsThroughGet) {
  // The registration record itself: Put finds the type, Get builds it.
  TGameSettings s(6, false, true, 20);
  {
    // The inner block ends this stream's life before the file is read, first as raw bytes and then
    // through a second stream.
    TDosStream f(File().string(), stCreate);
    f.Put(&s);
    EXPECT_EQ(f.Status, stOk);
  }
  EXPECT_EQ(ReadFile(), (Bytes{0x15, 0x27, 0x06, 0x00, 0x00, 0x01, 0x14, 0x00}));
  TDosStream f(File().string(), stOpenRead);
  auto obj = f.Get();
  // Get returns a more general pointer. The cast gives null both when nothing was built and when
  // the object is of another type, so one check covers the two.
  auto* back = dynamic_cast<TGameSettings*>(obj.get());
  ASSERT_NE(back, nullptr);
  ExpectValues(*back, {6, 0, 1, 20});
}

// The rename that puts the new file in place is on the disk only once the
// directory is synced, after the rename; a failure there fails the save, but
// a file system that cannot sync a directory (EINVAL) has nothing to lose.
TEST_F(SettingsFile, SaveSyncsTheDirectoryAfterTheRename) {
  struct Case {
    const char* name;
    int dirSyncError;
    bool saved;
  } cases[] = {
      {"synced", 0, true},
      {"the disk fails", EIO, false},
      {"a file system that cannot sync a directory", EINVAL, true},
  };
  struct stat d;
  ASSERT_EQ(stat(dir.c_str(), &d), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(Bytes(8, 0));
    boxes.clear();
    std::vector<Bytes> fileAtDirSync;
    fsyncHook = [&](int fd) {
      struct stat st;
      if (fstat(fd, &st) != 0 || st.st_dev != d.st_dev || st.st_ino != d.st_ino) return 0;
      fileAtDirSync.push_back(ReadFile());
      return c.dirSyncError;
    };
    const bool saved = SaveSettings(MakeDefaultSettings().get(), File());
    fsyncHook = nullptr;
    EXPECT_EQ(saved, c.saved);
    EXPECT_EQ(fileAtDirSync, std::vector<Bytes>{kDefaultBytes}) << "the directory synced once, after the rename";
    EXPECT_EQ(boxes.size(), c.saved ? 0u : 1u);
    if (c.saved) {
      EXPECT_EQ(LastSaveFailure(), "");
    } else {
      EXPECT_NE(LastSaveFailure().find(std::strerror(c.dirSyncError)), std::string::npos) << LastSaveFailure();
    }
  }
}

// A link planted at the very name of the temporary file, as if its name
// had been guessed, is never followed: the save goes on under another name,
// and the file the link names is neither changed nor made.
TEST_F(SettingsFile, ALinkAtTheTemporaryNameIsNotFollowed) {
  std::ofstream(dir / "victim") << "victim";
  // The first name a save tries: its random part all zero bytes.
  const fs::path first = dir / "VELMOR.SET.AAAAAAAAAAAA.tmp";
  for (const char* target : {"victim", "made-through-the-link"}) {
    SCOPED_TRACE(target);
    fs::remove(first);
    fs::create_symlink(target, first);
    int calls = 0;
    getrandomHook = [&](void* buf, size_t len) {
      if (calls++ > 0) return false;
      std::memset(buf, 0, len);
      return true;
    };
    const bool saved = SaveSettings(MakeDefaultSettings().get(), File());
    getrandomHook = nullptr;
    EXPECT_TRUE(saved);
    EXPECT_GE(calls, 2) << "a second name tried";
    EXPECT_EQ(ReadFile(), kDefaultBytes);
    EXPECT_FALSE(fs::is_symlink(File()));
    EXPECT_TRUE(fs::is_symlink(first));
    std::ifstream victim(dir / "victim");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(victim), {}), "victim");
    EXPECT_FALSE(fs::exists(dir / "made-through-the-link"));
  }
}

// Names a save makes beside the file: watched with inotify, they differ from
// one save to the next and owe nothing to the process id, so nothing can be
// planted there beforehand; links planted at names seen before, and at the
// name the process id would give, are left alone.
TEST_F(SettingsFile, TemporaryNamesCannotBeForeseen) {
  // Non-blocking, so the read loop below ends with an error once the queued events are used up
  // instead of waiting for more.
  const int in = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (in < 0) GTEST_SKIP() << "no inotify here: " << std::strerror(errno);
  // Set before the first save, because inotify reports only what happens after the watch exists. A
  // temporary name is gone by the time the save returns, so listing the directory could not reveal
  // it.
  ASSERT_GE(inotify_add_watch(in, dir.c_str(), IN_CREATE), 0);
  auto s = MakeDefaultSettings();
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(SaveSettings(s.get(), File()));
  std::set<std::string> made;
  // Aligned because the events are read in place through a pointer to inotify_event.
  alignas(inotify_event) char buf[8192];
  // One read can deliver several events, hence the inner loop that walks through the filled part
  // of the buffer.
  for (ssize_t n; (n = read(in, buf, sizeof buf)) > 0;) {
    for (char* p = buf; p < buf + n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(p);
      // An event without a name has len 0 and is passed over. The settings file's own name is left
      // out, so only the additional names are gathered.
      if (e->len && std::string(e->name) != "VELMOR.SET") made.insert(e->name);
      // Events vary in size: the name follows the fixed part, and len includes its padding.
      p += sizeof(inotify_event) + e->len;
    }
  }
  close(in);
  // A set drops repeats, so four saves give four names only if each used a different one. A save
  // that made no extra name would bring the count below four as well.
  ASSERT_EQ(made.size(), 4u) << "one fresh name a save";
  const std::string pid = std::to_string(getpid());
  for (const auto& name : made) EXPECT_EQ(name.find(pid), std::string::npos) << name;

  std::ofstream(dir / "victim") << "victim";
  std::set<std::string> planted = made;
  planted.insert("VELMOR.SET." + pid + ".tmp");
  // The target is relative and resolves inside the scratch directory. A save that wrote through
  // one of these links would change the content of victim, which is compared below.
  for (const auto& name : planted) fs::create_symlink("victim", dir / name);
  ASSERT_TRUE(SaveSettings(s.get(), File()));
  EXPECT_EQ(ReadFile(), kDefaultBytes);
  // Had the save moved one of the planted links into place, the settings file would now be a link.
  EXPECT_FALSE(fs::is_symlink(File()));
  std::ifstream victim(dir / "victim");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(victim), {}), "victim");
  std::vector<std::string> want(planted.begin(), planted.end());
  want.push_back("VELMOR.SET");
  want.push_back("victim");
  std::sort(want.begin(), want.end());
  // The full list shows two things at once: none of the planted links was removed, and the fifth
  // save left no temporary of its own.
  EXPECT_EQ(Entries(dir), want);
  for (const auto& name : planted) EXPECT_TRUE(fs::is_symlink(dir / name)) << name;
}

// The error box as drawn: a long path keeps its end, with the file name, on
// the box's third text line.
class SaveErrorBox : public testsupport::AppTest {};

TEST_F(SaveErrorBox, ALongPathShowsItsEnd) {
  h.Start();
  const std::string file = "/nonexistent/" + std::string(90, 'd') + "/VELMOR.SET";
  bool shown = false;
  // Runs while SaveSettings is waiting in its box, so the screen can be read there. The Enter at
  // the end closes the box and lets the save return.
  h.WhenIdle([&] {
    // The 34 x 4 text of the box on 80 x 25 starts at (23, 10).
    EXPECT_EQ(h.Text(23, 10, 34), "     Unable to save settings      ");
    // Row 12 is the third text row, counted from 10. The drawn text is compared here, where the
    // SaveFailures test sees only the string handed to the box.
    EXPECT_EQ(h.Text(23, 12, 34), "/nonexistent/dd...ddddd/VELMOR.SET");
    EXPECT_EQ(h.Text(23, 13, 34), std::string(34, ' '));
    shown = true;
    h.Key(kbEnter);
  });
  EXPECT_FALSE(SaveSettings(MakeDefaultSettings().get(), file));
  // The checks above sit in a callback; if it never ran they would pass unnoticed, so its having
  // run is checked too.
  EXPECT_TRUE(shown);
}

// ---------------------------------------------------------------------------
// The file-system cases. Each case is set up in a scratch directory by a
// process of its own (root where the test runs as root; it may mount a tmpfs
// in a mount namespace of its own), and saved by a player process: the
// current user, or user nobody switched to as `setpriv --reuid=65534
// --regid=65534 --clear-groups` does, since root passes permission checks
// that stop a player. Afterwards the directory is described entry by entry:
// type, mode, owner where it is not the player, the bytes of files.

const Bytes kOld = {0x15, 0x27, 0x05, 0x00, 0x00, 0x00, 0x17, 0x00};
// Decodes to 4 keys, FixedStart 1, PlayTunes 0, speed 9, the object PlayerProcess saves; change
// the two together. It differs from kOld in three fields, so old, new and half-written files can
// be told apart.
const Bytes kNew = {0x15, 0x27, 0x04, 0x00, 0x01, 0x00, 0x09, 0x00};  // what is saved
constexpr uid_t kNobody = 65534;

// Puts a space before each byte, so {0x15, 0x27} becomes " 15 27" and can follow a mode directly;
// no bytes give an empty string. The buffer holds the space, two digits and the terminating null.
std::string Hex(const Bytes& b) {
  std::string s;
  char buf[4];
  for (uint8_t c : b) {
    std::snprintf(buf, sizeof buf, " %02x", c);
    s += buf;
  }
  return s;
}

std::string Octal(mode_t m) {
  char buf[8];
  // The mask drops the file type but keeps the sticky bit, so a directory of mode 01777 reads
  // "1777" and a plain file "0644".
  std::snprintf(buf, sizeof buf, "%04o", unsigned(m & 07777));
  return buf;
}

std::string FileDesc(mode_t mode, const Bytes& b) { return "file " + Octal(mode) + Hex(b); }

enum class Player {
  Me,
  Nobody
};
// Found by googletest through the enum's namespace, so messages show a word instead of a number.
void PrintTo(Player p, std::ostream* os) { *os << (p == Player::Nobody ? "nobody" : "me"); }

// The scratch directory while a case is set up.
struct Scratch {
  std::string dir;
  // The one the save runs as, and a different user for files that are not the player's.
  // CaseProcess fills in both before it calls the set-up.
  uid_t player, other;
  gid_t playerGid, otherGid;
  // Stays open from the set-up until Describe reads it; -1 when the case has no reader. Closing it
  // earlier would leave the fifo without a reader during the save.
  int fifoReader = -1;
  std::string skip;  // why the case cannot be made here

  std::string P(const std::string& name) const { return name == "." ? dir : dir + "/" + name; }
  // lchown changes a link itself rather than what it points to. An ordinary user cannot give files
  // away, and the case is then skipped; an earlier skip reason is kept because it names the real
  // cause.
  void Own(const std::string& name, bool byOther = false) {
    if (lchown(P(name).c_str(), byOther ? other : player, byOther ? otherGid : playerGid) != 0 &&
        skip.empty())
      skip = "cannot give " + name + " to another user: " + std::strerror(errno);
  }
  // Order matters: the bytes go in first, since mode 0444 or 0 would keep an ordinary user from
  // writing them, and the owner changes last, since afterwards only root could still set the mode.
  void File(const std::string& name, const Bytes& b, mode_t mode, bool byOther = false) {
    std::ofstream(P(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    chmod(P(name).c_str(), mode);
    Own(name, byOther);
  }
  // The target is stored as given, so a relative one is resolved from the directory holding the
  // link, not from the scratch directory.
  void Link(const std::string& name, const std::string& target) {
    symlink(target.c_str(), P(name).c_str());
    Own(name);
  }
  // The mode is taken exactly, because CaseProcess sets the umask to 0 before the set-up.
  void Dir(const std::string& name, mode_t mode) {
    mkdir(P(name).c_str(), mode);
    Own(name);
  }
  // For the scratch directory itself, call this after making the entries: once it is 0555, an
  // ordinary user can create nothing in it.
  void Mode(const std::string& name, mode_t mode) { chmod(P(name).c_str(), mode); }
  void Fifo(const std::string& name) {
    mkfifo(P(name).c_str(), 0666);
    Own(name);
  }
  // A disk's node with no disk behind it (ram disk 250 is never made): were
  // it written to, the open or the write fails, with another reason.
  void Disk(const std::string& name) {
    if (mknod(P(name).c_str(), S_IFBLK | 0666, makedev(1, 250)) != 0) {
      skip = std::string("mknod refused: ") + std::strerror(errno);
      return;
    }
    Own(name);
  }
  void Device(const std::string& name, mode_t mode) {
    if (mknod(P(name).c_str(), S_IFCHR | mode, makedev(1, 3)) != 0) {
      skip = std::string("mknod refused: ") + std::strerror(errno);
      return;
    }
    // A file system mounted nodev lets the node be made but refuses to open it. That refusal would
    // look like the permission failure some cases expect, so it is detected here and the case
    // skipped.
    const int fd = open(P(name).c_str(), O_WRONLY);
    if (fd < 0) skip = std::string("devices do not open here (nodev?): ") + std::strerror(errno);
    if (fd >= 0) close(fd);
    Own(name);
  }
  void Socket(const std::string& name) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", P(name).c_str());
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
      skip = std::string("cannot bind a socket: ") + std::strerror(errno);
    // The name that bind made stays after the socket is closed, which leaves a socket entry with
    // nothing behind it.
    if (fd >= 0) close(fd);
    Own(name);
  }
  // A tmpfs of its own over the directory, the player's, filled up.
  void FullDisk() {
    // The mounts are made private so that the tmpfs does not spread to the rest of the system. The
    // player is forked later and inherits this namespace; the mount vanishes when the last process
    // in it ends.
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      skip = std::string("no mount namespace of its own: ") + std::strerror(errno);
      return;
    }
    // The new file system hides the directory made before, along with its owner and mode, so both
    // are given again here. 16k is four blocks of 4096 bytes.
    const std::string opts = "size=16k,mode=0755,uid=" + std::to_string(player) +
                             ",gid=" + std::to_string(playerGid);
    if (mount("velmor-test", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, opts.c_str()) != 0) {
      skip = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
      return;
    }
    // Must come before the filler, while there is still room for it.
    File("VELMOR.SET", kOld, 0644);
    const int fd = open(P("filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    const std::string block(4096, 'x');
    // Whole blocks first, then single bytes for whatever space is left, until a write fails. An
    // open that failed ends both loops at once.
    while (write(fd, block.data(), block.size()) > 0) {}
    while (write(fd, "x", 1) > 0) {}
    close(fd);
    Own("filler");
  }
};

// What a case leaves: "saved" or "not saved", whether the box came, the
// failure as LastSaveFailure tells it; then one line an entry.
struct Want {
  // The text of the reason only; the test puts "cannot save settings to" and the file name before
  // it.
  std::string failure;  // "" when saved
  // In the order Describe produces, each directory followed by its sorted content, because the
  // report is compared as one string.
  std::vector<std::string> entries;
  bool box = true;  // on failure
};

struct SaveCase {
  const char* name;
  // Runs in CaseProcess with that process's rights, often root's, whereas inPlayer runs in the
  // player after any change of user.
  std::function<void(Scratch&)> setup;
  // Root is not let through everywhere: a settings file or device with no write bit, such as 0444
  // or 0, is refused to root as well, so those cases have no asUser.
  Want asRoot;                                // a player the system lets write everything
  std::optional<Want> asUser = std::nullopt;  // an ordinary player, where it differs
  std::function<void()> inPlayer = nullptr;   // just before the save
};

Want Saved(std::vector<std::string> entries) { return {"", std::move(entries)}; }
Want Failed(std::string why, std::vector<std::string> entries) {
  return {std::move(why), std::move(entries)};
}

// Built from kOld and kNew when the program starts; they must stay below those two, since globals
// of one source file are initialised in the order they are written.
const std::string kOldFile = FileDesc(0644, kOld);
const std::string kNewFile = FileDesc(0644, kNew);
const std::string kDot = ".: dir 0755";

const std::vector<SaveCase>& SaveCases() {
  // Built on the first call and then kept, so references to a case stay valid. The tests are
  // numbered by position in this list, and each name becomes part of a test name: keep it unique
  // and made of letters and digits.
  static const std::vector<SaveCase> cases = {
      {"MissingFile", [](Scratch&) {},
       Saved({kDot, "VELMOR.SET: " + FileDesc(0640, kNew)})},  // 0644 less the umask 027
      {"RegularFile", [](Scratch& s) { s.File("VELMOR.SET", kOld, 0604); },
       Saved({kDot, "VELMOR.SET: " + FileDesc(0604, kNew)})},
      {"ReadOnlyFile", [](Scratch& s) { s.File("VELMOR.SET", kOld, 0444); },
       Failed("Permission denied", {kDot, "VELMOR.SET: " + FileDesc(0444, kOld)})},
      {"Mode000", [](Scratch& s) { s.File("VELMOR.SET", kOld, 0); },
       Failed("Permission denied", {kDot, "VELMOR.SET: " + FileDesc(0, kOld)})},
      {"SomeoneElsesFile", [](Scratch& s) { s.File("VELMOR.SET", kOld, 0644, true); },
       Saved({kDot, "VELMOR.SET: " + kNewFile + " owner=other"}),
       Failed("Permission denied", {kDot, "VELMOR.SET: " + kOldFile + " owner=other"})},
      // Replacing it would make it the player's: it is written in place.
      {"SomeoneElsesFileOpenToAllInAStickyDirectory",
       [](Scratch& s) {
         s.File("VELMOR.SET", kOld, 0666, true);
         s.Mode(".", 01777);
       },
       Saved({".: dir 1777", "VELMOR.SET: " + FileDesc(0666, kNew) + " owner=other"})},
      {"LinkToARegularFile",
       [](Scratch& s) {
         // An absolute target, unlike the relative ones in the next case; the report shows it with
         // $DIR in place of the directory.
         s.File("real.set", kOld, 0600);
         s.Link("VELMOR.SET", s.P("real.set"));
       },
       Saved({kDot, "VELMOR.SET: link -> $DIR/real.set", "real.set: " + FileDesc(0600, kNew)})},
      {"RelativeLinksThroughASubdirectory",
       [](Scratch& s) {
         s.Dir("sub", 0755);
         s.File("sub/real.set", kOld, 0640);
         s.Link("sub/hop", "real.set");  // relative to sub
         // Followed in two steps, to sub/hop and then to real.set inside sub. Resolving the second
         // step from the scratch directory would create a stray real.set there, which the listing
         // would show.
         s.Link("VELMOR.SET", "sub/hop");
       },
       Saved({kDot, "VELMOR.SET: link -> sub/hop", "sub: dir 0755", "sub/hop: link -> real.set",
              "sub/real.set: " + FileDesc(0640, kNew)})},
      {"DanglingLink",
       [](Scratch& s) {
         // The directory exists and only the file is missing, so the save creates the target and
         // leaves the link alone.
         s.Dir("elsewhere", 0755);
         s.Link("VELMOR.SET", "elsewhere/nothere.set");
       },
       Saved({kDot, "VELMOR.SET: link -> elsewhere/nothere.set", "elsewhere: dir 0755",
              "elsewhere/nothere.set: " + FileDesc(0640, kNew)})},
      {"DanglingLinkIntoNoDirectory", [](Scratch& s) { s.Link("VELMOR.SET", "gone/x.set"); },
       Failed("No such file or directory", {kDot, "VELMOR.SET: link -> gone/x.set"})},
      {"LinkLoop",
       [](Scratch& s) {
         s.Link("VELMOR.SET", "loop");
         s.Link("loop", "VELMOR.SET");
       },
       Failed("Too many levels of symbolic links",
              {kDot, "VELMOR.SET: link -> loop", "loop: link -> VELMOR.SET"})},
      // Made with mknod: the same device as /dev/null.
      {"LinkToACharacterDevice",
       [](Scratch& s) {
         // The device swallows the bytes, so success shows only in the node still being there.
         // Replacing it with a file would turn the entry into "file".
         s.Device("null", 0666);
         s.Link("VELMOR.SET", "null");
       },
       Saved({kDot, "VELMOR.SET: link -> null", "null: chardev 1,3 0666"})},
      {"LinkToAReadOnlyCharacterDevice",
       [](Scratch& s) {
         s.Device("null", 0444);
         s.Link("VELMOR.SET", "null");
       },
       Failed("Permission denied", {kDot, "VELMOR.SET: link -> null", "null: chardev 1,3 0444"})},
      {"LinkToABlockDevice",
       [](Scratch& s) {
         s.Disk("disk");
         s.Link("VELMOR.SET", "disk");
       },
       Failed("it is a block device (a disk), which is never written to",
              {kDot, "VELMOR.SET: link -> disk", "disk: blockdev 1,250 0666"})},
      {"LinkToAFifoNobodyReads",
       [](Scratch& s) {
         // With nobody reading, a blocking open for writing would wait until the alarm. The
         // expected error is what a non-blocking open reports.
         s.Fifo("fifo");
         s.Link("VELMOR.SET", "fifo");
       },
       Failed("No such device or address",
              {kDot, "VELMOR.SET: link -> fifo", "fifo: fifo 0666"})},
      {"LinkToAFifoBeingRead",
       [](Scratch& s) {
         s.Fifo("fifo");
         // Opened non-blocking, since opening for reading would otherwise wait for a writer that
         // does not exist yet.
         s.fifoReader = open(s.P("fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
         s.Link("VELMOR.SET", "fifo");
       },
       Saved({kDot, "VELMOR.SET: link -> fifo", "fifo: fifo 0666 got" + Hex(kNew)})},
      {"DirectoryNamedVelmorSet",
       [](Scratch& s) {
         s.Dir("VELMOR.SET", 0755);
         // Gives the directory some content, so the listing can show that a failed save left it
         // untouched.
         s.File("VELMOR.SET/keep", {'k'}, 0644);
       },
       Failed("Is a directory",
              {kDot, "VELMOR.SET: dir 0755", "VELMOR.SET/keep: " + FileDesc(0644, {'k'})})},
      {"SocketNamedVelmorSet", [](Scratch& s) { s.Socket("VELMOR.SET"); },
       Failed("No such device or address", {kDot, "VELMOR.SET: socket"})},
      // Replacing it would part the two names: it is written in place.
      {"FileWithASecondName",
       [](Scratch& s) {
         s.File("VELMOR.SET", kOld, 0644);
         // A hard link: both names lead to the same file, so both must show the new bytes
         // afterwards.
         link(s.P("VELMOR.SET").c_str(), s.P("alias.set").c_str());
       },
       Saved({kDot, "VELMOR.SET: " + kNewFile, "alias.set: " + kNewFile})},
      // The name an earlier version took: dir/VELMOR.SET.<pid>.tmp.
      {"LinkPlantedAtTheProcessIdName",
       [](Scratch& s) {
         s.File("VELMOR.SET", kOld, 0644);
         s.File("victim", {'v'}, 0644);
       },
       Saved({kDot, "VELMOR.SET: " + kNewFile, "VELMOR.SET.$PID.tmp: link -> victim",
              "victim: " + FileDesc(0644, {'v'})}),
       std::nullopt,
       [] {
         // Made in the player because only there is the process id known. ExeDir is already set
         // and ends in a slash.
         const std::string name = ExeDir + "VELMOR.SET." + std::to_string(getpid()) + ".tmp";
         symlink("victim", name.c_str());
       }},
      {"ReadOnlyDirectoryWritableFile",
       [](Scratch& s) {
         s.File("VELMOR.SET", kOld, 0644);
         s.Mode(".", 0555);
       },
       Saved({".: dir 0555", "VELMOR.SET: " + kNewFile})},
      {"ReadOnlyDirectorySomeoneElsesFile",
       [](Scratch& s) {
         s.File("VELMOR.SET", kOld, 0644, true);
         s.Mode(".", 0555);
       },
       Saved({".: dir 0555", "VELMOR.SET: " + kNewFile + " owner=other"}),
       Failed("Permission denied", {".: dir 0555", "VELMOR.SET: " + kOldFile + " owner=other"})},
      {"ReadOnlyDirectoryNoFile", [](Scratch& s) { s.Mode(".", 0555); },
       Saved({".: dir 0555", "VELMOR.SET: " + FileDesc(0640, kNew)}),
       Failed("Permission denied", {".: dir 0555"})},
      {"FullDisk", [](Scratch& s) { s.FullDisk(); },
       Failed("No space left on device",
              {kDot, "VELMOR.SET: " + kOldFile, "filler: file 0644 big"})},
      {"FileSizeLimit", [](Scratch& s) { s.File("VELMOR.SET", kOld, 0644); },
       Failed("File too large", {kDot, "VELMOR.SET: " + kOldFile}), std::nullopt,
       [] {
         // By default this signal would kill the player; ignored, the write returns the error
         // "File too large" instead.
         signal(SIGXFSZ, SIG_IGN);
         // Four bytes are fewer than the eight of a record, so the write breaks off partway and
         // the old file must still be whole. The limit concerns files, so the report through the
         // pipe still gets out.
         rlimit r{4, 4};
         setrlimit(RLIMIT_FSIZE, &r);
       }},
      // No box can run then: the failure is kept for the report on stderr.
      // clang-format off
      {"ReadOnlyFileWhileAQuitIsPending", [](Scratch& s) { s.File("VELMOR.SET", kOld, 0444); },
       {"Permission denied", {kDot, "VELMOR.SET: " + FileDesc(0444, kOld)}, false}, std::nullopt,
       [] { platform::RequestQuit(SIGTERM); }},
      // clang-format on
  };
  return cases;
}

void WriteAll(int fd, const std::string& s) {
  // A write may take only part of the data, so it goes on from where the last one stopped. An
  // error ends it silently, and the reader sees a shortened report.
  for (size_t done = 0; done < s.size();) {
    ssize_t n = write(fd, s.data() + done, s.size() - done);
    if (n <= 0) return;
    done += size_t(n);
  }
}

std::string ReadAll(int fd) {
  std::string s;
  char buf[4096];
  // Ends when the last write end of the pipe is closed, so a caller must first close its own copy
  // or it would wait for ever. Interrupted reads are repeated; after another error, what came so
  // far is returned.
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    s.append(buf, size_t(n));
  }
  return s;
}

void ReplaceAll(std::string& s, const std::string& from, const std::string& to) {
  if (from.empty()) return;
  // Continues behind the inserted text, so a replacement that contains the searched text is not
  // replaced again. An empty search text would match everywhere, hence the early return.
  for (size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size())
    s.replace(at, from.size(), to);
}

// Every entry under the directory, sorted by path.
void Describe(const Scratch& s, const std::string& rel, std::vector<std::string>& out) {
  const std::string path = s.P(rel);
  struct stat st;
  // lstat describes a link itself, even a dangling one. An entry that is gone adds no line.
  if (lstat(path.c_str(), &st) != 0) return;
  std::string d = rel + ": ";
  if (S_ISREG(st.st_mode)) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // Opens the file to its owner for a moment and then puts the mode back from st, which was read
    // before the change and is also what gets reported.
    if (fd < 0 && chmod(path.c_str(), 0400) == 0) {  // a mode-000 file of an ordinary user
      fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
      chmod(path.c_str(), st.st_mode & 07777);
    }
    std::string bytes = fd >= 0 ? ReadAll(fd) : "<unreadable>";
    if (fd >= 0) close(fd);
    // Over 64 bytes only the size class is told, which keeps the filler of the full disk out of
    // the report; a record has 8 bytes.
    d += st.st_size > 64 ? "file " + Octal(st.st_mode) + " big"
                         : FileDesc(st.st_mode, Bytes(bytes.begin(), bytes.end()));
  } else if (S_ISLNK(st.st_mode)) {
    char buf[PATH_MAX];
    ssize_t n = readlink(path.c_str(), buf, sizeof buf);
    // readlink does not terminate the text, so its length comes from the return value; a failure
    // gives an empty target.
    d += "link -> " + std::string(buf, size_t(n > 0 ? n : 0));
  } else if (S_ISDIR(st.st_mode)) {
    d += "dir " + Octal(st.st_mode);
  } else if (S_ISFIFO(st.st_mode)) {
    d += "fifo " + Octal(st.st_mode);
    if (s.fifoReader >= 0) {
      uint8_t buf[64];
      // Takes what the save left in the pipe. The descriptor is non-blocking, so an empty fifo
      // does not hang the report and simply adds " got" with no bytes.
      ssize_t n = read(s.fifoReader, buf, sizeof buf);
      d += " got" + Hex(Bytes(buf, buf + (n > 0 ? n : 0)));
    }
  } else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
    d += std::string(S_ISCHR(st.st_mode) ? "chardev " : "blockdev ") + std::to_string(major(st.st_rdev)) + "," +
         std::to_string(minor(st.st_rdev)) + " " + Octal(st.st_mode);
  } else if (S_ISSOCK(st.st_mode)) {
    d += "socket";
  } else {
    d += "other";
  }
  if (st.st_uid != s.player)
    d += st.st_uid == s.other ? " owner=other" : " owner=" + std::to_string(st.st_uid);
  out.push_back(d);
  if (S_ISDIR(st.st_mode)) {
    std::vector<std::string> names;
    if (DIR* dd = opendir(path.c_str())) {
      while (dirent* e = readdir(dd))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
          names.push_back(rel == "." ? e->d_name : rel + "/" + e->d_name);
      closedir(dd);
    }
    // readdir gives no fixed order, and the lines are compared exactly.
    std::sort(names.begin(), names.end());
    for (const auto& n : names) Describe(s, n, out);
  }
}

// The player: saves and tells what happened, one item a line.
[[noreturn]] void PlayerProcess(const SaveCase& c, Player who, const std::string& dir, int out) {
  alarm(20);  // a save that blocks ends the case
  if (who == Player::Nobody) {
    // Groups and group id go first, while the process is still root; after setresuid it may no
    // longer change them. Setting the real, effective and saved ids together leaves no way back to
    // root.
    if (setgroups(0, nullptr) != 0 || setresgid(kNobody, kNobody, kNobody) != 0 ||
        setresuid(kNobody, kNobody, kNobody) != 0) {
      WriteAll(out, std::string("skip: cannot become user nobody: ") + std::strerror(errno));
      _exit(0);
    }
    // Checked as nobody: the temporary directory may lie below one that this user cannot enter,
    // and each case would then fail for that reason alone.
    if (access(dir.c_str(), X_OK) != 0) {
      WriteAll(out, "skip: user nobody cannot reach " + dir);
      _exit(0);
    }
  }
  umask(027);
  ExeDir = dir + "/";
  RegisterSettings();
  std::vector<std::pair<std::string, uint16_t>> boxes;
  SetMessageBoxHook([&](std::string_view msg, uint16_t options) -> uint16_t {
    boxes.emplace_back(std::string(msg), options);
    return 0;
  });
  // Comes after the preparation, so a file size limit or a pending quit acts on the save and not
  // on the steps before it.
  if (c.inPlayer) c.inPlayer();
  const TGameSettings settings(4, true, false, 9);
  const std::string name = SettingsFileName();
  const bool ok = SaveSettings(&settings, name);
  std::string r = ok ? "saved" : "not saved";
  const std::string head = "\x03Unable to save settings\r\r\x03";
  for (const auto& [text, options] : boxes) {
    // The whole name, or (too long for the line) 34 characters ending in it.
    const std::string shown = text.substr(std::min(head.size(), text.size()));
    const bool named = shown == name || (shown.size() == 34 && shown.find("...") != shown.npos &&
                                         shown.ends_with("/VELMOR.SET"));
    // One item is added for each box, so a second one would show as ", box, box" and fail the
    // comparison.
    r += text.starts_with(head) && named && options == 0x0401 ? ", box" : ", wrong box: " + text;
  }
  if (!LastSaveFailure().empty()) r += ", " + LastSaveFailure();
  WriteAll(out, r);
  // _exit skips the exit handlers and buffered output copied from the test program, which must not
  // run or appear a second time.
  _exit(0);
}

// Sets the case up, runs the player, describes the directory.
[[noreturn]] void CaseProcess(const SaveCase& c, Player who, const std::string& dir, int out) {
  // Longer than the player's 20 seconds, so a save that hangs ends the player first and this
  // process can still report it.
  alarm(40);
  umask(0);
  Scratch s;
  s.dir = dir;
  // Asked for once, before the set-up; it decides who can stand for the other user.
  const bool root = geteuid() == 0;
  s.player = who == Player::Nobody ? kNobody : geteuid();
  s.playerGid = who == Player::Nobody ? kNobody : getegid();
  // The other user is nobody when root plays, and root otherwise. With an ordinary user running
  // the test, giving a file to root fails and Own marks the case as skipped.
  s.other = root && who == Player::Me ? kNobody : 0;
  s.otherGid = s.other;
  // The directory was made by the test's own user; a player running as nobody must own it to
  // create files there.
  s.Own(".");
  c.setup(s);
  if (!s.skip.empty()) {
    WriteAll(out, "skip: " + s.skip);
    _exit(0);
  }
  int p[2];
  if (pipe2(p, O_CLOEXEC) != 0) _exit(1);
  const pid_t player = fork();
  if (player == 0) {
    close(p[0]);
    PlayerProcess(c, who, dir, p[1]);
  }
  // As long as this copy of the write end is open, ReadAll sees no end of data.
  close(p[1]);
  // Read before waiting: a player blocked on a full pipe would never exit, and waitpid would never
  // return.
  std::string said = ReadAll(p[0]);
  int status = 0;
  waitpid(player, &status, 0);
  if (!WIFEXITED(status))
    said += " [the player died of signal " + std::to_string(WTERMSIG(status)) + "]";
  if (said.starts_with("skip: ")) {
    WriteAll(out, said);
    _exit(0);
  }
  std::vector<std::string> entries;
  // Done here and not in the test, because only the processes of this case see the tmpfs, and this
  // one holds the fifo's reading end.
  Describe(s, ".", entries);
  std::string report = said;
  for (const auto& e : entries) report += "\n" + e;
  // Makes the report the same on each run. The dots on both sides keep the number from matching
  // digits elsewhere: with process id 4711, "VELMOR.SET.4711.tmp" becomes "VELMOR.SET.$PID.tmp".
  ReplaceAll(report, "." + std::to_string(player) + ".", ".$PID.");
  ReplaceAll(report, dir, "$DIR");
  WriteAll(out, report);
  _exit(0);
}

class SaveCaseTest : public ::testing::TestWithParam<std::tuple<size_t, Player>> {};

TEST_P(SaveCaseTest, LeavesTheDirectoryAsItShould) {
  const SaveCase& c = SaveCases()[std::get<0>(GetParam())];
  const Player who = std::get<1>(GetParam());
  if (who == Player::Nobody && geteuid() != 0)
    GTEST_SKIP() << "only root can switch to user nobody; this run's user is a player already";
  const bool rootPlays = who == Player::Me && geteuid() == 0;
  // asUser holds for nobody and for an ordinary user running the test; only root playing as itself
  // takes asRoot regardless.
  const Want& want = rootPlays || !c.asUser ? c.asRoot : *c.asUser;

  std::string tmpl = (fs::temp_directory_path() / "velmor-save-XXXXXX").string();
  // mkdtemp replaces the X's in place, so tmpl holds the real name only after this call.
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  const std::string dir = tmpl;
  // mkdtemp gives mode 0700. 0755 lets nobody in and is the mode kDot expects.
  chmod(dir.c_str(), 0755);
  int p[2];
  ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
  // Empties the output buffers before the fork, so that the child does not carry a copy of text
  // still waiting to be written.
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(p[0]);
    CaseProcess(c, who, dir, p[1]);
  }
  close(p[1]);
  const std::string got = ReadAll(p[0]);
  close(p[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // Write permission back where the case took it, then clean up.
  std::error_code ec;
  chmod(dir.c_str(), 0755);
  // The loop body runs before the iterator moves on, so a directory gets its permissions back
  // before it is entered. symlink_status keeps links from being followed out of the tree.
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->symlink_status(ec).type() == fs::file_type::directory) chmod(it->path().c_str(), 0755);
  fs::remove_all(dir, ec);
  EXPECT_FALSE(fs::exists(dir)) << "could not remove " << dir;

  // Checked after the clean-up, so a case that crashed or ran into its alarm does not leave its
  // directory behind. What it managed to say goes into the message.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the case's process ended with status " << status << "; it said: " << got;
  if (got.starts_with("skip: ")) GTEST_SKIP() << got.substr(6);
  // Assembled in the order PlayerProcess writes. For ReadOnlyFile the first line is "not saved,
  // box, cannot save settings to $DIR/VELMOR.SET: Permission denied", followed by one line for
  // each entry.
  std::string expect = want.failure.empty() ? "saved" : "not saved";
  if (!want.failure.empty()) {
    if (want.box) expect += ", box";
    expect += ", cannot save settings to $DIR/VELMOR.SET: " + want.failure;
  }
  for (const auto& e : want.entries) expect += "\n" + e;
  // Comparing the whole text means that an unexpected file, a changed mode or a stray box fails
  // the test without a check of its own.
  EXPECT_EQ(got, expect);
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<size_t, Player>>& info) {
  // Gives names such as RegularFile_AsNobody. googletest needs them unique, and they let a single
  // case be picked with a filter.
  return std::string(SaveCases()[std::get<0>(info.param)].name) +
         (std::get<1>(info.param) == Player::Nobody ? "_AsNobody" : "_AsMe");
}

// Each case runs twice, once for each player. The end of Range is exclusive, so the numbers fit
// SaveCases() exactly and a new case is picked up without a change here.
INSTANTIATE_TEST_SUITE_P(FileSystems, SaveCaseTest,
                         ::testing::Combine(::testing::Range(size_t(0), SaveCases().size()),
                                            ::testing::Values(Player::Me, Player::Nobody)),
                         CaseName);

}  // namespace
