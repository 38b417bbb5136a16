// Replacing a small file safely.
#include "platform/file_replace.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <random>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/exepath.h"

namespace platform {

namespace {

// A write that moved nothing, with no reason from the system.
constexpr int kShortWrite = -1;

std::string Reason(int err) { return err == kShortWrite ? "write failed" : std::strerror(err); }

// What a path finally names once every link on the way is followed.
struct Target {
  std::string path;  // the name that is not a link
  bool exists = false;
  struct stat st {};
  int error = 0;  // errno when the path cannot be followed
};

Target Resolve(const std::string& name) {
  Target t;
  t.path = name;
  for (int hops = 0; hops < 40; ++hops) {
    if (::lstat(t.path.c_str(), &t.st) != 0) {
      if (errno != ENOENT) t.error = errno;
      return t;  // missing: a dangling link creates its target
    }
    if (!S_ISLNK(t.st.st_mode)) {
      t.exists = true;
      return t;
    }
    char buf[PATH_MAX];
    ssize_t n = ::readlink(t.path.c_str(), buf, sizeof buf);
    if (n < 0 || size_t(n) >= sizeof buf) {
      t.error = n < 0 ? errno : ENAMETOOLONG;
      return t;
    }
    std::string link(buf, size_t(n));
    t.path = link.starts_with('/') ? link : DirOf(t.path) + link;
  }
  t.error = ELOOP;
  return t;
}

// Whether the user may write the file. The system decides first (with the
// effective ids, so a read-only medium or another user's file says no). A
// file without any write bit counts as made read-only by the user even for
// a user whom the system lets write everything (root), just as the system
// itself runs nothing without an execute bit.
int MayWrite(const Target& t) {
  if ((t.st.st_mode & 0222) == 0) return EACCES;
  if (::faccessat(AT_FDCWD, t.path.c_str(), W_OK, AT_EACCESS) != 0) return errno;
  return 0;
}

// A name nobody can guess, so that nothing can be planted there beforehand.
std::string RandomPart() {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[12];
  if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != ssize_t(sizeof bytes)) {
    std::random_device rd;
    for (auto& b : bytes) b = static_cast<unsigned char>(rd());
  }
  std::string s;
  for (unsigned char b : bytes) s += kChars[b % (sizeof kChars - 1)];
  return s;
}

// Directory entries reach the disk only with an fsync of the directory. A
// file system that cannot sync a directory (EINVAL) has nothing to lose.
int SyncDirectory(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int err = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
  ::close(fd);
  return err;
}

// An open file that keeps the first error of the steps done on it. A
// regular file blocks as usual, a device or a pipe does not (a pipe without
// a reader fails).
// Opened without blocking, so that a pipe or a device never hangs the
// program; a terminal never becomes ours. A descriptor, or -errno.
int Open(const std::string& path, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, mode);
  } while (fd < 0 && errno == EINTR);
  return fd < 0 ? -errno : fd;
}

