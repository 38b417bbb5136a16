// The sound engine on a push sink: this thread writes a period at a time, as
// soon as the clock has passed the period's last request time, and keeps
// about a queue's worth of audio in the sink ahead of that.
#include <algorithm>
#include <cerrno>

#include "platform/sound/engine.h"
#include "platform/sound/fill.h"

namespace platform {

// Starts the stream on silence: a full buffer, then more until the sink has
// taken a period at its own pace. A sound server may throw away what a new
// stream holds when its sink wakes up, which can take a second; nothing but
// silence is lost so. Requests made meanwhile wait in the schedule and sound
// late, and the delay is won back in the next silence.
void SoundEngine::StartPush() {
  PushSink& sink = *sink_.push;
  if (!sink.Prepare()) {
    Fail();
    return;
  }
  SetSettled(false);
  std::fill(buf_.begin(), buf_.end(), int16_t(0));
  bool waited = false;
  Write w = WriteAll(buf_.data(), shape_.buffer, &waited);
  holds_ = sink.Delay() >= long(shape_.period);
  for (int i = 0; w == Write::Ok && holds_ && !waited && i < 64; ++i) w = WriteAll(buf_.data(), shape_.period, &waited);
  if (w == Write::Broken) {
    Fail();
    return;
  }
  streamStarts_.fetch_add(1, std::memory_order_relaxed);
  state_ = Stream::Pushed;
  if (!holds_) SetSettled(true);
}

void SoundEngine::StepPushed(bool quitting, int64_t now) {
  if (quitting && (sched_.QuietUntil(INT64_MAX) || now > quitDeadlineNs_.load())) {
    state_ = Stream::Ended;
    return;
  }
  // The period [Time, Time + period) is complete once the clock has passed
  // its end: until then a request may still fall into it.
  const int64_t due = sched_.TimeAfter(shape_.period);
  if (now < due) {
    if (quitting)
      SleepNs(due - now);
    else
      WaitForRequest(due);
    return;
  }
  // After a long stall the requests of that time are not played late.
  if (now - due > kMaxBehindNs) sched_.JumpTo(now - Ns(shape_.period));

  // The sink's delay costs a call into the sound server's client: asked for
  // only where it decides something.
  long ahead = -1;
  const bool quiet = sched_.QuietUntil(sched_.TimeAfter(shape_.period));
  if (quiet) {
    ahead = sink_.push->Delay();
    if (!KeepsItsQueue(now, ahead)) return;
    SetSettled(true);
  }
  const Write w = RenderAndWrite(int(shape_.period), now, Ns(shape_.period), ahead);
  if (w == Write::Quit) {
    state_ = Stream::Ended;
    return;
  }
  if (w == Write::Broken) {
    Fail();
    return;
  }
  periods_.fetch_add(1, std::memory_order_relaxed);
  if (w == Write::Underrun) {
    // The sink ran dry and starts again once it holds a buffer. The thread
    // was late past its slack, so this stream keeps a period more queued
    // from now on (up to the buffer): a little more delay rather than more
    // holes.
    queue_ = std::min(queue_ + shape_.period, shape_.buffer);
    queueNow_.store(queue_, std::memory_order_relaxed);
    ResumePush();
    return;
  }
  // With its queue whole: a stream held now plays on with its usual delay.
  if (quiet && now - lastRequestNs_ >= IdleNs() && sched_.Synth().SilentFrames() >= shape_.buffer) Rest();
}

// In silence, before a write: true when the sink holds what it should. Just
// before a write it should hold the queue less the period that the write
// adds. Servers report their delay in steps, so a period too much shows as
// nearly the whole queue: only then is silence left out.
bool SoundEngine::KeepsItsQueue(int64_t now, int64_t ahead) {
  const int64_t period = shape_.period, queue = queue_;
  const int64_t behind = now - sched_.TimeAfter(period);
  if (behind >= Ns(period) || (holds_ && 4 * ahead > 4 * queue - period)) {
    // Behind the clock (the sink was slow to take what it got), or more
    // queued than wanted: leave silence out, up to the next request.
    const int64_t skipped = LeaveOutSilence(sched_, behind >= Ns(period) ? NsToFramesUp(behind, shape_.rate) : period);
    NoteFilled(0, skipped);
    return skipped == 0;
  }
  if (holds_ && 2 * ahead + period < queue && now - lastInsertNs_ >= Ns(period)) {
    // The sink ran lower than wanted (its clock is a little fast): put a
    // period of silence in, at most one a period.
    lastInsertNs_ = now;
    sched_.InsertSilence(buf_.data(), int(period));
    const Write w = WriteAll(buf_.data(), shape_.period);
    if (w == Write::Quit) state_ = Stream::Ended;
    if (w == Write::Broken) Fail();
    NoteFilled(period, 0);
    return false;
  }
  return true;
}

// After an underrun the sink plays again once it holds a buffer. What is
// already due goes in (if more than fits, the newest: the rest is lost with
// the underrun); what it lacks is made up by holding on what sounds then,
// not by silence, so that a note the underrun cut is not split by a buffer of
// silence. The stream keeps its slack: the notes after it sound that much
// later, until the next silence wins it back.
void SoundEngine::ResumePush() {
  PushSink& sink = *sink_.push;
  if (!sink.Prepare()) {
    Fail();
    return;
  }
  SetSettled(false);
  TakeIncoming(sched_, &lastRequestNs_);
  const int64_t now = Now();
  const int64_t need = std::clamp<int64_t>(sink.Room(), 0, int64_t(shape_.buffer));
  if (now - sched_.Time() > Ns(need)) sched_.JumpTo(now - Ns(need));
  int64_t due = std::clamp<int64_t>((now - sched_.Time()) * shape_.rate / kNsPerS, 0, need);
  Write w = Write::Ok;
  if (need > due) {
    sched_.Hold(buf_.data(), int(need - due));
    w = WriteAll(buf_.data(), (unsigned long)(need - due));
  }
  while (w == Write::Ok && due > 0) {
    const int n = int(std::min<int64_t>(due, shape_.period));
    w = RenderAndWrite(n, sched_.TimeAfter(n), INT64_MAX, -1);
    due -= n;
  }
  if (w == Write::Broken) {
    Fail();
    return;
  }
  streamStarts_.fetch_add(1, std::memory_order_relaxed);
}

// Fills the next n frames and writes them, noting a note that began among
// them. ahead: the sink's delay if already asked for, or -1.
SoundEngine::Write SoundEngine::RenderAndWrite(int n, int64_t endNs, int64_t slackNs, int64_t ahead) {
  const Filled f = Fill(sched_, buf_.data(), n, endNs, slackNs);
  NoteFilled(f.inserted, f.skipped);
  if (f.onset >= 0 && ahead < 0) ahead = sink_.push->Delay();
  const unsigned sendOn = shape_.ahead;
  unsigned long known = 0;
  if (sendOn > 0 && !sched_.QuietUntil(sched_.TimeAfter(sendOn))) {
    // What follows, from what is known now (silence needs no rendering).
    guess_ = sched_;
    guess_.Render(buf_.data() + n, int(sendOn));
    known = sendOn;
  }
  const int64_t writtenNs = Now();
  const Write w = WriteAll(buf_.data(), (unsigned long)n, nullptr, known);
  if (f.onset >= 0 && (w == Write::Ok || w == Write::Underrun)) {
    NoteOnset(f.askedNs, writtenNs, ahead, f.onset);
    sounded_ = true;
  }
  return w;
}

// waited, when given, is set once the sink had no room and the write waited.
// The known frames after p[0, n) are what follows it, should nothing change.
SoundEngine::Write SoundEngine::WriteAll(const int16_t* p, unsigned long n, bool* waited, unsigned long known) {
  PushSink& sink = *sink_.push;
  const int16_t* const end = p + n + known;
  bool underran = false;
  int errors = 0, full = 0;
  unsigned long chunk = n;
  int64_t progressNs = 0;
  while (n > 0) {
    long w = sink.Write(p, std::min(n, chunk), end);
    if (w >= 0) {
      p += w;
      n -= (unsigned long)w;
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
      // it asks for more: after a poll that said "room", take what the sink
      // offers, or the two wait on each other for ever. Only then, so that
      // the thread does not chase a sink's pointer a few frames at a time.
      if (full > 0) {
        const long room = sink.Room();
        if (room > 0 && (unsigned long)room < chunk) {
          chunk = (unsigned long)room;
          continue;
        }
      }
      // Full: wait for room, looking out for the end now and then. A sink
      // that says "room" to the poll and "full" to the write gets a pause of
      // a period, so that the thread never spins; one that takes nothing for
      // long counts as broken.
      const int64_t now = Now();
      if (progressNs == 0) progressNs = now;
      if (now - progressNs > int64_t(config_.stuckMs) * 1'000'000) return Write::Broken;
      if (++full > 1) SleepNs(std::min<int64_t>(Ns(shape_.period), int64_t(full - 1) * 1'000'000));
      const int r = sink.Wait(kWaitMs);
      if (waited) *waited = true;
      if (Now() > quitDeadlineNs_.load()) return Write::Quit;
      if (r >= 0) continue;
      w = r;
    }
    chunk = n;
    if (w == -EPIPE) {
      underruns_.fetch_add(1, std::memory_order_relaxed);
      underran = true;
    }
    // A server that went away fails again after every recovery.
    if (++errors > 3 || sink.Recover(int(w)) < 0) return Write::Broken;
  }
  return underran ? Write::Underrun : Write::Ok;
}

// Lets the last sound play out instead of cutting it off.
void SoundEngine::DrainPush() {
  if (!sounded_) return;
  const int64_t end = Now() + Ns(shape_.buffer) + 100'000'000;
  while (Now() < end && sink_.push->Playing() && sink_.push->Delay() > 0) SleepNs(2'000'000);
}

}  // namespace platform
