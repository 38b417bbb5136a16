// The start-up choice of tone device.
#include "platform/tone_select.h"

#include "platform/tone_alsa.h"
#include "platform/tone_console.h"

namespace platform {

namespace {

constexpr int kConsoleChoiceMs = 80;

}  // namespace

std::unique_ptr<ToneDevice> OpenToneDevice(ToneKind* chosen, std::string* why) {
  ToneKind kind = ToneKind::Alsa;
  std::unique_ptr<ToneDevice> dev;
  std::string reason = "the ALSA PCM \"default\" is opened by the tone thread";
  std::unique_ptr<ConsoleTone> console = ConsoleTone::Open();
  if (!console) {
    // Nothing to fall back on but silence: ALSA's PCM opens beside the first
    // frame, and one that fails (no sound server yet) is tried again while
    // notes are asked for.
    dev = AlsaTone::OpenAsync("default");
  } else {
    // A Linux virtual console's speaker, should no PCM open in time.
    std::string alsaError;
    dev = AlsaTone::Open("default", kConsoleChoiceMs, AlsaTone::Config(), &alsaError);
    reason = "the ALSA PCM \"default\" opened";
    if (!dev) {
      kind = ToneKind::Console;
      dev = std::move(console);
      reason = alsaError + "; the console speaker answered";
    }
  }
  if (chosen) *chosen = kind;
  if (why) *why = reason;
  return dev;
}

std::string NoToneDeviceReason(const std::string& alsaError) {
  return alsaError + "; no console speaker either (only a Linux virtual console has one)";
}

const char* ToneKindName(ToneKind kind) {
  switch (kind) {
    case ToneKind::Alsa: return "alsa";
    case ToneKind::Console: return "console";
  }
  return "?";
}

}  // namespace platform
