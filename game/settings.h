// The game settings, their defaults and their file (game/settings_place.h
// says which file the game uses).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tui/objects.h"
#include "tui/stream.h"

constexpr uint16_t idGameSettings = 10005;

constexpr int16_t kDefaultNumKeys = 8;
constexpr bool kDefaultFixedStart = true;
constexpr bool kDefaultPlayTunes = true;
constexpr int16_t kDefaultSpeed = 12;

// The values the game is defined for; a file holding others is not used.
constexpr int16_t kMinNumKeys = 3, kMaxNumKeys = 10;
constexpr int16_t kMinSpeed = 1, kMaxSpeed = 23;

class TGameSettings : public TObject {
 public:
  int16_t NumKeys = 0;
  // Booleans in bytes: any non-zero value counts as true. A loaded byte is
  // kept as it was.
  uint8_t FixedStart = 0;
  uint8_t PlayTunes = 0;
  int16_t Speed = 0;

  // No range check.
  TGameSettings(int16_t ANumKeys, bool AFixedStart, bool APlayTunes, int16_t ASpeed);
  // Reads the fields from S, with no check of its own.
  explicit TGameSettings(TStream& S);
  void Store(TStream& S) const;
};

// 8, true, true, 12.
std::unique_ptr<TGameSettings> MakeDefaultSettings();

extern const TStreamRec RGameSettings;

// The executable's directory with its trailing '/', set once at start-up.
extern std::string ExeDir;
std::string GetExeDir();
// ExeDir + "VELMOR.SET": the game's settings file.
std::string SettingsFileName();

// Registers RGameSettings; later calls do nothing.
void RegisterSettings();

// Sets P to the settings from the file fileName, or to the defaults when the
// file is missing, unreadable, short, of another type or holds values outside
// the game's ranges. Never fails and shows nothing.
void LoadSettings(std::unique_ptr<TGameSettings>& P, const std::string& fileName);

// Writes S to the settings file fileName; a failure shows the error box (none while a
// quit signal is pending) and gives false. A missing file, or a regular file
// the player may write (directly or where its links point), is replaced: a
// new file with the old one's owner and mode is written beside it and renamed
// over it, so a failure leaves the old file as it was. Where that new file
// may not be made or put (a read-only directory), and for a device, a pipe or
// a file with several names, the file is written in place. A file without
// write permission stays as it was.
bool SaveSettings(const TGameSettings* S, const std::string& fileName);
// The failure of SaveSettings for a file that could not even be begun (its
// directory could not be made): the same box, the same LastSaveFailure.
bool SaveSettingsFailed(const std::string& fileName, const std::string& reason);

// Why the last SaveSettings failed, "cannot save settings to NAME: REASON";
// empty after a success. Printed on stderr when a quit signal left no time
// for the box.
const std::string& LastSaveFailure();
