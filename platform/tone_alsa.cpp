// The ALSA tone device and the renderer of its samples.
#include "platform/tone_alsa.h"

#include <alsa/asoundlib.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <algorithm>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <numbers>
#include <thread>

#include "platform/sound/pipewire_stream.h"
#include "platform/sound/pulse_stream.h"

namespace platform {

// ---------------------------------------------------------------- renderer

ToneSynth::ToneSynth(unsigned rate)
    : rate_(rate),
      rampLen_(std::max(1, int(int64_t(rate) * kRampUs / 1'000'000))),
      gapFrames_(uint64_t(rate) * kRepeatGapUs / 1'000'000) {
  // Strictly between 0 and 1, so the ramps meet silence and full level
  // without a step.
  ramp_.resize(rampLen_);
  for (int i = 0; i < rampLen_; ++i)
    ramp_[i] = float(0.5 - 0.5 * std::cos(std::numbers::pi * (i + 1) / (rampLen_ + 1)));
}

void ToneSynth::Apply(bool on, uint16_t hz, uint32_t note) {
  if (hz == 0) on = false;
  bool fresh = note != note_;
  note_ = note;
  if (!on) {
    // Also drops a note that started and stopped unseen: it had no length.
    pending_ = false;
    if (Sounding()) BeginRelease();
    return;
  }
  if (fresh || pending_) {
    // A new note: the one sounding fades out first, then the new one starts
    // from phase 0.
    pending_ = true;
    pendingHz_ = hz;
    if (Sounding()) BeginRelease();
    return;
  }
  if (Sounding()) SetPitch(hz);  // only the pitch changed: the phase runs on
}

void ToneSynth::BeginRelease() {
  releaseFrom_ = gain_;
  stage_ = Stage::Release;
  pos_ = 0;
}

void ToneSynth::SetPitch(uint16_t hz) {
  hz_ = hz;
  inc_ = double(hz) / rate_;
}

// A naive square with its two steps smoothed over a sample each side
// (polynomial band-limited steps), which keeps aliases low.
float ToneSynth::Square() const {
  const double dt = inc_;
  auto step = [dt](double t) {
    if (t < dt) {
      t /= dt;
      return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
      t = (t - 1.0) / dt;
      return t * t + t + t + 1.0;
    }
    return 0.0;
  };
  double v = phase_ < 0.5 ? 1.0 : -1.0;
  double half = phase_ + 0.5;
  if (half >= 1.0) half -= 1.0;
  v += step(phase_) - step(half);
  return float(v);
}

int ToneSynth::Render(int16_t* out, int n) {
  int onset = -1;
  for (int i = 0; i < n; ++i) {
    if (stage_ == Stage::Idle) {
      // The same pitch again needs a short silence to be heard as a new note.
      uint64_t need = pendingHz_ == hz_ ? gapFrames_ : 0;
      if (!pending_ || silent_ < need) {
        out[i] = 0;
        ++silent_;
        continue;
      }
      pending_ = false;
      stage_ = Stage::Attack;
      pos_ = 0;
      phase_ = 0.0;
      SetPitch(pendingHz_);
      if (onset < 0) onset = i;
    }
    switch (stage_) {
      case Stage::Attack:
        gain_ = ramp_[pos_];
        if (++pos_ == rampLen_) stage_ = Stage::Sustain;
        break;
      case Stage::Sustain:
        gain_ = 1.0f;
        break;
      case Stage::Release:
        gain_ = releaseFrom_ * ramp_[rampLen_ - 1 - pos_];
        if (++pos_ == rampLen_) {
          stage_ = Stage::Idle;
          silent_ = 0;
        }
        break;
      case Stage::Idle:
        break;
    }
    out[i] = int16_t(std::lrint(kAmplitude * gain_ * Square()));
    phase_ += inc_;
    if (phase_ >= 1.0) phase_ -= std::floor(phase_);
  }
  return onset;
}

// ---------------------------------------------------------------- schedule

namespace {

constexpr int64_t kNsPerS = 1'000'000'000;

// Split so that neither overflows however long a stream runs.
int64_t FramesToNs(int64_t frames, unsigned rate) {
  return frames / rate * kNsPerS + frames % rate * kNsPerS / rate;
}
// Frames from a time span, rounded up: a request takes effect at the first
// frame at or after it.
int64_t NsToFramesUp(int64_t ns, unsigned rate) {
  if (ns <= 0) return 0;
  int64_t whole = ns / kNsPerS * rate;
  int64_t part = ns % kNsPerS * rate;
  return whole + part / kNsPerS + (part % kNsPerS != 0);
}

}  // namespace

ToneSchedule::ToneSchedule(unsigned rate, int64_t startNs) : synth_(rate), rate_(rate), originNs_(startNs) {}

int64_t ToneSchedule::Time() const { return originNs_ + FramesToNs(frame_, rate_); }
int64_t ToneSchedule::TimeAfter(int64_t frames) const { return originNs_ + FramesToNs(frame_ + frames, rate_); }

void ToneSchedule::Take(const ToneEvent& e) {
  if (e.hz == 0) {
    on_ = false;
  } else {
    // A start after a stop is a new note; over a sounding tone only the pitch
    // changes.
    if (!on_) {
      ++note_;
      lastStartNs_ = e.ns;
    }
    on_ = true;
    hz_ = e.hz;
  }
  synth_.Apply(on_, hz_, note_);
}

int ToneSchedule::Render(int16_t* out, int n, int64_t* onsetAskedNs) {
  int onset = -1;
  int done = 0;
  while (done < n) {
    // Frames up to the next request due within this stretch, counted from
    // the origin so that no rounding of this stretch's start moves it.
    int until = n;
    if (!events_.empty()) {
      int64_t at = NsToFramesUp(events_.front().ns - originNs_, rate_) - frame_;
      if (at <= done) {
        Take(events_.front());
        events_.pop_front();
        continue;
      }
      if (at < n) until = int(at);
    }
    int o = synth_.Render(out + done, until - done);
    if (o >= 0 && onset < 0) {
      onset = done + o;
      if (onsetAskedNs) *onsetAskedNs = lastStartNs_;
    }
    done = until;
  }
  frame_ += n;
  return onset;
}

int64_t ToneSchedule::FirstPendingNs() const { return events_.empty() ? INT64_MAX : events_.front().ns; }

bool ToneSchedule::QuietUntil(int64_t ns) const {
  return synth_.Idle() && !on_ && (events_.empty() || events_.front().ns >= ns);
}

void ToneSchedule::Skip(int64_t frames) {
  frame_ += frames;
  synth_.AddSilence(uint64_t(frames));
}

void ToneSchedule::InsertSilence(int16_t* out, int n) {
  std::fill(out, out + n, int16_t(0));
  synth_.AddSilence(uint64_t(n));
}

void ToneSchedule::JumpTo(int64_t ns) {
  while (!events_.empty() && events_.front().ns < ns) {
    Take(events_.front());
    events_.pop_front();
  }
  int64_t frames = NsToFramesUp(ns - Time(), rate_);
  if (frames > 0) frame_ += frames;
}

// ---------------------------------------------------------------- device

namespace {

constexpr unsigned kWantRate = 48000;
// Requests kept while the thread cannot take them (a stalled device); beyond
// that the oldest go.
constexpr size_t kMaxQueued = 8192;
// A stall longer than this is not played back late: the requests of that time
// are taken at once and the tone goes on from where it should be.
constexpr int64_t kMaxBehindNs = 3 * kNsPerS;
constexpr int64_t kReopenNs = kNsPerS;
constexpr int kWaitMs = 100;
// A server that took the PCM's own connection answers within this.
constexpr int kConnectMs = 2000;
constexpr size_t kDelaysKept = 1024;
// How long a new stream in the graph runs at the graph's pace, cycles in a
// row, before it is filled with the requests (silence until then).
constexpr int64_t kSettleNs = 40'000'000;
// A graph's cycle plays requests made up to this long before it began, and
// is no more than the slack later than that.
constexpr int64_t kGraphMarginNs = 1'000'000;
constexpr int64_t kGraphSlackNs = 2'000'000;

int64_t NowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * kNsPerS + ts.tv_nsec;
}

// Two string fields of a PCM's definition ("" where it sets none).
void PcmFields(const std::string& name, const char* key1, std::string* v1, const char* key2, std::string* v2) {
  snd_config_t* def = nullptr;
  if (snd_config_update() < 0 || !snd_config || snd_config_search_definition(snd_config, "pcm", name.c_str(), &def) < 0)
    return;
  auto field = [def](const char* key) {
    snd_config_t* n = nullptr;
    const char* v = nullptr;
    return snd_config_search(def, key, &n) >= 0 && snd_config_get_string(n, &v) >= 0 && v ? std::string(v)
                                                                                          : std::string();
  };
  *v1 = field(key1);
  *v2 = field(key2);
  snd_config_delete(def);
}

void DropAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

void Max(std::atomic<int64_t>& a, int64_t v) {
  if (v > a.load(std::memory_order_relaxed)) a.store(v, std::memory_order_relaxed);
}

}  // namespace

