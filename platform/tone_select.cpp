// The start-up choice of tone device.
#include "platform/tone_select.h"

#include "platform/tone_alsa.h"
#include "platform/tone_console.h"
#include "platform/tone_silent.h"

namespace platform {

std::unique_ptr<ToneDevice> OpenToneDevice(ToneKind* chosen) {
  ToneKind kind = ToneKind::Alsa;
  std::unique_ptr<ToneDevice> dev = AlsaTone::Open();
  if (!dev) {
    kind = ToneKind::Console;
    dev = ConsoleTone::Open();
  }
  if (!dev) {
    kind = ToneKind::Silent;
    dev = std::make_unique<SilentTone>();
  }
  if (chosen) *chosen = kind;
  return dev;
}

const char* ToneKindName(ToneKind kind) {
  switch (kind) {
    case ToneKind::Alsa: return "alsa";
    case ToneKind::Console: return "console";
    case ToneKind::Silent: return "silent";
  }
  return "?";
}

}  // namespace platform
