// Where the running executable lives.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The program's argument 0, kept for when /proc is not available.
void SetArgv0(std::string_view argv0);

// The directory of the executable with its trailing '/': the real path of
// /proc/self/exe, or else argument 0 expanded against the current directory.
std::string GetExeDirectory();
// The fallback alone: the directory part of FExpand(argv0).
std::string ExeDirectoryFromArgv0(std::string_view argv0);

// An absolute path without "." and ".." steps or doubled '/', relative paths
// taken from the current directory. Symbolic links are not resolved.
std::string FExpand(std::string_view path);
// The directory part of a path, up to and including its last '/'; "" for a
// bare name.
std::string DirOf(std::string_view path);
// Splits a path into directory (up to and including the last '/'), name and
// extension (from the last '.' of the name, with the dot).
void FSplit(std::string_view path, std::string& dir, std::string& name, std::string& ext);

}  // namespace platform
