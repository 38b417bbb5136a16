// Finding the executable's directory, and path expansion and splitting.
#include "platform/exepath.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

// A static inside a function is built on first use, so it is ready however early SetArgv0 is
// called. It is empty until then.
std::string& Argv0() {
  static std::string argv0;
  return argv0;
}

std::string CurrentDirectory() {
  std::vector<char> buf(PATH_MAX);
  for (;;) {
    if (getcwd(buf.data(), buf.size())) return buf.data();
    // ERANGE means only that the buffer was too small, so it doubles and tries again. On other
    // errors, such as a deleted current directory, the root stands in.
    if (errno != ERANGE) return "/";
    buf.resize(buf.size() * 2);
  }
}

}  // namespace

void SetArgv0(std::string_view argv0) { Argv0() = std::string(argv0); }

std::string GetExeDirectory() {
  if (char* real = realpath("/proc/self/exe", nullptr)) {
    std::string dir = DirOf(real);
    // realpath allocated the string with malloc; DirOf has already copied what is needed.
    std::free(real);
    if (!dir.empty()) return dir;
  }
  return ExeDirectoryFromArgv0(Argv0());
}

std::string ExeDirectoryFromArgv0(std::string_view argv0) {
  // With no name at all this is the current directory.
  return DirOf(FExpand(argv0));
}

std::string FExpand(std::string_view path) {
  std::string input = path.starts_with('/') ? std::string(path)
                                            : CurrentDirectory() + "/" + std::string(path);
  // The steps kept so far, used as a stack: "/a/./b/../c/" leaves "a" and "c", which become
  // "/a/c/".
  std::vector<std::string> parts;
  size_t pos = 0;
  while (pos <= input.size()) {
    size_t end = input.find('/', pos);
    if (end == std::string::npos) end = input.size();
    std::string part = input.substr(pos, end - pos);
    if (part == "..") {
      // At the root there is nothing to drop, so "/../a" is "/a".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(std::move(part));
    }
    pos = end + 1;
  }
  std::string out;
  for (const auto& p : parts) out += "/" + p;
  // Returning here keeps the trailing '/' below from turning the root into "//".
  if (out.empty()) return "/";
  // A path that names a directory keeps its trailing '/'.
  bool trailing = input.ends_with('/') || input.ends_with("/.") || input.ends_with("/..");
  if (trailing) out += '/';
  return out;
}

// Without a '/', rfind gives npos, and adding 1 wraps it to 0, so the result is empty.
std::string DirOf(std::string_view path) { return std::string(path.substr(0, path.rfind('/') + 1)); }

void FSplit(std::string_view path, std::string& dir, std::string& name, std::string& ext) {
  size_t slash = path.rfind('/');
  size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  dir = std::string(path.substr(0, nameStart));
  std::string_view rest = path.substr(nameStart);
  // Searching only after the last '/' keeps a dot in a directory name out of it. "a.tar.gz" splits
  // into "a.tar" and ".gz"; ".profile" is all extension.
  size_t dot = rest.rfind('.');
  if (dot == std::string_view::npos) dot = rest.size();
  name = std::string(rest.substr(0, dot));
  ext = std::string(rest.substr(dot));
}

}  // namespace platform
