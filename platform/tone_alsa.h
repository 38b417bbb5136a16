// Tone output through ALSA: an audio thread renders a soft square tone, one
// short period at a time, from the state that Start and Stop leave behind.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/tone.h"

namespace platform {

// The samples of the tone. A band-limited square in the manner of the PC
// speaker, with a raised-cosine ramp at every start and stop so that neither
// clicks. The phase restarts with every note and runs on through a change of
// pitch; a note that follows a stopped one of the same pitch waits for a short
// silence, or the two would be heard as one.
class ToneSynth {
 public:
  static constexpr int kRampUs = 2000;
  static constexpr int kRepeatGapUs = 5000;
  static constexpr float kAmplitude = 0.25f * 32767.0f;

  explicit ToneSynth(unsigned rate);

  // The state the caller last left: whether a tone is wanted, its pitch, and
  // a count that moves on with every note started after a stop, so that a
  // stop and start between two calls are not lost. hz 0 counts as off.
  void Apply(bool on, uint16_t hz, uint32_t note);

  // Renders the next n samples. Returns the offset of the first sample of a
  // note that began among them, or -1.
  int Render(int16_t* out, int n);

  // Silent, with no note waiting to begin.
  bool Idle() const { return stage_ == Stage::Idle && !pending_; }
  // Samples of silence since the last sound ended.
  uint64_t SilentFrames() const { return silent_; }
  unsigned Rate() const { return rate_; }

 private:
  enum class Stage : uint8_t { Idle, Attack, Sustain, Release };
  bool Sounding() const { return stage_ == Stage::Attack || stage_ == Stage::Sustain; }
  void BeginRelease();
  void SetPitch(uint16_t hz);
  float Square() const;

  unsigned rate_;
  std::vector<float> ramp_;  // gains rising from near 0 to near 1
  int rampLen_;
  uint64_t gapFrames_;

  Stage stage_ = Stage::Idle;
  int pos_ = 0;
  float gain_ = 0.0f;
  float releaseFrom_ = 0.0f;
  double phase_ = 0.0;  // in cycles, 0..1
  double inc_ = 0.0;    // cycles per sample
  uint16_t hz_ = 0;     // pitch sounding, or the last one that sounded
  bool pending_ = false;
  uint16_t pendingHz_ = 0;
  uint32_t note_ = 0;
  uint64_t silent_ = UINT64_MAX / 2;
};

// The tone device on an ALSA PCM (48 kHz, mono, 16 bits, periods of about
// 2.5 ms, a buffer of three). Start and Stop only change atomic state and
// return at once. The thread is paced by the wall clock as well as by the
// device, so an unpaced sink (the null plugin) does not make it spin, and it
// sleeps while the tone has been silent for longer than the buffer.
// alsa-lib's messages are silenced for the whole process.
class AlsaTone final : public ToneDevice {
 public:
  // Figures for benchmarks; latencies are those of the last and the slowest
  // note onset since the device was opened.
  struct Stats {
    bool ready = false;  // the PCM is open and configured
    unsigned rate = 0;
    unsigned periodFrames = 0;
    unsigned bufferFrames = 0;
    uint64_t periods = 0;    // periods written
    uint64_t underruns = 0;
    uint64_t sleeps = 0;     // times the thread went to sleep on silence
    uint64_t onsets = 0;     // notes begun
    // From the Start call to the period with the note's first sample being
    // handed to the device.
    int64_t lastQueueUs = 0, maxQueueUs = 0, sumQueueUs = 0;
    // The same plus the audio queued ahead of that sample (the device's delay,
    // or on an unpaced sink the audio written ahead of the wall clock).
    int64_t lastOutputUs = 0, maxOutputUs = 0, sumOutputUs = 0;
  };

  // Starts the audio thread, which opens and sets up the PCM, and waits at most
  // waitMs for that. nullptr when the PCM failed within that time; a device
  // whose PCM is still opening when the time is up is returned and sounds as
  // soon as the PCM is ready.
  static std::unique_ptr<AlsaTone> Open(const std::string& pcm = "default", int waitMs = 80);
  ~AlsaTone() override;

  void Start(uint16_t hz) override;
  void Stop() override;

  Stats GetStats() const;

 private:
  struct Impl;
  explicit AlsaTone(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Routes alsa-lib's error messages to nowhere; call before any other ALSA call.
void SilenceAlsaMessages();

}  // namespace platform
