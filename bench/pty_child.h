// A program run on a pseudo-terminal of 80x25 for the benchmarks: starting
// it, reading what it writes, and its peak memory.
#pragma once

#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

using BenchClock = std::chrono::steady_clock;

inline double Ms(BenchClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Starts path (as argv[0] argv0) on a new 80x25 pty with TERM xterm-256color,
// a UTF-8 locale and, when given, the variable probeEnv set to 1. Returns the
// child's pid (negative when forkpty failed) and the pty's master side in
// master.
inline pid_t StartOnPty(int& master, const char* path, const char* argv0, const char* probeEnv = nullptr) {
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid == 0) {
    if (probeEnv) setenv(probeEnv, "1", 1);
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);
    unsetenv("LC_ALL");
    execl(path, argv0, static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// Reads what the child wrote, for up to waitMs; false once the pty is closed.
inline bool Drain(int fd, std::string& out, int waitMs) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, waitMs) <= 0) return true;
  char buf[8192];
  ssize_t n = read(fd, buf, sizeof buf);
  if (n <= 0) return false;
  out.append(buf, size_t(n));
  return true;
}

// Drains in steps of stepMs until out holds text: false when the pty closes
// first or 5 s have passed since start.
inline bool ReadUntil(int fd, std::string& out, const std::string& text, int stepMs,
                      BenchClock::time_point start) {
  while (Ms(BenchClock::now() - start) < 5000) {
    if (!Drain(fd, out, stepMs)) return false;
    if (out.find(text) != std::string::npos) return true;
  }
  return false;
}

// The peak resident memory of pid in KiB, -1 when unknown.
inline long PeakRssKiB(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(f, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}
