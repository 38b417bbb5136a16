// Filling frames from the schedule.
#include "platform/sound/fill.h"

#include <algorithm>

namespace platform {

// Brings the schedule towards the wanted time before rendering; a skip is halved until it covers
// only silence, so it can stop short of the next request.
int64_t LeaveOutSilence(ToneSchedule& s, int64_t frames) {
  while (frames > 0 && !s.QuietUntil(s.TimeAfter(frames))) frames /= 2;
  if (frames > 0) s.Skip(frames);
  return frames;
}

Filled Fill(ToneSchedule& s, int16_t* out, int n, int64_t endNs, int64_t slackNs) {
  const unsigned rate = s.Synth().Rate();
  Filled f;
  if (endNs - s.TimeAfter(n) > kMaxBehindNs) s.JumpTo(endNs - FramesToNs(n, rate));
  const int64_t behind = endNs - s.TimeAfter(n);
  int done = 0;
  if (behind < 0 && s.QuietUntil(s.Time())) {
    // Capped at n, so a schedule that is very early leaves Render no frames.
    done = int(std::min<int64_t>(n, NsToFramesUp(-behind, rate)));
    s.InsertSilence(out, done);
    f.inserted = done;
  } else if (behind >= slackNs) {
    f.skipped = LeaveOutSilence(s, behind * rate / kNsPerS);
  }
  const int onset = s.Render(out + done, n - done, &f.askedNs);
  // Render counts from out + done: after 100 inserted frames, an onset at 20 becomes 120.
  if (onset >= 0) f.onset = done + onset;
  return f;
}

}  // namespace platform