void SilenceAlsaMessages() {
  static std::once_flag once;
  std::call_once(once, [] { snd_lib_error_set_handler(DropAlsaMessage); });
}

struct AlsaTone::Impl {
  enum class OpenState {
    Pending,
    Ready,
    Failed
  };
  enum class Write {
    Ok,
    Underrun,
    Broken,
    Quit
  };

  std::string pcmName;
  Config config;
  std::thread thread;

  // Shared with Start and Stop, guarded by m.
  mutable std::mutex m;
  std::condition_variable cv;
  std::vector<ToneEvent> incoming;
  bool quit = false;
  // The thread waits with no time set, so a request must wake it; otherwise
  // it takes the requests at its next period anyway.
  bool waitingForever = false;
  // The stream runs with its usual delay; WaitReady waits for it on cv.
  bool settled = false;
  std::atomic<int64_t> quitDeadlineNs{INT64_MAX};
  OpenState open = OpenState::Pending;
  std::string why, describe;
  std::deque<int64_t> delays;

  // The audio thread's own: an ALSA PCM, or a stream straight to the
  // PulseAudio server that the PCM leads to.
  snd_pcm_t* pcm = nullptr;
  std::unique_ptr<PulseStream> pulse;
  // Or a stream in the PipeWire graph that the PCM leads to, filled on
  // PipeWire's data thread: while pulling is set, that thread owns the
  // schedule and takes the requests, and this one only watches.
  std::unique_ptr<PipeWireStream> pipewire;
  ToneSchedule* pulled = nullptr;
  std::atomic<bool> pulling{false};
  std::atomic<bool> pulledQuiet{true};     // nothing sounds or waits, and has not for a while
  std::atomic<bool> pulledSounded{false};  // a note filled since the stream started
  std::atomic<int64_t> lastPulledNs{0};    // the latest request the data thread took
  std::atomic<int64_t> lastAheadNs{0};     // the device's delay at the latest cycle
  int64_t lastCycleNs = 0;                 // the data thread's own
  int64_t regularFromNs = 0;               // the data thread's own: start of the cycles in a row
  bool graphRunning = false;               // and whether they have lasted the settle time
  bool graphBroken = false;                // guarded by m
  unsigned rate = kWantRate;
  snd_pcm_uframes_t period = 0, buffer = 0, queue = 0;
  bool holds = false;                 // the device keeps what is written (not a sink that swallows it)
  bool settledHere = false;           // the thread's own copy of settled
  std::atomic<unsigned> queueNow{0};  // queue, for GetStats

  std::atomic<bool> ready{false}, failed{false};
  std::atomic<uint64_t> periods{0}, underruns{0}, sleeps{0}, streamStarts{0}, failures{0}, reopens{0},
      onsets{0}, skipped{0}, inserted{0};
  std::atomic<int64_t> lastQueueUs{0}, maxQueueUs{0}, sumQueueUs{0};
  std::atomic<int64_t> lastOutputUs{0}, maxOutputUs{0}, sumOutputUs{0};

  int64_t Ns(int64_t frames) const { return FramesToNs(frames, rate); }

