// The monitor of PipeWire's null sink, through a capture stream of the
// graph's own.
#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>
#include <spa/pod/builder.h>

#include "tests/support/monitor_recorder/recording.h"

namespace monitor {

namespace {

struct Capture {
  Recording* recording = nullptr;
  pw_main_loop* loop = nullptr;
  pw_stream* stream = nullptr;
  bool failed = false;
};

// On the data thread, a cycle at a time.
void OnProcess(void* data) {
  auto& c = *static_cast<Capture*>(data);
  pw_buffer* b = pw_stream_dequeue_buffer(c.stream);
  if (!b) return;
  const spa_data& d = b->buffer->datas[0];
  pw_time t{};
  const bool timed = pw_stream_get_time_n(c.stream, &t, sizeof t) == 0 && t.now > 0;
  const int64_t now = MonotonicNs();
  if (d.data && d.chunk) {
    c.recording->Append(static_cast<const char*>(d.data) + d.chunk->offset, d.chunk->size);
    // What came is the cycle that ended as this one began.
    if (timed)
      c.recording->Mark(now, now - t.now);
    else
      c.recording->MarkUnknown(now);
  }
  pw_stream_queue_buffer(c.stream, b);
}

void OnState(void* data, pw_stream_state, pw_stream_state state, const char*) {
  auto& c = *static_cast<Capture*>(data);
  if (state == PW_STREAM_STATE_ERROR || state == PW_STREAM_STATE_UNCONNECTED) {
    c.failed = true;
    pw_main_loop_quit(c.loop);
  }
}

}  // namespace

bool RecordPipeWire(Recording& r) {
  pw_init(nullptr, nullptr);
  Capture c;
  c.recording = &r;
  c.loop = pw_main_loop_new(nullptr);
  if (!c.loop) return false;
  // The game's cycle: a smaller one asked for here would make the graph's
  // cycles smaller for the game too.
  pw_properties* props =
      pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Capture", PW_KEY_STREAM_CAPTURE_SINK, "true",
                        PW_KEY_TARGET_OBJECT, "null", PW_KEY_NODE_LATENCY, "1024/48000", nullptr);
  pw_stream_events events{};
  events.version = PW_VERSION_STREAM_EVENTS;
  events.process = OnProcess;
  events.state_changed = OnState;
  c.stream = pw_stream_new_simple(pw_main_loop_get_loop(c.loop), "clock", props, &events, &c);
  bool started = c.stream != nullptr;
  if (started) {
    uint8_t pod[256];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(pod, sizeof pod);
    spa_audio_info_raw info{};
    info.format = SPA_AUDIO_FORMAT_S16;
    info.rate = 48000;
    info.channels = 1;
    const spa_pod* params[] = {spa_format_audio_raw_build(&b, SPA_PARAM_EnumFormat, &info)};
    const auto flags =
        pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_RT_PROCESS);
    started = pw_stream_connect(c.stream, PW_DIRECTION_INPUT, PW_ID_ANY, flags, params, 1) >= 0;
  }
  // Looks for a stop asked for now and then.
  spa_source* watch = pw_loop_add_timer(
      pw_main_loop_get_loop(c.loop),
      [](void* data, uint64_t) {
        auto& cap = *static_cast<Capture*>(data);
        if (stopAsked || !cap.recording->Good()) pw_main_loop_quit(cap.loop);
      },
      &c);
  timespec tick{0, 50'000'000};
  pw_loop_update_timer(pw_main_loop_get_loop(c.loop), watch, &tick, &tick, false);
  if (started) pw_main_loop_run(c.loop);
  if (c.stream) pw_stream_destroy(c.stream);
  pw_main_loop_destroy(c.loop);
  pw_deinit();
  return started && !(c.failed && !stopAsked);
}

}  // namespace monitor
