// The stream's loop.
#include "tests/support/pipewire_run/pipewire_run.h"

#include <spa/param/audio/format-utils.h>
#include <spa/pod/builder.h>

namespace pwrun {

namespace {

// Connects one stream and runs a main loop until a timer sees the caller's stop flag or the
// stream's state reports its end. The callbacks share this struct through their void pointer. It
// lives on RunStream's stack, so the stream and the loop are destroyed before that returns.
struct Run {
  pw_main_loop* loop = nullptr;
  pw_stream* stream = nullptr;
  void (*process)(pw_stream*, void*) = nullptr;
  void* data = nullptr;
  const volatile sig_atomic_t* stop = nullptr;
  bool failed = false;
};

void OnProcess(void* data) {
  auto& r = *static_cast<Run*>(data);
  r.process(r.stream, r.data);
}

void OnState(void* data, pw_stream_state, pw_stream_state state, const char*) {
  auto& r = *static_cast<Run*>(data);
  // Unconnected counts as well as an error, so that the loop does not run on after the server has
  // gone.
  if (state == PW_STREAM_STATE_ERROR || state == PW_STREAM_STATE_UNCONNECTED) {
    r.failed = true;
    pw_main_loop_quit(r.loop);
  }
}

bool Connect(Run& r, pw_direction direction) {
  uint8_t pod[256];
  spa_pod_builder b = SPA_POD_BUILDER_INIT(pod, sizeof pod);
  spa_audio_info_raw info{};
  info.format = SPA_AUDIO_FORMAT_S16;
  info.rate = 48000;
  info.channels = 1;
  const spa_pod* params[] = {spa_format_audio_raw_build(&b, SPA_PARAM_EnumFormat, &info)};
  // RT_PROCESS has OnProcess called directly on the data thread, not on the main loop; MAP_BUFFERS
  // lets it reach the samples through the buffer's data pointer.
  const auto flags = pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_RT_PROCESS);
  return pw_stream_connect(r.stream, direction, PW_ID_ANY, flags, params, 1) >= 0;
}

}  // namespace

bool RunStream(pw_direction direction, pw_properties* props, void (*process)(pw_stream*, void*), void* data,
               const volatile sig_atomic_t& stop) {
  pw_init(nullptr, nullptr);
  Run r;
  r.process = process;
  r.data = data;
  r.stop = &stop;
  r.loop = pw_main_loop_new(nullptr);
  if (!r.loop) return false;
  pw_stream_events events{};
  events.version = PW_VERSION_STREAM_EVENTS;
  events.process = OnProcess;
  events.state_changed = OnState;
  r.stream = pw_stream_new_simple(pw_main_loop_get_loop(r.loop), "velmor-test", props, &events, &r);
  const bool started = r.stream && Connect(r, direction);
  // Looks for the stop now and then.
  spa_source* watch = pw_loop_add_timer(
      pw_main_loop_get_loop(r.loop),
      [](void* d, uint64_t) {
        auto& run = *static_cast<Run*>(d);
        if (*run.stop) pw_main_loop_quit(run.loop);
      },
      &r);
  // First after 50 ms and then every 50 ms, relative to now. The flag is only polled, so a stop
  // takes up to about that long to be noticed.
  timespec tick{0, 50'000'000};
  pw_loop_update_timer(pw_main_loop_get_loop(r.loop), watch, &tick, &tick, false);
  if (started) pw_main_loop_run(r.loop);
  // The stream uses the loop and must go first.
  if (r.stream) pw_stream_destroy(r.stream);
  pw_main_loop_destroy(r.loop);
  pw_deinit();
  // Once stop is set, an end of the stream is no failure.
  return started && !(r.failed && !stop);
}

}  // namespace pwrun
