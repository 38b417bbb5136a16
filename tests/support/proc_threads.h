// The threads of a process as /proc shows them, for the tests and benchmarks
// that count what a thread costs. Header only: the benchmarks use it too, and
// link no test support.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

namespace testsupport {

struct ProcThread {
  std::string name;      // its comm, without the newline
  long voluntary = 0;    // times it waited of itself: its wake-ups
  long involuntary = 0;  // times it was switched out unasked
  int64_t cpuNs = 0;     // its time on a CPU (schedstat)
  long Switches() const { return voluntary + involuntary; }
};

// Every thread of pid by thread id; none once it is gone.
inline std::map<pid_t, ProcThread> ProcThreads(pid_t pid) {
  auto read = [](const std::filesystem::path& p) {
    std::ifstream f(p);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  };
  auto field = [](const std::string& status, const std::string& key) {
    const size_t at = status.find("\n" + key + ":");
    return at == std::string::npos ? 0 : std::atol(status.c_str() + at + key.size() + 2);
  };
  std::map<pid_t, ProcThread> out;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
    ProcThread t;
    t.name = read(task.path() / "comm");
    if (!t.name.empty() && t.name.back() == '\n') t.name.pop_back();
    const std::string status = read(task.path() / "status");
    t.voluntary = field(status, "voluntary_ctxt_switches");
    t.involuntary = field(status, "nonvoluntary_ctxt_switches");
    std::istringstream(read(task.path() / "schedstat")) >> t.cpuNs;
    out[pid_t(std::atol(task.path().filename().c_str()))] = t;
  }
  return out;
}

}  // namespace testsupport
