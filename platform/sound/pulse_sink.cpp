// The sink straight to a PulseAudio server.
#include "platform/sound/pulse_sink.h"

#include <pulse/pulseaudio.h>
#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/sound/library.h"

namespace platform {
namespace {

int64_t NowUs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1000;
}

constexpr size_t kFrameBytes = 2;
// Timing figures older than this are asked for again, for so long after the
// stream began.
constexpr int64_t kFreshUs = 100'000;
constexpr int64_t kNewForUs = 3'000'000;
// Figures kept to find a graph cycle's beginning from.
constexpr size_t kAnchorsKept = 16;
// How long the server may take to answer a cork or a request for figures.
constexpr int64_t kAnswerUs = 200'000;

// libpulse is loaded only when a PCM leads to a PulseAudio server: linked,
// every start mapped it and the two dozen libraries it pulls in.
// clang-format off
#define VELMOR_PULSE_CALLS(X) \
  X(pa_context_connect) \
  X(pa_context_disconnect) \
  X(pa_context_get_server_info) \
  X(pa_context_get_state) \
  X(pa_context_is_local) \
  X(pa_context_new) \
  X(pa_context_unref) \
  X(pa_mainloop_dispatch) \
  X(pa_mainloop_free) \
  X(pa_mainloop_get_api) \
  X(pa_mainloop_iterate) \
  X(pa_mainloop_new) \
  X(pa_mainloop_poll) \
  X(pa_mainloop_prepare) \
  X(pa_operation_get_state) \
  X(pa_operation_unref) \
  X(pa_stream_connect_playback) \
  X(pa_stream_cork) \
  X(pa_stream_disconnect) \
  X(pa_stream_get_state) \
  X(pa_stream_get_timing_info) \
  X(pa_stream_new) \
  X(pa_stream_set_underflow_callback) \
  X(pa_stream_unref) \
  X(pa_stream_update_timing_info) \
  X(pa_stream_writable_size) \
  X(pa_stream_write) \
  X(pa_timeval_diff)
// clang-format on

struct Api {
  VELMOR_PULSE_CALLS(VELMOR_CALL_FIELD)
};

bool FillApi(void* lib, Api& api) {
  bool ok = true;
  VELMOR_PULSE_CALLS(VELMOR_CALL_LOAD)
  return ok;
}

// Loaded once, at the first stream.
const Api* LoadApi() {
  static const Api* loaded = LoadCalls<Api>("libpulse.so.0", FillApi);
  return loaded;
}

// Only once LoadApi has succeeded.
const Api& Pa() { return *LoadApi(); }

}  // namespace

