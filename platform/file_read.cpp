// Reading a small file with a bound.
#include "platform/file_read.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

SmallFile Failure(std::string why) {
  SmallFile f;
  f.state = SmallFile::Failed;
  f.error = std::move(why);
  return f;
}

}  // namespace

SmallFile ReadSmallFile(const std::string& name, size_t limit) {
  int fd;
  do {
    // Without O_NONBLOCK, opening a pipe that has no writer would hang here, before fstat can tell
    // what it is.
    fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno == ENOENT ? SmallFile{} : Failure(std::strerror(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    // close may change errno, so it is saved first.
    const int err = errno;
    ::close(fd);
    if (S_ISDIR(st.st_mode)) return Failure(std::strerror(EISDIR));
    // st starts zeroed, so a mode of 0 means that fstat itself failed and err holds its reason.
    return Failure(st.st_mode ? "it is not a regular file" : std::strerror(err));
  }
  SmallFile f;
  f.state = SmallFile::Read;
  // One byte more than the bound tells a file that goes on from one that ends there.
  f.data.resize(limit + 1);
  size_t got = 0;
  // One read may return less than was asked for, so reading goes on until the buffer is full or
  // the file ends.
  while (got < f.data.size()) {
    const ssize_t n = ::read(fd, f.data.data() + got, f.data.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      return Failure(std::strerror(err));
    }
    if (n == 0) break;
    got += size_t(n);
  }
  ::close(fd);
  // With a limit of 100, a file of 100 bytes stops at got = 100 and counts as whole; a longer one
  // reaches 101 and is cut back to 100.
  if (got > limit) {
    f.state = SmallFile::TooLarge;
    got = limit;
  }
  f.data.resize(got);
  return f;
}

}  // namespace platform
