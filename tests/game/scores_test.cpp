// The best scores: the records and their text, the file in a scratch state
// directory (damaged, shared by two writers, written by an ordinary user),
// and what each end of a game records.
#include "game/score_file.h"
#include "game/scores.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/calendar.h"
#include "platform/signals.h"
#include "tests/support/game_fixture.h"
#include "tests/support/scratch_dir.h"
#include "tui/msgbox.h"

namespace {

namespace fs = std::filesystem;

// Text() is compared byte for byte with this line in front, so any change to the header the
// program writes has to be made here too.
const std::string kHeader =
    "# VELMOR best scores: one line for each number of keys, melody start and speed.\n";
constexpr uid_t kNobody = 65534;

// Binary mode keeps CR and NUL bytes as they are. A file that cannot be opened also gives "", so
// an empty result does not prove that the file exists.
std::string Slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// The temporary stream is closed at the end of the statement, so the bytes can be read back by the
// next one. A failed write is not reported.
void Spill(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// Sets an environment variable for a test's length.
class ScopedEnv {
 public:
  // A null value unsets the variable, which is not the same as setting it to "". The old value is
  // copied because setenv may invalidate the pointer from getenv; the name is kept only as a
  // pointer and must outlive the object.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  ~ScopedEnv() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// ---- The records and their text ----

TEST(ScoreList, KeepsTheBestItsFirstDateAndTheGamesOfEachSetting) {
  TScoreList l;
  l.Add(8, true, 12, 3, "2027-01-01");
  l.Add(8, true, 12, 5, "2027-01-02");
  l.Add(8, true, 12, 5, "2027-01-03");  // only equal: the date stays
  // A lower score leaves best and date alone but still counts as a game: 3, 5, 5 and 1 end as
  // best=5, the date of the first 5, games=4.
  l.Add(8, true, 12, 1, "2027-01-04");
  l.Add(8, false, 12, 7, "2027-01-02");
  l.Add(3, true, 23, 0, "2027-01-05");
  l.Add(8, true, 1, 9, "2027-01-06");
  // Text() sorts by keys, then start (fixed before new), then speed, whatever the order of the Add
  // calls.
  const std::string text = kHeader +
                           "keys=3 start=fixed speed=23 best=0 date=2027-01-05 games=1\n"
                           "keys=8 start=fixed speed=1 best=9 date=2027-01-06 games=1\n"
                           "keys=8 start=fixed speed=12 best=5 date=2027-01-02 games=4\n"
                           "keys=8 start=new speed=12 best=7 date=2027-01-02 games=1\n";
  EXPECT_EQ(l.Text(), text);
  // Writing, reading and writing again must give the same bytes, or the file would drift each time
  // a game is recorded.
  const TScoreList back = TScoreList::Parse(text);
  EXPECT_EQ(back.Text(), text);
  EXPECT_EQ(back.Unreadable(), 0u);
  // Best first within each number of keys.
  EXPECT_EQ(back.Table(),
            "Keys  Start  Speed  Best  Date        Games\n"
            "   3  fixed     23     0  2027-01-05      1\n"
            "   8  fixed      1     9  2027-01-06      1\n"
            "   8  new       12     7  2027-01-02      1\n"
            "   8  fixed     12     5  2027-01-02      4\n");
  EXPECT_EQ(TScoreList().Table(), "No game has been finished yet.\n");
  EXPECT_EQ(TScoreList::Parse("").Table(), "No game has been finished yet.\n");
}

TEST(ScoreList, TwoLinesForOneSettingAreOneRecord) {
  // The best score wins, and between the two lines with 6 the earlier date does. The games add up
  // to 4294967295 + 3 + 1, which would wrap round to 3 in 32 bits, so the sum has to stop at the
  // top.
  const TScoreList l = TScoreList::Parse(
      "keys=5 start=new speed=4 best=2 date=2027-01-09 games=4294967295\n"
      "keys=5 start=new speed=4 best=6 date=2027-01-08 games=3\n"
      "keys=5 start=new speed=4 best=6 date=2027-01-07 games=1\n");
  // This has to be an ASSERT: the lines below index the first record, which would be undefined on
  // an empty list.
  ASSERT_EQ(l.Records().size(), 1u);
  EXPECT_EQ(l.Records()[0].Best, 6);
  EXPECT_EQ(l.Records()[0].Date, "2027-01-07");
  EXPECT_EQ(l.Records()[0].Games, 4294967295u) << "the count stops at its top";
}

// Anything but a record (comments and blank lines aside) is counted and kept
// as it was, where it stood among the unreadable lines.
TEST(ScoreList, LinesThatAreNoRecordAreCountedAndKeptAsTheyWere) {
  const std::string good = "keys=4 start=fixed speed=7 best=3 date=2027-01-01 games=2";
  // Nearly every line is the good one with a single change, so a failure points at one rule.
  // Several stand just past a limit: 2 and 11 keys, speeds 0 and 24, best 32768, games 4294967296.
  // The string of raw bytes needs its explicit length because it starts with a NUL.
  const std::vector<std::string> bad = {
      "keys=2 start=fixed speed=7 best=3 date=2027-01-01 games=2",
      "keys=11 start=fixed speed=7 best=3 date=2027-01-01 games=2",
      "keys=+4 start=fixed speed=7 best=3 date=2027-01-01 games=2",
      "keys=4 start=random speed=7 best=3 date=2027-01-01 games=2",
      "keys=4 start=fixed speed=0 best=3 date=2027-01-01 games=2",
      "keys=4 start=fixed speed=24 best=3 date=2027-01-01 games=2",
      "keys=4 start=fixed speed=7 best=-1 date=2027-01-01 games=2",
      "keys=4 start=fixed speed=7 best=32768 date=2027-01-01 games=2",
      "keys=4 start=fixed speed=7 best=3 date=2027-1-01 games=2",
      "keys=4 start=fixed speed=7 best=3 date=2027-01-0x games=2",
      "keys=4 start=fixed speed=7 best=3 date=2027-01-01 games=0",
      "keys=4 start=fixed speed=7 best=3 date=2027-01-01 games=4294967296",
      "keys=4 start=fixed speed=7 best=3 date=2027-01-01",
      "keys=4 start=fixed speed=7 best=3 date=2027-01-01 games=2 more=1",
      "keys=4 start=fixed speed=7 best=3 date=2027-01-01 games=2 ",
      "keys=4  start=fixed speed=7 best=3 date=2027-01-01 games=2",
      "start=fixed keys=4 speed=7 best=3 date=2027-01-01 games=2",
      "keys=4 start=fixed speed=7 best=3 date=2027-01-01 games=2\r\r",
      "keys=4\rstart=fixed speed=7 best=3 date=2027-01-01 games=2",
      "keys= start=fixed speed=7 best=3 date=2027-01-01 games=2",
      std::string("\0\xff\x15\x27", 4),
      " # not a comment",
  };
  for (const std::string& line : bad) {
    SCOPED_TRACE(line);
    // The comment and the blank line must not raise the unreadable count. They are not written
    // back either: the text expected below has only the program's own header, then the record,
    // then the bad line.
    const TScoreList l = TScoreList::Parse("# a comment\n\n" + good + "\n" + line + "\n");
    EXPECT_EQ(l.Records().size(), 1u);
    EXPECT_EQ(l.Unreadable(), 1u);
    EXPECT_EQ(l.Text(), kHeader + good + "\n" + line + "\n");
  }
}

// A file edited on another system, its lines ended in CR LF (all, some, or
// the last one without its LF), is read as if they ended in LF alone, and
// written back with LF; an unreadable line is kept as it was, CR and all.
TEST(ScoreList, LinesEndedInCrLfAreReadAndWrittenBackWithLf) {
  const std::string a = "keys=4 start=fixed speed=7 best=3 date=2027-01-01 games=2";
  const std::string b = "keys=5 start=new speed=9 best=6 date=2027-01-02 games=1";
  // Each case gives the input, the two counts and the exact text to be written back. The third
  // input ends in a bare CR, which must still be taken off its record.
  const struct Case {
    const char* what;
    std::string text;
    size_t records, unreadable;
    std::string written;
  } cases[] = {
      {"every line", "# a comment\r\n\r\n" + a + "\r\n" + b + "\r\n", 2, 0, kHeader + a + "\n" + b + "\n"},
      {"some lines", a + "\r\n" + b + "\n", 2, 0, kHeader + a + "\n" + b + "\n"},
      {"the last line without its LF", a + "\r\n" + b + "\r", 2, 0, kHeader + a + "\n" + b + "\n"},
      {"an unreadable line", a + "\r\nnot a record\r\n", 1, 1, kHeader + a + "\nnot a record\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TScoreList l = TScoreList::Parse(c.text);
    EXPECT_EQ(l.Records().size(), c.records);
    EXPECT_EQ(l.Unreadable(), c.unreadable);
    EXPECT_EQ(l.Text(), c.written);
  }
}

TEST(ScoreList, TextCutShortCountsItsLastLineUnreadable) {
  const std::string a = "keys=4 start=fixed speed=7 best=3 date=2027-01-01 games=2\n";
  const std::string b = "keys=5 start=fixed speed=7 best=3 date=2027-01-01 games=2\n";
  // The false argument says that the text was cut. The last line then counts as unreadable even
  // when it looks whole: b is a valid record with its own LF and is still not taken.
  for (const std::string& rest : {std::string("keys=6 sta"), b}) {
    const TScoreList l = TScoreList::Parse(a + rest, false);
    EXPECT_EQ(l.Records().size(), 1u) << rest;
    EXPECT_EQ(l.Unreadable(), 1u) << rest;
  }
}

// ---- The file ----

class ScoreFile : public testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so no test works with an empty
  // directory name.
  void SetUp() override {
    dir_ = testsupport::MakeScratchDir("scores");
    ASSERT_FALSE(dir_.empty());
  }
  // The owner's rights are restored first because entries cannot be removed from a directory
  // without write permission. The error_code overloads keep a failed cleanup from throwing.
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir_, fs::perms::owner_all, ec);
    fs::remove_all(dir_, ec);
  }
  fs::path State() const { return dir_ / "state"; }
  fs::path File() const { return State() / "velmor" / "scores"; }
  // The settings are the same in each call, so repeated calls update one line, "keys=8 start=fixed
  // speed=12". The result is "" on success, otherwise the reason for the failure.
  std::string Record(int32_t score, const char* date = "2027-01-03") const {
    return RecordScore(File(), TGameSettings(8, true, false, 12), score, date);
  }

  fs::path dir_;
};

// An empty or relative XDG_STATE_HOME is treated like an unset one, and a trailing slash on either
// variable must not double the separator.
TEST_F(ScoreFile, TheNameFollowsTheStateDirectory) {
  struct Case {
    const char* state;  // XDG_STATE_HOME; nullptr: unset
    const char* home;
    std::string want;
  } cases[] = {
      {"/var/x", "/home/p", "/var/x/velmor/scores"},
      {"/var/x/", "/home/p", "/var/x/velmor/scores"},
      {nullptr, "/home/p", "/home/p/.local/state/velmor/scores"},
      {"", "/home/p/", "/home/p/.local/state/velmor/scores"},
      {"relative/state", "/home/p", "/home/p/.local/state/velmor/scores"},
  };
  for (const Case& c : cases) {
    ScopedEnv state("XDG_STATE_HOME", c.state), home("HOME", c.home);
    EXPECT_EQ(ScoresFileName(), c.want) << (c.state ? c.state : "(unset)");
  }
  // Without HOME, the home the user database gives.
  const passwd* me = getpwuid(getuid());
  ASSERT_NE(me, nullptr);
  ScopedEnv state("XDG_STATE_HOME", nullptr), home("HOME", nullptr);
  EXPECT_EQ(ScoresFileName(), std::string(me->pw_dir) + "/.local/state/velmor/scores");
}

TEST_F(ScoreFile, RecordsGoIntoAFileOfItsOwnMadeWithItsDirectories) {
  // A fixed umask makes the file mode checked below, 0644, independent of the shell that runs the
  // tests. It belongs to the whole process, so it is put back before anything else is checked.
  const mode_t old = umask(022);
  EXPECT_EQ(Record(2, "2027-01-01"), "");
  umask(old);
  EXPECT_EQ(fs::status(State() / "velmor").permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(fs::status(File()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);
  EXPECT_EQ(Record(4, "2027-01-02"), "");
  EXPECT_EQ(Record(1, "2027-01-03"), "");
  EXPECT_EQ(Slurp(File()), kHeader + "keys=8 start=fixed speed=12 best=4 date=2027-01-02 games=3\n");
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(State() / "velmor")) names.push_back(e.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"scores"}) << "no temporary file left";
  TScoreList list;
  EXPECT_EQ(LoadScores(File(), list), "");
  EXPECT_EQ(list.Records().size(), 1u);
  // The list still holds the record loaded above, so this also checks that loading a missing file
  // empties it.
  EXPECT_EQ(LoadScores(dir_ / "none", list), "") << "no file: no games";
  EXPECT_TRUE(list.Records().empty());
}

// A damaged or foreign file where the scores file should be: read with a
// bound, never blocked on, and never made worse.
struct Damage {
  const char* name;
  // The parent directory must exist before the call. On false the caller prints errno as the
  // reason for skipping, so nothing may overwrite it after the failing call.
  std::function<bool(const fs::path& file)> make;  // false: cannot be made here
  std::string recordFails;                         // "" when the record is made
  std::string loadFails;                           // what LoadScores says
  size_t unreadable = 0;                           // lines LoadScores skips
};
// GoogleTest finds this by argument lookup and prints the row's name in place of its raw bytes.
void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

// Split at LF this makes three lines: the four raw bytes, the PNG line with its CR, and 300 NULs
// with no LF at the end. That is the count of 3 in the table below.
const std::string kGarbage = std::string("\0\xff\x15\x27", 4) + "\n\x89PNG\r\n" + std::string(300, '\0');
const std::string kTooLarge = "it is larger than any scores file (over 64 KiB) and is left as it is";

// The table is built on the first call and shared by both suites. It copies kGarbage and
// kTooLarge, so those two must stay defined above everything that calls it.
const std::vector<Damage>& Damages() {
  static const std::vector<Damage> d = {
      {"BinaryGarbage", [](const fs::path& f) { Spill(f, kGarbage); return true; }, "", "", 3},
      {"AMegabyteLine",
       [](const fs::path& f) { Spill(f, std::string(1 << 20, 'x')); return true; }, kTooLarge, "", 1},
      {"HundredMegabytesSparse",
       [](const fs::path& f) {
         Spill(f, "");
         // Growing the file by its size alone gives 100 MiB that take almost no disk space. It
         // reads as NULs without any LF, so the part that is loaded counts as one unreadable line.
         fs::resize_file(f, 100u << 20);
         return true;
       },
       kTooLarge, "", 1},
      {"LinkToADeviceMadeWithMknod",
       [](const fs::path& f) {
         // The device is made beside the scores file and the link names it relatively. Making a
         // device node needs privileges, so for an ordinary user this row is skipped.
         const fs::path dev = f.parent_path() / "null";
         if (mknod(dev.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) return false;
         fs::create_symlink("null", f);
         return true;
       },
       "it is not a regular file", "it is not a regular file"},
      {"Directory", [](const fs::path& f) { return fs::create_directory(f); }, "Is a directory",
       "Is a directory"},
      {"FifoNobodyWrites", [](const fs::path& f) { return mkfifo(f.c_str(), 0644) == 0; },
       "it is not a regular file", "it is not a regular file"},
  };
  return d;
}

// What a damaged file is, to see that it stayed so.
std::string Describe(const fs::path& p) {
  struct stat st {};
  if (lstat(p.c_str(), &st) != 0) return "missing";
  if (S_ISLNK(st.st_mode)) return "link -> " + fs::read_symlink(p).string() + ", " + Describe(fs::canonical(p));
  if (!S_ISREG(st.st_mode)) return "type " + std::to_string(st.st_mode & S_IFMT);
  // The block count shows a sparse file that was filled in, even though its size stayed the same.
  std::string s = "file of " + std::to_string(st.st_size) + " bytes, " +
                  std::to_string(st.st_blocks) + " blocks";
  // Only files under 2 MiB are hashed: the one-megabyte line is, the sparse file of 100 MiB is not
  // read at all.
  if (st.st_size < (2 << 20)) s += ", hash " + std::to_string(std::hash<std::string>()(Slurp(p)));
  return s;
}

class DamagedScoreFile : public ScoreFile, public testing::WithParamInterface<Damage> {};

TEST_P(DamagedScoreFile, IsReadWithABoundAndNeverMadeWorse) {
  const Damage& d = GetParam();
  fs::create_directories(File().parent_path());
  if (!d.make(File())) GTEST_SKIP() << "cannot be made here: " << std::strerror(errno);
  const std::string before = Describe(File());

  TScoreList list;
  // Loading comes before recording, because a record that succeeds rewrites the file and the first
  // count would no longer be that of the original damage.
  EXPECT_EQ(LoadScores(File(), list), d.loadFails);
  EXPECT_EQ(list.Unreadable(), d.unreadable);
  EXPECT_EQ(Record(6), d.recordFails);
  // A refused record must leave the file as described before. Only rows whose record succeeds go
  // on, and the text expected below fits the garbage row alone: its last line gains the LF it
  // lacked.
  if (!d.recordFails.empty()) {
    EXPECT_EQ(Describe(File()), before);
    return;
  }
  // Recorded, and every byte of the damage kept after the record.
  EXPECT_EQ(Slurp(File()),
            kHeader + "keys=8 start=fixed speed=12 best=6 date=2027-01-03 games=1\n" + kGarbage + "\n");
  EXPECT_EQ(LoadScores(File(), list), "");
  EXPECT_EQ(list.Unreadable(), d.unreadable);
}

// The row names become part of the test names, so they must be unique and made of letters and
// digits only.
INSTANTIATE_TEST_SUITE_P(Files, DamagedScoreFile, testing::ValuesIn(Damages()),
                         [](const testing::TestParamInfo<Damage>& i) { return i.param.name; });

// Games ending at once in several processes: each record is made, none lost.
TEST_F(ScoreFile, WritersAtOnceLoseNoRecord) {
  constexpr int kWriters = 6, kEach = 8;
  // The pipe is a starting gate: nothing is ever written to it, and the children's reads return
  // when its last write end is closed.
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  std::vector<pid_t> kids;
  for (int w = 0; w < kWriters; ++w) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Each child has to close its own copy of the write end, or its read would never see the end
      // of the pipe.
      close(go[1]);
      char c;
      (void)!read(go[0], &c, 1);  // all start when the pipe closes
      int failed = 0;
      for (int i = 0; i < kEach; ++i) {
        // Even writers use speed 1 and odd ones speed 2, so two lines each collect 3 * 8 = 24
        // games. The best scores come from writers 4 and 5 in their last round: 4 * 10 + 7 = 47
        // and 5 * 10 + 7 = 57.
        const TGameSettings s(8, true, false, int16_t(1 + w % 2));
        if (!RecordScore(File(), s, w * 10 + i, "2027-01-03").empty()) ++failed;
        usleep(2000);
      }
      // _exit leaves without returning into GoogleTest, so the child does not run TearDown and
      // delete the directory the others still use. The status is the number of failed records, at
      // most 8.
      _exit(failed);
    }
    kids.push_back(pid);
  }
  close(go[0]);
  close(go[1]);
  // All writers must have ended before the file is read, or games still to come would be missing
  // from the counts.
  for (pid_t pid : kids) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "records that failed: " << status;
  }
  EXPECT_EQ(Slurp(File()), kHeader +
                               "keys=8 start=fixed speed=1 best=47 date=2027-01-03 games=24\n"
                               "keys=8 start=fixed speed=2 best=57 date=2027-01-03 games=24\n");
}

