// Object streams: byte streams with a sticky status, the registry of stream
// types, and file streams.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <typeinfo>

#include "tui/objects.h"

// Stream status codes.
constexpr int16_t stOk = 0, stError = -1, stInitError = -2, stReadError = -3,
                  stWriteError = -4, stGetError = -5, stPutError = -6;

// File stream open modes.
// clang-format off
constexpr uint16_t stCreate = 0x3C00,     // create or truncate, read and write
                   stOpenRead = 0x3D00,   // existing file, read only
                   stOpenWrite = 0x3D01,  // existing file, write only
                   stOpen = 0x3D02,       // existing file, read and write
                   stCreateNew = 0x5B00;  // a new file, read and write: fails when
                                          // anything, even a link, has the name
// clang-format on

class TStream;

// How one object type travels through streams. Load constructs a new object
// from the stream; Store writes the fields of an object of exactly Type.
struct TStreamRec {
  uint16_t ObjType;
  const std::type_info* Type;
  std::unique_ptr<TObject> (*Load)(TStream& S);
  void (*Store)(TStream& S, const TObject& P);
};

// A record for T, which has a constructor T(TStream&) and a member
// Store(TStream&) const.
template <class T>
TStreamRec MakeStreamRec(uint16_t objType) {
  return TStreamRec{
      objType, &typeid(T),
      [](TStream& S) -> std::unique_ptr<TObject> { return std::make_unique<T>(S); },
      [](TStream& S, const TObject& P) { static_cast<const T&>(P).Store(S); }};
}

// Registers a type for Get and Put. A type number or a type registered twice
// is a programming error: the program stops with a message on stderr.
void RegisterType(const TStreamRec& rec);

// A byte stream. Errors are sticky: once Status is not stOk, reads deliver
// zeros, writes do nothing and Status and ErrorInfo keep the first error.
class TStream {
 public:
  int16_t Status = stOk;
  int16_t ErrorInfo = 0;  // errno of a system error, else 0

  TStream() = default;
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;
  virtual ~TStream() = default;

  // Records an error unless one is recorded already.
  void Error(int16_t code, int16_t info);
  void Reset() {
    Status = stOk;
    ErrorInfo = 0;
  }

  // Reads exactly count bytes; a short read sets stReadError. On any failure
  // the whole buffer is zero-filled.
  void Read(void* buf, size_t count);
  // Writes exactly count bytes; a short write sets stWriteError.
  void Write(const void* buf, size_t count);

  // Little-endian numbers.
  uint8_t ReadU8();
  int8_t ReadI8() { return int8_t(ReadU8()); }
  uint16_t ReadU16();
  int16_t ReadI16() { return int16_t(ReadU16()); }
  uint32_t ReadU32();
  int32_t ReadI32() { return int32_t(ReadU32()); }
  void WriteU8(uint8_t v) { Write(&v, 1); }
  void WriteI8(int8_t v) { WriteU8(uint8_t(v)); }
  void WriteU16(uint16_t v);
  void WriteI16(int16_t v) { WriteU16(uint16_t(v)); }
  void WriteU32(uint32_t v);
  void WriteI32(int32_t v) { WriteU32(uint32_t(v)); }

  // Reads a 2-byte type number and the object after it. Type 0 yields no
  // object and leaves Status alone; an unregistered type sets stGetError.
  // An object whose fields could not all be read is still returned: the
  // caller tests Status.
  std::unique_ptr<TObject> Get();
  // Writes the type number of P (0 for no object) and then its fields. An
  // unregistered type sets stPutError and writes nothing.
  void Put(const TObject* P);

 protected:
  // Transfer up to count bytes: the number moved, 0 at the end of the data
  // (or when nothing more can be written), or -errno on a system error.
  virtual ssize_t RawRead(void* buf, size_t count) = 0;
  virtual ssize_t RawWrite(const void* buf, size_t count) = 0;
};

// A stream on a file. A failed open sets stInitError (ErrorInfo = errno) and
// leaves a stream that reads zeros and writes nothing. Files are opened
// without blocking, so a pipe or a device never hangs the program: the read
// modes and stCreate take only regular files; stOpenWrite also takes a device
// or a pipe, which then stays non-blocking (a pipe without a reader fails).
// A created file gets Perms less the umask.
class TDosStream : public TStream {
 public:
  TDosStream(const std::string& FileName, uint16_t Mode, mode_t Perms = 0666);
  ~TDosStream() override;  // closes the file; Status is not changed

  // Forces written data to the medium; a failure sets stError.
  void Sync();
  // Cuts the file at the current position; a failure sets stError.
  void Truncate();
  // Closes the file now; a failure sets stError.
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  // The open file's descriptor, -1 when there is none.
  int Handle() const { return fd_; }
  // What the file was when it was opened (zeros when the open failed).
  const struct stat& Info() const { return info_; }

 protected:
  ssize_t RawRead(void* buf, size_t count) override;
  ssize_t RawWrite(const void* buf, size_t count) override;

 private:
  int fd_ = -1;
  struct stat info_ {};
};
