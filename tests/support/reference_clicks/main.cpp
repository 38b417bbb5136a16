// Reference clicks for the sound e2e tests' monitor clock:
//   velmor_reference_clicks FILE pulse|pipewire
// plays a click every half second on the private server's null sink and
// writes to FILE, for each, when it leaves the sink by the server's own
// figures for this stream and when it was written (monotonic nanoseconds).
// Through PulseAudio those are fresh playback figures, asked for just
// before the click is written; in PipeWire's graph the cycle's start and
// the click's place in the cycle. It ends on SIGTERM or SIGINT.
#include <cstdio>
#include <cstring>
#include <ctime>

#include "tests/support/reference_clicks/clicks.h"

namespace clicks {

volatile sig_atomic_t stopAsked = 0;

int64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

long Render(int16_t* out, long n, int64_t from) {
  long click = -1;
  for (long i = 0; i < n; ++i) {
    const int64_t frame = from + i, at = frame % kEvery;
    const bool on = frame >= kFirst && at < kLength;
    if (on && at == 0) click = i;
    out[i] = int16_t(on ? (at / 12 % 2 ? 20000 : -20000) : 0);
  }
  return click;
}

}  // namespace clicks

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[2], "pulse") != 0 && std::strcmp(argv[2], "pipewire") != 0)) {
    std::fprintf(stderr, "usage: velmor_reference_clicks FILE pulse|pipewire\n");
    return 2;
  }
  std::FILE* log = std::fopen(argv[1], "w");
  if (!log) return 1;
  std::setvbuf(log, nullptr, _IOLBF, 0);
  signal(SIGTERM, [](int) { clicks::stopAsked = 1; });
  signal(SIGINT, [](int) { clicks::stopAsked = 1; });
  const bool ok = std::strcmp(argv[2], "pulse") == 0 ? clicks::ClickPulse(log) : clicks::ClickPipeWire(log);
  if (!ok) std::fprintf(stderr, "velmor_reference_clicks: cannot play on the %s server\n", argv[2]);
  return std::fclose(log) == 0 && ok ? 0 : 1;
}
