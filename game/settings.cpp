// Loading and saving the settings file.
#include "game/settings.h"

#include "platform/exepath.h"
#include "platform/file_replace.h"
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

// The record's bytes, put together before the file is touched.
class TByteStream : public TStream {
 public:
  std::string Bytes;

 protected:
  ssize_t RawRead(void*, size_t) override { return 0; }
  ssize_t RawWrite(const void* buf, size_t count) override {
    Bytes.append(static_cast<const char*>(buf), count);
    return ssize_t(count);
  }
};

// "" when the settings were written, else why not.
std::string WriteSettingsFile(const std::string& name, const TGameSettings* S) {
  TByteStream record;
  record.Put(S);
  if (record.Status != stOk) return "the settings type is not registered";
  return platform::ReplaceFile(name, record.Bytes);
}

}  // namespace

const std::string& LastSaveFailure() { return LastFailure; }

bool SaveSettings(const TGameSettings* S, const std::string& fileName) {
  const std::string reason = WriteSettingsFile(fileName, S);
  if (reason.empty()) {
    LastFailure.clear();
    return true;
  }
  return SaveSettingsFailed(fileName, reason);
}

bool SaveSettingsFailed(const std::string& fileName, const std::string& reason) {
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