class OpenFile {
 public:
  // Takes a descriptor, or -errno for a file that did not open.
  explicit OpenFile(int fdOrError) {
    if (fdOrError < 0) {
      error_ = -fdOrError;
      return;
    }
    fd_ = fdOrError;
    if (::fstat(fd_, &info_) != 0) {
      Fail(errno);
      return;
    }
    if (S_ISREG(info_.st_mode)) ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() {
    if (fd_ >= 0) ::close(fd_);
  }

  int Error() const { return error_; }
  int Handle() const { return fd_; }
  const struct stat& Info() const { return info_; }

  void Write(std::string_view data) {
    while (!error_ && !data.empty()) {
      const ssize_t n = ::write(fd_, data.data(), data.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) error_ = n < 0 ? errno : kShortWrite;
      if (n > 0) data.remove_prefix(size_t(n));
    }
  }
  // Cuts the file where the writing stopped.
  void Truncate() {
    if (error_) return;
    const off_t at = ::lseek(fd_, 0, SEEK_CUR);
    if (at < 0 || ::ftruncate(fd_, at) != 0) error_ = errno;
  }
  void Sync() {
    if (!error_ && ::fsync(fd_) != 0) error_ = errno;
  }
  // The descriptor is gone whatever close reports, so it is never retried.
  void Close() {
    if (fd_ < 0) return;
    const int rc = ::close(fd_);
    fd_ = -1;
    if (rc != 0 && !error_) error_ = errno;
  }

 private:
  void Fail(int err) {
    error_ = err;
    ::close(fd_);
    fd_ = -1;
  }
  int fd_ = -1;
  int error_ = 0;
  struct stat info_ {};
};

// Writes the data over the start of an existing file, device or pipe and,
// for a regular file, cuts what followed it. Nothing is created and nothing
// replaced. Writing before cutting keeps the old file whole when the write
// cannot even begin.
std::string WriteInPlace(const Target& t, std::string_view data) {
  OpenFile F(Open(t.path, O_WRONLY, 0));
  F.Write(data);
  if (S_ISREG(t.st.st_mode)) {
    F.Truncate();
    F.Sync();
  }
  F.Close();
  return F.Error() ? Reason(F.Error()) : "";
}

enum class Replaced {
  Done,
  Failed,
  InPlace
};

// Writes a new file beside the target and renames it over the target, so
// that a failure at any step leaves the old file, or no file, as it was. The
// new file gets the old one's owner and mode (newMode less the umask for a
// new one); where it cannot, or may not be put there, the caller writes in
// place.
Replaced Replace(const Target& t, std::string_view data, mode_t newMode, std::string& reason) {
  std::string dir = DirOf(t.path);
  const std::string base = t.path.substr(dir.size());
  if (dir.empty()) dir = "./";
  std::string temp;
  std::unique_ptr<OpenFile> F;
  for (int tries = 0; tries < 100; ++tries) {
    temp = dir + base + "." + RandomPart() + ".tmp";
    F = std::make_unique<OpenFile>(CreateNewFile(temp, t.exists ? 0600 : newMode));
    if (F->Error() != EEXIST) break;
  }
  if (F->Handle() < 0) {
    if (t.exists && (F->Error() == EACCES || F->Error() == EPERM)) return Replaced::InPlace;
    reason = Reason(F->Error());
    return Replaced::Failed;
  }
  auto drop = [&](Replaced r) {
    F.reset();
    ::unlink(temp.c_str());
    return r;
  };
  if (t.exists) {
    const struct stat& now = F->Info();
    const int fd = F->Handle();
    if ((now.st_uid != t.st.st_uid || now.st_gid != t.st.st_gid) &&
        ::fchown(fd, t.st.st_uid, t.st.st_gid) != 0)
      return drop(Replaced::InPlace);
    if (::fchmod(fd, t.st.st_mode & 07777) != 0) return drop(Replaced::InPlace);
  }
  F->Write(data);
  F->Sync();
  F->Close();
  if (F->Error()) {
    reason = Reason(F->Error());
    return drop(Replaced::Failed);
  }
  if (std::rename(temp.c_str(), t.path.c_str()) != 0) {
    const int err = errno;
    drop(Replaced::Failed);
    // A sticky directory lets only the owner replace a file.
    if (t.exists && (err == EPERM || err == EACCES)) return Replaced::InPlace;
    reason = std::strerror(err);
    return Replaced::Failed;
  }
  if (int err = SyncDirectory(dir)) {
    reason = std::strerror(err);
    return Replaced::Failed;
  }
  return Replaced::Done;
}

}  // namespace

int CreateNewFile(const std::string& path, mode_t mode) {
  return Open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
}

std::string ReplaceFile(const std::string& name, std::string_view data, mode_t newMode) {
  const Target t = Resolve(name);
  if (t.error) return std::strerror(t.error);
  if (t.exists) {
    // A few bytes written over the start of a disk would ruin it.
    if (S_ISBLK(t.st.st_mode)) return "it is a block device (a disk), which is never written to";
    if (int err = MayWrite(t)) return std::strerror(err);
    // A device, a pipe or a directory is never replaced; a file with more
    // than one name keeps them all.
    if (!S_ISREG(t.st.st_mode) || t.st.st_nlink > 1) return WriteInPlace(t, data);
  }
  std::string reason;
  switch (Replace(t, data, newMode, reason)) {
    case Replaced::Done: return "";
    case Replaced::Failed: return reason;
    case Replaced::InPlace: return WriteInPlace(t, data);
  }
  return reason;
}

}  // namespace platform
