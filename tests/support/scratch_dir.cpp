// Scratch directories for tests.
#include "tests/support/scratch_dir.h"

#include <cstdlib>
#include <string>

#include "game/settings.h"

namespace testsupport {

// Makes a uniquely named directory and points the game's ExeDir at it, trailing slash included,
// before the settings are registered.
std::filesystem::path MakeScratchDir(std::string_view name) {
  std::string tmpl = (std::filesystem::temp_directory_path() / ("velmor-" + std::string(name) + "-XXXXXX")).string();
  if (!mkdtemp(tmpl.data())) return {};
  return tmpl;
}

void UseAsExeDir(const std::filesystem::path& dir) {
  ExeDir = dir.string() + "/";
  RegisterSettings();
}

}  // namespace testsupport
