// Loading and saving the settings file.
#include "game/settings.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/exepath.h"
#include "tui/msgbox.h"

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

// Directory entries reach the disk only with an fsync of the directory. The
// file is already in place then, so a failure here changes nothing.
void SyncDirectory(const std::string& file) {
  std::string dir = file.substr(0, file.find_last_of('/') + 1);
  if (dir.empty()) dir = ".";
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

bool SaveFailed(const std::string& fileName) {
  std::string msg = "\x03Unable to save settings\r\r\x03" + fileName;
  MessageBox(msg, mfError | mfOKButton);
  return false;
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

// The file that a save replaces: a settings file that is a link is replaced
// where the link points, not the link itself.
static std::string ReplacedFile(const std::string& name) {
  char real[PATH_MAX];
  return ::realpath(name.c_str(), real) ? std::string(real) : name;
}

bool SaveSettings(const TGameSettings* S, const std::string& fileName) {
  const std::string target = ReplacedFile(fileName);
  const std::string temp = target + "." + std::to_string(::getpid()) + ".tmp";
  int16_t status;
  {
    TDosStream F(temp, stCreate);
    if (F.Status != stOk) return SaveFailed(fileName);  // nothing was created
    F.Put(S);
    F.Sync();
    F.Close();
    status = F.Status;
  }
  // The new file keeps the permissions the player gave the old one.
  struct stat old;
  if (status == stOk && ::stat(target.c_str(), &old) == 0) ::chmod(temp.c_str(), old.st_mode & 07777);
  if (status != stOk || std::rename(temp.c_str(), target.c_str()) != 0) {
    std::remove(temp.c_str());
    return SaveFailed(fileName);
  }
  SyncDirectory(target);
  return true;
}
