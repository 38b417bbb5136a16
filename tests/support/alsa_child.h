// ALSA runs for tone tests: a scratch directory for configurations and
// captures, and a child process of its own for each run.
#pragma once

#include <functional>
#include <string>

namespace testsupport {

// A directory under /tmp, removed with its contents.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The whole file, "" when it cannot be read.
std::string ReadFile(const std::string& path);

// ALSA's configuration is global to a process: each run gets its own child,
// with ALSA_CONFIG_PATH set to config and its stderr sent to errFile. Returns
// the child's exit status (body's result; 99 for a leak under ASan; 128 +
// signal when it was killed).
int InChild(const std::string& config, const std::string& errFile, const std::function<int()>& body);

}  // namespace testsupport