  bool OpenPcm(std::string* error);
  // The period, buffer and queue asked for. graph: the PCM feeds PipeWire's
  // graph straight (its own plugin).
  void Sizes(bool graph, snd_pcm_uframes_t* wantQueue);
  // Frames sent on beyond each write straight to PulseAudio.
  unsigned AheadFrames() const;
  // The queue kept, from the one asked for: within a period and the buffer.
  void SetQueue(snd_pcm_uframes_t wantQueue) {
    queue = std::clamp(wantQueue, period, buffer);
    queueNow.store(unsigned(queue), std::memory_order_relaxed);
  }
  bool Configure(std::string* error, bool graph);
  // Each reaches the server behind the PCM, and closes the PCM, or leaves
  // all as it was. kind gets the way it went.
  bool ConnectPulse(std::string* kind);
  bool ConnectPipeWire(std::string server, std::string node);
  // One cycle of the graph, on PipeWire's data thread.
  void FillCycle(int16_t* out, unsigned n, int64_t cycleNs, int64_t ahead);
  // Waits until untilNs for the end or a broken graph; false on the end.
  bool WatchGraph(int64_t untilNs);
  void ClosePcm();
  bool IsOpen() const { return pcm || pulse || pipewire; }
  // ALSA's calls, on whichever is open.
  // p[n, known) follows p[0, n) should nothing change (nullptr: nothing
  // known), for a server that is sent it ahead.
  snd_pcm_sframes_t Writei(const int16_t* p, snd_pcm_uframes_t n, const int16_t* known);
  snd_pcm_sframes_t AvailUpdate();
  int WaitRoom(int ms);
  int Recover(int err);
  bool Prepare();
  bool Running();
  // waited, when given, is set once the device had no room and the write
  // waited. The known frames after p[0, n) are what follows it, should
  // nothing change.
  Write WriteAll(const int16_t* p, snd_pcm_uframes_t n, bool* waited = nullptr, snd_pcm_uframes_t known = 0);
  snd_pcm_sframes_t Delay();
  // Takes the requests made so far into the schedule; false once asked to end.
  bool TakeIncoming(ToneSchedule& s, int64_t* lastNs);
  void WaitForRequest(int64_t untilNs);
  void NoteOnset(int64_t askedNs, int64_t writtenNs, snd_pcm_sframes_t ahead, int offset);
  void SetSettled(bool on);
  void Run();
};

