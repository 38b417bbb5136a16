// The recording tone device.
#include "platform/doubles/tone_recorder.h"

namespace platform {

int32_t ToneRecorder::Note::LengthCs() const {
  if (stopCs < 0) return 0;
  int32_t d = stopCs - startCs;
  return d < 0 ? d + kCsPerDay : d;
}

void ToneRecorder::Start(uint16_t hz) {
  int32_t now = clock_.ReadCs();
  events_.push_back({Event::Start, hz, now});
  // A start while a tone sounds replaces that tone, as on the speaker.
  if (Sounding()) notes_.back().stopCs = now;
  notes_.push_back({hz, now, -1});
}

void ToneRecorder::Stop() {
  int32_t now = clock_.ReadCs();
  events_.push_back({Event::Stop, CurrentHz(), now});
  if (Sounding()) notes_.back().stopCs = now;
}

std::vector<uint16_t> ToneRecorder::Frequencies() const {
  std::vector<uint16_t> out;
  out.reserve(notes_.size());
  for (const Note& n : notes_) out.push_back(n.hz);
  return out;
}

void ToneRecorder::Clear() {
  events_.clear();
  notes_.clear();
}

}  // namespace platform
