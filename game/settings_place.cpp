// Where the game keeps its settings file.
#include "game/settings_place.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base_dirs.h"
#include "platform/dir_lock.h"
#include "platform/exepath.h"

namespace {

// Whether the player may write beside the executable: a new file in its
// directory, or the file there in place (it may be a link to /dev/null).
bool MayWriteBesideExe(const std::string& file) {
  const std::string dir = platform::DirOf(file);
  return ::faccessat(AT_FDCWD, dir.empty() ? "." : dir.c_str(), W_OK | X_OK, AT_EACCESS) == 0 ||
         ::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) == 0;
}

}  // namespace

std::string UserSettingsFileName() {
  const std::string config = platform::BaseDirectory("XDG_CONFIG_HOME", ".config");
  if (config.empty()) return "";
  return config + (config.ends_with('/') ? "" : "/") + "velmor/VELMOR.SET";
}

std::string SettingsFileToLoad() {
  const std::string beside = SettingsFileName();
  const std::string own = UserSettingsFileName();
  if (own.empty() || MayWriteBesideExe(beside)) return beside;
  struct stat st;
  return ::lstat(own.c_str(), &st) == 0 ? own : beside;
}

void LoadSettings(std::unique_ptr<TGameSettings>& P) { LoadSettings(P, SettingsFileToLoad()); }

bool SaveSettings(const TGameSettings* S) {
  const std::string beside = SettingsFileName();
  const std::string own = UserSettingsFileName();
  if (own.empty() || MayWriteBesideExe(beside)) return SaveSettings(S, beside);
  std::string dir = platform::DirOf(own);
  dir.pop_back();
  // For the player alone, as the configuration directory should be.
  if (int err = platform::MakeDirectories(dir, 0700)) return SaveSettingsFailed(own, std::strerror(err));
  return SaveSettings(S, own);
}
