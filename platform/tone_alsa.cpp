// The ALSA tone device and the renderer of its samples.
#include "platform/tone_alsa.h"

#include <alsa/asoundlib.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <numbers>
#include <thread>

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

// ---------------------------------------------------------------- device

namespace {

constexpr unsigned kWantRate = 48000;
constexpr snd_pcm_uframes_t kWantPeriod = 120;  // 2.5 ms
constexpr unsigned kWantPeriods = 3;
// A write that took longer than this was held back by the device itself.
constexpr int64_t kBlockedNs = 200'000;

// The state word that Start and Stop change: the pitch, whether it sounds,
// a request to end the thread, and the count of notes started after a stop.
constexpr uint64_t kHzMask = 0xFFFF;
constexpr uint64_t kOn = uint64_t(1) << 16;
constexpr uint64_t kQuit = uint64_t(1) << 17;
constexpr int kNoteShift = 32;

int64_t NowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

void SleepUntilNs(int64_t ns) {
  timespec until{time_t(ns / 1'000'000'000), long(ns % 1'000'000'000)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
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
  enum class OpenState { Pending, Ready, Failed };

  std::string pcmName;
  std::atomic<uint64_t> state{0};
  std::atomic<int64_t> startNs{0};  // when the latest note was asked for
  std::atomic<bool> sleeping{false};
  std::mutex m;
  std::condition_variable cv;
  OpenState open = OpenState::Pending;  // guarded by m
  std::thread thread;

  // Set up by the thread once the PCM is ready.
  snd_pcm_t* pcm = nullptr;
  unsigned rate = 0;
  snd_pcm_uframes_t period = 0, buffer = 0;

  std::atomic<bool> ready{false};
  std::atomic<uint64_t> periods{0}, underruns{0}, sleeps{0}, onsets{0};
  std::atomic<int64_t> lastQueueUs{0}, maxQueueUs{0}, sumQueueUs{0};
  std::atomic<int64_t> lastOutputUs{0}, maxOutputUs{0}, sumOutputUs{0};

  // Split so that neither overflows however long the thread runs.
  int64_t FramesNs(int64_t frames) const {
    return frames / rate * 1'000'000'000 + frames % rate * 1'000'000'000 / rate;
  }
  int64_t NsFrames(int64_t ns) const {
    return ns / 1'000'000'000 * rate + ns % 1'000'000'000 * rate / 1'000'000'000;
  }

  void Wake() {
    if (!sleeping.load()) return;
    { std::lock_guard<std::mutex> l(m); }
    cv.notify_one();
  }

  bool OpenPcm();
  bool Configure();
  bool WriteAll(const int16_t* p, snd_pcm_uframes_t n, bool& underran);
  void SleepWhileUnchanged(uint64_t seen);
  void NoteOnset(int64_t now, int offset, int64_t ahead);
  void Run();
};

bool AlsaTone::Impl::OpenPcm() {
  // Non-blocking for the open only, so a busy device fails instead of waiting
  // for its owner; the writes block.
  if (snd_pcm_open(&pcm, pcmName.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
    pcm = nullptr;
    return false;
  }
  if (snd_pcm_nonblock(pcm, 0) < 0 || !Configure()) {
    snd_pcm_close(pcm);
    pcm = nullptr;
    return false;
  }
  return true;
}

bool AlsaTone::Impl::Configure() {
  snd_pcm_hw_params_t* hw;
  snd_pcm_hw_params_alloca(&hw);
  rate = kWantRate;
  period = kWantPeriod;
  buffer = kWantPeriod * kWantPeriods;
  int dir = 0;
  if (snd_pcm_hw_params_any(pcm, hw) < 0 ||
      snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0 ||
      snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S16) < 0 ||
      snd_pcm_hw_params_set_channels(pcm, hw, 1) < 0 ||
      snd_pcm_hw_params_set_rate_near(pcm, hw, &rate, &dir) < 0 ||
      snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, &dir) < 0 ||
      snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &buffer) < 0 ||
      snd_pcm_hw_params(pcm, hw) < 0)
    return false;
  snd_pcm_hw_params_get_rate(hw, &rate, &dir);
  snd_pcm_hw_params_get_period_size(hw, &period, &dir);
  snd_pcm_hw_params_get_buffer_size(hw, &buffer);
  if (rate == 0 || period == 0 || buffer < period) return false;

