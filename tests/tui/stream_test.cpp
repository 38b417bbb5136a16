// Stream status rules, numbers, Get/Put and the type registry, file streams.
#include "tui/stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A stream over memory that can be told to fail.
class MemStream : public TStream {
 public:
  Bytes in;  // what reads deliver
  size_t pos = 0;
  int readErrno = 0;      // non-zero: reads fail with it
  Bytes out;              // what writes stored
  size_t room = 1 << 20;  // writes stop (deliver 0) when out reaches this
  // Non-zero: writes fail with it and store nothing.
  int writeErrno = 0;

  explicit MemStream(Bytes data = {}) : in(std::move(data)) {}

 protected:
  // The raw calls return the number of bytes moved, 0 when nothing more can be moved, or a negated
  // errno value on failure.
  ssize_t RawRead(void* buf, size_t count) override {
    if (readErrno) return -readErrno;
    // One byte at a time, so Read must gather partial transfers.
    if (pos >= in.size() || count == 0) return 0;
    static_cast<uint8_t*>(buf)[0] = in[pos++];
    return 1;
  }
  ssize_t RawWrite(const void* buf, size_t count) override {
    if (writeErrno) return -writeErrno;
    // The inner min keeps the unsigned subtraction from wrapping if out is already longer than
    // room. With room 3 and two bytes stored, a write of two stores one and returns 1.
    size_t n = std::min(count, room - std::min(room, out.size()));
    out.insert(out.end(), static_cast<const uint8_t*>(buf), static_cast<const uint8_t*>(buf) + n);
    return ssize_t(n);
  }
};

class TSample : public TObject {
 public:
  int16_t A = 0;
  uint8_t B = 0;
  TSample(int16_t a, uint8_t b) : A(a), B(b) {}
  // Members are initialised in the order of their declaration, so A must stay declared before B:
  // that is the order in which Store writes them.
  explicit TSample(TStream& S) : A(S.ReadI16()), B(S.ReadU8()) {}
  void Store(TStream& S) const {
    S.WriteI16(A);
    S.WriteU8(B);
  }
};

// Has no type number, so Put has to refuse it.
class TUnregistered : public TObject {};

// Streamable, but never registered outside the death test.
class TOther : public TSample {
 public:
  using TSample::TSample;
};

// Stored low byte first, as 0x01 0x02, which is how the byte lists below begin.
constexpr uint16_t idSample = 0x0201;

// The registry lasts for the whole process and stops the program on a second registration. The
// static makes the call harmless for each test that needs the types, whichever runs first.
void RegisterTestTypes() {
  static bool once = [] {
    RegisterType(MakeStreamRec<TSample>(idSample));
    return true;
  }();
  (void)once;
}

TEST(TStream, NumbersAreLittleEndian) {
  MemStream s;
  s.WriteU8(0xAB);
  s.WriteI16(-2);
  s.WriteU16(0x2715);
  s.WriteI32(-100000);
  s.WriteU32(0x01020304);
  // Negative numbers are stored in two's complement: -100000 is 0xFFFE7960, so its bytes are 60 79
  // FE FF.
  EXPECT_EQ(s.out, (Bytes{0xAB, 0xFE, 0xFF, 0x15, 0x27, 0x60, 0x79, 0xFE, 0xFF, 0x04, 0x03,
                          0x02, 0x01}));
  MemStream r(s.out);
  EXPECT_EQ(r.ReadU8(), 0xAB);
  EXPECT_EQ(r.ReadI16(), -2);
  EXPECT_EQ(r.ReadU16(), 0x2715);
  EXPECT_EQ(r.ReadI32(), -100000);
  EXPECT_EQ(r.ReadU32(), 0x01020304u);
  EXPECT_EQ(r.Status, stOk);
}

