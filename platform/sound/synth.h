// The samples of a tone: pure code, no device, no thread.
#pragma once

#include <cstdint>
#include <vector>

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
  // n samples of silence left out or put in while idle: they count towards
  // the silence before a repeated note.
  void AddSilence(uint64_t n) { silent_ += n; }

  // Silent, with no note waiting to begin.
  bool Idle() const { return stage_ == Stage::Idle && !pending_; }
  // Samples of silence since the last sound ended.
  uint64_t SilentFrames() const { return silent_; }
  unsigned Rate() const { return rate_; }

 private:
  enum class Stage : uint8_t {
    Idle,
    Attack,
    Sustain,
    Release
  };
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

}  // namespace platform