  // Playback starts with the first period, so a note is heard without delay.
  snd_pcm_sw_params_t* sw;
  snd_pcm_sw_params_alloca(&sw);
  if (snd_pcm_sw_params_current(pcm, sw) < 0 ||
      snd_pcm_sw_params_set_start_threshold(pcm, sw, period) < 0 ||
      snd_pcm_sw_params_set_avail_min(pcm, sw, period) < 0 || snd_pcm_sw_params(pcm, sw) < 0)
    return false;
  return snd_pcm_prepare(pcm) == 0;
}

bool AlsaTone::Impl::WriteAll(const int16_t* p, snd_pcm_uframes_t n, bool& underran) {
  while (n > 0) {
    snd_pcm_sframes_t w = snd_pcm_writei(pcm, p, n);
    if (w >= 0) {
      p += w;
      n -= snd_pcm_uframes_t(w);
      continue;
    }
    if (w == -EAGAIN) {
      snd_pcm_wait(pcm, 10);
      continue;
    }
    if (w == -EPIPE) {
      underruns.fetch_add(1, std::memory_order_relaxed);
      underran = true;
    }
    if (snd_pcm_recover(pcm, int(w), 1) < 0) return false;
  }
  return true;
}

void AlsaTone::Impl::SleepWhileUnchanged(uint64_t seen) {
  std::unique_lock<std::mutex> l(m);
  sleeping.store(true);
  cv.wait(l, [&] { return state.load() != seen; });
  sleeping.store(false);
}

void AlsaTone::Impl::NoteOnset(int64_t now, int offset, int64_t ahead) {
  snd_pcm_sframes_t delay = 0;
  if (snd_pcm_delay(pcm, &delay) < 0 || delay <= 0) delay = std::max<int64_t>(ahead, 0);
  int64_t queueUs = (now - startNs.load(std::memory_order_relaxed)) / 1000;
  int64_t outputUs = queueUs + FramesNs(delay + offset) / 1000;
  onsets.fetch_add(1, std::memory_order_relaxed);
  lastQueueUs.store(queueUs, std::memory_order_relaxed);
  lastOutputUs.store(outputUs, std::memory_order_relaxed);
  Max(maxQueueUs, queueUs);
  Max(maxOutputUs, outputUs);
  sumQueueUs.fetch_add(queueUs, std::memory_order_relaxed);
  sumOutputUs.fetch_add(outputUs, std::memory_order_relaxed);
}

void AlsaTone::Impl::Run() {
  bool ok = OpenPcm();
  {
    std::lock_guard<std::mutex> l(m);
    open = ok ? OpenState::Ready : OpenState::Failed;
  }
  cv.notify_all();
  if (!ok) return;
  ready.store(true);

  ToneSynth synth(rate);
  std::vector<int16_t> buf(period);
  const int64_t per = int64_t(period), bufFrames = int64_t(buffer);
  // Frames written since `anchor`, the time at which the first of them was due.
  int64_t anchor = NowNs();
  int64_t written = 0;
  uint64_t s = 0;
  bool alive = true;

  for (;;) {
    // Never more than the buffer ahead of the wall clock, which paces the
    // thread on a sink that swallows samples at once. Waiting before reading
    // the state keeps what is rendered as fresh as it can be.
    int64_t now = NowNs();
    int64_t due = anchor + FramesNs(written + per - bufFrames);
    if (due > now) {
      SleepUntilNs(due);
      now = NowNs();
    }

    s = state.load(std::memory_order_acquire);
    if (s & kQuit) break;
    synth.Apply(s & kOn, uint16_t(s & kHzMask), uint32_t(s >> kNoteShift));

    // Everything queued is silence: stop the stream and sleep until called.
    if (synth.Idle() && synth.SilentFrames() >= uint64_t(bufFrames)) {
      snd_pcm_drop(pcm);
      sleeps.fetch_add(1, std::memory_order_relaxed);
      SleepWhileUnchanged(s);
      snd_pcm_prepare(pcm);
      anchor = NowNs();
      written = 0;
      continue;
    }

    int onset = synth.Render(buf.data(), int(period));
    int64_t before = NowNs();
    if (onset >= 0) NoteOnset(before, onset, written - NsFrames(before - anchor));

    bool underran = false;
    if (!WriteAll(buf.data(), period, underran)) {
      alive = false;
      break;
    }
    int64_t after = NowNs();
    written += per;
    periods.fetch_add(1, std::memory_order_relaxed);
    if (underran)
      anchor = after - FramesNs(written);  // the queue ran dry: nothing is ahead
    else if (after - before > kBlockedNs)
      anchor = after - FramesNs(written - bufFrames);  // the device is full and paces us
  }

  // A device that broke stays silent: Start and Stop only change the state.
  if (alive && !(synth.Idle() && synth.SilentFrames() >= uint64_t(bufFrames))) {
    // Let the last sound fade and play out instead of cutting it off.
    synth.Apply(false, 0, uint32_t(s >> kNoteShift));
    bool underran = false;
    synth.Render(buf.data(), int(period));
    if (WriteAll(buf.data(), period, underran)) snd_pcm_drain(pcm);
  }
  snd_pcm_close(pcm);
  pcm = nullptr;
  ready.store(false);
}