TEST(TStream, ShortReadZeroFillsAndSticks) {
  MemStream s({1, 2, 3, 4, 5});
  uint8_t buf[4] = {0xAA, 0xAA, 0xAA, 0xAA};
  s.Read(buf, 2);
  EXPECT_EQ(s.Status, stOk);
  s.Read(buf, 4);  // only 3 left
  EXPECT_EQ(s.Status, stReadError);
  // Three bytes could still be read, but the whole buffer is zeroed, so a caller never sees half a
  // value.
  EXPECT_EQ(Bytes(buf, buf + 4), Bytes(4, 0));
  // Nothing moves any more: the remaining bytes are not delivered either.
  size_t posAfter = s.pos;
  EXPECT_EQ(s.ReadU8(), 0);
  EXPECT_EQ(s.pos, posAfter);
  EXPECT_EQ(s.Status, stReadError);
}

TEST(TStream, SystemErrorsAndWritesAfterAnError) {
  MemStream r({1, 2});
  r.readErrno = EIO;
  EXPECT_EQ(r.ReadU16(), 0);
  EXPECT_EQ(r.Status, stError);
  EXPECT_EQ(r.ErrorInfo, EIO);

  MemStream w;
  // The first word takes two of the three bytes. Of the second only the low byte, 0x44, fits, and
  // it stays in the output although the write fails.
  w.room = 3;
  w.WriteU16(0x1122);
  w.WriteU16(0x3344);  // one byte fits
  EXPECT_EQ(w.Status, stWriteError);
  w.WriteU8(9);
  w.Error(stError, 5);  // the first error is kept
  EXPECT_EQ(w.out, (Bytes{0x22, 0x11, 0x44}));
  EXPECT_EQ(w.Status, stWriteError);
  // A short write is not a system error, so ErrorInfo stays 0; the later Error call with 5 must
  // not replace it.
  EXPECT_EQ(w.ErrorInfo, 0);

  MemStream e;
  e.writeErrno = ENOSPC;
  e.WriteU8(1);
  EXPECT_EQ(e.Status, stError);
  EXPECT_EQ(e.ErrorInfo, ENOSPC);
}

TEST(TStream, Get) {
  RegisterTestTypes();
  struct Case {
    const char* name;
    Bytes in;
    int16_t status;
    bool object;
  } cases[] = {
      {"type 0", {0x00, 0x00, 0x07}, stOk, false},
      {"unregistered", {0x34, 0x12, 0, 0, 0}, stGetError, false},
      {"registered", {0x01, 0x02, 0xFE, 0xFF, 0x07}, stOk, true},
      {"fields short", {0x01, 0x02, 0xFE}, stReadError, true},
      {"empty", {}, stReadError, false},
      {"one byte", {0x01}, stReadError, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemStream s(c.in);
    std::unique_ptr<TObject> p = s.Get();
    EXPECT_EQ(s.Status, c.status);
    ASSERT_EQ(p != nullptr, c.object);
    // After a short read the fields are not all from the stream, so they are compared only when
    // the status is good.
    if (p && c.status == stOk) {
      auto* t = dynamic_cast<TSample*>(p.get());
      ASSERT_NE(t, nullptr);
      EXPECT_EQ(t->A, -2);
      EXPECT_EQ(t->B, 7);
    }
  }
}

TEST(TStream, Put) {
  RegisterTestTypes();
  TSample sample(0x0102, 0x33);
  MemStream s;
  s.Put(&sample);
  s.Put(nullptr);
  // The type number comes first, then A and B. The null pointer adds just the type number 0.
  EXPECT_EQ(s.out, (Bytes{0x01, 0x02, 0x02, 0x01, 0x33, 0x00, 0x00}));
  EXPECT_EQ(s.Status, stOk);

  TUnregistered u;
  MemStream bad;
  bad.Put(&u);
  EXPECT_EQ(bad.Status, stPutError);
  bad.Put(&sample);  // nothing after the error
  // The refused object leaves no bytes at all, not even a type number, and the error keeps the
  // valid object after it from being written.
  EXPECT_TRUE(bad.out.empty());
}

TEST(TStreamDeathTest, RegisteringTwiceStops) {
  // The statement runs in a child process, so what it registers does not reach the other tests.
  // Here a second type claims a number in use; below, a registered type asks for a second number.
  EXPECT_DEATH(
      {
        RegisterTestTypes();
        RegisterType(MakeStreamRec<TOther>(idSample));
      },
      "type number registered twice");
  EXPECT_DEATH(
      {
        RegisterTestTypes();
        RegisterType(MakeStreamRec<TSample>(idSample + 1));
      },
      "type registered twice");
}

class TDosStreamTest : public ::testing::Test {
 protected:
  std::filesystem::path dir;
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "velmor-stream-XXXXXX").string();
    // mkdtemp replaces the six X's in the string's own buffer, so the name is known only after the
    // call. Each test gets a directory of its own.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string Path(const char* name) const { return (dir / name).string(); }
  Bytes Contents(const char* name) const {
    std::ifstream f(Path(name), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
  }
  static size_t OpenFds() {
    // Listing the directory opens a descriptor that is counted too, so the result is useful only
    // for comparing two calls. It relies on Linux's /proc.
    return size_t(std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {}));
  }
};

