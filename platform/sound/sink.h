// Where the engine's samples go: one sink per sound back-end, each unaware of
// the others. A push sink is written to by the engine's thread; a pull sink
// calls the engine's fill function from a thread of its own, once a cycle.
#pragma once

#include <cstdint>
#include <functional>

namespace platform {

// A stream's sizes in frames: the rate, what a write or a cycle takes, what
// the device holds, what the engine keeps queued in it, and what it sends on
// beyond each write to be written over by the next (0: none).
struct SinkShape {
  unsigned rate = 0;
  unsigned period = 0;
  unsigned buffer = 0;
  unsigned queue = 0;
  unsigned ahead = 0;
};

// Calls answer as ALSA's do: frames, or -EAGAIN (no room), -EPIPE (it ran
// dry), -EIO or another negative errno (broken).
class PushSink {
 public:
  virtual ~PushSink() = default;
  // Ready to start a stream, after the open or after it ran dry.
  virtual bool Prepare() = 0;
  // Frames it can take now.
  virtual long Room() = 0;
  // p[n, known) is what follows p[0, n) should nothing change (nullptr:
  // nothing known); a sink that sends frames ahead sends those.
  virtual long Write(const int16_t* p, unsigned long n, const int16_t* known) = 0;
  // 1 once there is room for a period (or it ran dry), 0 when ms passed
  // first, negative when broken.
  virtual int Wait(int ms) = 0;
  // After a failed write: 0 when it plays on, negative when broken.
  virtual int Recover(int err) = 0;
  // Frames queued ahead of what is heard now, the whole chain's.
  virtual long Delay() = 0;
  // Still playing what it holds.
  virtual bool Playing() = 0;
  // Holds the stream where it is, with what it holds, at no cost while held:
  // nothing of it plays and no thread wakes for it. False where it cannot.
  virtual bool Pause() { return false; }
  // Plays on from where it was held; false when it broke meanwhile.
  virtual bool Resume() { return false; }
};

// out: the n frames to fill; cycleNs: when this cycle began (monotonic);
// ahead: frames the device still plays before the first of these.
using CycleFill = std::function<void(int16_t* out, unsigned n, int64_t cycleNs, int64_t ahead)>;

class PullSink {
 public:
  // Once it returns, the fill function is not called again.
  virtual ~PullSink() = default;
  // False once the stream or its server broke.
  virtual bool Good() const = 0;
};

}  // namespace platform
