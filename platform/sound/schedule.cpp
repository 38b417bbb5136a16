// The schedule of tone requests.
#include "platform/sound/schedule.h"

#include <algorithm>

namespace platform {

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

}  // namespace platform
