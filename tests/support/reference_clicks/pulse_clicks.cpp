// Reference clicks through PulseAudio.
#include <pulse/pulseaudio.h>
#include <sys/time.h>

#include <cstring>
#include <vector>

#include "tests/support/reference_clicks/clicks.h"

namespace clicks {

namespace {

// PulseAudio counts in bytes and Render in frames; this is one mono 16-bit sample, the factor
// between them.
constexpr size_t kFrameBytes = 2;

struct Writer {
  pa_mainloop* loop = nullptr;
  pa_stream* stream = nullptr;
  int64_t frames = 0;  // written
  std::vector<int16_t> buf = std::vector<int16_t>(kRate / 10);
};

// The server's figures, fresh: when the next frame written leaves the sink.
bool NextLeavesNs(Writer& w, int64_t* leavesNs) {
  bool waiting = true;
  pa_operation* o = pa_stream_update_timing_info(
      w.stream, [](pa_stream*, int, void* flag) { *static_cast<bool*>(flag) = false; }, &waiting);
  if (!o) return false;
  // The callback clears waiting from inside this loop, so it must be run here. If the loop fails
  // first, waiting stays true and the figures are refused below.
  while (waiting && pa_mainloop_iterate(w.loop, 1, nullptr) >= 0) {
  }
  pa_operation_unref(o);
  const pa_timing_info* ti = pa_stream_get_timing_info(w.stream);
  if (waiting || !ti) return false;
  timeval now{};
  gettimeofday(&now, nullptr);
  // While the stream plays, the sink has gone on draining since the figures were taken, so their
  // age comes off the delay. When it is not playing nothing has drained.
  const int64_t ageUs = ti->playing ? int64_t(pa_timeval_diff(&now, &ti->timestamp)) : 0;
  // Bytes written but not yet read by the sink, as time: 960 frames written with read_index at 960
  // leave 960 bytes, and 960 * 1000000 / 96000 is 10000 us.
  const int64_t queuedUs = (w.frames * int64_t(kFrameBytes) - ti->read_index) * 1'000'000 / (kRate * kFrameBytes);
  *leavesNs = MonotonicNs() + (int64_t(ti->sink_usec) + queuedUs - ageUs) * 1000;
  return true;
}

// Writes what there is room for.
bool WriteSome(Writer& w, std::FILE* log) {
  const size_t room = pa_stream_writable_size(w.stream);
  if (room == size_t(-1)) return false;
  const long n = long(std::min(room / kFrameBytes, w.buf.size()));
  // Under 240 frames (5 ms) nothing is written and the caller's loop comes round again.
  if (n < long(kRate / 200)) return true;
  const long click = Render(w.buf.data(), n, w.frames);
  int64_t leaves = 0;
  // Asked before the write and before w.frames moves on, so the figure is for frame 0 of this
  // block. The log line adds the click's offset in it: frame 120 is 2.5 ms later.
  if (click >= 0 && !NextLeavesNs(w, &leaves)) return false;
  const int64_t written = MonotonicNs();
  if (pa_stream_write(w.stream, w.buf.data(), size_t(n) * kFrameBytes, nullptr, 0, PA_SEEK_RELATIVE) < 0) return false;
  if (click >= 0)
    std::fprintf(log, "%lld %lld\n", (long long)(leaves + click * 1'000'000'000LL / kRate), (long long)written);
  w.frames += n;
  return true;
}

}  // namespace

bool ClickPulse(std::FILE* log) {
  Writer w;
  w.loop = pa_mainloop_new();
  pa_context* c = pa_context_new(pa_mainloop_get_api(w.loop), "clicks");
  bool ok = pa_context_connect(c, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
  while (ok && pa_context_get_state(c) != PA_CONTEXT_READY)
    ok = PA_CONTEXT_IS_GOOD(pa_context_get_state(c)) && pa_mainloop_iterate(w.loop, 1, nullptr) >= 0;
  if (ok) {
    const pa_sample_spec format{PA_SAMPLE_S16LE, kRate, 1};
    w.stream = pa_stream_new(c, "clicks", &format, nullptr);
    // 20 ms queued, as a low-latency player keeps.
    pa_buffer_attr attr;
    // All bits set is PulseAudio's mark for "server's choice", which holds for the fields not set
    // below.
    std::memset(&attr, 0xff, sizeof attr);
    attr.tlength = kRate / 50 * kFrameBytes;
    attr.minreq = kRate / 200 * kFrameBytes;
    ok = pa_stream_connect_playback(w.stream, "null", &attr, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr) >= 0;
  }
  while (ok && !stopAsked && pa_mainloop_iterate(w.loop, 1, nullptr) >= 0) {
    const pa_stream_state_t st = pa_stream_get_state(w.stream);
    if (!PA_STREAM_IS_GOOD(st)) break;
    if (st == PA_STREAM_READY) ok = WriteSome(w, log);
  }
  // The stream is null if the context never became ready. Release goes from stream to context to
  // loop, each resting on the next.
  if (w.stream) {
    pa_stream_disconnect(w.stream);
    pa_stream_unref(w.stream);
  }
  pa_context_disconnect(c);
  pa_context_unref(c);
  pa_mainloop_free(w.loop);
  return ok;
}

}  // namespace clicks