// A lock another program keeps: the wait ends, the record is lost, and the
// file stays as it was.
TEST_F(ScoreFile, ALockKeptByAnotherProgramCostsOnlyTheRecord) {
  EXPECT_EQ(Record(1), "");
  const std::string before = Slurp(File());
  // The lock is taken on the directory that holds the scores file, not on the file itself.
  const int fd = open(File().parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // flock belongs to the open file description, so this lock also shuts out RecordScore in the
  // same process, which opens the directory for itself. No second process is needed.
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  EXPECT_EQ(Record(9), "another program kept the file locked");
  close(fd);
  EXPECT_EQ(Slurp(File()), before);
  EXPECT_EQ(Record(9), "") << "the lock is free again";
}

// An ordinary user: what the system forbids is told, and nothing changes.
TEST_F(ScoreFile, AnOrdinaryUserRecordsWhereTheyMayAndOnlyThere) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can switch to user nobody";
  const fs::path mine = dir_ / "nobody", theirs = dir_ / "root";
  fs::create_directories(mine / "velmor");
  fs::create_directories(theirs);
  ASSERT_EQ(chown(mine.c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(chown((mine / "velmor").c_str(), kNobody, kNobody), 0);
  // The scratch directory belongs to root, so others need the execute bit to pass through it to
  // the directories below.
  fs::permissions(dir_, fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
  fs::create_directories(mine / "ro" / "velmor");
  ASSERT_EQ(chown((mine / "ro").c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(chown((mine / "ro" / "velmor").c_str(), kNobody, kNobody), 0);
  Spill(mine / "ro" / "velmor" / "scores", "keep\n");
  ASSERT_EQ(chown((mine / "ro" / "velmor" / "scores").c_str(), kNobody, kNobody), 0);
  // The file is read-only but its directory belongs to the user, who could replace the file by a
  // rename. The refusal expected below shows that the file's own mode is respected.
  fs::permissions(mine / "ro" / "velmor" / "scores", fs::perms::owner_read | fs::perms::others_read);
  fs::create_directories(mine / "roots" / "velmor");
  ASSERT_EQ(chown((mine / "roots").c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(chown((mine / "roots" / "velmor").c_str(), kNobody, kNobody), 0);
  // The same holds for a file of another owner: the user owns the directory around it, and the
  // file must still be left alone.
  Spill(mine / "roots" / "velmor" / "scores", "keep\n");  // root's own file

  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(out[0]);
    // The groups go first and the user last, because a process that is no longer root may not
    // change its groups. The drop cannot be taken back, so it happens in a child; status 3 means
    // that it failed.
    if (setgroups(0, nullptr) != 0 || setresgid(kNobody, kNobody, kNobody) != 0 ||
        setresuid(kNobody, kNobody, kNobody) != 0)
      _exit(3);
    // The brackets keep the four results apart and make a success visible as "[]".
    std::string said;
    for (const fs::path& state : {theirs, mine, mine / "ro", mine / "roots"})
      said += "[" + RecordScore(state / "velmor" / "scores", TGameSettings(4, false, false, 3), 2, "2027-01-03") +
              "]";
    (void)!write(out[1], said.data(), said.size());
    _exit(0);
  }
  // Without this the read below would wait for ever if the child ended without writing.
  close(out[1]);
  char buf[512];
  const ssize_t n = read(out[0], buf, sizeof buf);
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // A failed read gives -1, which would turn into a huge length if it were not raised to 0.
  EXPECT_EQ(std::string(buf, size_t(std::max<ssize_t>(n, 0))),
            "[Permission denied][][Permission denied][Permission denied]");
  EXPECT_FALSE(fs::exists(theirs / "velmor"));
  struct stat st {};
  ASSERT_EQ(stat((mine / "velmor" / "scores").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kNobody);
  EXPECT_EQ(Slurp(mine / "velmor" / "scores"),
            kHeader + "keys=4 start=new speed=3 best=2 date=2027-01-03 games=1\n");
  EXPECT_EQ(Slurp(mine / "ro" / "velmor" / "scores"), "keep\n");
  EXPECT_EQ(Slurp(mine / "roots" / "velmor" / "scores"), "keep\n");
}

// ---- What the end of a game records ----

class ScoredGame : public gametest::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    // This comes after the base SetUp because it uses dir_, and before any game starts, so the
    // games' scores go to the scratch directory and not to the player's own file.
    state_.emplace("XDG_STATE_HOME", (dir_ / "state").c_str());
  }
  void TearDown() override {
    // The base is torn down while the variable is still set, so whatever the game does as it ends
    // still sees the scratch directory.
    GameTest::TearDown();
    state_.reset();
  }
  fs::path Scores() const { return dir_ / "state" / "velmor" / "scores"; }
  static gametest::SettingsValues NoTunes() {
    gametest::SettingsValues v;
    v.playTunes = false;
    return v;
  }
  // Ends the game in progress by a wrong note, closing the score box.
  void WrongNote() {
    // The Enter key is arranged before the note is sent: the score box opens and waits for a key
    // inside Send, which returns only once the box is closed.
    h.WhenIdle([&] { h.Key(kbEnter); });
    Send(uint16_t(cmKeyBase + WrongKey(D().NotesEntered)));
  }

  std::optional<ScopedEnv> state_;
};

TEST_F(ScoredGame, EachGameOverIsRecordedWithTheScoreTheBoxShows) {
  Start(NoTunes());
  // The date is taken before and after, since midnight may pass during the games; either one is
  // accepted.
  const std::string before = platform::LocalDate();
  Send(cmStartGame);
  WrongNote();  // "That's not the right note."
  Send(cmStartGame);
  // Three whole turns give the score 3. The two right notes of the fourth turn add nothing, and
  // the first game, lost on its first note, scored 0 but is counted in games=2.
  for (int i = 0; i < 3; ++i) CompleteTurn();
  PlayRight(2);
  WrongNote();  // "You had 3 notes right."
  const std::string after = platform::LocalDate();
  const std::string text = Slurp(Scores());
  EXPECT_TRUE(text == kHeader + "keys=8 start=fixed speed=12 best=3 date=" + before + " games=2\n" ||
              text == kHeader + "keys=8 start=fixed speed=12 best=3 date=" + after + " games=2\n")
      << text;
  h.Stop();
  EXPECT_EQ(Slurp(Scores()), text) << "the end of the program records nothing more";
}

TEST_F(ScoredGame, AGameEndedByAltXInTheMiddleOfATurnRecordsNothing) {
  Start(NoTunes());
  Send(cmStartGame);
  CompleteTurn();
  PlayRight(1);
  h.Key(kbAltX);
  h.Pump();
  // Without this check a game that simply went on would pass too, as it has no record either.
  ASSERT_TRUE(h.Quitted());
  h.Stop();
  EXPECT_FALSE(fs::exists(Scores()));
}

// A quit request lasts for the rest of its process: this game runs in a
// process of its own. The signal comes while the player's last note sounds,
// a wrong one: the score box never shows, and nothing is recorded.
TEST_F(ScoredGame, AGameEndedByASignalInTheMiddleOfATurnRecordsNothing) {
  Start(NoTunes());
  Send(cmStartGame);
  CompleteTurn();
  // Output still buffered at the fork would exist in both processes and could be printed twice.
  std::fflush(nullptr);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    OnTick([&] {
      // The tick handler asks to quit while the wrong note is heard, and only once, before the
      // game gets to its score box.
      if (h.Tone().Sounding() && !platform::QuitRequested()) platform::RequestQuit(SIGTERM);
    });
    Send(uint16_t(cmKeyBase + WrongKey(0)));
    OnTick(nullptr);
    h.Stop();
    // The status tells the parent what happened: 2 when no quit was requested, 1 when a scores
    // file exists, 0 when all went as it should.
    _exit(!platform::QuitRequested() ? 2 : fs::exists(Scores()) ? 1
                                                                : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_NE(WEXITSTATUS(status), 2) << "the signal never came";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "a record was made";
}

class DamagedScoresInAGame : public ScoredGame, public testing::WithParamInterface<Damage> {};

TEST_P(DamagedScoresInAGame, NeverStopTheGame) {
  const Damage& d = GetParam();
  fs::create_directories(Scores().parent_path());
  if (!d.make(Scores())) GTEST_SKIP() << "cannot be made here: " << std::strerror(errno);
  std::vector<std::string> boxes;
  // The hook catches message boxes in place of showing them. The score box does not come through
  // here, which is why the list must stay empty although that box is seen below.
  SetMessageBoxHook([&](std::string_view msg, uint16_t) -> uint16_t {
    boxes.emplace_back(msg);
    return 0;
  });
  Start(NoTunes());
  Send(cmStartGame);
  CompleteTurn();
  std::string shown;
  // The row is read while the box is open, so before the Enter that closes it.
  h.WhenIdle([&] {
    shown = h.Text(22, 10, 36);
    h.Key(kbEnter);
  });
  Send(uint16_t(cmKeyBase + WrongKey(0)));
  EXPECT_EQ(shown, "       You had 1 notes right.       ");
  // The hook refers to the local list of boxes and must be gone before this function returns. The
  // front() in the next check is evaluated only when the check fails, so an empty list is no
  // problem there.
  SetMessageBoxHook(nullptr);
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  const std::string failure =
      d.recordFails.empty() ? "" : "cannot record the score in " + Scores().string() + ": " + d.recordFails;
  if (failure.empty()) {
    // Only this file's path is looked for, so a message left from another test's file does not
    // matter.
    EXPECT_EQ(LastScoreFailure().find(Scores().string()), std::string::npos);
  } else {
    EXPECT_EQ(LastScoreFailure(), failure);
  }
  // The next game starts as ever.
  Send(cmStartGame);
  EXPECT_EQ(MessageRow(), "Your turn ...");
  EXPECT_EQ(CountRow(), "Keys:  1");
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedScoresInAGame, testing::ValuesIn(Damages()),
                         [](const testing::TestParamInfo<Damage>& i) { return i.param.name; });

// ---- The keyboard buffer in the player's turn ----

TEST_F(ScoredGame, AnAnswerOfTwentyFiveNotesTypedAtOnceIsTakenWhole) {
  Start(NoTunes());
  // 24 notes are put in directly, running through keys 1 to 8, and the completed turn brings the
  // 25th. Keys of one digit let the answer be typed as one character for each note.
  for (int i = 0; i < 24; ++i) D().Melody->Append(int8_t(i % 8 + 1), 3);
  D().Playing = true;
  CompleteTurn();
  ASSERT_EQ(D().Melody->Count(), 25);
  ASSERT_EQ(MessageRow(), "Your turn ...");
  std::string answer;
  for (int key : MelodyKeys()) answer += char('0' + key);
  h.Input().PushTyped(answer);
  EXPECT_EQ(h.Input().Pending(), 25u);
  h.Pump();
  EXPECT_EQ(D().Melody->Count(), 26) << "the answer was taken and the next turn came";
  EXPECT_TRUE(D().Playing);

  // Out of the player's turn the buffer holds 15 again.
  WrongNote();
  // Of the 20 keys pushed here 15 are held and 5 dropped, while the 25 above were all kept during
  // the player's turn.
  h.Input().PushTyped(std::string(20, '1'));
  EXPECT_EQ(h.Input().Pending(), 15u);
}

}  // namespace
