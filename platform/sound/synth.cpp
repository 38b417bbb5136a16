// The renderer of a tone's samples.
#include "platform/sound/synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace platform {

ToneSynth::ToneSynth(unsigned rate)
    : rate_(rate),
      rampLen_(std::max(1, int(int64_t(rate) * kRampUs / 1'000'000))),
      gapFrames_(uint64_t(rate) * kRepeatGapUs / 1'000'000) {
  // Strictly between 0 and 1, so the ramps meet silence and full level
  // without a step.
  ramp_.resize(rampLen_);
  for (int i = 0; i < rampLen_; ++i)
    ramp_[i] = float(0.5 - 0.5 * std::cos(std::numbers::pi * (i + 1) / (rampLen_ + 1)));
}

void ToneSynth::Apply(bool on, uint16_t hz, uint32_t note) {
  if (hz == 0) on = false;
  bool fresh = note != note_;
  note_ = note;
  if (!on) {
    // Also drops a note that started and stopped unseen: it had no length.
    pending_ = false;
    if (Sounding()) BeginRelease();
    return;
  }
  if (fresh || pending_) {
    // A new note: the one sounding fades out first, then the new one starts
    // from phase 0.
    pending_ = true;
    pendingHz_ = hz;
    if (Sounding()) BeginRelease();
    return;
  }
  if (Sounding()) SetPitch(hz);  // only the pitch changed: the phase runs on
}

void ToneSynth::BeginRelease() {
  releaseFrom_ = gain_;
  stage_ = Stage::Release;
  pos_ = 0;
}

void ToneSynth::SetPitch(uint16_t hz) {
  hz_ = hz;
  inc_ = double(hz) / rate_;
}

// A naive square with its two steps smoothed over a sample each side
// (polynomial band-limited steps), which keeps aliases low.
float ToneSynth::Square() const {
  const double dt = inc_;
  auto step = [dt](double t) {
    if (t < dt) {
      t /= dt;
      return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
      t = (t - 1.0) / dt;
      return t * t + t + t + 1.0;
    }
    return 0.0;
  };
  double v = phase_ < 0.5 ? 1.0 : -1.0;
  double half = phase_ + 0.5;
  if (half >= 1.0) half -= 1.0;
  v += step(phase_) - step(half);
  return float(v);
}

int ToneSynth::Render(int16_t* out, int n) {
  int onset = -1;
  for (int i = 0; i < n; ++i) {
    if (stage_ == Stage::Idle) {
      // The same pitch again needs a short silence to be heard as a new note.
      uint64_t need = pendingHz_ == hz_ ? gapFrames_ : 0;
      if (!pending_ || silent_ < need) {
        out[i] = 0;
        ++silent_;
        continue;
      }
      pending_ = false;
      stage_ = Stage::Attack;
      pos_ = 0;
      phase_ = 0.0;
      SetPitch(pendingHz_);
      if (onset < 0) onset = i;
    }
    switch (stage_) {
      case Stage::Attack:
        gain_ = ramp_[pos_];
        if (++pos_ == rampLen_) stage_ = Stage::Sustain;
        break;
      case Stage::Sustain:
        gain_ = 1.0f;
        break;
      case Stage::Release:
        gain_ = releaseFrom_ * ramp_[rampLen_ - 1 - pos_];
        if (++pos_ == rampLen_) {
          stage_ = Stage::Idle;
          silent_ = 0;
        }
        break;
      case Stage::Idle:
        break;
    }
    out[i] = int16_t(std::lrint(kAmplitude * gain_ * Square()));
    phase_ += inc_;
    if (phase_ >= 1.0) phase_ -= std::floor(phase_);
  }
  return onset;
}

}  // namespace platform
