// The monitor's clock.
#include "tests/support/monitor_clock.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <thread>

// Runs a recorder program beside a test and turns the marks it writes into times for single
// samples. ServerClient owns the child process from spawn to reaping. MonitorClock's constructor
// returns once marks are coming in or an error is noted. Its Stop ends the child first and only
// then parses the marks, so LeftMs gives NaN until Stop has run. Recording reads the samples from
// disk at each call.
extern char** environ;

namespace testsupport {

namespace {

// Samples a second, as a double so that the division in LeftMs keeps fractions of a millisecond:
// 24 samples are 0.5 ms.
constexpr double kRate = 48000;
// Marks this near a sample place it (a tenth of a second).
constexpr int64_t kNear = 4800;

std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Counts newlines, so a line still being written does not count; a file that cannot be opened
// counts 0.
size_t LinesIn(const std::string& path) {
  const std::string text = Slurp(path);
  return size_t(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace

ServerClient::ServerClient(const SoundServer& server, const std::vector<std::string>& args) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.push_back(*e);
  for (const std::string& mine : server.Env()) {
    // The name keeps its "=", so that replacing "A=" leaves "AB=" alone.
    const std::string name = mine.substr(0, mine.find('=') + 1);
    std::erase_if(env, [&](const std::string& v) { return v.rfind(name, 0) == 0; });
    env.push_back(mine);
  }
  std::vector<std::string> words = args;
  std::vector<char*> envp, argv;
  // The pointers lead into env and words, so neither may change from here until posix_spawn
  // returns.
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
}

bool ServerClient::Running(int* status) {
  if (pid_ <= 0) return false;
  if (waitpid(pid_, status, WNOHANG) != pid_) return true;
  // The child is reaped now and its number may be used again; forgetting it keeps Stop from
  // signalling a stranger.
  pid_ = -1;
  return false;
}

void ServerClient::Stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int st = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (waitpid(pid_, &st, WNOHANG) != pid_) {
    if (std::chrono::steady_clock::now() > end) {
      kill(pid_, SIGKILL);
      // This wait may block, since SIGKILL cannot be caught; it reaps the child.
      waitpid(pid_, &st, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  pid_ = -1;
}

MonitorClock::MonitorClock(const SoundServer& server, const std::string& kind, const std::string& recorder)
    : dir_(server.Dir()), recorder_(server, {recorder, server.Dir(), kind == "pulse" ? "pulse" : "pipewire"}) {
  if (!recorder_.Started()) {
    error_ = "cannot start " + recorder;
    return;
  }
  // Running once its marks come, a few a cycle.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < end) {
    if (LinesIn(dir_ + "/clock.marks") >= 10) {
      ok_ = true;
      return;
    }
    int st = 0;
    if (!recorder_.Running(&st)) {
      error_ = "velmor_monitor_recorder ended at once (status " + std::to_string(st) + ")";
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  error_ = "velmor_monitor_recorder recorded nothing within 10 s";
}

MonitorClock::~MonitorClock() { Stop(); }

void MonitorClock::Stop() {
  recorder_.Stop();
  // Parsing starts afresh, so a second Stop, such as the destructor's, does not double the marks.
  marks_.clear();
  std::istringstream in(Slurp(dir_ + "/clock.marks"));
  for (std::string line; std::getline(in, line);) {
    std::istringstream l(line);
    long long ns = 0, samples = 0;
    std::string ago;
    // The third field is read as text because it may be "-"; such a mark gives no time and is
    // skipped.
    if (!(l >> ns >> samples >> ago) || ago == "-") continue;
    marks_.push_back({ns, samples, std::atoll(ago.c_str())});
  }
}

std::vector<int16_t> MonitorClock::Recording() const {
  const std::string raw = Slurp(dir_ + "/clock.raw");
  // Two bytes make a sample; an odd last byte is left out, so 7 bytes give 3 samples.
  std::vector<int16_t> s(raw.size() / 2);
  std::memcpy(s.data(), raw.data(), s.size() * 2);
  return s;
}

// Each mark places the sample that came next; their median near the sample
// places it.
double MonitorClock::LeftMs(int64_t sample) const {
  // A mark with ns 2,000,000,000, samples 48000 and leftAgoNs 5,000,000 puts sample 48480 at 1995
  // + 10 = 2005 ms.
  std::vector<double> at;
  for (const Mark& m : marks_)
    if (std::abs(m.samples - sample) < kNear)
      at.push_back((m.ns - m.leftAgoNs) / 1e6 + (sample - m.samples) * 1000 / kRate);
  if (at.empty()) return std::numeric_limits<double>::quiet_NaN();
  // The median keeps a few late or early marks from moving the result; of an even number it is the
  // upper middle one.
  std::nth_element(at.begin(), at.begin() + at.size() / 2, at.end());
  return at[at.size() / 2];
}

}  // namespace testsupport
