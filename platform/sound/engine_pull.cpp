// The sound engine on a pull sink: the sink's own thread fills each cycle
// with the requests, and this one only watches for long silence, a broken
// stream or the end.
#include <algorithm>

#include "platform/sound/engine.h"
#include "platform/sound/fill.h"

namespace platform {

// The cycles take over the schedule from here.
void SoundEngine::StartPull() {
  SetSettled(false);
  streamStarts_.fetch_add(1, std::memory_order_relaxed);
  state_ = Stream::Pulled;
  lastCycleNs_ = 0;
  graphRunning_ = false;
  lastPulledNs_.store(lastRequestNs_, std::memory_order_relaxed);
  pulledSounded_.store(false, std::memory_order_relaxed);
  pulledQuiet_.store(sched_.QuietUntil(INT64_MAX), std::memory_order_relaxed);
  pulling_.store(true, std::memory_order_release);
}

// Closes the stream on long silence or when it broke, and at the end.
void SoundEngine::StepPulled() {
  const int64_t last = lastPulledNs_.load(std::memory_order_relaxed), before = Now();
  // Until the idle time is up; a tone held past it is looked at again a
  // second later.
  const bool going = WatchGraph(before - last < IdleNs() ? last + IdleNs() : before + kNsPerS);
  const bool broken = !sink_.pull->Good();
  if (going && !broken && (Now() - lastPulledNs_.load() < IdleNs() || !pulledQuiet_.load())) return;
  if (!going) DrainPull();
  // Stopped: the schedule is this thread's again, and so are the requests.
  Close();
  lastRequestNs_ = std::max(lastRequestNs_, lastPulledNs_.load());
  if (!going)
    state_ = Stream::Ended;
  else if (broken)
    Fail();
  else
    Rest();
}

// What is still to sound gets until the deadline, and the device's delay
// and a cycle to be heard.
void SoundEngine::DrainPull() {
  while (!pulledQuiet_.load(std::memory_order_acquire) && Now() < quitDeadlineNs_.load()) SleepNs(2'000'000);
  if (pulledSounded_.load()) SleepNs(lastAheadNs_.load() + 2 * Ns(shape_.period));
}

// The frames of a cycle stand for request times that have all passed when
// the cycle begins (less a margin for a request on its way in), or a request
// could still fall among them. Put back there in silence when off: by
// silence put in or left out, to the frame.
void SoundEngine::FillCycle(int16_t* out, unsigned n, int64_t cycleNs, int64_t ahead) {
  if (!pulling_.load(std::memory_order_acquire)) {
    std::fill(out, out + n, int16_t(0));
    return;
  }
  if (cycleNs <= 0) cycleNs = Now();
  int64_t lastNs = lastPulledNs_.load(std::memory_order_relaxed);
  TakeIncoming(sched_, &lastNs);
  lastPulledNs_.store(lastNs, std::memory_order_relaxed);
  periods_.fetch_add(1, std::memory_order_relaxed);
  lastAheadNs_.store(Ns(ahead), std::memory_order_relaxed);
  if (CycleWaits(n, cycleNs)) {
    // Silence until the graph runs, the requests waiting: its first stop
    // would cut a note begun in its first cycle.
    sched_.InsertSilence(out, int(n));
    NoteFilled(n, 0);
    pulledQuiet_.store(false, std::memory_order_release);
    return;
  }
  const int64_t endNs = cycleNs - kGraphMarginNs;
  const Filled f = Fill(sched_, out, int(n), endNs, kGraphSlackNs);
  NoteFilled(f.inserted, f.skipped);
  if (f.onset >= 0) {
    NoteOnset(f.askedNs, cycleNs, ahead, f.onset);
    pulledSounded_.store(true, std::memory_order_relaxed);
  }
  if (endNs - sched_.Time() <= kGraphSlackNs) SetSettled(true);
  pulledQuiet_.store(sched_.QuietUntil(INT64_MAX) && sched_.Synth().SilentFrames() >= n, std::memory_order_release);
}

// A cycle that went by without this stream while it sounded is a hole in
// the note (between notes, and while a new stream's graph starts, nothing is
// lost so). A new stream's graph may stop again after its first cycle while
// it starts: it counts as running after the settle time in cycles in a row,
// and the cycles wait in silence until then.
bool SoundEngine::CycleWaits(unsigned n, int64_t cycleNs) {
  const bool gap = lastCycleNs_ > 0 && cycleNs - lastCycleNs_ > Ns(n) * 3 / 2;
  if (gap && !sched_.Synth().Idle()) underruns_.fetch_add(1, std::memory_order_relaxed);
  if (!graphRunning_) {
    if (gap || lastCycleNs_ == 0) regularFromNs_ = cycleNs;
    graphRunning_ = cycleNs - regularFromNs_ >= kSettleNs;
  }
  lastCycleNs_ = cycleNs;
  return !graphRunning_;
}

// Waits until untilNs for the end or a broken graph; false on the end.
bool SoundEngine::WatchGraph(int64_t untilNs) {
  std::unique_lock<std::mutex> l(m_);
  while (!quit_ && !graphBroken_ && Now() < untilNs) clock_.Wait(cv_, l, untilNs);
  return !quit_;
}

}  // namespace platform
