// Path expansion and splitting, and the directory of the running executable.
#include "platform/exepath.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <unistd.h>

namespace {

using namespace platform;

// Checks path expansion, path splitting and the search for the program's own directory against
// hand-written results. Cwd supplies the expected prefix of the relative cases, so they hold
// wherever the tests are started; it is empty if getcwd fails. A directory that is not empty comes
// back with its trailing slash, ready for a file name to be appended.
std::string Cwd() {
  char buf[PATH_MAX];
  return getcwd(buf, sizeof buf) ? buf : "";
}

TEST(FExpand, MakesAbsoluteAndTidy) {
  struct Case {
    const char* in;
    std::string want;
  } cases[] = {
      {"/usr/bin/velmor", "/usr/bin/velmor"},
      {"/usr//bin/./velmor", "/usr/bin/velmor"},
      {"/usr/lib/../bin/velmor", "/usr/bin/velmor"},
      {"/../../x", "/x"},
      {"/", "/"},
      {"/opt/game/", "/opt/game/"},
      {"/opt/game/..", "/opt/"},
      {"velmor", Cwd() + "/velmor"},
      {"./bin/velmor", Cwd() + "/bin/velmor"},
      {"", Cwd() + "/"},
  };
  for (const auto& c : cases) EXPECT_EQ(FExpand(c.in), c.want) << c.in;
}

// Only a dot after the last slash starts an extension, and the last such dot wins: the one in
// "b.c/" stays in the directory, and "x.tar.gz" gives "x.tar" and ".gz".
TEST(FSplit, DirectoryNameExtension) {
  struct Case {
    const char* in;
    const char *dir, *name, *ext;
  } cases[] = {
      {"/usr/bin/velmor", "/usr/bin/", "velmor", ""},
      {"/a/b.c/VELMOR.SET", "/a/b.c/", "VELMOR", ".SET"},
      {"/a/x.tar.gz", "/a/", "x.tar", ".gz"},
      {"/a/", "/a/", "", ""},
      {"name", "", "name", ""},
  };
  for (const auto& c : cases) {
    std::string dir, name, ext;
    FSplit(c.in, dir, name, ext);
    EXPECT_EQ(dir, c.dir) << c.in;
    EXPECT_EQ(name, c.name) << c.in;
    EXPECT_EQ(ext, c.ext) << c.in;
    EXPECT_EQ(DirOf(c.in), c.dir) << c.in;
  }
}

TEST(ExeDirectory, IsTheDirectoryOfThisProgram) {
  // Test programs are built at the top of the build directory.
  char* real = realpath(VELMOR_EXAMPLES_DIR, nullptr);
  ASSERT_NE(real, nullptr);
  // realpath leaves no trailing slash, so one is added. The copy is made before the malloc'd
  // buffer is freed.
  std::string want = std::string(real) + "/";
  std::free(real);
  EXPECT_EQ(GetExeDirectory(), want);
}

TEST(ExeDirectory, FallbackExpandsArgumentZero) {
  EXPECT_EQ(ExeDirectoryFromArgv0("/opt/velmor/bin/velmor"), "/opt/velmor/bin/");
  EXPECT_EQ(ExeDirectoryFromArgv0("./velmor"), Cwd() + "/");
  EXPECT_EQ(ExeDirectoryFromArgv0("../x/velmor"), FExpand("../x") + "/");
  EXPECT_EQ(ExeDirectoryFromArgv0(""), Cwd() + "/");
}

}  // namespace