bool AlsaTone::Impl::OpenPcm(std::string* error) {
  // Non-blocking throughout: a busy device fails instead of waiting for its
  // owner, and a hung sound server never holds the thread past a check for
  // the end.
  int rc = snd_pcm_open(&pcm, pcmName.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
  if (rc < 0) {
    pcm = nullptr;
    if (error) *error = std::string("cannot open ALSA PCM \"") + pcmName + "\": " + snd_strerror(rc);
    return false;
  }
  // The first line of the PCM's own description names the plugin or card
  // ("ALSA <-> PulseAudio PCM I/O Plugin", "Hardware PCM card 0 ...").
  std::string kind = snd_pcm_type_name(snd_pcm_type(pcm));
  snd_output_t* o = nullptr;
  if (snd_output_buffer_open(&o) == 0) {
    if (snd_pcm_dump(pcm, o) == 0) {
      char* text = nullptr;
      size_t n = snd_output_buffer_string(o, &text);
      std::string first(text, std::find(text, text + n, '\n'));
      if (!first.empty()) kind = first;
    }
    snd_output_close(o);
  }
  bool reached = config.pulseDirect && kind.find("PulseAudio") != std::string::npos && ConnectPulse(&kind);
  if (!reached && config.pipewireDirect && kind.find("PipeWire") != std::string::npos) {
    std::string server, node;
    PcmFields(pcmName, "server", &server, "playback_node", &node);
    reached = ConnectPipeWire(server, node);
    if (reached) kind = "PipeWire, reached directly";
  }
  if (!reached && !Configure(error, kind.find("PipeWire") != std::string::npos)) {
    snd_pcm_close(pcm);
    pcm = nullptr;
    return false;
  }
  std::lock_guard<std::mutex> l(m);
  // The name asked for: a plugin's own name ("ALSA Playback") tells a player
  // nothing.
  describe = "\"" + pcmName + "\" (" + kind + ")";
  return true;
}

unsigned AlsaTone::Impl::AheadFrames() const { return unsigned(uint64_t(kWantRate) * config.aheadUs / 1'000'000); }

void AlsaTone::Impl::Sizes(bool graph, snd_pcm_uframes_t* wantQueue) {
  rate = kWantRate;
  period = snd_pcm_uframes_t(uint64_t(rate) * config.periodUs / 1'000'000);
  buffer = snd_pcm_uframes_t(uint64_t(rate) * config.bufferUs / 1'000'000);
  *wantQueue = snd_pcm_uframes_t(uint64_t(rate) * config.queueUs / 1'000'000);
  if (graph && config.graphPeriodFrames > 0) {
    // The same buffer and queue in periods.
    period = config.graphPeriodFrames;
    buffer = period * config.bufferUs / config.periodUs;
    *wantQueue = period * config.queueUs / config.periodUs;
  }
}

// ALSA's pulse plugin runs a thread of libpulse's, which wakes about three
// times a period (for the server's request, for the write it sends on, and
// for the main loop's lock that the writer still holds): with the writer's
// own wake-up, four a period. Writing to the server from this thread costs
// one, and the server fewer messages. So a PCM that leads to such a server is
// closed and the server reached directly, with the server and sink that the
// PCM's configuration names; it falls back on the PCM when that fails.
bool AlsaTone::Impl::ConnectPulse(std::string* kind) {
  std::string server, device;
  PcmFields(pcmName, "server", &server, "device", &device);
  std::unique_ptr<PulseStream> s = PulseStream::Connect(server, kConnectMs);
  if (!s) return false;
  // PipeWire's pulse layer holds a stream's sound longer than its graph
  // does (tones 36 ms after their requests instead of 24): a graph that can
  // be reached from here is taken instead, its default node for the default
  // sink.
  if (config.pipewireDirect && s->OnPipeWire() && ConnectPipeWire("", "")) {
    *kind = "PipeWire behind its PulseAudio server, reached directly";
    return true;
  }
  snd_pcm_uframes_t wantQueue = 0;
  Sizes(false, &wantQueue);
  // PipeWire's pulse layer is not asked to write over what it was sent.
  if (!s->Open(rate, unsigned(period), unsigned(buffer), s->OnPipeWire() ? 0 : AheadFrames(), device, kConnectMs))
    return false;
  *kind = "PulseAudio server, reached directly";
  snd_pcm_close(pcm);
  pcm = nullptr;
  pulse = std::move(s);
  SetQueue(wantQueue);
  return true;
}

// The same for PipeWire's plugin, whose data thread wakes every cycle to take
// from its ring what the writer put there; a stream filled in the cycle
// itself needs that thread alone. The graph takes a quantum a cycle, and the
// next cycle plays it.
bool AlsaTone::Impl::ConnectPipeWire(std::string server, std::string node) {
  // "-1": the default.
  if (node == "-1") node.clear();
  {
    std::lock_guard<std::mutex> l(m);
    graphBroken = false;
  }
  auto fill = [this](int16_t* out, unsigned n, int64_t cycleNs, int64_t ahead) { FillCycle(out, n, cycleNs, ahead); };
  auto broken = [this] {
    {
      std::lock_guard<std::mutex> l(m);
      graphBroken = true;
    }
    cv.notify_all();
  };
  const unsigned quantum = config.graphQuantumFrames;
  std::unique_ptr<PipeWireStream> s =
      PipeWireStream::Connect(kWantRate, quantum, server, node, kConnectMs, std::move(fill), std::move(broken));
  // Until it is up the sizes stay the caller's, who keeps to its own way
  // when this fails.
  if (!s) return false;
  snd_pcm_close(pcm);
  pcm = nullptr;
  pipewire = std::move(s);
  rate = kWantRate;
  period = buffer = quantum;
  SetQueue(quantum);
  return true;
}

// The frames of a cycle stand for request times that have all passed when
// the cycle begins (less a margin for a request on its way in), or a request
// could still fall among them. Put back there in silence when off: by
// silence put in or left out, to the frame.
void AlsaTone::Impl::FillCycle(int16_t* out, unsigned n, int64_t cycleNs, int64_t ahead) {
  if (!pulling.load(std::memory_order_acquire)) {
    std::fill(out, out + n, int16_t(0));
    return;
  }
  ToneSchedule& s = *pulled;
  if (cycleNs <= 0) cycleNs = NowNs();
  int64_t lastNs = lastPulledNs.load(std::memory_order_relaxed);
  TakeIncoming(s, &lastNs);
  lastPulledNs.store(lastNs, std::memory_order_relaxed);
  periods.fetch_add(1, std::memory_order_relaxed);
  // A cycle that went by without this stream while it sounded: a hole in
  // the note. (Between notes, and while a new stream's graph starts, nothing
  // is lost so.)
  const bool gap = lastCycleNs > 0 && cycleNs - lastCycleNs > Ns(n) * 3 / 2;
  if (gap && !s.Synth().Idle()) underruns.fetch_add(1, std::memory_order_relaxed);
  // A new stream's graph may stop again after its first cycle while it
  // starts: it counts as running after the settle time in cycles in a row.
  if (!graphRunning) {
    if (gap || lastCycleNs == 0) regularFromNs = cycleNs;
    graphRunning = cycleNs - regularFromNs >= kSettleNs;
  }
  lastCycleNs = cycleNs;
  lastAheadNs.store(Ns(ahead), std::memory_order_relaxed);

  if (!graphRunning) {
    // Silence until then, the requests waiting: the graph's first stop
    // would cut a note begun in its first cycle.
    s.InsertSilence(out, int(n));
    inserted.fetch_add(n, std::memory_order_relaxed);
    pulledQuiet.store(false, std::memory_order_release);
    return;
  }
  const int64_t endNs = cycleNs - kGraphMarginNs;
  if (endNs - s.TimeAfter(n) > kMaxBehindNs) s.JumpTo(endNs - Ns(n));
  const int64_t behind = endNs - s.TimeAfter(n);
  int done = 0;
  if (behind < 0 && s.QuietUntil(s.Time())) {
    done = int(std::min<int64_t>(n, NsToFramesUp(-behind, rate)));
    s.InsertSilence(out, done);
    inserted.fetch_add(uint64_t(done), std::memory_order_relaxed);
  } else if (behind > kGraphSlackNs) {
    int64_t frames = behind * rate / kNsPerS;
    while (frames > 0 && !s.QuietUntil(s.TimeAfter(frames))) frames /= 2;
    if (frames > 0) {
      s.Skip(frames);
      skipped.fetch_add(uint64_t(frames), std::memory_order_relaxed);
    }
  }
  int64_t askedNs = 0;
  const int onset = s.Render(out + done, int(n) - done, &askedNs);
  if (onset >= 0) {
    NoteOnset(askedNs, cycleNs, ahead, done + onset);
    pulledSounded.store(true, std::memory_order_relaxed);
  }
  if (endNs - s.Time() <= kGraphSlackNs) SetSettled(true);
  pulledQuiet.store(s.QuietUntil(INT64_MAX) && s.Synth().SilentFrames() >= n, std::memory_order_release);
}

bool AlsaTone::Impl::WatchGraph(int64_t untilNs) {
  std::unique_lock<std::mutex> l(m);
  auto woken = [&] { return quit || graphBroken; };
  int64_t left = untilNs - NowNs();
  if (left > 0) cv.wait_for(l, std::chrono::nanoseconds(left), woken);
  return !quit;
}

snd_pcm_sframes_t AlsaTone::Impl::Writei(const int16_t* p, snd_pcm_uframes_t n, const int16_t* known) {
  return pulse ? pulse->Write(p, n, known) : snd_pcm_writei(pcm, p, n);
}

snd_pcm_sframes_t AlsaTone::Impl::AvailUpdate() { return pulse ? pulse->Avail() : snd_pcm_avail_update(pcm); }

int AlsaTone::Impl::WaitRoom(int ms) { return pulse ? pulse->Wait(ms) : snd_pcm_wait(pcm, ms); }

int AlsaTone::Impl::Recover(int err) {
  // The server plays again by itself once it holds a buffer.
  if (pulse) return err == -EPIPE ? 0 : err;
  return snd_pcm_recover(pcm, err, 1);
}

bool AlsaTone::Impl::Prepare() {
  if (pulse) return pulse->Good();
  return snd_pcm_state(pcm) == SND_PCM_STATE_PREPARED || snd_pcm_prepare(pcm) >= 0;
}

bool AlsaTone::Impl::Running() { return pulse ? pulse->Good() : snd_pcm_state(pcm) == SND_PCM_STATE_RUNNING; }

bool AlsaTone::Impl::Configure(std::string* error, bool graph) {
  snd_pcm_hw_params_t* hw;
  snd_pcm_hw_params_alloca(&hw);
  snd_pcm_uframes_t wantQueue = 0;
  Sizes(graph, &wantQueue);
  int dir = 0;
  if (snd_pcm_hw_params_any(pcm, hw) < 0 ||
      snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0 ||
      snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S16) < 0 ||
      snd_pcm_hw_params_set_channels(pcm, hw, 1) < 0 ||
      snd_pcm_hw_params_set_rate_near(pcm, hw, &rate, &dir) < 0 ||
      snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, &dir) < 0 ||
      snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &buffer) < 0 || snd_pcm_hw_params(pcm, hw) < 0) {
    if (error) *error = "the PCM takes no 16-bit mono stream";
    return false;
  }
  snd_pcm_hw_params_get_rate(hw, &rate, &dir);
  snd_pcm_hw_params_get_period_size(hw, &period, &dir);
  snd_pcm_hw_params_get_buffer_size(hw, &buffer);
  if (rate == 0 || period == 0 || buffer < 2 * period) {
    if (error) *error = "the PCM's buffer is too small";
    return false;
  }
  SetQueue(wantQueue);

  // The stream starts full: a sound server that waits for a full buffer
  // before it plays (and again after an underrun) gets one at once.
  snd_pcm_sw_params_t* sw;
  snd_pcm_sw_params_alloca(&sw);
  if (snd_pcm_sw_params_current(pcm, sw) < 0 || snd_pcm_sw_params_set_start_threshold(pcm, sw, buffer) < 0 ||
      snd_pcm_sw_params_set_avail_min(pcm, sw, period) < 0 || snd_pcm_sw_params(pcm, sw) < 0) {
    if (error) *error = "the PCM refused its start settings";
    return false;
  }
  if (snd_pcm_prepare(pcm) < 0) {
    if (error) *error = "the PCM cannot be prepared";
    return false;
  }
  return true;
}

