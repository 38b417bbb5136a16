// The sound engine's thread, its requests and the stream's life.
#include "platform/sound/engine.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <ctime>

namespace platform {

namespace {

void Max(std::atomic<int64_t>& a, int64_t v) {
  if (v > a.load(std::memory_order_relaxed)) a.store(v, std::memory_order_relaxed);
}

}  // namespace

namespace {

class Monotonic final : public SoundClock {
 public:
  int64_t Now() const override {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * kNsPerS + ts.tv_nsec;
  }
  void Sleep(int64_t ns) override {
    timespec ts{time_t(ns / kNsPerS), long(ns % kNsPerS)};
    nanosleep(&ts, nullptr);
  }
  void Wait(std::condition_variable& cv, std::unique_lock<std::mutex>& l, int64_t untilNs) override {
    if (untilNs <= 0)
      cv.wait(l);
    else if (const int64_t left = untilNs - Now(); left > 0)
      cv.wait_for(l, std::chrono::nanoseconds(left));
  }
};

}  // namespace

SoundClock& MonotonicSoundClock() {
  static Monotonic clock;
  return clock;
}

SoundEngine::SoundEngine(Opener open, const SoundConfig& config, SoundClock& clock)
    : open_(std::move(open)), config_(config), clock_(clock) {
  // The thread takes no signals: they belong to the main loop.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  thread_ = std::thread([this] { Run(); });
  pthread_setname_np(thread_.native_handle(), "velmor-tone");
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

SoundEngine::~SoundEngine() {
  {
    std::lock_guard<std::mutex> l(m_);
    quit_ = true;
    quitDeadlineNs_.store(Now() + kQuitNs);
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void SoundEngine::Request(uint16_t hz) {
  const ToneEvent e{Now(), hz};
  bool wake;
  {
    std::lock_guard<std::mutex> l(m_);
    if (incoming_.size() >= kMaxQueued) incoming_.erase(incoming_.begin());
    wake = waitingForever_ && incoming_.empty();
    incoming_.push_back(e);
  }
  if (wake) cv_.notify_one();
}

void SoundEngine::ExpectRequests(bool on) {
  {
    std::lock_guard<std::mutex> l(m_);
    if (expecting_ == on) return;
    expecting_ = on;
  }
  // Only a held stream waits for the end of the expecting; a start changes
  // nothing until the stream rests, so it wakes no thread.
  if (!on) cv_.notify_one();
}

void SoundEngine::Run() {
  std::string error;
  const bool ok = Open(&error);
  {
    std::lock_guard<std::mutex> l(m_);
    firstOpen_ = ok ? FirstOpen::Ready : FirstOpen::Failed;
    why_ = error;
  }
  cv_.notify_all();
  const int64_t now = Now();
  sched_ = ToneSchedule(shape_.rate ? shape_.rate : 48000, now);
  if (ok) {
    // Open early: the stream runs before the first request.
    lastRequestNs_ = now;
    StartStream(now);
  } else {
    // Tried again once a second from the first request on (a sound server
    // still starting), not before: idle, nothing wakes.
    failed_.store(true);
    lastRequestNs_ = now - IdleNs();
    lastOpenNs_ = now;
  }
  while (state_ != Stream::Ended) {
    if (state_ == Stream::Pulled || state_ == Stream::Paused) {
      // The requests wait for the cycles, or for the held stream to play on.
      state_ == Stream::Pulled ? StepPulled() : StepPaused();
      continue;
    }
    const bool quitting = !TakeIncoming(sched_, &lastRequestNs_);
    const int64_t at = Now();
    if (state_ == Stream::Broken) StepBroken(quitting, at);
    else if (state_ == Stream::Resting) StepResting(quitting, at);
    else StepPushed(quitting, at);
  }
  if (sink_.push) DrainPush();
  Close();
}

bool SoundEngine::Open(std::string* error) {
  {
    std::lock_guard<std::mutex> l(m_);
    graphBroken_ = false;
  }
  auto fill = [this](int16_t* out, unsigned n, int64_t cycleNs, int64_t ahead) { FillCycle(out, n, cycleNs, ahead); };
  auto broken = [this] {
    {
      std::lock_guard<std::mutex> l(m_);
      graphBroken_ = true;
    }
    cv_.notify_all();
  };
  sink_ = open_(fill, broken, error);
  if (!sink_.IsOpen()) return false;
  shape_ = sink_.shape;
  queue_ = shape_.queue;
  buf_.assign(std::max(shape_.period, shape_.buffer) + shape_.ahead, 0);
  rateNow_.store(shape_.rate);
  periodNow_.store(shape_.period);
  bufferNow_.store(shape_.buffer);
  queueNow_.store(queue_);
  {
    std::lock_guard<std::mutex> l(m_);
    describe_ = sink_.describe;
  }
  ready_.store(true);
  return true;
}

// The schedule moves on to ns over the silence before it.
void SoundEngine::SkipSilenceTo(int64_t ns) {
  if (sched_.Time() < ns && sched_.QuietUntil(ns)) sched_.Skip(NsToFramesUp(ns - sched_.Time(), shape_.rate));
}

void SoundEngine::StartStream(int64_t fromNs) {
  SkipSilenceTo(fromNs);
  sounded_ = false;
  if (sink_.pull)
    StartPull();
  else
    StartPush();
}

void SoundEngine::Close() {
  sink_.push.reset();
  // No cycle runs after this: the schedule is this thread's again.
  sink_.pull.reset();
  pulling_.store(false);
  ready_.store(false);
}

void SoundEngine::Fail() {
  Close();
  SetSettled(false);
  state_ = Stream::Broken;
  failed_.store(true);
  { std::lock_guard<std::mutex> l(m_); }  // a WaitReady between its test and its wait hears this
  cv_.notify_all();
  failures_.fetch_add(1, std::memory_order_relaxed);
  lastOpenNs_ = Now();
}

// After long silence the stream is closed, so that not even the sound
// server's client wakes; or, while requests are expected, held by its sink
// where that costs nothing, so that the next one sounds without a new
// stream's start.
void SoundEngine::Rest() {
  bool expected;
  {
    std::lock_guard<std::mutex> l(m_);
    expected = expecting_;
  }
  if (expected && sink_.push && sink_.push->Pause()) {
    state_ = Stream::Paused;
    pauses_.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  CloseToRest();
}

void SoundEngine::CloseToRest() {
  Close();
  SetSettled(false);
  state_ = Stream::Resting;
  sleeps_.fetch_add(1, std::memory_order_relaxed);
}

// Held until a request comes (it plays on), requests are no longer expected
// or the end comes (it is closed). A request that it cannot play on for
// opens a new stream at once.
void SoundEngine::StepPaused() {
  bool quitting, asked;
  {
    std::unique_lock<std::mutex> l(m_);
    auto woken = [this] { return quit_ || !incoming_.empty() || !expecting_; };
    waitingForever_ = true;
    while (!woken()) clock_.Wait(cv_, l, 0);
    waitingForever_ = false;
    quitting = quit_;
    asked = !quit_ && !incoming_.empty();
  }
  if (asked && PlayOn()) return;
  if (quitting) {
    Close();
    state_ = Stream::Ended;
    return;
  }
  CloseToRest();
}

// The held stream plays on where it was: the sink kept its queue, so the
// requests sound with the usual delay.
bool SoundEngine::PlayOn() {
  if (!sink_.push->Resume()) return false;
  TakeIncoming(sched_, &lastRequestNs_);
  SkipSilenceTo(std::min(sched_.FirstPendingNs(), Now()));
  state_ = Stream::Pushed;
  return true;
}

// The requests pass in silence, in time. While they come, the sink is tried
// again once a second.
void SoundEngine::StepBroken(bool quitting, int64_t now) {
  if (quitting) {
    state_ = Stream::Ended;
    return;
  }
  sched_.JumpTo(now);
  const bool active = now - lastRequestNs_ < IdleNs();
  if (active && now - lastOpenNs_ >= kReopenNs) {
    lastOpenNs_ = now;
    if (Open(nullptr)) {
      failed_.store(false);
      reopens_.fetch_add(1, std::memory_order_relaxed);
      // What was asked for while it was gone is not played late.
      sched_ = ToneSchedule(shape_.rate, now);
      StartStream(now);
      return;
    }
  }
  WaitForRequest(active ? lastOpenNs_ + kReopenNs : 0);
}

void SoundEngine::StepResting(bool quitting, int64_t now) {
  if (quitting) {
    state_ = Stream::Ended;
    return;
  }
  const int64_t first = sched_.FirstPendingNs();
  if (first == INT64_MAX) {
    WaitForRequest(0);
    return;
  }
  if (!Open(nullptr)) {
    Fail();
    return;
  }
  // A sink at another rate (a server that changed meanwhile) starts afresh.
  if (sched_.Synth().Rate() != shape_.rate) sched_ = ToneSchedule(shape_.rate, now);
  StartStream(std::min(first, now));
}

bool SoundEngine::TakeIncoming(ToneSchedule& s, int64_t* lastNs) {
  std::vector<ToneEvent> got;
  bool quitting;
  {
    std::lock_guard<std::mutex> l(m_);
    quitting = quit_;
    got.swap(incoming_);
  }
  for (const ToneEvent& e : got) {
    s.Add(e);
    *lastNs = e.ns;
  }
  return !quitting;
}

void SoundEngine::WaitForRequest(int64_t untilNs) {
  std::unique_lock<std::mutex> l(m_);
  auto pending = [&] { return quit_ || !incoming_.empty(); };
  waitingForever_ = untilNs <= 0;
  while (!pending() && (untilNs <= 0 || Now() < untilNs)) clock_.Wait(cv_, l, untilNs);
  waitingForever_ = false;
}

// From the request to the frames being handed over (leftNs), and on to the
// note's first frame leaving the device.
void SoundEngine::NoteOnset(int64_t askedNs, int64_t leftNs, int64_t ahead, int offset) {
  const int64_t queueUs = (leftNs - askedNs) / 1000;
  const int64_t us = (leftNs - askedNs + Ns(ahead + offset)) / 1000;
  onsets_.fetch_add(1, std::memory_order_relaxed);
  lastQueueUs_.store(queueUs, std::memory_order_relaxed);
  Max(maxQueueUs_, queueUs);
  sumQueueUs_.fetch_add(queueUs, std::memory_order_relaxed);
  lastOutputUs_.store(us, std::memory_order_relaxed);
  Max(maxOutputUs_, us);
  sumOutputUs_.fetch_add(us, std::memory_order_relaxed);
  std::lock_guard<std::mutex> l(m_);
  delays_.push_back(us);
  if (delays_.size() > kDelaysKept) delays_.pop_front();
}

void SoundEngine::NoteFilled(int64_t inserted, int64_t skipped) {
  if (inserted) inserted_.fetch_add(uint64_t(inserted), std::memory_order_relaxed);
  if (skipped) skipped_.fetch_add(uint64_t(skipped), std::memory_order_relaxed);
}

void SoundEngine::SetSettled(bool on) {
  // Asked for every quiet period: only a change takes the lock.
  if (settledHere_ == on) return;
  settledHere_ = on;
  {
    std::lock_guard<std::mutex> l(m_);
    settled_ = on;
  }
  cv_.notify_all();
}

bool SoundEngine::WaitReady(int maxMs) {
  std::unique_lock<std::mutex> l(m_);
  return cv_.wait_for(l, std::chrono::milliseconds(std::max(maxMs, 0)),
                      [this] { return settled_ || firstOpen_ == FirstOpen::Failed || failed_.load(); }) &&
         settled_;
}

bool SoundEngine::WaitOpened(int maxMs, std::string* why) const {
  std::unique_lock<std::mutex> l(m_);
  cv_.wait_for(l, std::chrono::milliseconds(std::max(maxMs, 0)), [this] { return firstOpen_ != FirstOpen::Pending; });
  if (firstOpen_ == FirstOpen::Failed && why) *why = why_;
  return firstOpen_ == FirstOpen::Ready;
}

SoundStats SoundEngine::GetStats() const {
  SoundStats st;
  st.ready = ready_.load();
  st.failed = failed_.load();
  if (st.ready) {
    st.rate = rateNow_.load();
    st.periodFrames = periodNow_.load();
    st.bufferFrames = bufferNow_.load();
    st.queueFrames = queueNow_.load();
  }
  st.periods = periods_.load();
  st.underruns = underruns_.load();
  st.sleeps = sleeps_.load();
  st.pauses = pauses_.load();
  st.streamStarts = streamStarts_.load();
  st.failures = failures_.load();
  st.reopens = reopens_.load();
  st.onsets = onsets_.load();
  st.skippedFrames = skipped_.load();
  st.insertedFrames = inserted_.load();
  st.lastQueueUs = lastQueueUs_.load();
  st.maxQueueUs = maxQueueUs_.load();
  st.sumQueueUs = sumQueueUs_.load();
  st.lastOutputUs = lastOutputUs_.load();
  st.maxOutputUs = maxOutputUs_.load();
  st.sumOutputUs = sumOutputUs_.load();
  return st;
}

std::vector<int64_t> SoundEngine::OutputDelaysUs() const {
  std::lock_guard<std::mutex> l(m_);
  return std::vector<int64_t>(delays_.begin(), delays_.end());
}

std::string SoundEngine::Describe() const {
  std::lock_guard<std::mutex> l(m_);
  return describe_;
}

}  // namespace platform
