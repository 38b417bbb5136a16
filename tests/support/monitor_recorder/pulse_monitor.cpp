// The monitor of PulseAudio's null sink, through a record stream.
#include <pulse/pulseaudio.h>

#include <cstring>

#include "tests/support/monitor_recorder/recording.h"

namespace monitor {

namespace {

// Small fragments: the server's figures come fresh with each (they drifted
// by milliseconds over a tune in fragments of 21 ms).
constexpr unsigned kFragmentFrames = 96;

// Called from the read callback, inside pa_mainloop_iterate. It empties the stream before it
// writes its one mark, so that the sample count and the latency both speak of the next sample to
// come.
void Take(pa_stream* s, Recording& r) {
  while (pa_stream_readable_size(s) > 0) {
    const void* data = nullptr;
    size_t bytes = 0;
    // No data but a byte count is a hole, which Append fills with silence and which must be
    // dropped like data; no bytes means an empty buffer.
    if (pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0) break;
    r.Append(data, bytes);
    pa_stream_drop(s);
  }
  const int64_t now = MonotonicNs();
  pa_usec_t usec = 0;
  int negative = 0;
  if (pa_stream_get_latency(s, &usec, &negative) == 0)
    r.Mark(now, (negative ? -1 : 1) * int64_t(usec) * 1000);
  else
    r.MarkUnknown(now);
}

}  // namespace

bool RecordPulse(Recording& r) {
  pa_mainloop* loop = pa_mainloop_new();
  pa_context* c = pa_context_new(pa_mainloop_get_api(loop), "clock");
  bool started = pa_context_connect(c, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
  // Connecting goes on in the background, so the loop is turned until the context is ready or has
  // failed.
  while (started && pa_context_get_state(c) != PA_CONTEXT_READY)
    started = PA_CONTEXT_IS_GOOD(pa_context_get_state(c)) && pa_mainloop_iterate(loop, 1, nullptr) >= 0;
  pa_stream* s = nullptr;
  if (started) {
    const pa_sample_spec format{PA_SAMPLE_S16LE, 48000, 1};
    s = pa_stream_new(c, "clock", &format, nullptr);
    pa_buffer_attr attr;
    // All bits set means "server's default" in each field; only fragsize is then chosen, 96 * 2 =
    // 192 bytes or 2 ms.
    std::memset(&attr, 0xff, sizeof attr);
    attr.fragsize = kFragmentFrames * 2;
    pa_stream_set_read_callback(
        s, [](pa_stream* st, size_t, void* u) { Take(st, *static_cast<Recording*>(u)); }, &r);
    const auto flags =
        pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
    started = pa_stream_connect_record(s, "null.monitor", &attr, flags) >= 0;
  }
  // Losing the server here only ends the recording: started stays true.
  while (started && !stopAsked && r.Good() && pa_mainloop_iterate(loop, 1, nullptr) >= 0)
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(s)) || !PA_CONTEXT_IS_GOOD(pa_context_get_state(c))) break;
  // The stream goes before its context, and the context before the loop that serves both.
  if (s) {
    pa_stream_disconnect(s);
    pa_stream_unref(s);
  }
  pa_context_disconnect(c);
  pa_context_unref(c);
  pa_mainloop_free(loop);
  return started;
}

}  // namespace monitor
