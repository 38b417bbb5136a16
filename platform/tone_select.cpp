// The start-up choice of tone device.
#include "platform/tone_select.h"

#include "platform/tone_alsa.h"
#include "platform/tone_console.h"
#include "platform/tone_silent.h"

namespace platform {

// Each fallback is tried only when the one before it gave null, and it replaces kind, dev and
// reason together, so the three describe the same device. SilentTone opens nothing, so the result
// is never null.
std::unique_ptr<ToneDevice> OpenToneDevice(ToneKind* chosen, std::string* why) {
  ToneKind kind = ToneKind::Alsa;
  std::string alsaError;
  std::unique_ptr<ToneDevice> dev = AlsaTone::Open("default", 80, AlsaTone::Config(), &alsaError);
  std::string reason = "the ALSA PCM \"default\" opened";
  if (!dev) {
    kind = ToneKind::Console;
    dev = ConsoleTone::Open();
    reason = alsaError + "; the console speaker answered";
  }
  if (!dev) {
    kind = ToneKind::Silent;
    dev = std::make_unique<SilentTone>();
    reason = alsaError + "; no console speaker either (only a Linux virtual console has one)";
  }
  if (chosen) *chosen = kind;
  if (why) *why = reason;
  return dev;
}

const char* ToneKindName(ToneKind kind) {
  switch (kind) {
    case ToneKind::Alsa: return "alsa";
    case ToneKind::Console: return "console";
    case ToneKind::Silent: return "silent";
  }
  // Reached only by a value outside the enum; without a default case, compilers can warn about a
  // new kind that has no name.
  return "?";
}

}  // namespace platform
