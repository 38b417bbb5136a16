// The monitor of PipeWire's null sink, through a capture stream of the
// graph's own.
#include "tests/support/monitor_recorder/recording.h"
#include "tests/support/pipewire_run/pipewire_run.h"

namespace monitor {

namespace {

// On the data thread, a cycle at a time.
void Take(pw_stream* s, void* data) {
  auto& r = *static_cast<Recording*>(data);
  pw_buffer* b = pw_stream_dequeue_buffer(s);
  if (!b) return;
  const spa_data& d = b->buffer->datas[0];
  pw_time t{};
  const bool timed = pw_stream_get_time_n(s, &t, sizeof t) == 0 && t.now > 0;
  const int64_t now = MonotonicNs();
  if (d.data && d.chunk) {
    r.Append(static_cast<const char*>(d.data) + d.chunk->offset, d.chunk->size);
    // What came is the cycle that ended as this one began.
    if (timed)
      r.Mark(now, now - t.now);
    else
      r.MarkUnknown(now);
  }
  pw_stream_queue_buffer(s, b);
}

}  // namespace

bool RecordPipeWire(Recording& r) {
  // The game's cycle: a smaller one asked for here would make the graph's
  // cycles smaller for the game too.
  pw_properties* props =
      pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Capture", PW_KEY_STREAM_CAPTURE_SINK, "true",
                        PW_KEY_TARGET_OBJECT, "null", PW_KEY_NODE_LATENCY, "1024/48000", nullptr);
  return pwrun::RunStream(PW_DIRECTION_INPUT, props, Take, &r, stopAsked);
}

}  // namespace monitor
