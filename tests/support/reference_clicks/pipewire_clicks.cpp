// Reference clicks in PipeWire's graph.
#include "tests/support/pipewire_run/pipewire_run.h"
#include "tests/support/reference_clicks/clicks.h"

namespace clicks {

namespace {

struct Writer {
  std::FILE* log = nullptr;
  int64_t frames = 0;
};

// On the data thread: the sink takes this cycle's frames in the same cycle,
// each leaving as far after the cycle's start as it stands in it.
void Fill(pw_stream* s, void* data) {
  auto& w = *static_cast<Writer*>(data);
  pw_buffer* b = pw_stream_dequeue_buffer(s);
  if (!b) return;
  spa_data& d = b->buffer->datas[0];
  if (!d.data) {
    pw_stream_queue_buffer(s, b);
    return;
  }
  long n = long(d.maxsize / sizeof(int16_t));
  if (b->requested > 0 && b->requested < uint64_t(n)) n = long(b->requested);
  pw_time t{};
  const bool timed = pw_stream_get_time_n(s, &t, sizeof t) == 0 && t.now > 0;
  const int64_t written = MonotonicNs();
  const long click = Render(static_cast<int16_t*>(d.data), n, w.frames);
  if (click >= 0 && timed) {
    const int64_t delay = t.rate.denom > 0 ? t.delay * 1'000'000'000LL * t.rate.num / t.rate.denom : 0;
    std::fprintf(w.log, "%lld %lld\n", (long long)(t.now + delay + click * 1'000'000'000LL / kRate),
                 (long long)written);
  }
  w.frames += n;
  d.chunk->offset = 0;
  d.chunk->stride = sizeof(int16_t);
  d.chunk->size = uint32_t(n * sizeof(int16_t));
  pw_stream_queue_buffer(s, b);
}

}  // namespace

bool ClickPipeWire(std::FILE* log) {
  Writer w;
  w.log = log;
  pw_properties* props = pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Playback",
                                           PW_KEY_NODE_LATENCY, "1024/48000", nullptr);
  return pwrun::RunStream(PW_DIRECTION_OUTPUT, props, Fill, &w, stopAsked);
}

}  // namespace clicks
