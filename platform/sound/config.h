// The sound engine's sizes and choices, and the figures it keeps.
#pragma once

#include <cstdint>

namespace platform {

// Chosen by measurement through PulseAudio on a loaded machine. Its
// stream holds about a period of its own besides what it is given, so
// tones lag their requests by two periods and a little (27.7 ms with 13 ms
// periods, 31.5 ms with 15): 13 ms keeps that under 30 ms, and the client
// and the server near 1 % and 1.5 % of a core. 26 ms queued leaves 13 ms
// for the thread to be late without a dropout (with aheadUs sent on
// beyond, some 40 ms before the tone is held on); the buffer of three periods
// takes what comes after a stall (one that is not a whole number of
// periods costs the server's stream a dozen milliseconds more).
struct SoundConfig {
  unsigned periodUs = 13000;
  unsigned bufferUs = 39000;
  unsigned queueUs = 26000;
  // Straight to a PulseAudio server: what would follow each write, should
  // nothing change, sent on this far beyond it and written over by the
  // next, so the latency stays that of the queue. A writer held up past
  // its slack then leaves the tone held on (or the silence) in place of a
  // hole. 39 ms cost the game and the server a fifth more than 26. 0: none.
  unsigned aheadUs = 26000;
  // Through PipeWire's own ALSA plugin, periods of this many frames (the
  // buffer and the queue as many periods as above; 0: as above). Its graph
  // takes a quantum of a power of two frames each cycle, no more than the
  // stream's period asks for: a period of one quantum is taken whole each
  // cycle, and its lower cost there pays for the shorter period (tones
  // about 23 ms after their requests instead of 36).
  unsigned graphPeriodFrames = 512;
  // A stream of our own in PipeWire's graph asks for cycles of this many
  // frames. Its data thread must fill each before the next begins; on a
  // loaded machine it woke up to 11.6 ms late (no real-time priority for
  // a player's process), a hole in the note with cycles of 512. With 1024
  // tones come about 24 ms after their requests instead of 14, and the
  // graph and this thread wake half as often.
  unsigned graphQuantumFrames = 1024;
  // A PCM that leads to a PulseAudio server is left for the server itself
  // (fewer wake-ups); false keeps to the PCM.
  bool pulseDirect = true;
  // PipeWire's own plugin is left for a stream of our own in the graph,
  // filled in its cycle (one thread wakes a cycle instead of two); false
  // keeps to the PCM.
  bool pipewireDirect = true;
  int idleStopMs = 5000;
  // A device that takes nothing for this long is broken (a fresh stream on
  // a sink that wakes up may hold its writer for well over a second).
  int stuckMs = 5000;
};

// Figures for the sound test and the benchmarks.
struct SoundStats {
  bool ready = false;   // the PCM is open and configured
  bool failed = false;  // the device broke and is not open now
  unsigned rate = 0;
  unsigned periodFrames = 0;
  unsigned bufferFrames = 0;
  unsigned queueFrames = 0;
  uint64_t periods = 0;         // periods written
  uint64_t underruns = 0;       // the device ran dry while a stream ran
  uint64_t sleeps = 0;          // times the device was closed on long silence
  uint64_t pauses = 0;          // times it was held instead (requests expected)
  uint64_t streamStarts = 0;    // times a stream was started (after an open or an underrun)
  uint64_t failures = 0;        // times the device broke
  uint64_t reopens = 0;         // times it was opened again after that
  uint64_t onsets = 0;          // notes begun
  uint64_t skippedFrames = 0;   // silence left out to win back delay
  uint64_t insertedFrames = 0;  // silence put in when the device ran low
  // From the Start call to the period with the note's first sample being
  // handed to the device; and on to that sample leaving the device (the
  // device's own delay figure). Of the last and the slowest onset.
  int64_t lastQueueUs = 0, maxQueueUs = 0, sumQueueUs = 0;
  int64_t lastOutputUs = 0, maxOutputUs = 0, sumOutputUs = 0;
};

}  // namespace platform
