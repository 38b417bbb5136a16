// Loading and saving the settings file.
#include "game/settings.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/exepath.h"
#include "platform/signals.h"
#include "tui/msgbox.h"
#include "tui/textcut.h"

std::string ExeDir;

const TStreamRec RGameSettings = MakeStreamRec<TGameSettings>(idGameSettings);

TGameSettings::TGameSettings(int16_t ANumKeys, bool AFixedStart, bool APlayTunes, int16_t ASpeed)
    : NumKeys(ANumKeys), FixedStart(AFixedStart), PlayTunes(APlayTunes), Speed(ASpeed) {}

TGameSettings::TGameSettings(TStream& S) {
  NumKeys = S.ReadI16();
  FixedStart = S.ReadU8();
  PlayTunes = S.ReadU8();
  Speed = S.ReadI16();
}

void TGameSettings::Store(TStream& S) const {
  S.WriteI16(NumKeys);
  // Whatever byte was loaded, the file gets 0 or 1.
  S.WriteU8(FixedStart ? 1 : 0);
  S.WriteU8(PlayTunes ? 1 : 0);
  S.WriteI16(Speed);
}

std::unique_ptr<TGameSettings> MakeDefaultSettings() {
  return std::make_unique<TGameSettings>(kDefaultNumKeys, kDefaultFixedStart, kDefaultPlayTunes,
                                         kDefaultSpeed);
}

std::string GetExeDir() { return platform::GetExeDirectory(); }

std::string SettingsFileName() { return ExeDir + "VELMOR.SET"; }

void RegisterSettings() {
  static bool registered = false;
  if (registered) return;
  RegisterType(RGameSettings);
  registered = true;
}

namespace {

bool InRange(const TGameSettings& s) {
  return s.NumKeys >= kMinNumKeys && s.NumKeys <= kMaxNumKeys && s.Speed >= kMinSpeed &&
         s.Speed <= kMaxSpeed;
}

}  // namespace

void LoadSettings(std::unique_ptr<TGameSettings>& P, const std::string& fileName) {
  std::unique_ptr<TObject> obj;
  int16_t status;
  {
    TDosStream S(fileName, stOpenRead);
    obj = S.Get();
    status = S.Status;
  }
  auto* loaded = dynamic_cast<TGameSettings*>(obj.get());
  if (status == stOk && loaded && InRange(*loaded)) {
    obj.release();
    P.reset(loaded);
  } else {
    P = MakeDefaultSettings();
  }
}

namespace {

std::string LastFailure;

const char* Reason(const TStream& F) {
  if (F.ErrorInfo != 0) return std::strerror(F.ErrorInfo);
  return F.Status == stPutError ? "the settings type is not registered" : "write failed";
}

// The directory part of a path with its trailing '/', "" for a bare name.
std::string DirOf(const std::string& path) { return path.substr(0, path.find_last_of('/') + 1); }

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

// Whether the player may write the file. The system decides first (with the
// effective ids, so a read-only medium or another user's file says no). A
// file without any write bit counts as made read-only by the player even for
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

// Writes the record over the start of an existing file, device or pipe and,
// for a regular file, cuts what followed it. Nothing is created and nothing
// replaced. Writing before cutting keeps the old file whole when the write
// cannot even begin.
std::string WriteInPlace(const Target& t, const TGameSettings* S) {
  TDosStream F(t.path, stOpenWrite);
  F.Put(S);
  if (S_ISREG(t.st.st_mode)) {
    F.Truncate();
    F.Sync();
  }
  F.Close();
  return F.Status == stOk ? "" : Reason(F);
}

enum class Replaced {
  Done,
  Failed,
  InPlace
};

// Writes a new file beside the target and renames it over the target, so
// that a failure at any step leaves the old file, or no file, as it was. The
// new file gets the old one's owner and mode (0644 less the umask for a new
// one); where it cannot, or may not be put there, the caller writes in place.
Replaced Replace(const Target& t, const TGameSettings* S, std::string& reason) {
  std::string dir = DirOf(t.path);
  const std::string base = t.path.substr(dir.size());
  if (dir.empty()) dir = "./";
  std::string temp;
  std::unique_ptr<TDosStream> F;
  for (int tries = 0; tries < 100; ++tries) {
    temp = dir + base + "." + RandomPart() + ".tmp";
    F = std::make_unique<TDosStream>(temp, stCreateNew, t.exists ? 0600 : 0644);
    if (F->Status != stInitError || F->ErrorInfo != EEXIST) break;
  }
  if (F->Status != stOk) {
    if (t.exists && (F->ErrorInfo == EACCES || F->ErrorInfo == EPERM)) return Replaced::InPlace;
    reason = Reason(*F);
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
  F->Put(S);
  F->Sync();
  F->Close();
  if (F->Status != stOk) {
    reason = Reason(*F);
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

// "" when the settings were written, else why not.
std::string WriteSettingsFile(const std::string& name, const TGameSettings* S) {
  const Target t = Resolve(name);
  if (t.error) return std::strerror(t.error);
  if (t.exists) {
    // Eight bytes written over the start of a disk would ruin it.
    if (S_ISBLK(t.st.st_mode)) return "it is a block device (a disk), which is never written to";
    if (int err = MayWrite(t)) return std::strerror(err);
    // A device, a pipe or a directory is never replaced; a file with more
    // than one name keeps them all.
    if (!S_ISREG(t.st.st_mode) || t.st.st_nlink > 1) return WriteInPlace(t, S);
  }
  std::string reason;
  switch (Replace(t, S, reason)) {
    case Replaced::Done: return "";
    case Replaced::Failed: return reason;
    case Replaced::InPlace: return WriteInPlace(t, S);
  }
  return reason;
}

}  // namespace

const std::string& LastSaveFailure() { return LastFailure; }

bool SaveSettings(const TGameSettings* S, const std::string& fileName) {
  const std::string reason = WriteSettingsFile(fileName, S);
  if (reason.empty()) {
    LastFailure.clear();
    return true;
  }
  LastFailure = "cannot save settings to " + fileName + ": " + reason;
  // While a quit signal is pending no box can run; the main program reports
  // the failure once the terminal is back.
  if (!platform::QuitRequested()) {
    // A long path keeps its end, with the file name, on the box's line.
    std::string msg = "\x03Unable to save settings\r\r\x03" + MiddleCut(fileName, kMessageBoxTextWidth);
    MessageBox(msg, mfError | mfOKButton);
  }
  return false;
}
