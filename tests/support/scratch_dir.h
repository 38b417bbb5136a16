// A directory of a test's own under the system's temporary directory.
#pragma once

#include <filesystem>
#include <string_view>

namespace testsupport {

// Makes a new empty directory named velmor-<name>-XXXXXX; an empty path when
// it cannot. The test removes it (std::filesystem::remove_all) when done.
std::filesystem::path MakeScratchDir(std::string_view name);

// Makes dir the directory the game takes for its executable's (ExeDir), so its
// settings file is dir/VELMOR.SET.
void UseAsExeDir(const std::filesystem::path& dir);

}  // namespace testsupport
