// The one way frames are filled from the schedule, for a sink that is
// written to and for one that pulls a cycle at a time: pure code.
#pragma once

#include <cstdint>

#include "platform/sound/schedule.h"

namespace platform {

// A stall longer than this is not played back late: the requests of that time
// are taken at once and the tone goes on from where it should be.
inline constexpr int64_t kMaxBehindNs = 3 * kNsPerS;

struct Filled {
  int onset = -1;        // offset of the first note begun among the frames, or -1
  int64_t askedNs = 0;   // when that note was asked for
  int64_t inserted = 0;  // frames of silence put in first
  int64_t skipped = 0;   // frames of silence left out
};

// Fills n frames that stand for request times up to endNs. A schedule that
// is early (silent now) puts silence in first; one late by slackNs or more
// leaves silence out, up to the next request, to win the delay back; one
// late by more than kMaxBehindNs takes the requests of that time at once.
// So every note keeps its length, and a late stream catches up in silence.
Filled Fill(ToneSchedule& s, int16_t* out, int n, int64_t endNs, int64_t slackNs);

// Leaves out up to frames of silence, no further than the next request;
// returns the frames left out.
int64_t LeaveOutSilence(ToneSchedule& s, int64_t frames);

}  // namespace platform
