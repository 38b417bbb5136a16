// Tone requests on a timeline of their times, turned into samples: pure
// code, no device, no thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "platform/sound/synth.h"

namespace platform {

inline constexpr int64_t kNsPerS = 1'000'000'000;

// Split so that neither overflows however long a stream runs.
inline int64_t FramesToNs(int64_t frames, unsigned rate) {
  return frames / rate * kNsPerS + frames % rate * kNsPerS / rate;
}
// Frames from a time span, rounded up: a request takes effect at the first
// frame at or after it.
inline int64_t NsToFramesUp(int64_t ns, unsigned rate) {
  if (ns <= 0) return 0;
  int64_t whole = ns / kNsPerS * rate;
  int64_t part = ns % kNsPerS * rate;
  return whole + part / kNsPerS + (part % kNsPerS != 0);
}

// A start (hz > 0) or stop (hz 0) with the monotonic time it was asked for.
struct ToneEvent {
  int64_t ns = 0;
  uint16_t hz = 0;
};

// Requests turned into samples on a timeline of request times: the frame
// rendered next stands for the moment Time(), each following frame for one
// sample period later, and a request takes effect at the first frame at or
// after its time. Rendering late or in bursts therefore changes no length.
class ToneSchedule {
 public:
  ToneSchedule(unsigned rate, int64_t startNs);

  // Requests must come in time order.
  void Add(const ToneEvent& e) { events_.push_back(e); }
  // The request time of the next frame.
  int64_t Time() const;
  // The time of n frames from here.
  int64_t TimeAfter(int64_t frames) const;

  // Renders n frames. Returns the offset of the first note onset among them
  // or -1; *onsetAskedNs then gets the time that note was asked for.
  int Render(int16_t* out, int n, int64_t* onsetAskedNs = nullptr);
  // Nothing sounds and nothing is due before time ns.
  bool QuietUntil(int64_t ns) const;
  // Leaves out n frames of silence: time moves on, nothing is output. Only
  // while QuietUntil(TimeAfter(n)).
  void Skip(int64_t frames);
  // n frames of silence output without moving time on (the device ran low).
  void InsertSilence(int16_t* out, int n);
  // n frames of what sounds now, output without moving time on: a tone is
  // held on (the device starts again after running dry), silence stays
  // silence.
  void Hold(int16_t* out, int n) { synth_.Render(out, n); }
  // Takes every request before ns at once, so that time moves on to ns with
  // the state it would have then (after the output stalled for long).
  void JumpTo(int64_t ns);

  bool Idle() const { return synth_.Idle() && events_.empty() && !on_; }
  size_t Pending() const { return events_.size(); }
  // The time of the first request not yet taken, INT64_MAX when none.
  int64_t FirstPendingNs() const;
  const ToneSynth& Synth() const { return synth_; }

 private:
  void Take(const ToneEvent& e);

  ToneSynth synth_;
  unsigned rate_;
  int64_t originNs_;
  int64_t frame_ = 0;  // frames since originNs_
  std::deque<ToneEvent> events_;
  bool on_ = false;
  uint16_t hz_ = 0;
  uint32_t note_ = 0;
  int64_t lastStartNs_ = 0;
};

}  // namespace platform