TEST_F(TDosStreamTest, FailedOpenReadsZerosAndWritesNothing) {
  TDosStream s(Path("missing"), stOpenRead);
  EXPECT_EQ(s.Status, stInitError);
  EXPECT_EQ(s.ErrorInfo, ENOENT);
  EXPECT_EQ(s.ReadU16(), 0);
  s.WriteU8(1);
  // The failed write must not replace the first error, nor create the file that could not be
  // opened.
  EXPECT_EQ(s.Status, stInitError);
  EXPECT_FALSE(std::filesystem::exists(Path("missing")));

  TDosStream bad(Path("x"), 0x1234);
  EXPECT_EQ(bad.Status, stInitError);
}

TEST_F(TDosStreamTest, OnlyRegularFilesOpen) {
  // A pipe nobody writes to would block a plain open for ever.
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(Path("dir"));
  for (const char* name : {"fifo", "dir"}) {
    for (uint16_t mode : {stOpenRead, stOpen, stCreate}) {
      SCOPED_TRACE(std::string(name) + " " + std::to_string(mode));
      size_t fds = OpenFds();
      TDosStream s(Path(name), mode);
      EXPECT_EQ(s.Status, stInitError);
      EXPECT_EQ(s.ReadU16(), 0);
      // The stream is still alive here, so a descriptor opened to examine the file must have been
      // closed by the constructor, not by the destructor.
      EXPECT_EQ(OpenFds(), fds);
    }
  }
}

