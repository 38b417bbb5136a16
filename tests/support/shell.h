// Shell command lines for tests, each with a time limit.
#pragma once

#include <string>

namespace testsupport {

struct ShellRun {
  std::string out;        // its standard output
  int status = -1;        // its exit status; -1 when it did not exit normally
  bool timedOut = false;  // killed at the limit (out then ends with a line saying so)
};

// Runs cmd with /bin/sh, at most limitS seconds: then it and everything it
// started in its process group are ended (killed 5 s later if need be).
ShellRun RunShell(const std::string& cmd, int limitS);

}  // namespace testsupport
