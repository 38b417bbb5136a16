// The melody.
#include "game/melody.h"

void TMelody::Append(int8_t AKey, uint16_t ADuration) {
  auto* note = new TNote(AKey, ADuration);
  // Refused only when the collection cannot grow any further.
  if (!Insert(note)) delete note;
}
