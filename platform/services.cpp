// The installed services and the tone entry points.
#include "platform/services.h"

namespace platform {
namespace {
Services current;
}

void Install(const Services& s) { current = s; }
const Services& Current() { return current; }

}  // namespace platform

namespace {
uint16_t soundingHz = 0;
// Counts repeated calls too, so ServiceSignals can tell that nobody touched the tone since a stop,
// even if the pitch is the same.
unsigned toneChanges = 0;
}  // namespace

void Sound(uint16_t hz) {
  soundingHz = hz;
  ++toneChanges;
  // Without a device the pitch and count above are still kept.
  if (platform::Current().tone) platform::Current().tone->Start(hz);
}

void NoSound() {
  soundingHz = 0;
  ++toneChanges;
  if (platform::Current().tone) platform::Current().tone->Stop();
}

uint16_t SoundingHz() { return soundingHz; }
unsigned ToneChanges() { return toneChanges; }
