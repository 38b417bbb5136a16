// Notes, the melody and the table of tone frequencies.
#pragma once

#include <array>
#include <cstdint>

#include "tui/objects.h"

class TNote : public TObject {
 public:
  int8_t Key = 0;         // 1..10
  uint16_t Duration = 0;  // in time units

  TNote(int8_t AKey, uint16_t ADuration) : Key(AKey), Duration(ADuration) {}
};

// The notes in playing order; owns them.
class TMelody : public TCollection {
 public:
  TMelody() : TCollection(20, 20) {}

  // Destroys every note; the room already allocated stays.
  void Clear() { FreeAll(); }
  void Append(int8_t AKey, uint16_t ADuration);
  // The note at 0-based position I, nullptr outside 0..Count-1.
  TNote* NoteAt(int16_t I) const { return static_cast<TNote*>(At(I)); }
};

// Hertz of keys 1..10 (C5 to E6); element 0 is key 1.
constexpr std::array<uint16_t, 10> NoteFrequency = {523, 587, 659, 698, 784,
                                                    880, 988, 1047, 1175, 1319};

// The opening tune (keys 1 to 8) and the closing one (8 to 1), played at
// their own speed: the first note 2 units, the last 3, the others 1.
constexpr int16_t kTuneSpeed = 12;
constexpr std::array<int8_t, 8> kRisingTune = {1, 2, 3, 4, 5, 6, 7, 8};
constexpr std::array<int8_t, 8> kFallingTune = {8, 7, 6, 5, 4, 3, 2, 1};
constexpr std::array<uint16_t, 8> kTuneUnits = {2, 1, 1, 1, 1, 1, 1, 3};

// The frequency of a key, 0 for a number outside 1..10.
constexpr uint16_t NoteFrequencyOf(int Key) {
  return Key >= 1 && Key <= int(NoteFrequency.size()) ? NoteFrequency[size_t(Key - 1)] : 0;
}
