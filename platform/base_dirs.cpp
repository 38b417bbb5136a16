// The XDG base directories.
#include "platform/base_dirs.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace platform {

namespace {

// An absolute HOME wins; otherwise the password database is asked for the real user id. An empty
// result tells BaseDirectory that there is no home.
std::string HomeDirectory() {
  if (const char* home = std::getenv("HOME"); home && *home == '/') return home;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when it has no fixed size to suggest.
  std::vector<char> buf(size > 0 ? size_t(size) : 16384);
  passwd pw{};
  passwd* found = nullptr;
  // getpwuid_r also returns 0 when the user has no entry, leaving found null.
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found &&
      found->pw_dir && *found->pw_dir == '/')
    return found->pw_dir;
  return "";
}

}  // namespace

std::string BaseDirectory(const char* envVar, const char* underHome) {
  if (const char* dir = std::getenv(envVar); dir && *dir == '/') return dir;
  std::string home = HomeDirectory();
  if (home.empty()) return "";
  if (!home.ends_with('/')) home += '/';
  return home + underHome;
}

}  // namespace platform