void AlsaTone::Impl::ClosePcm() {
  if (!IsOpen()) return;
  if (pcm) {
    snd_pcm_drop(pcm);
    snd_pcm_close(pcm);
    pcm = nullptr;
  }
  pulse.reset();
  // No cycle runs after this: the schedule is this thread's again.
  pipewire.reset();
  pulling.store(false);
  ready.store(false);
}

AlsaTone::Impl::Write AlsaTone::Impl::WriteAll(const int16_t* p, snd_pcm_uframes_t n, bool* waited,
                                               snd_pcm_uframes_t known) {
  const int16_t* const end = p + n + known;
  bool underran = false;
  int errors = 0, full = 0;
  snd_pcm_uframes_t chunk = n;
  int64_t progressNs = 0;
  while (n > 0) {
    snd_pcm_sframes_t w = Writei(p, std::min(n, chunk), end);
    if (w >= 0) {
      p += w;
      n -= snd_pcm_uframes_t(w);
      errors = 0;
      if (w > 0) {
        full = 0;
        progressNs = 0;
      }
      chunk = n;
      continue;
    }
    if (w == -EAGAIN) {
      // A write larger than the room fails whole while less than a period is
      // free, yet the pulse plugin's poll may already say "room" then, a
      // frame short of a period, and its server waits for those frames before
      // it asks for more: after a poll that said "room", take what the device
      // offers, or the two wait on each other for ever. Only then, so that
      // the thread does not chase a device's pointer a few frames at a time.
      if (full > 0) {
        snd_pcm_sframes_t room = AvailUpdate();
        if (room > 0 && snd_pcm_uframes_t(room) < chunk) {
          chunk = snd_pcm_uframes_t(room);
          continue;
        }
      }
      // Full: wait for room, looking out for the end now and then. A device
      // that says "room" to the poll and "full" to the write gets a pause of
      // a period, so that the thread never spins; one that takes nothing for
      // long counts as broken.
      int64_t now = NowNs();
      if (progressNs == 0) progressNs = now;
      if (now - progressNs > int64_t(config.stuckMs) * 1'000'000) return Write::Broken;
      if (++full > 1) {
        int64_t pause = std::min<int64_t>(Ns(period), int64_t(full - 1) * 1'000'000);
        timespec ts{0, long(pause)};
        nanosleep(&ts, nullptr);
      }
      int r = WaitRoom(kWaitMs);
      if (waited) *waited = true;
      if (NowNs() > quitDeadlineNs.load()) return Write::Quit;
      if (r >= 0) continue;
      w = r;
    }
    chunk = n;
    if (w == -EPIPE) {
      underruns.fetch_add(1, std::memory_order_relaxed);
      underran = true;
    }
    // A server that went away fails again after every recovery.
    if (++errors > 3 || Recover(int(w)) < 0) return Write::Broken;
  }
  return underran ? Write::Underrun : Write::Ok;
}

snd_pcm_sframes_t AlsaTone::Impl::Delay() {
  if (pulse) return pulse->Delay();
  snd_pcm_sframes_t d = 0;
  if (snd_pcm_delay(pcm, &d) < 0 || d < 0) return 0;
  return d;
}

bool AlsaTone::Impl::TakeIncoming(ToneSchedule& s, int64_t* lastNs) {
  std::vector<ToneEvent> got;
  bool quitting;
  {
    std::lock_guard<std::mutex> l(m);
    quitting = quit;
    got.swap(incoming);
  }
  for (const ToneEvent& e : got) {
    s.Add(e);
    *lastNs = e.ns;
  }
  return !quitting;
}

void AlsaTone::Impl::WaitForRequest(int64_t untilNs) {
  std::unique_lock<std::mutex> l(m);
  auto pending = [&] { return quit || !incoming.empty(); };
  if (untilNs <= 0) {
    waitingForever = true;
    cv.wait(l, pending);
    waitingForever = false;
  } else {
    int64_t left = untilNs - NowNs();
    if (left > 0) cv.wait_for(l, std::chrono::nanoseconds(left), pending);
  }
}

