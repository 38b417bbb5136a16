// The sink in a PipeWire graph.
#include "platform/sound/pipewire_sink.h"

#include <pipewire/impl-module.h>
#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>
#include <spa/pod/builder.h>

#include <atomic>
#include <cerrno>

#include "platform/sound/library.h"

namespace platform {

namespace {

// libpipewire is loaded only when a PCM leads to PipeWire: linked, it cost
// every other way half a MiB.
// clang-format off
#define VELMOR_PIPEWIRE_CALLS(X) \
  X(pw_init) \
  X(pw_log_set_level) \
  X(pw_thread_loop_new) \
  X(pw_thread_loop_get_loop) \
  X(pw_thread_loop_start) \
  X(pw_thread_loop_lock) \
  X(pw_thread_loop_unlock) \
  X(pw_thread_loop_stop) \
  X(pw_thread_loop_destroy) \
  X(pw_thread_loop_signal) \
  X(pw_thread_loop_get_time) \
  X(pw_thread_loop_timed_wait_full) \
  X(pw_context_new) \
  X(pw_context_add_spa_lib) \
  X(pw_context_load_module) \
  X(pw_context_connect) \
  X(pw_context_destroy) \
  X(pw_properties_new) \
  X(pw_properties_set) \
  X(pw_core_disconnect) \
  X(pw_stream_new) \
  X(pw_stream_add_listener) \
  X(pw_stream_connect) \
  X(pw_stream_destroy) \
  X(pw_stream_dequeue_buffer) \
  X(pw_stream_queue_buffer) \
  X(pw_stream_get_time_n)
// clang-format on

struct Api {
  VELMOR_PIPEWIRE_CALLS(VELMOR_CALL_FIELD)
};

bool FillApi(void* lib, Api& api) {
  bool ok = true;
  VELMOR_PIPEWIRE_CALLS(VELMOR_CALL_LOAD)
  if (!ok) return false;
  api.pw_init(nullptr, nullptr);
  // Its log would write over the game's screen.
  api.pw_log_set_level(SPA_LOG_LEVEL_NONE);
  return true;
}

// Loaded once, at the first stream.
const Api* LoadApi() {
  static const Api* loaded = LoadCalls<Api>("libpipewire-0.3.so.0", FillApi);
  return loaded;
}

// Only once LoadApi has succeeded.
const Api& Pw() { return *LoadApi(); }

}  // namespace

struct PipeWireSink::Impl {
  pw_thread_loop* loop = nullptr;
  pw_context* context = nullptr;
  pw_core* core = nullptr;
  pw_stream* stream = nullptr;
  spa_hook streamHook{};
  spa_hook coreHook{};
  pw_stream_events streamEvents{};
  pw_core_events coreEvents{};
  CycleFill fill;
  std::function<void()> onBroken;
  unsigned rate = 0;
  pw_stream_state state = PW_STREAM_STATE_UNCONNECTED;  // under the loop's lock
  std::atomic<bool> broken{false};

  bool MakeStream(unsigned quantum, const std::string& node);
  static void OnProcess(void* data);
  static void OnState(void* data, pw_stream_state, pw_stream_state state, const char*);
  static void OnCoreError(void* data, uint32_t id, int, int res, const char*);

  void Break() {
    if (!broken.exchange(true) && onBroken) onBroken();
  }

  ~Impl() {
    if (!loop) return;
    Pw().pw_thread_loop_lock(loop);
    // Going away is no failure to report.
    onBroken = nullptr;
    // Takes the stream out of the data thread's loop before it returns.
    if (stream) Pw().pw_stream_destroy(stream);
    if (core) Pw().pw_core_disconnect(core);
    Pw().pw_thread_loop_unlock(loop);
    Pw().pw_thread_loop_stop(loop);
    if (context) Pw().pw_context_destroy(context);
    Pw().pw_thread_loop_destroy(loop);
  }
};

void PipeWireSink::Impl::OnProcess(void* data) {
  auto& d = *static_cast<Impl*>(data);
  pw_buffer* b = Pw().pw_stream_dequeue_buffer(d.stream);
  if (!b) return;
  spa_data& sd = b->buffer->datas[0];
  if (!sd.data) {
    Pw().pw_stream_queue_buffer(d.stream, b);
    return;
  }
  uint32_t n = sd.maxsize / sizeof(int16_t);
  if (b->requested > 0 && b->requested < n) n = uint32_t(b->requested);
  pw_time t{};
  int64_t cycleNs = 0, ahead = 0;
  if (Pw().pw_stream_get_time_n(d.stream, &t, sizeof t) == 0) {
    cycleNs = t.now;
    // The device's delay is counted in its own clock's ticks.
    if (t.rate.denom > 0 && t.delay > 0) ahead = t.delay * int64_t(d.rate) * t.rate.num / t.rate.denom;
  }
  d.fill(static_cast<int16_t*>(sd.data), n, cycleNs, ahead);
  sd.chunk->offset = 0;
  sd.chunk->stride = sizeof(int16_t);
  sd.chunk->size = n * sizeof(int16_t);
  Pw().pw_stream_queue_buffer(d.stream, b);
}

void PipeWireSink::Impl::OnState(void* data, pw_stream_state, pw_stream_state state, const char*) {
  auto& d = *static_cast<Impl*>(data);
  const bool wasUp = d.state == PW_STREAM_STATE_PAUSED || d.state == PW_STREAM_STATE_STREAMING;
  d.state = state;
  if (state == PW_STREAM_STATE_ERROR || (wasUp && state == PW_STREAM_STATE_UNCONNECTED)) d.Break();
  Pw().pw_thread_loop_signal(d.loop, false);
}

void PipeWireSink::Impl::OnCoreError(void* data, uint32_t id, int, int res, const char*) {
  auto& d = *static_cast<Impl*>(data);
  // The server hung up, or took the stream away.
  if (id == PW_ID_CORE && res == -EPIPE) d.Break();
  Pw().pw_thread_loop_signal(d.loop, false);
}

// The stream, asking for cycles of quantum frames, to node (empty: the
// default); with the loop locked.
bool PipeWireSink::Impl::MakeStream(unsigned quantum, const std::string& node) {
  char latency[32];
  snprintf(latency, sizeof latency, "%u/%u", quantum, rate);
  pw_properties* props = Pw().pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Playback",
                                                PW_KEY_MEDIA_ROLE, "Game", PW_KEY_NODE_LATENCY, latency, nullptr);
  if (!node.empty()) Pw().pw_properties_set(props, PW_KEY_TARGET_OBJECT, node.c_str());
  stream = Pw().pw_stream_new(core, "tones", props);
  if (!stream) return false;
  streamEvents.version = PW_VERSION_STREAM_EVENTS;
  streamEvents.state_changed = OnState;
  streamEvents.process = OnProcess;
  Pw().pw_stream_add_listener(stream, &streamHook, &streamEvents, this);

