// The sound server and the analysis of its recording.
#include "tests/support/sound_server.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "tests/support/scratch_dir.h"
#include "tests/support/shell.h"

namespace testsupport {

namespace {

// A file that cannot be opened reads as an empty string, so callers see no lines, no pid or no
// samples and not an error.
std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

}  // namespace

bool SoundServerRequired() {
  const char* ci = getenv("CI");
  return ci && std::strcmp(ci, "true") == 0;
}

// Failure is told by ok_ staying false with error_ set. Once dir_ is made, the destructor still
// runs the stop command and removes it, even after a failed start.
SoundServer::SoundServer(const std::string& kind, const std::string& script) : kind_(kind), script_(script) {
  dir_ = MakeScratchDir("sound").string();
  if (dir_.empty()) {
    error_ = "no temporary directory";
    return;
  }
  std::string out;
  int st = Script({"start", dir_, kind}, &out);
  if (st != 0) {
    error_ = out.empty() ? "scripts/sound-server start failed" : out;
    return;
  }
  std::istringstream lines(Slurp(dir_ + "/env"));
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) env_.push_back(line);
  ok_ = env_.size() >= 2;
  if (!ok_) error_ = "scripts/sound-server wrote no env file";
}

SoundServer::~SoundServer() {
  // Stopped first, so that the server's processes are not still writing in the directory while it
  // is removed.
  Stop();
  if (!dir_.empty()) std::filesystem::remove_all(dir_);
}

// Each argument is put in single quotes, so it must hold none itself. Standard error is joined to
// the output because the constructor uses that text as its error message.
int SoundServer::Script(const std::vector<std::string>& args, std::string* out) {
  std::string cmd = script_;
  for (const std::string& a : args) cmd += " '" + a + "'";
  ShellRun r = RunShell(cmd + " 2>&1", 120);
  if (out) *out = r.out;
  return r.status;
}

bool SoundServer::KillServer() { return Script({"kill-server", dir_}, nullptr) == 0; }
bool SoundServer::Revive() { return Script({"revive", dir_}, nullptr) == 0; }

void SoundServer::StopKeeper() {
  pid_t pid = pid_t(std::atoi(Slurp(dir_ + "/keeper.pid").c_str()));
  // A missing or empty pid file gives 0, and kill with 0 would signal the test's own process
  // group.
  if (pid > 0) kill(pid, SIGTERM);
}

void SoundServer::Stop() {
  // A test may call this before the destructor does; the script's stop runs once at most.
  if (stopped_ || dir_.empty()) return;
  stopped_ = true;
  Script({"stop", dir_}, nullptr);
}

std::vector<int16_t> SoundServer::Recording() const {
  std::string raw = Slurp(dir_ + "/record.raw");
  // An odd last byte, from a sample half written while recording goes on, is dropped.
  std::vector<int16_t> s(raw.size() / 2);
  std::memcpy(s.data(), raw.data(), s.size() * 2);
  return s;
}

std::vector<SoundServer::Mark> SoundServer::Marks() const {
  std::vector<Mark> out;
  std::istringstream in(Slurp(dir_ + "/record.marks"));
  long long ns, bytes;
  while (in >> ns >> bytes) out.push_back({int64_t(ns), int64_t(bytes / 2)});
  return out;
}

// ---------------------------------------------------------------- analysis

namespace {

constexpr int kRate = 48000;
constexpr int kSilence = 2;        // |sample| at or below: silence
constexpr int kMinSilence = 48;    // 1 ms
constexpr int kBlock = 12;         // 0.25 ms
constexpr double kDipLevel = 0.3;  // of the loudness around: a fade between notes

// Counts rising zero crossings, placed between samples by interpolation: from -100 to 300 the
// crossing lies a quarter of a sample on. Crossings at 100, 200 and 300 are two periods in 200
// samples, so 480 Hz. Fewer than two give 0, as does a note of 6 ms or less, which has nothing
// left once HeardNotes trims 3 ms from each end.
double Frequency(const std::vector<int16_t>& w, int64_t begin, int64_t end) {
  std::vector<double> c;
  for (int64_t i = begin + 1; i < end; ++i)
    if (w[i - 1] < 0 && w[i] >= 0) c.push_back(double(i - 1) + double(-w[i - 1]) / (w[i] - w[i - 1]));
  if (c.size() < 2) return 0;
  return double(c.size() - 1) * kRate / (c.back() - c.front());
}

}  // namespace

std::vector<HeardNote> HeardNotes(const std::vector<int16_t>& w, int64_t from) {
  std::vector<HeardNote> out;
  const int64_t n = int64_t(w.size());
  int64_t i = std::max<int64_t>(from, 0), lastEnd = -1;
  while (i < n) {
    while (i < n && std::abs(w[i]) <= kSilence) ++i;
    if (i == n) break;
    int64_t begin = i, quiet = 0;
    // A louder sample resets the count, so the brief quiet at a wave's zero crossings does not end
    // the sound. The quiet run at the end is then taken off the note.
    for (; i < n && quiet < kMinSilence; ++i) quiet = std::abs(w[i]) <= kSilence ? quiet + 1 : 0;
    int64_t end = i - quiet;
    // Within the sound, a fade to near silence and back parts two notes.
    std::vector<int> peak;
    for (int64_t b = begin; b < end; b += kBlock) {
      int p = 0;
      for (int64_t k = b; k < std::min(end, b + kBlock); ++k) p = std::max(p, std::abs(int(w[k])));
      peak.push_back(p);
    }
    int full = peak.empty() ? 0 : *std::max_element(peak.begin(), peak.end());
    std::vector<int64_t> cuts;
    // The first and last eight blocks (2 ms) are passed over, so that the sound's own rise and
    // fall are not taken for a dip.
    for (size_t b = 8; b + 8 < peak.size(); ++b) {
      if (peak[b] >= kDipLevel * full) continue;
      size_t e = b;
      while (e < peak.size() && peak[e] < kDipLevel * full) ++e;
      // The cut falls in the middle of the dip: with begin 1000, b 40 and e 44 it is 1000 + 42 *
      // 12 = 1504. A dip that runs into the last 2 ms is no cut.
      if (e + 8 < peak.size()) cuts.push_back(begin + int64_t((b + e) / 2) * kBlock);
      b = e;
    }
    // The sound's end closes the last note, so a sound without dips still gives one.
    cuts.push_back(end);
    int64_t at = begin;
    for (size_t c = 0; c < cuts.size(); ++c) {
      HeardNote note;
      note.begin = at;
      note.end = cuts[c];
      // Only the first note of a sound has silence before it, counted from the last sound's end
      // or, for the first sound, from where the search began.
      note.silenceBefore = c == 0 ? (lastEnd < 0 ? begin - from : begin - lastEnd) : -1;
      // The steady part, away from the ramps.
      note.hz = Frequency(w, note.begin + 3 * 48, note.end - 3 * 48);
      out.push_back(note);
      at = cuts[c];
    }
    lastEnd = end;
  }
  return out;
}

}  // namespace testsupport
