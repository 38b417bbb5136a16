// What the monitor recorder writes: the samples, and marks that tell when
// they left the sink.
#pragma once

#include <signal.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace monitor {

int64_t MonotonicNs();

class Recording {
 public:
  // DIR/clock.raw and DIR/clock.marks.
  explicit Recording(const std::string& dir);
  ~Recording();
  Recording(const Recording&) = delete;
  Recording& operator=(const Recording&) = delete;

  bool Good() const { return raw_ && marks_ && !failed_; }
  // bytes of 16-bit samples; nullptr: as many of silence (a hole).
  void Append(const void* data, size_t bytes);
  // The next sample to come left the sink leftAgoNs before now (negative:
  // it leaves that much later).
  void Mark(int64_t nowNs, int64_t leftAgoNs);
  // The marks' own time: nothing known yet.
  void MarkUnknown(int64_t nowNs);
  // Flushes and closes; false when anything failed.
  bool Close();

 private:
  std::FILE* raw_ = nullptr;
  std::FILE* marks_ = nullptr;
  int64_t samples_ = 0;
  bool failed_ = false;
};

// Set by SIGTERM and SIGINT.
extern volatile sig_atomic_t stopAsked;

// Records the null sink's monitor until asked to stop or the server goes;
// false when it could not start.
bool RecordPulse(Recording& r);
bool RecordPipeWire(Recording& r);

}  // namespace monitor
