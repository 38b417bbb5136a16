// The installed services and the tone entry points.
#include "platform/services.h"

namespace platform {
namespace {
Services current;
}

void Install(const Services& s) { current = s; }
const Services& Current() { return current; }

}  // namespace platform

void Sound(uint16_t hz) {
  if (platform::Current().tone) platform::Current().tone->Start(hz);
}

void NoSound() {
  if (platform::Current().tone) platform::Current().tone->Stop();
}
