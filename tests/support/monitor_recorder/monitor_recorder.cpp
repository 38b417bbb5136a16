// A recorder of the private server's null sink monitor that knows when each
// sample reached it:
//   velmor_monitor_recorder DIR FRAMES
// appends the monitor (48 kHz mono s16le) to DIR/clock.raw in fragments of
// about FRAMES, and after each read a line to DIR/clock.marks:
//   MONOTONIC_NS SAMPLES LATENCY_US
// the monotonic clock when the read ended, the samples in the file then, and
// the server's record latency at that moment (how long ago the next sample
// was played, negative when it is still to be played; "-" while the server
// has not said). It ends on SIGTERM or SIGINT, or when the server goes.
#include <pulse/pulseaudio.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

volatile sig_atomic_t stop = 0;

void OnSignal(int) { stop = 1; }

int64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

struct Recording {
  std::FILE* raw = nullptr;
  std::FILE* marks = nullptr;
  int64_t samples = 0;
  bool failed = false;
};

void Take(pa_stream* s, Recording& r) {
  while (pa_stream_readable_size(s) > 0) {
    const void* data = nullptr;
    size_t bytes = 0;
    if (pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0) break;
    // A hole in the stream is silence in the file, so that the timeline
    // stays whole.
    static const std::vector<char> zeros(1 << 16, 0);
    for (size_t left = bytes; left > 0;) {
      const size_t n = std::min(left, zeros.size());
      if (std::fwrite(data ? static_cast<const char*>(data) + (bytes - left) : zeros.data(), 1, n, r.raw) != n)
        r.failed = true;
      left -= n;
    }
    r.samples += int64_t(bytes / 2);
    pa_stream_drop(s);
  }
  const int64_t now = MonotonicNs();
  pa_usec_t usec = 0;
  int negative = 0;
  if (pa_stream_get_latency(s, &usec, &negative) == 0)
    std::fprintf(r.marks, "%lld %lld %lld\n", (long long)now, (long long)r.samples,
                 (long long)(negative ? -int64_t(usec) : int64_t(usec)));
  else
    std::fprintf(r.marks, "%lld %lld -\n", (long long)now, (long long)r.samples);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: velmor_monitor_recorder DIR FRAMES\n");
    return 2;
  }
  const std::string dir = argv[1];
  const unsigned frames = unsigned(std::strtoul(argv[2], nullptr, 10));
  Recording r;
  r.raw = std::fopen((dir + "/clock.raw").c_str(), "wb");
  r.marks = std::fopen((dir + "/clock.marks").c_str(), "w");
  if (!r.raw || !r.marks || frames == 0) {
    std::fprintf(stderr, "velmor_monitor_recorder: cannot write in %s\n", dir.c_str());
    return 1;
  }
  signal(SIGTERM, OnSignal);
  signal(SIGINT, OnSignal);
  pa_mainloop* loop = pa_mainloop_new();
  pa_context* c = pa_context_new(pa_mainloop_get_api(loop), "clock");
  if (pa_context_connect(c, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return 1;
  while (pa_context_get_state(c) != PA_CONTEXT_READY) {
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(c)) || pa_mainloop_iterate(loop, 1, nullptr) < 0) return 1;
  }
  const pa_sample_spec spec{PA_SAMPLE_S16LE, 48000, 1};
  pa_stream* s = pa_stream_new(c, "clock", &spec, nullptr);
  pa_buffer_attr attr;
  std::memset(&attr, 0xff, sizeof attr);
  attr.fragsize = frames * 2;
  pa_stream_set_read_callback(
      s, [](pa_stream* st, size_t, void* u) { Take(st, *static_cast<Recording*>(u)); }, &r);
  const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING |
                                       PA_STREAM_AUTO_TIMING_UPDATE);
  if (pa_stream_connect_record(s, "null.monitor", &attr, flags) < 0) return 1;
  while (!stop && !r.failed) {
    if (pa_mainloop_iterate(loop, 1, nullptr) < 0) break;
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(s)) || !PA_CONTEXT_IS_GOOD(pa_context_get_state(c))) break;
  }
  pa_stream_disconnect(s);
  pa_stream_unref(s);
  pa_context_disconnect(c);
  pa_context_unref(c);
  pa_mainloop_free(loop);
  const bool ok = std::fclose(r.raw) == 0 && std::fclose(r.marks) == 0 && !r.failed;
  return ok ? 0 : 1;
}
