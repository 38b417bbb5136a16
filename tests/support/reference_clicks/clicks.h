// A writer of reference clicks for the monitor recorder's clock: each
// click's leaving the sink, as the server's own figures for the writer's
// stream put it, and the time it was written.
#pragma once

#include <signal.h>

#include <cstdint>
#include <cstdio>

namespace clicks {

inline constexpr unsigned kRate = 48000;
// A click every half second, after a second of silence: 2 ms of a 2 kHz
// square wave.
inline constexpr int64_t kEvery = kRate / 2;
inline constexpr int64_t kFirst = kRate;
inline constexpr int64_t kLength = 96;

int64_t MonotonicNs();

// Fills n frames from frame `from` of the stream; returns the offset of a
// click begun among them, or -1.
long Render(int16_t* out, long n, int64_t from);

// Set by SIGTERM and SIGINT.
extern volatile sig_atomic_t stopAsked;

// Plays clicks on the null sink until asked to stop, a line to log a click:
//   LEAVES_NS WRITTEN_NS
// false when it could not start.
bool ClickPulse(std::FILE* log);
bool ClickPipeWire(std::FILE* log);

}  // namespace clicks