AlsaTone::AlsaTone(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

std::unique_ptr<AlsaTone> AlsaTone::Open(const std::string& pcm, int waitMs) {
  SilenceAlsaMessages();
  auto impl = std::make_unique<Impl>();
  impl->pcmName = pcm;
  Impl* d = impl.get();

  // The audio thread takes no signals: they belong to the main loop.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  d->thread = std::thread([d] { d->Run(); });
  pthread_setname_np(d->thread.native_handle(), "velmor-tone");
  pthread_sigmask(SIG_SETMASK, &old, nullptr);

  std::unique_ptr<AlsaTone> dev(new AlsaTone(std::move(impl)));
  bool failed;
  {
    std::unique_lock<std::mutex> l(d->m);
    d->cv.wait_for(l, std::chrono::milliseconds(waitMs),
                   [d] { return d->open != Impl::OpenState::Pending; });
    failed = d->open == Impl::OpenState::Failed;
  }
  if (failed) return nullptr;
  return dev;
}

AlsaTone::~AlsaTone() {
  impl_->state.fetch_or(kQuit);
  { std::lock_guard<std::mutex> l(impl_->m); }
  impl_->cv.notify_all();
  if (impl_->thread.joinable()) impl_->thread.join();
}

void AlsaTone::Start(uint16_t hz) {
  if (hz == 0) {
    Stop();
    return;
  }
  Impl& d = *impl_;
  uint64_t old = d.state.load(std::memory_order_relaxed);
  if (!(old & kOn)) d.startNs.store(NowNs(), std::memory_order_relaxed);
  uint64_t next;
  do {
    // A start after a stop is a new note; a start over a sounding tone only
    // changes its pitch.
    uint64_t note = (old >> kNoteShift) + ((old & kOn) ? 0 : 1);
    next = (note << kNoteShift) | (old & kQuit) | kOn | hz;
  } while (!d.state.compare_exchange_weak(old, next));
  d.Wake();
}

void AlsaTone::Stop() { impl_->state.fetch_and(~kOn); }

AlsaTone::Stats AlsaTone::GetStats() const {
  const Impl& d = *impl_;
  Stats st;
  st.ready = d.ready.load();
  if (st.ready) {
    st.rate = d.rate;
    st.periodFrames = unsigned(d.period);
    st.bufferFrames = unsigned(d.buffer);
  }
  st.periods = d.periods.load();
  st.underruns = d.underruns.load();
  st.sleeps = d.sleeps.load();
  st.onsets = d.onsets.load();
  st.lastQueueUs = d.lastQueueUs.load();
  st.maxQueueUs = d.maxQueueUs.load();
  st.sumQueueUs = d.sumQueueUs.load();
  st.lastOutputUs = d.lastOutputUs.load();
  st.maxOutputUs = d.maxOutputUs.load();
  st.sumOutputUs = d.sumOutputUs.load();
  return st;
}

}  // namespace platform