bool PulseSink::Until(int64_t endUs, const std::function<int()>& ready) {
  for (;;) {
    const int r = ready();
    if (r != 0) return r > 0;
    const int64_t left = endUs - NowUs();
    if (left <= 0) return false;
    if (Pa().pa_mainloop_prepare(loop_, int(std::min<int64_t>(left, 100'000))) < 0 || Pa().pa_mainloop_poll(loop_) < 0 ||
        Pa().pa_mainloop_dispatch(loop_) < 0)
      return false;
  }
}

std::unique_ptr<PulseSink> PulseSink::Connect(const std::string& server, int waitMs) {
  if (!LoadApi()) return nullptr;
  std::unique_ptr<PulseSink> s(new PulseSink());
  s->loop_ = Pa().pa_mainloop_new();
  // Any failure: nullptr, and the caller keeps to the PCM.
  if (!s->loop_) return nullptr;
  s->context_ = Pa().pa_context_new(Pa().pa_mainloop_get_api(s->loop_), "velmor");
  if (!s->context_) return nullptr;
  // A server that is not there is not started for the game.
  if (Pa().pa_context_connect(s->context_, server.empty() ? nullptr : server.c_str(), PA_CONTEXT_NOAUTOSPAWN,
                              nullptr) < 0)
    return nullptr;
  const int64_t end = NowUs() + int64_t(waitMs) * 1000;
  const bool connected = s->Until(end, [&] {
    const pa_context_state_t st = Pa().pa_context_get_state(s->context_);
    return st == PA_CONTEXT_READY ? 1 : PA_CONTEXT_IS_GOOD(st) ? 0
                                                               : -1;
  });
  if (!connected) return nullptr;
  // Which server answers: PipeWire's pulse layer is one way into a graph
  // that the caller may rather reach itself, before any stream is made.
  pa_operation* info = Pa().pa_context_get_server_info(
      s->context_,
      [](pa_context* c, const pa_server_info* i, void* self) {
        auto* me = static_cast<PulseSink*>(self);
        me->onPipeWire_ = i && i->server_name && std::strstr(i->server_name, "PipeWire") && Pa().pa_context_is_local(c) == 1;
      },
      s.get());
  if (!s->Answered(info, end)) return nullptr;
  return s;
}

bool PulseSink::Open(unsigned rate, unsigned period, unsigned buffer, unsigned ahead, const std::string& device,
                     int waitMs) {
  rate_ = rate;
  period_ = period;
  ahead_ = ahead;
  const pa_sample_spec format{PA_SAMPLE_S16LE, rate, 1};
  stream_ = Pa().pa_stream_new(context_, "tones", &format, nullptr);
  if (!stream_) return false;
  Pa().pa_stream_set_underflow_callback(
      stream_, [](pa_stream*, void* self) { static_cast<PulseSink*>(self)->underflow_ = true; }, this);
  pa_buffer_attr attr{};
  attr.maxlength = uint32_t(-1);
  // What is sent ahead counts against the server's target, not the room.
  attr.tlength = uint32_t((buffer + ahead) * kFrameBytes);
  attr.prebuf = uint32_t(buffer * kFrameBytes);
  attr.minreq = uint32_t(period * kFrameBytes);
  attr.fragsize = uint32_t(-1);
  // As ALSA's plugin asks: the sink's own latency fitted to a period, and
  // timing figures that the server refreshes now and then by itself.
  const auto flags =
      pa_stream_flags_t(PA_STREAM_EARLY_REQUESTS | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
  if (Pa().pa_stream_connect_playback(stream_, device.empty() ? nullptr : device.c_str(), &attr, flags, nullptr,
                                      nullptr) < 0)
    return false;
  const bool ready = Until(NowUs() + int64_t(waitMs) * 1000, [&] {
    const pa_stream_state_t st = Pa().pa_stream_get_state(stream_);
    return st == PA_STREAM_READY ? 1 : PA_STREAM_IS_GOOD(st) ? 0
                                                             : -1;
  });
  if (!ready) return false;
  startUs_ = NowUs();
  return true;
}

PulseSink::~PulseSink() {
  if (stream_) {
    Pa().pa_stream_disconnect(stream_);
    Pa().pa_stream_unref(stream_);
  }
  if (context_) {
    Pa().pa_context_disconnect(context_);
    Pa().pa_context_unref(context_);
  }
  if (loop_) Pa().pa_mainloop_free(loop_);
}

bool PulseSink::Good() const {
  return stream_ && Pa().pa_context_get_state(context_) == PA_CONTEXT_READY &&
         Pa().pa_stream_get_state(stream_) == PA_STREAM_READY;
}

bool PulseSink::Pump() {
  while (Pa().pa_mainloop_iterate(loop_, 0, nullptr) > 0) {
  }
  return Good();
}

bool PulseSink::Answered(pa_operation* o, int64_t endUs) {
  if (!o) return false;
  const bool done = Until(endUs, [&] { return Pa().pa_operation_get_state(o) == PA_OPERATION_RUNNING ? 0 : 1; });
  Pa().pa_operation_unref(o);
  return done;
}

bool PulseSink::Cork(bool on) {
  // Uncorked, the sink plays it from a new point in its cycle.
  anchorsUs_.clear();
  return Pump() && Answered(Pa().pa_stream_cork(stream_, on ? 1 : 0, nullptr, nullptr), NowUs() + kAnswerUs) && Good();
}

bool PulseSink::Resume() {
  if (!Cork(false)) return false;
  // The figures from before the pause say nothing of now: fresh ones at
  // once, and often for a while, as for a new stream.
  startUs_ = NowUs();
  return Answered(Pa().pa_stream_update_timing_info(stream_, nullptr, nullptr), NowUs() + kAnswerUs) && Good();
}

long PulseSink::Write(const int16_t* p, unsigned long n, const int16_t* known) {
  if (!Pump()) return -EIO;
  if (underflow_) {
    underflow_ = false;
    return -EPIPE;
  }
  const size_t room = Pa().pa_stream_writable_size(stream_);
  if (room == size_t(-1)) return -EIO;
  const unsigned long frames = std::min<unsigned long>(n, room / kFrameBytes);
  if (frames == 0) return -EAGAIN;
  if (ahead_ == 0) {
    if (Pa().pa_stream_write(stream_, p, frames * kFrameBytes, nullptr, 0, PA_SEEK_RELATIVE) < 0) return -EIO;
  } else {
    // Over what was sent ahead last time (after every write): the frames,
    // then what follows them, in one message.
    const int16_t* const end = known ? known : p + n;
    const long follows = std::min<long>(end - (p + frames), long(ahead_));
    staging_.assign(p, p + frames + follows);
    staging_.resize(frames + ahead_, 0);
    const int64_t back = written_ > 0 ? int64_t(ahead_ * kFrameBytes) : 0;
    if (Pa().pa_stream_write(stream_, staging_.data(), staging_.size() * kFrameBytes, nullptr, -back, PA_SEEK_RELATIVE) <
        0)
      return -EIO;
  }
  written_ += int64_t(frames * kFrameBytes);
  // Sent now, by this thread: no other wakes for it.
  if (!Pump()) return -EIO;
  return long(frames);
}

long PulseSink::Room() {
  if (!Pump()) return -EIO;
  const size_t room = Pa().pa_stream_writable_size(stream_);
  return room == size_t(-1) ? -EIO : long(room / kFrameBytes);
}

int PulseSink::Wait(int ms) {
  const int64_t end = NowUs() + int64_t(ms) * 1000;
  for (;;) {
    const long room = Room();
    if (room < 0) return -EIO;
    if (underflow_ || room >= long(period_)) return 1;
    const int64_t left = end - NowUs();
    if (left <= 0) return 0;
    if (Pa().pa_mainloop_prepare(loop_, int(left)) < 0 || Pa().pa_mainloop_poll(loop_) < 0 ||
        Pa().pa_mainloop_dispatch(loop_) < 0)
      return -EIO;
  }
}

long PulseSink::Delay() {
  if (!Pump()) return 0;
  // From the server's last figures, moved on by the time since: libpulse's
  // own estimate (pa_stream_get_latency) drifted by tens of milliseconds
  // over a tune with writes a period apart, where these stay true.
  const pa_timing_info* ti = Pa().pa_stream_get_timing_info(stream_);
  // Without figures, the last delay worked out; before the first, all that
  // was written, as nothing is known to have played (0 passed a fresh stream
  // for one that holds nothing).
  if (!ti || ti->read_index_corrupt) return long(knownDelay_ >= 0 ? knownDelay_ : written_ / int64_t(kFrameBytes));
  timeval now{};
  gettimeofday(&now, nullptr);
  const int64_t ageUs = int64_t(Pa().pa_timeval_diff(&now, &ti->timestamp));
  // libpulse asks for fresh figures ever more rarely (seconds apart, and
  // through PipeWire's pulse layer the read index moves in steps), and a
  // guess from old ones left a stream's first tune 60 ms late now and then:
  // while the stream is new, ask every 100 ms. Later the server's own
  // updates do (asking all along cost the server half a percent of a core).
  if (ageUs > kFreshUs && !updating_ && NowUs() - startUs_ < kNewForUs) {
    pa_operation* o = Pa().pa_stream_update_timing_info(
        stream_, [](pa_stream*, int, void* self) { static_cast<PulseSink*>(self)->updating_ = false; }, this);
    if (o) {
      updating_ = true;
      Pa().pa_operation_unref(o);
    }
  }
  const int64_t elapsedUs = ti->playing ? ageUs : 0;
  const int64_t bytesPerS = int64_t(rate_ * kFrameBytes), nowUs = NowUs();
  const int64_t anchorUs =
      Anchor(*ti, nowUs - elapsedUs + int64_t(ti->sink_usec) - ti->read_index * 1'000'000 / bytesPerS);
  const int64_t us = std::max<int64_t>(0, written_ * 1'000'000 / bytesPerS + anchorUs - nowUs);
  knownDelay_ = us * int64_t(rate_) / 1'000'000;
  return long(knownDelay_);
}

// PulseAudio's read index moves on as its sink renders, and its figures hold
// as they come. PipeWire's pulse layer moves it a whole graph cycle at a time,
// as the cycle begins, and says nothing of the cycle: figures taken later in
// the cycle put the next frame's leaving too early, by up to a cycle (the
// sound test printed 37 ms where the sink played the notes 43 ms after their
// requests). The latest anchor of its recent figures is the one taken just
// before a cycle began, the true one.
int64_t PulseSink::Anchor(const pa_timing_info& ti, int64_t anchorUs) {
  if (!onPipeWire_) return anchorUs;
  // After an underrun the sink plays again from a new point.
  if (!ti.playing || underflow_) anchorsUs_.clear();
  if (ti.playing && (anchorsUs_.empty() || ti.timestamp.tv_sec != anchoredAt_.tv_sec ||
                     ti.timestamp.tv_usec != anchoredAt_.tv_usec)) {
    anchoredAt_ = ti.timestamp;
    anchorsUs_.push_back(anchorUs);
    if (anchorsUs_.size() > kAnchorsKept) anchorsUs_.pop_front();
  }
  return anchorsUs_.empty() ? anchorUs : *std::max_element(anchorsUs_.begin(), anchorsUs_.end());
}

}  // namespace platform
