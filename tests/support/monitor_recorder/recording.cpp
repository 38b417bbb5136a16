// The recorder's files.
#include "tests/support/monitor_recorder/recording.h"

#include <ctime>
#include <vector>

namespace monitor {

// Writes the samples to one file and the marks to another, tied together by samples_, the count
// appended so far. A mark speaks of the sample after that count, so Append comes before the mark
// for the same read. A failed sample write is remembered until Close reports it.
int64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

Recording::Recording(const std::string& dir)
    : raw_(std::fopen((dir + "/clock.raw").c_str(), "wb")), marks_(std::fopen((dir + "/clock.marks").c_str(), "w")) {}

Recording::~Recording() { Close(); }

void Recording::Append(const void* data, size_t bytes) {
  // Silence for holes, written in blocks of at most 65536 bytes.
  static const std::vector<char> zeros(1 << 16, 0);
  for (size_t done = 0; done < bytes;) {
    const size_t n = std::min(bytes - done, zeros.size());
    const void* from = data ? static_cast<const char*>(data) + done : zeros.data();
    if (std::fwrite(from, 1, n, raw_) != n) failed_ = true;
    done += n;
  }
  samples_ += int64_t(bytes / 2);
}

void Recording::Mark(int64_t nowNs, int64_t leftAgoNs) {
  std::fprintf(marks_, "%lld %lld %lld\n", (long long)nowNs, (long long)samples_, (long long)leftAgoNs);
}

void Recording::MarkUnknown(int64_t nowNs) {
  std::fprintf(marks_, "%lld %lld -\n", (long long)nowNs, (long long)samples_);
}

bool Recording::Close() {
  bool ok = !failed_;
  if (raw_ && std::fclose(raw_) != 0) ok = false;
  if (marks_ && std::fclose(marks_) != 0) ok = false;
  // With the pointers cleared, the destructor's Close after an explicit one closes nothing twice.
  raw_ = marks_ = nullptr;
  return ok;
}

}  // namespace monitor
