// A recorder of the private sound server's null sink that knows when each
// sample left the sink (monotonic clock), for the sound e2e tests:
//   velmor_monitor_recorder DIR pulse|pipewire
// writes the sink's monitor (48 kHz mono s16le) to DIR/clock.raw and after
// each read a line to DIR/clock.marks:
//   NOW_NS SAMPLES LEFT_AGO_NS
// when the read ended, the samples in the file then, and how long before
// NOW_NS the next sample left the sink ("-" while the server has not said;
// negative: it leaves later). Through PulseAudio that is the server's record
// latency: its null sink renders ahead of its timeline, and the monitor gets
// a sample as it is rendered. In PipeWire's graph the capture runs early in a
// cycle, before the sink (pw-profiler shows the order), and so gets the cycle
// the sink took the time before, which ended as this one began: the mark is
// the time since the cycle's start. It ends on SIGTERM or SIGINT, or when the
// server goes.
#include <cstdio>
#include <cstring>
#include <string>

#include "tests/support/monitor_recorder/recording.h"

namespace monitor {

volatile sig_atomic_t stopAsked = 0;

}  // namespace monitor

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[2], "pulse") != 0 && std::strcmp(argv[2], "pipewire") != 0)) {
    std::fprintf(stderr, "usage: velmor_monitor_recorder DIR pulse|pipewire\n");
    return 2;
  }
  monitor::Recording r(argv[1]);
  if (!r.Good()) {
    std::fprintf(stderr, "velmor_monitor_recorder: cannot write in %s\n", argv[1]);
    return 1;
  }
  signal(SIGTERM, [](int) { monitor::stopAsked = 1; });
  signal(SIGINT, [](int) { monitor::stopAsked = 1; });
  const bool started = std::strcmp(argv[2], "pulse") == 0 ? monitor::RecordPulse(r) : monitor::RecordPipeWire(r);
  if (!started) std::fprintf(stderr, "velmor_monitor_recorder: cannot record the %s server's monitor\n", argv[2]);
  return r.Close() && started ? 0 : 1;
}
