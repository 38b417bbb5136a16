// The new file a replacement is written into: made only where nothing, not
// even a link, has the name, so that nothing planted there is written through.
#include "platform/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// Calls CreateNewFile on names already taken by two links, a file and a directory, then on a free
// name and on one under a missing parent. A call returns an open descriptor or a negated errno
// value. Slurp reads files back whole, to show that refused calls changed nothing.
std::string Slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

TEST(CreateNewFile, MakesAFileOnlyWhereNothingHasTheName) {
  const fs::path dir = testsupport::MakeScratchDir("new-file");
  ASSERT_FALSE(dir.empty());
  std::ofstream(dir / "victim") << "victim";
  fs::create_symlink("victim", dir / "link");
  fs::create_symlink("nothere", dir / "dangling");
  std::ofstream(dir / "file") << "file";
  fs::create_directory(dir / "dir");
  for (const char* name : {"link", "dangling", "file", "dir"}) {
    EXPECT_EQ(platform::CreateNewFile(dir / name, 0644), -EEXIST) << name;
  }
  EXPECT_EQ(Slurp(dir / "victim"), "victim");
  EXPECT_FALSE(fs::exists(dir / "nothere")) << "a dangling link made its target";
  EXPECT_EQ(Slurp(dir / "file"), "file");

  // The umask still applies: 0666 without the bits of 027 is 0640. It belongs to the whole
  // process, so it is put back before an ASSERT can leave the test.
  const mode_t old = umask(027);
  const int fd = platform::CreateNewFile(dir / "new", 0666);
  umask(old);
  ASSERT_GE(fd, 0) << std::strerror(-fd);
  struct stat st {};
  ASSERT_EQ(fstat(fd, &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(write(fd, "x", 1), 1);
  // Close-on-exec keeps the descriptor from passing to programs started by exec.
  EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  close(fd);
  EXPECT_EQ(platform::CreateNewFile(dir / "none" / "new", 0644), -ENOENT);
  fs::remove_all(dir);
}

}  // namespace
