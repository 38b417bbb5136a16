// Taking turns at the files of a directory: an advisory lock on the directory
// itself, so that no lock file is left behind.
#pragma once

#include <string>
#include <sys/types.h>

namespace platform {

// Makes the directory and any missing parents, each new one with mode (less
// the umask); 0 when it is there, else the errno of the step that failed.
int MakeDirectories(const std::string& path, mode_t mode);

class DirectoryLock {
 public:
  enum State {
    Held,
    Busy,        // another process kept it for the whole wait
    Unavailable  // the directory cannot be opened or locked here (no locks on it)
  };
  // Waits up to waitMs for the lock, sleeping between tries.
  DirectoryLock(const std::string& dir, int waitMs);
  ~DirectoryLock();  // lets go
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

  State GetState() const { return state_; }

 private:
  int fd_ = -1;
  State state_ = Unavailable;
};

}  // namespace platform
