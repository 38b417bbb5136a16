// Tone output through ALSA: the tone device on the sound engine, whose sink
// is the ALSA PCM or the sound server it leads to.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/sound/config.h"
#include "platform/sound/schedule.h"
#include "platform/sound/synth.h"
#include "platform/tone.h"

namespace platform {

class SoundEngine;

// The tone device on an ALSA PCM (48 kHz, mono, 16 bits). Start and Stop only
// queue the request and return at once. The engine's thread renders a period
// at a time, as soon as the wall clock has passed the period's last request
// time, and keeps about queueUs of audio queued in the device ahead of that:
// every request sounds about queueUs after it was made. The same stream
// serves the whole game, fed with silence between notes; after idleStopMs of
// silence the device is closed (no wake-up at all, not even in the sound
// server's client) and opened again for the next request. When the device
// fails (a sound server that went away, or none there yet) the thread closes
// it, lets the requests pass silently and tries to open it again at most once
// a second while requests come. A stream that the server is slow to start
// (it takes the first buffer, then nothing for up to a second or more) holds
// up no request: they are rendered late, and the delay is won back later by
// leaving silence out. alsa-lib's messages are silenced for the whole process.
class AlsaTone final : public ToneDevice {
 public:
  using Config = SoundConfig;
  using Stats = SoundStats;

  // Starts the engine's thread, which opens and sets up the PCM, and returns
  // at once. A PCM that does not open (no sound server yet) is tried again
  // once a second while requests come, and sounds from then on.
  static std::unique_ptr<AlsaTone> OpenAsync(const std::string& pcm);
  static std::unique_ptr<AlsaTone> OpenAsync(const std::string& pcm, const Config& config);
  // The same, and waits at most waitMs for the first open. nullptr when the
  // PCM failed within that time; a device whose PCM is still opening when
  // the time is up is returned and sounds as soon as the PCM is ready. why,
  // when given, gets the reason of a failure.
  static std::unique_ptr<AlsaTone> Open(const std::string& pcm = "default", int waitMs = 80);
  static std::unique_ptr<AlsaTone> Open(const std::string& pcm, int waitMs, const Config& config,
                                        std::string* why = nullptr);
  ~AlsaTone() override;

  void Start(uint16_t hz) override;
  void Stop() override;
  // Ready once a stream runs with no more queued than it keeps (a new one
  // starts on a full buffer, and what it holds beyond that is left out of
  // the silence first), or at once on a device that does not hold what it
  // gets. False when the time ran out or the device failed.
  bool WaitReady(int maxMs) override;
  // Meanwhile a stream silent for idleStopMs is held by a sound server
  // (corked, or left out of the graph's cycles: nothing wakes) instead of
  // being closed, and plays on at the next note with its usual delay.
  void ExpectNotes(bool on) override;
  // Waits at most maxMs for the first open: true once it opened, false when
  // it failed (why, when given, gets the reason) or is still going on.
  bool WaitOpened(int maxMs, std::string* why = nullptr) const;

  Stats GetStats() const;
  // The delays of the most recent onsets (at most 1024), oldest first.
  std::vector<int64_t> OutputDelaysUs() const;
  // The PCM's name as opened and its plugin, e.g. "\"default\" (ALSA <-> PulseAudio
  // PCM I/O Plugin)"; "" until open.
  std::string Describe() const;

 private:
  explicit AlsaTone(std::unique_ptr<SoundEngine> engine);
  std::unique_ptr<SoundEngine> engine_;
};

}  // namespace platform
