// A tone device for tests: keeps every start and stop with its clock reading.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/clock.h"
#include "platform/tone.h"

namespace platform {

class ToneRecorder : public ToneDevice {
 public:
  struct Event {
    enum Kind : uint8_t {
      Start,
      Stop
    };
    Kind kind = Start;
    uint16_t hz = 0;  // Start: the frequency asked for; Stop: the tone it ended, or 0
    int32_t cs = 0;   // clock reading when it was called
    friend bool operator==(const Event&, const Event&) = default;
  };

  // One tone as heard: from its start to the stop or the next start that ended it.
  struct Note {
    uint16_t hz = 0;
    int32_t startCs = 0;
    int32_t stopCs = -1;  // -1 while it still sounds
    bool Sounding() const { return stopCs < 0; }
    // Length in hundredths, across midnight too; 0 while it still sounds.
    int32_t LengthCs() const;
    friend bool operator==(const Note&, const Note&) = default;
  };

  // The clock is not owned and must outlive the recorder.
  explicit ToneRecorder(Clock& clock) : clock_(clock) {}

  void Start(uint16_t hz) override;
  void Stop() override;
  void ExpectNotes(bool on) override { expecting_ = on; }
  // As the game last said: notes may come after any silence.
  bool ExpectingNotes() const { return expecting_; }

  const std::vector<Event>& Events() const { return events_; }
  const std::vector<Note>& Notes() const { return notes_; }
  // The frequency of each note in order.
  std::vector<uint16_t> Frequencies() const;
  bool Sounding() const { return !notes_.empty() && notes_.back().Sounding(); }
  // The frequency sounding now, 0 when silent.
  uint16_t CurrentHz() const { return Sounding() ? notes_.back().hz : 0; }
  void Clear();

 private:
  Clock& clock_;
  std::vector<Event> events_;
  std::vector<Note> notes_;
  bool expecting_ = false;
};

}  // namespace platform