void AlsaTone::Impl::NoteOnset(int64_t askedNs, int64_t writtenNs, snd_pcm_sframes_t ahead, int offset) {
  int64_t queueUs = (writtenNs - askedNs) / 1000;
  int64_t us = (writtenNs - askedNs + Ns(ahead + offset)) / 1000;
  onsets.fetch_add(1, std::memory_order_relaxed);
  lastQueueUs.store(queueUs, std::memory_order_relaxed);
  Max(maxQueueUs, queueUs);
  sumQueueUs.fetch_add(queueUs, std::memory_order_relaxed);
  lastOutputUs.store(us, std::memory_order_relaxed);
  Max(maxOutputUs, us);
  sumOutputUs.fetch_add(us, std::memory_order_relaxed);
  std::lock_guard<std::mutex> l(m);
  delays.push_back(us);
  if (delays.size() > kDelaysKept) delays.pop_front();
}

void AlsaTone::Impl::SetSettled(bool on) {
  // Asked for every quiet period: only a change takes the lock.
  if (settledHere == on) return;
  settledHere = on;
  {
    std::lock_guard<std::mutex> l(m);
    settled = on;
  }
  cv.notify_all();
}

void AlsaTone::Impl::Run() {
  std::string error;
  bool ok = OpenPcm(&error);
  {
    std::lock_guard<std::mutex> l(m);
    open = ok ? OpenState::Ready : OpenState::Failed;
    why = error;
  }
  cv.notify_all();
  ready.store(ok);
  failed.store(!ok);

  ToneSchedule sched(rate, NowNs());
  ToneSchedule guess = sched;
  pulled = &sched;
  // A period, and after it what would follow it; sized again at each open.
  std::vector<int16_t> buf;
  auto sizeBuffer = [&] { buf.resize(std::max(period, buffer) + AheadFrames()); };
  sizeBuffer();
  const int64_t idleNs = int64_t(config.idleStopMs) * 1'000'000;
  // A device that did not open is tried again once a second from the first
  // request on (a sound server still starting), not before: idle, nothing
  // wakes.
  int64_t lastRequestNs = ok ? NowNs() : NowNs() - idleNs;
  int64_t lastOpenNs = ok ? 0 : NowNs(), lastInsertNs = 0;
  // Whether a stream runs: started with silence queued ahead, fed every
  // period, stopped on long silence.
  bool streaming = false;
  bool sounded = false;  // a note written since the stream started
  bool resting = false;  // closed on long silence (not broken)

  auto fail = [&] {
    ClosePcm();
    SetSettled(false);
    streaming = false;
    failed.store(true);
    { std::lock_guard<std::mutex> l(m); }  // a WaitReady between its test and its wait hears this
    cv.notify_all();
    failures.fetch_add(1, std::memory_order_relaxed);
    lastOpenNs = NowNs();
  };
  // Starts the stream on silence: a full buffer, then more until the device
  // has taken a period at its own pace. A sound server may throw away what a
  // new stream holds when its sink wakes up, which can take a second; nothing
  // but silence is lost so. Requests made meanwhile wait in the schedule and
  // sound late, and the delay is won back in the next silence. The schedule
  // moves on to fromNs over the silence before it.
  auto startStream = [&](int64_t fromNs) {
    if (pipewire) {
      // The data thread takes over the schedule from here.
      SetSettled(false);
      if (sched.Time() < fromNs && sched.QuietUntil(fromNs)) sched.Skip(NsToFramesUp(fromNs - sched.Time(), rate));
      streamStarts.fetch_add(1, std::memory_order_relaxed);
      streaming = true;
      sounded = false;
      lastCycleNs = 0;
      graphRunning = false;
      lastPulledNs.store(lastRequestNs, std::memory_order_relaxed);
      pulledSounded.store(false, std::memory_order_relaxed);
      pulledQuiet.store(sched.QuietUntil(INT64_MAX), std::memory_order_relaxed);
      pulling.store(true, std::memory_order_release);
      return;
    }
    if (!Prepare()) {
      fail();
      return;
    }
    SetSettled(false);
    std::fill(buf.begin(), buf.end(), int16_t(0));
    bool waited = false;
    Write w = WriteAll(buf.data(), buffer, &waited);
    holds = Delay() >= snd_pcm_sframes_t(period);
    for (int i = 0; w == Write::Ok && holds && !waited && i < 64; ++i) w = WriteAll(buf.data(), period, &waited);
    if (w == Write::Broken) {
      fail();
      return;
    }
    if (sched.Time() < fromNs && sched.QuietUntil(fromNs)) sched.Skip(NsToFramesUp(fromNs - sched.Time(), rate));
    streamStarts.fetch_add(1, std::memory_order_relaxed);
    streaming = true;
    sounded = false;
    if (!holds) SetSettled(true);
  };

  // Renders the next n frames and writes them, noting a note that began
  // among them. ahead: the device's delay if already asked for, or -1.
  auto renderAndWrite = [&](int n, snd_pcm_sframes_t ahead) {
    int64_t askedNs = 0;
    const int onset = sched.Render(buf.data(), n, &askedNs);
    if (onset >= 0 && ahead < 0) ahead = Delay();
    const unsigned sendOn = pulse ? pulse->Ahead() : 0;
    snd_pcm_uframes_t known = 0;
    if (sendOn > 0 && !sched.QuietUntil(sched.TimeAfter(sendOn))) {
      // What follows, from what is known now (silence needs no rendering).
      guess = sched;
      guess.Render(buf.data() + n, int(sendOn));
      known = sendOn;
    }
    const int64_t writtenNs = NowNs();
    const Write w = WriteAll(buf.data(), snd_pcm_uframes_t(n), nullptr, known);
    if (onset >= 0 && (w == Write::Ok || w == Write::Underrun)) {
      NoteOnset(askedNs, writtenNs, ahead, onset);
      sounded = true;
    }
    return w;
  };

  // After an underrun the device plays again once it holds a buffer. What
  // is already due goes in (if more than fits, the newest: the rest is lost
  // with the underrun); what it lacks is made up by holding on what sounds
  // then, not by silence, so that a note the underrun cut is not split by a
  // buffer of silence. The stream keeps its slack: the notes after it sound
  // that much later, until the next silence wins it back.
  auto resumeStream = [&] {
    if (!Prepare()) {
      fail();
      return;
    }
    SetSettled(false);
    TakeIncoming(sched, &lastRequestNs);
    const int64_t now = NowNs();
    const int64_t need = std::clamp<int64_t>(AvailUpdate(), 0, int64_t(buffer));
    if (now - sched.Time() > Ns(need)) sched.JumpTo(now - Ns(need));
    int64_t due = std::clamp<int64_t>((now - sched.Time()) * rate / kNsPerS, 0, need);
    Write w = Write::Ok;
    if (need > due) {
      sched.Hold(buf.data(), int(need - due));
      w = WriteAll(buf.data(), snd_pcm_uframes_t(need - due));
    }
    while (w == Write::Ok && due > 0) {
      const int n = int(std::min<int64_t>(due, int64_t(period)));
      w = renderAndWrite(n, -1);
      due -= n;
    }
    if (w == Write::Broken) {
      fail();
      return;
    }
    streamStarts.fetch_add(1, std::memory_order_relaxed);
    streaming = true;
  };

  // Open early: the stream runs before the first request.
  if (ok) startStream(NowNs());

  for (;;) {
    if (pipewire && streaming) {
      // The graph's cycles play the requests; this thread closes the stream
      // on long silence or when it broke, and ends.
      const int64_t last = lastPulledNs.load(std::memory_order_relaxed), before = NowNs();
      // Until the idle time is up; a tone held past it is looked at again a
      // second later.
      const bool going = WatchGraph(before - last < idleNs ? last + idleNs : before + kNsPerS);
      const bool broken = !pipewire->Good();
      if (going && !broken && (NowNs() - lastPulledNs.load() < idleNs || !pulledQuiet.load())) continue;
      if (!going) {
        // What is still to sound gets until the deadline, and the device's
        // delay and a cycle to be heard.
        while (!pulledQuiet.load(std::memory_order_acquire) && NowNs() < quitDeadlineNs.load()) {
          timespec ts{0, 2'000'000};
          nanosleep(&ts, nullptr);
        }
        if (pulledSounded.load()) {
          const int64_t wait = lastAheadNs.load() + 2 * Ns(period);
          timespec ts{time_t(wait / kNsPerS), long(wait % kNsPerS)};
          nanosleep(&ts, nullptr);
        }
      }
      // Stopped: the schedule is this thread's again, and so are the
      // requests.
      ClosePcm();
      lastRequestNs = std::max(lastRequestNs, lastPulledNs.load());
      if (!going) break;
      if (broken) {
        fail();
        continue;
      }
      SetSettled(false);
      resting = true;
      streaming = false;
      sleeps.fetch_add(1, std::memory_order_relaxed);
      continue;
    }
    bool quitting = !TakeIncoming(sched, &lastRequestNs);
    int64_t now = NowNs();
    if (quitting && (!IsOpen() || !streaming || sched.QuietUntil(INT64_MAX) || now > quitDeadlineNs.load())) break;

    if (!IsOpen() && resting) {
      // Closed after long silence, so that not even the sound server's client
      // wakes: open again for the next request.
      int64_t first = sched.FirstPendingNs();
      if (first == INT64_MAX) {
        WaitForRequest(0);
        continue;
      }
      resting = false;
      if (!OpenPcm(nullptr)) {
        fail();
        continue;
      }
      ready.store(true);
      sizeBuffer();
      startStream(std::min(first, now));
      continue;
    }

    if (!IsOpen()) {
      // Broken: the requests pass in silence, in time. While they come, try
      // the device again once a second.
      sched.JumpTo(now);
      bool active = now - lastRequestNs < idleNs;
      if (active && now - lastOpenNs >= kReopenNs) {
        lastOpenNs = now;
        if (OpenPcm(nullptr)) {
          ready.store(true);
          failed.store(false);
          sizeBuffer();
          reopens.fetch_add(1, std::memory_order_relaxed);
          // What was asked for while it was gone is not played late.
          sched = ToneSchedule(rate, now);
          startStream(now);
          continue;
        }
      }
      WaitForRequest(active ? lastOpenNs + kReopenNs : 0);
      continue;
    }

    if (!streaming) {
      int64_t first = sched.FirstPendingNs();
      if (first == INT64_MAX) {
        WaitForRequest(0);
        continue;
      }
      startStream(std::min(first, now));
      continue;
    }

    // The period [Time, Time + period) is complete once the clock has passed
    // its end: until then a request may still fall into it.
    int64_t due = sched.TimeAfter(period);
    if (now < due) {
      if (quitting) {
        timespec ts{time_t((due - now) / kNsPerS), long((due - now) % kNsPerS)};
        nanosleep(&ts, nullptr);
      } else {
        WaitForRequest(due);
      }
      continue;
    }

    // After a long stall the requests of that time are not played late.
    if (now - due > kMaxBehindNs) sched.JumpTo(now - Ns(period));

    // The device's delay costs a call into the sound server's client: asked
    // for only where it decides something.
    snd_pcm_sframes_t ahead = -1;
    if (sched.QuietUntil(sched.TimeAfter(period))) {
      ahead = Delay();
      if (now - lastRequestNs >= idleNs && sched.Synth().SilentFrames() >= buffer) {
        // Long silence: close the device and sleep until the next request.
        ClosePcm();
        SetSettled(false);
        resting = true;
        streaming = false;
        sleeps.fetch_add(1, std::memory_order_relaxed);
        continue;
      }
      int64_t behind = now - due;
      // Just before a write the device should hold the queue less the period
      // that the write adds. Servers report their delay in steps, so a
      // period too much shows as nearly the whole queue: only then is silence
      // left out.
      if (behind >= Ns(period) || (holds && 4 * ahead > snd_pcm_sframes_t(4 * queue - period))) {
        // Behind the clock (the device was slow to take what it got), or more
        // queued than wanted: leave silence out, up to the next request.
        int64_t frames = behind >= Ns(period) ? NsToFramesUp(behind, rate) : int64_t(period);
        while (frames > 0 && !sched.QuietUntil(sched.TimeAfter(frames))) frames /= 2;
        if (frames > 0) {
          sched.Skip(frames);
          skipped.fetch_add(uint64_t(frames), std::memory_order_relaxed);
          continue;
        }
      } else if (holds && 2 * ahead + snd_pcm_sframes_t(period) < snd_pcm_sframes_t(queue) &&
                 now - lastInsertNs >= Ns(period)) {
        // The device ran lower than wanted (its clock is a little fast): put
        // a period of silence in, at most one a period.
        lastInsertNs = now;
        sched.InsertSilence(buf.data(), int(period));
        Write w = WriteAll(buf.data(), period);
        if (w == Write::Quit) break;
        if (w == Write::Broken) fail();
        inserted.fetch_add(period, std::memory_order_relaxed);
        continue;
      }
      SetSettled(true);
    }

    Write w = renderAndWrite(int(period), ahead);
    if (w == Write::Quit) break;
    if (w == Write::Broken) {
      fail();
      continue;
    }
    periods.fetch_add(1, std::memory_order_relaxed);
    if (w == Write::Underrun) {
      // The device ran dry and starts again once it holds a buffer. The
      // thread was late past its slack, so this stream keeps a period more
      // queued from now on (up to the buffer): a little more delay rather
      // than more holes.
      queue = std::min(queue + period, buffer);
      queueNow.store(unsigned(queue), std::memory_order_relaxed);
      resumeStream();
    }
  }

  if (IsOpen()) {
    if (streaming && sounded) {
      // Let the last sound play out instead of cutting it off.
      int64_t end = NowNs() + Ns(buffer) + 100'000'000;
      while (NowNs() < end && Running() && Delay() > 0) {
        timespec ts{0, 2'000'000};
        nanosleep(&ts, nullptr);
      }
    }
    ClosePcm();
  }
}

