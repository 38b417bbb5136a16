// Shell command lines with a time limit, through coreutils' timeout.
#include "tests/support/shell.h"

#include <sys/wait.h>

#include <cstdio>

namespace testsupport {

namespace {

// One word for the shell, whatever cmd holds.
std::string Quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

}  // namespace

ShellRun RunShell(const std::string& cmd, int limitS) {
  ShellRun r;
  const std::string line = "timeout -k 5 " + std::to_string(limitS) + " /bin/sh -c " + Quoted(cmd);
  FILE* p = popen(line.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int st = pclose(p);
  r.status = st != -1 && WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  // timeout's own statuses for a command it ended: 124 (TERM), 137 (KILL).
  r.timedOut = r.status == 124 || r.status == 137;
  if (r.timedOut) r.out += "\n[ended after " + std::to_string(limitS) + " s: " + cmd + "]\n";
  return r;
}

}  // namespace testsupport