TEST_F(TDosStreamTest, WriteOnlyTakesDevicesAndPipesWithoutBlocking) {
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  {
    TDosStream s(Path("fifo"), stOpenWrite);  // nobody reads: fails at once
    EXPECT_EQ(s.Status, stInitError);
    // This is what a non-blocking open for writing gives on a pipe without a reader; a blocking
    // one would wait.
    EXPECT_EQ(s.ErrorInfo, ENXIO);
  }
  // The reader has to be open before the stream, and O_NONBLOCK lets its own open return while
  // there is no writer yet.
  const int reader = ::open(Path("fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  {
    TDosStream s(Path("fifo"), stOpenWrite);
    s.WriteU16(0x2715);
    EXPECT_EQ(s.Status, stOk);
  }
  uint8_t got[4] = {};
  // The stream is closed by now, but the pipe keeps its two bytes while the reader is open. They
  // arrive low byte first.
  EXPECT_EQ(::read(reader, got, sizeof got), 2);
  EXPECT_EQ(got[0], 0x15);
  EXPECT_EQ(got[1], 0x27);
  ::close(reader);
  {
    TDosStream s("/dev/null", stOpenWrite);
    s.WriteU32(1);
    EXPECT_EQ(s.Status, stOk);
  }
  std::filesystem::create_directory(Path("dir"));
  TDosStream s(Path("dir"), stOpenWrite);
  EXPECT_EQ(s.Status, stInitError);
  EXPECT_EQ(s.ErrorInfo, EISDIR);
}

TEST_F(TDosStreamTest, CreateNewRefusesEveryExistingNameAndLink) {
  std::ofstream(Path("victim")) << "keep";
  std::filesystem::create_symlink(Path("victim"), Path("link"));
  std::filesystem::create_symlink(Path("nothere"), Path("dangling"));
  for (const char* name : {"victim", "link", "dangling"}) {
    SCOPED_TRACE(name);
    TDosStream s(Path(name), stCreateNew);
    EXPECT_EQ(s.Status, stInitError);
    // The name itself must be free: a link counts as existing whether or not its target does. Were
    // links followed, "dangling" would create "nothere" and the write would land in "victim".
    EXPECT_EQ(s.ErrorInfo, EEXIST);
    s.WriteU8(1);
  }
  EXPECT_EQ(Contents("victim"), (Bytes{'k', 'e', 'e', 'p'}));
  EXPECT_TRUE(std::filesystem::is_symlink(Path("link")));
  EXPECT_FALSE(std::filesystem::exists(Path("nothere")));

  // A new name is made with the permissions asked for, less the umask.
  const mode_t mask = ::umask(027);
  {
    TDosStream s(Path("new"), stCreateNew, 0644);
    s.WriteU8(7);
    EXPECT_EQ(s.Status, stOk);
  }
  ::umask(mask);
  struct stat st;
  ASSERT_EQ(::stat(Path("new").c_str(), &st), 0);
  // The umask 027 takes away group write and everything for others, so 0644 becomes 0640. The
  // umask belongs to the whole process, which is why it is put back before the checks.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Contents("new"), Bytes{7});
}

TEST_F(TDosStreamTest, Modes) {
  {
    TDosStream s(Path("f"), stCreate);
    s.WriteU32(0x44332211);
    EXPECT_EQ(s.Status, stOk);
  }
  EXPECT_EQ(Contents("f"), (Bytes{0x11, 0x22, 0x33, 0x44}));
  {
    TDosStream s(Path("f"), stOpenWrite);  // no truncation
    s.WriteU8(0xAA);
    EXPECT_EQ(s.ReadU8(), 0);  // write only: reading fails
    // Reading a descriptor opened for writing fails in the system call, which gives stError;
    // reaching the end of the file, as further down, gives stReadError.
    EXPECT_EQ(s.Status, stError);
  }
  EXPECT_EQ(Contents("f"), (Bytes{0xAA, 0x22, 0x33, 0x44}));
  {
    TDosStream s(Path("f"), stOpen);
    EXPECT_EQ(s.ReadU16(), 0x22AA);
    // Reads and writes share one position. After the two bytes just read, the new byte replaces
    // 0x33 at offset 2.
    s.WriteU8(0xBB);
    EXPECT_EQ(s.Status, stOk);
  }
  EXPECT_EQ(Contents("f"), (Bytes{0xAA, 0x22, 0xBB, 0x44}));
  {
    TDosStream s(Path("f"), stOpenRead);
    EXPECT_EQ(s.ReadU32(), 0x44BB22AAu);
    EXPECT_EQ(s.ReadU8(), 0);
    EXPECT_EQ(s.Status, stReadError);
  }
  {
    TDosStream s(Path("f"), stOpenWrite);
    s.WriteU16(0xCCDD);
    s.Truncate();  // at the position: what followed the two bytes goes
    EXPECT_EQ(s.Status, stOk);
  }
  EXPECT_EQ(Contents("f"), (Bytes{0xDD, 0xCC}));
  {
    // Opening is enough to empty the file; nothing is written.
    TDosStream s(Path("f"), stCreate);  // truncates
  }
  EXPECT_TRUE(Contents("f").empty());
}

TEST_F(TDosStreamTest, DestructorAndCloseReleaseTheFile) {
  size_t before = OpenFds();
  {
    TDosStream s(Path("f"), stCreate);
    EXPECT_EQ(OpenFds(), before + 1);
  }
  EXPECT_EQ(OpenFds(), before);
  TDosStream s(Path("f"), stOpenRead);
  // Closing by hand releases the descriptor before the destructor runs and is not an error, so the
  // status stays stOk.
  s.Close();
  EXPECT_FALSE(s.IsOpen());
  EXPECT_EQ(OpenFds(), before);
  EXPECT_EQ(s.Status, stOk);
}

}  // namespace
