// Stream status rules, the type registry and file streams.
#include "tui/stream.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <map>
#include <typeindex>
#include <unistd.h>

namespace {

// Moves bytes and whole objects through streams whose first error sticks, and implements those
// streams on file descriptors. RegisterType fills two maps that must agree: Put goes from an
// object's type to its number and record, Get from the number read to the loader. The number and
// field helpers all go through Read and Write, which loop over the virtual RawRead and RawWrite
// and turn their results into Status. A type must therefore be registered before the first Get or
// Put that meets it.
struct Registry {
  std::map<uint16_t, TStreamRec> byNumber;
  std::map<std::type_index, uint16_t> byType;
};

Registry& Types() {
  // Built on first use, so registration also works from static initialisers in other source files,
  // whatever order they run in.
  static Registry r;
  return r;
}

[[noreturn]] void RegistryFault(const char* what, uint16_t objType, const char* typeName) {
  std::fprintf(stderr, "RegisterType: %s (type number %u, type %s)\n", what, unsigned(objType),
               typeName);
  std::abort();
}

}  // namespace

void RegisterType(const TStreamRec& rec) {
  Registry& r = Types();
  if (rec.Type == nullptr || rec.Load == nullptr || rec.Store == nullptr)
    RegistryFault("incomplete record", rec.ObjType, rec.Type ? rec.Type->name() : "?");
  // Put writes 0 for a null pointer and Get reads it as no object, so no type may have that
  // number.
  if (rec.ObjType == 0) RegistryFault("type number 0 is reserved", 0, rec.Type->name());
  if (r.byNumber.count(rec.ObjType))
    RegistryFault("type number registered twice", rec.ObjType, rec.Type->name());
  if (r.byType.count(std::type_index(*rec.Type)))
    RegistryFault("type registered twice", rec.ObjType, rec.Type->name());
  r.byNumber.emplace(rec.ObjType, rec);
  r.byType.emplace(std::type_index(*rec.Type), rec.ObjType);
}

void TStream::Error(int16_t code, int16_t info) {
  if (Status != stOk) return;
  Status = code;
  ErrorInfo = info;
}

void TStream::Read(void* buf, size_t count) {
  auto* p = static_cast<uint8_t*>(buf);
  size_t done = 0;
  while (Status == stOk && done < count) {
    // A raw read may deliver less than asked: of 10 bytes wanted, 6 may come first, and the next
    // pass asks for 4 at p + 6.
    ssize_t n = RawRead(p + done, count - done);
    if (n < 0)
      Error(stError, int16_t(-n));
    else if (n == 0)
      Error(stReadError, 0);
    else
      done += size_t(n);
  }
  // This also wipes the bytes that did arrive, and covers a stream that had failed before the
  // call, so callers such as ReadU16 never see uninitialised or half-read data.
  if (done < count && count > 0) std::memset(buf, 0, count);
}

void TStream::Write(const void* buf, size_t count) {
  const auto* p = static_cast<const uint8_t*>(buf);
  size_t done = 0;
  while (Status == stOk && done < count) {
    ssize_t n = RawWrite(p + done, count - done);
    if (n < 0)
      Error(stError, int16_t(-n));
    else if (n == 0)
      Error(stWriteError, 0);
    else
      done += size_t(n);
  }
}

uint8_t TStream::ReadU8() {
  uint8_t b = 0;
  Read(&b, 1);
  return b;
}

uint16_t TStream::ReadU16() {
  uint8_t b[2];
  Read(b, 2);
  return uint16_t(b[0] | (b[1] << 8));
}

