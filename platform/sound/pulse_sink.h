// A playback stream straight to a PulseAudio server (or one that speaks its
// protocol), for the sound engine when its PCM leads there anyway.
#pragma once

#include <sys/time.h>

#include <cerrno>

#include <cstdint>
#include <functional>
#include <memory>
#include <deque>
#include <string>
#include <vector>

#include "platform/sound/sink.h"

struct pa_mainloop;
struct pa_context;
struct pa_stream;
struct pa_timing_info;
struct pa_operation;

namespace platform {

// 48 kHz mono, 16 bits, on a main loop of its own that only the calling
// thread runs, inside these calls: no thread of its own. ALSA's plugin for
// the same server runs one, which wakes about three times a period besides
// the writer. -EPIPE: the server ran dry since the last call; -EIO: it went
// away.
class PulseSink final : public PushSink {
 public:
  // Connects to server (empty: the one libpulse finds; it never starts one)
  // within waitMs, and learns which server it is. nullptr when that fails.
  static std::unique_ptr<PulseSink> Connect(const std::string& server, int waitMs);
  // Then the stream: it plays to device (empty: the server's default), once
  // up within waitMs. The server keeps up to buffer frames of it, starts
  // playing once it holds them all (and again after it ran dry) and grants
  // room a period at a time; beyond them, ahead frames of what would follow
  // the last write, written over by the next (0: none). false when that
  // fails.
  bool Open(unsigned rate, unsigned period, unsigned buffer, unsigned ahead, const std::string& device, int waitMs);
  ~PulseSink() override;
  PulseSink(const PulseSink&) = delete;
  PulseSink& operator=(const PulseSink&) = delete;

  // The server plays again by itself once it holds a buffer.
  bool Prepare() override { return Good(); }
  // What is sent ahead of a write, silence after what is known, is heard
  // only when the next write comes too late, in place of a hole.
  long Write(const int16_t* p, unsigned long n, const int16_t* known) override;
  long Room() override;
  int Wait(int ms) override;
  int Recover(int err) override { return err == -EPIPE ? 0 : err; }
  // The server's own figures: what is queued for it and its sink's delay.
  long Delay() override;
  bool Playing() override { return Good(); }
  // Corked: the server keeps the stream and its queue, and plays nothing of
  // it; this sink has no thread to wake.
  bool Pause() override { return Cork(true); }
  bool Resume() override;
  // Plays on: false once the server is gone.
  bool Good() const;
  // The server is PipeWire's pulse layer, on this machine.
  bool OnPipeWire() const { return onPipeWire_; }

 private:
  PulseSink() = default;
  // Runs the main loop until ready says so (1), or it failed (-1) or the
  // time is up (false then).
  bool Until(int64_t endUs, const std::function<int()>& ready);
  // Dispatches what the server sent, sends what is queued, without waiting.
  bool Pump();
  // The anchor to reckon the delay from, given that of the latest figures.
  int64_t Anchor(const ::pa_timing_info& ti, int64_t anchorUs);
  // Waits until endUs for the server to carry out o; false when it did not.
  bool Answered(pa_operation* o, int64_t endUs);
  // Corks or uncorks the stream: true once the server has.
  bool Cork(bool on);

  ::pa_mainloop* loop_ = nullptr;
  ::pa_context* context_ = nullptr;
  ::pa_stream* stream_ = nullptr;
  unsigned rate_ = 0, period_ = 0, ahead_ = 0;
  std::vector<int16_t> staging_;  // frames written, then those ahead
  bool underflow_ = false;
  bool onPipeWire_ = false;
  bool updating_ = false;    // fresh timing figures asked for
  int64_t startUs_ = 0;      // when the stream began, monotonic
  int64_t written_ = 0;      // bytes since the stream began: the server's write index
  int64_t knownDelay_ = -1;  // frames, from the latest usable figures
  // Of each recent set of figures: when the frame at its read index leaves
  // the sink, less the time of all frames before it (monotonic, us).
  std::deque<int64_t> anchorsUs_;
  timeval anchoredAt_{};  // the figures the latest anchor came from
};

}  // namespace platform