AlsaTone::AlsaTone(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

std::unique_ptr<AlsaTone> AlsaTone::Open(const std::string& pcm, int waitMs) {
  return Open(pcm, waitMs, Config());
}

std::unique_ptr<AlsaTone> AlsaTone::Open(const std::string& pcm, int waitMs, const Config& config,
                                         std::string* why) {
  std::unique_ptr<AlsaTone> dev = OpenAsync(pcm, config);
  std::string error;
  if (!dev->WaitOpened(waitMs, &error) && !error.empty()) {
    if (why) *why = error;
    return nullptr;
  }
  return dev;
}

bool AlsaTone::WaitOpened(int maxMs, std::string* why) const {
  Impl& d = *impl_;
  std::unique_lock<std::mutex> l(d.m);
  d.cv.wait_for(l, std::chrono::milliseconds(std::max(maxMs, 0)), [&d] { return d.open != Impl::OpenState::Pending; });
  if (d.open == Impl::OpenState::Failed && why) *why = d.why;
  return d.open == Impl::OpenState::Ready;
}

std::unique_ptr<AlsaTone> AlsaTone::OpenAsync(const std::string& pcm) { return OpenAsync(pcm, Config()); }

std::unique_ptr<AlsaTone> AlsaTone::OpenAsync(const std::string& pcm, const Config& config) {
  SilenceAlsaMessages();
  auto impl = std::make_unique<Impl>();
  impl->pcmName = pcm;
  impl->config = config;
  Impl* d = impl.get();

  // The audio thread takes no signals: they belong to the main loop.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  d->thread = std::thread([d] { d->Run(); });
  pthread_setname_np(d->thread.native_handle(), "velmor-tone");
  pthread_sigmask(SIG_SETMASK, &old, nullptr);

  return std::unique_ptr<AlsaTone>(new AlsaTone(std::move(impl)));
}

AlsaTone::~AlsaTone() {
  {
    std::lock_guard<std::mutex> l(impl_->m);
    impl_->quit = true;
    // What is still to sound gets this long to play out.
    impl_->quitDeadlineNs.store(NowNs() + 300'000'000);
  }
  impl_->cv.notify_all();
  if (impl_->thread.joinable()) impl_->thread.join();
}

void AlsaTone::Start(uint16_t hz) {
  Impl& d = *impl_;
  ToneEvent e{NowNs(), hz};
  bool wake;
  {
    std::lock_guard<std::mutex> l(d.m);
    if (d.incoming.size() >= kMaxQueued) d.incoming.erase(d.incoming.begin());
    wake = d.waitingForever && d.incoming.empty();
    d.incoming.push_back(e);
  }
  if (wake) d.cv.notify_one();
}

void AlsaTone::Stop() { Start(0); }

bool AlsaTone::WaitReady(int maxMs) {
  Impl& d = *impl_;
  std::unique_lock<std::mutex> l(d.m);
  return d.cv.wait_for(l, std::chrono::milliseconds(std::max(maxMs, 0)),
                       [&d] { return d.settled || d.open == Impl::OpenState::Failed || d.failed.load(); }) &&
         d.settled;
}

AlsaTone::Stats AlsaTone::GetStats() const {
  const Impl& d = *impl_;
  Stats st;
  st.ready = d.ready.load();
  st.failed = d.failed.load();
  if (st.ready) {
    st.rate = d.rate;
    st.periodFrames = unsigned(d.period);
    st.bufferFrames = unsigned(d.buffer);
    st.queueFrames = d.queueNow.load(std::memory_order_relaxed);
  }
  st.periods = d.periods.load();
  st.underruns = d.underruns.load();
  st.sleeps = d.sleeps.load();
  st.streamStarts = d.streamStarts.load();
  st.failures = d.failures.load();
  st.reopens = d.reopens.load();
  st.onsets = d.onsets.load();
  st.skippedFrames = d.skipped.load();
  st.insertedFrames = d.inserted.load();
  st.lastQueueUs = d.lastQueueUs.load();
  st.maxQueueUs = d.maxQueueUs.load();
  st.sumQueueUs = d.sumQueueUs.load();
  st.lastOutputUs = d.lastOutputUs.load();
  st.maxOutputUs = d.maxOutputUs.load();
  st.sumOutputUs = d.sumOutputUs.load();
  return st;
}

std::vector<int64_t> AlsaTone::OutputDelaysUs() const {
  std::lock_guard<std::mutex> l(impl_->m);
  return std::vector<int64_t>(impl_->delays.begin(), impl_->delays.end());
}

std::string AlsaTone::Describe() const {
  std::lock_guard<std::mutex> l(impl_->m);
  return impl_->describe;
}

}  // namespace platform