uint32_t TStream::ReadU32() {
  uint8_t b[4];
  Read(b, 4);
  // Each byte is widened before the shift; b[3] << 24 as an int would not fit for bytes from 0x80
  // up.
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

void TStream::WriteU16(uint16_t v) {
  uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
  Write(b, 2);
}

void TStream::WriteU32(uint32_t v) {
  uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  Write(b, 4);
}

std::unique_ptr<TObject> TStream::Get() {
  uint16_t objType = ReadU16();
  // A failed ReadU16 gives 0 too, so a broken stream ends here with its error already in Status.
  if (objType == 0) return nullptr;
  const auto& byNumber = Types().byNumber;
  auto it = byNumber.find(objType);
  if (it == byNumber.end()) {
    Error(stGetError, 0);
    return nullptr;
  }
  return it->second.Load(*this);
}

void TStream::Put(const TObject* P) {
  if (Status != stOk) return;
  if (P == nullptr) {
    WriteU16(0);
    return;
  }
  const Registry& r = Types();
  // typeid of the dereferenced pointer gives the dynamic type, so a derived class needs its own
  // registration and is not stored as its base.
  auto it = r.byType.find(std::type_index(typeid(*P)));
  if (it == r.byType.end()) {
    Error(stPutError, 0);
    return;
  }
  WriteU16(it->second);
  r.byNumber.at(it->second).Store(*this, *P);
}

namespace {

int OpenFlags(uint16_t mode) {
  switch (mode) {
    case stCreate: return O_RDWR | O_CREAT | O_TRUNC;
    case stOpenRead: return O_RDONLY;
    case stOpenWrite: return O_WRONLY;
    case stOpen: return O_RDWR;
    case stCreateNew: return O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW;
    default: return -1;
  }
}

}  // namespace

TDosStream::TDosStream(const std::string& FileName, uint16_t Mode, mode_t Perms) {
  int flags = OpenFlags(Mode);
  if (flags < 0) {
    Error(stInitError, EINVAL);
    return;
  }
  // Opened without blocking, so that a pipe or a device standing where a file
  // is expected cannot hang the program; a terminal never becomes ours.
  do {
    fd_ = ::open(FileName.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, Perms);
  } while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) {
    Error(stInitError, int16_t(errno));
    return;
  }
  // The check is made on the open descriptor, not on the name, so it describes the very file that
  // will be read or written.
  if (::fstat(fd_, &info_) != 0 || (!S_ISREG(info_.st_mode) && Mode != stOpenWrite)) {
    ::close(fd_);
    fd_ = -1;
    info_ = {};
    Error(stInitError, EINVAL);
    return;
  }
  // Only a device or a pipe stays non-blocking: writing to it must not hang.
  if (S_ISREG(info_.st_mode)) ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
}

TDosStream::~TDosStream() {
  if (fd_ >= 0) ::close(fd_);
}

void TDosStream::Sync() {
  if (Status != stOk || fd_ < 0) return;
  if (::fsync(fd_) != 0) Error(stError, int16_t(errno));
}

void TDosStream::Truncate() {
  if (Status != stOk || fd_ < 0) return;
  // Seeking by 0 from the current position moves nothing and reports where the stream stands.
  off_t at = ::lseek(fd_, 0, SEEK_CUR);
  if (at < 0 || ::ftruncate(fd_, at) != 0) Error(stError, int16_t(errno));
}

void TDosStream::Close() {
  if (fd_ < 0) return;
  // The descriptor is gone whatever close reports, so it is never retried.
  int rc = ::close(fd_);
  // Cleared before the error is recorded: a second Close and the destructor then do nothing, and
  // later transfers get EBADF.
  fd_ = -1;
  if (rc != 0) Error(stError, int16_t(errno));
}

ssize_t TDosStream::RawRead(void* buf, size_t count) {
  if (fd_ < 0) return -EBADF;
  for (;;) {
    ssize_t n = ::read(fd_, buf, count);
    if (n >= 0) return n;
    // A signal that interrupts the call before any byte has moved only repeats it; other errors go
    // back negated for Read to record.
    if (errno != EINTR) return -errno;
  }
}

ssize_t TDosStream::RawWrite(const void* buf, size_t count) {
  if (fd_ < 0) return -EBADF;
  for (;;) {
    ssize_t n = ::write(fd_, buf, count);
    if (n >= 0) return n;
    if (errno != EINTR) return -errno;
  }
}