  uint8_t pod[256];
  spa_pod_builder b = SPA_POD_BUILDER_INIT(pod, sizeof pod);
  spa_audio_info_raw info{};
  info.format = SPA_AUDIO_FORMAT_S16;
  info.rate = rate;
  info.channels = 1;
  const spa_pod* params[] = {spa_format_audio_raw_build(&b, SPA_PARAM_EnumFormat, &info)};
  // Filled on the data thread itself: no other thread wakes for a cycle.
  const auto flags =
      pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_RT_PROCESS);
  return Pw().pw_stream_connect(stream, PW_DIRECTION_OUTPUT, PW_ID_ANY, flags, params, 1) >= 0;
}

PipeWireSink::PipeWireSink(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
PipeWireSink::~PipeWireSink() = default;

bool PipeWireSink::Good() const { return !impl_->broken.load(); }

std::unique_ptr<PipeWireSink> PipeWireSink::Connect(unsigned rate, unsigned quantum, const std::string& server,
                                                    const std::string& node, int waitMs, CycleFill fill,
                                                    std::function<void()> broken) {
  if (!LoadApi()) return nullptr;
  auto d = std::make_unique<Impl>();
  d->fill = std::move(fill);
  d->onBroken = std::move(broken);
  d->rate = rate;
  d->loop = Pw().pw_thread_loop_new("velmor-pw", nullptr);
  // Any failure: nullptr, and the caller keeps to the PCM.
  if (!d->loop) return nullptr;
  // The plain client configuration: its data thread is not made real-time.
  // Where that is granted, a real-time thread cost more than twice the CPU
  // here (woken from another CPU each cycle), and held up no better under
  // load.
  // Of the client configuration only what a playback stream needs: the
  // others (session manager, metadata, devices) cost 0.4 MiB of memory. Nor
  // its D-Bus support (for real-time priority, not asked for here): with
  // libdbus, libsystemd and their compression and crypto libraries 0.9 MiB.
  d->context = Pw().pw_context_new(Pw().pw_thread_loop_get_loop(d->loop),
                                   Pw().pw_properties_new(PW_KEY_CONFIG_NAME, "null", "support.dbus", "false", nullptr),
                                   0);
  if (!d->context) return nullptr;
  Pw().pw_context_add_spa_lib(d->context, "audio.convert.*", "audioconvert/libspa-audioconvert");
  Pw().pw_context_add_spa_lib(d->context, "support.*", "support/libspa-support");
  for (const char* module :
       {"libpipewire-module-protocol-native", "libpipewire-module-client-node", "libpipewire-module-adapter"})
    if (!Pw().pw_context_load_module(d->context, module, nullptr, nullptr)) return nullptr;
  if (Pw().pw_thread_loop_start(d->loop) < 0) return nullptr;

  Pw().pw_thread_loop_lock(d->loop);
  // Unlocked on every way out.
  struct Unlock {
    pw_thread_loop* l;
    ~Unlock() { Pw().pw_thread_loop_unlock(l); }
  } unlock{d->loop};
  pw_properties* remote = Pw().pw_properties_new(nullptr, nullptr);
  if (!server.empty()) Pw().pw_properties_set(remote, PW_KEY_REMOTE_NAME, server.c_str());
  d->core = Pw().pw_context_connect(d->context, remote, 0);
  if (!d->core) return nullptr;
  d->coreEvents.version = PW_VERSION_CORE_EVENTS;
  d->coreEvents.error = Impl::OnCoreError;
  pw_core_add_listener(d->core, &d->coreHook, &d->coreEvents, d.get());

  if (!d->MakeStream(quantum, node)) return nullptr;

  // Up once the server has made its node; the session manager links it when
  // it gets to it, and the cycles begin then.
  timespec until{};
  Pw().pw_thread_loop_get_time(d->loop, &until, int64_t(waitMs) * SPA_NSEC_PER_MSEC);
  while (d->state != PW_STREAM_STATE_PAUSED && d->state != PW_STREAM_STATE_STREAMING) {
    if (d->broken.load() || d->state == PW_STREAM_STATE_ERROR) return nullptr;
    if (Pw().pw_thread_loop_timed_wait_full(d->loop, &until) != 0) return nullptr;
  }
  return std::unique_ptr<PipeWireSink>(new PipeWireSink(std::move(d)));
}

}  // namespace platform
