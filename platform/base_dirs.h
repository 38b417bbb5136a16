// Where a user's own files go, by the XDG base directory rules.
#pragma once

#include <string>

namespace platform {

// The directory the variable envVar names when it holds an absolute path
// (a relative one is to be ignored), else underHome under the user's home
// ($HOME, else the home the user database gives); "" without a home.
// BaseDirectory("XDG_STATE_HOME", ".local/state") is the state directory.
std::string BaseDirectory(const char* envVar, const char* underHome);

}  // namespace platform
