// Picks the tone device once at start-up: ALSA, else the console speaker.
#pragma once

#include <memory>
#include <string>

#include "platform/tone.h"

namespace platform {

enum class ToneKind {
  Alsa,
  Console
};

// Prints nothing, whatever fails. Without a console speaker to fall back on
// it returns at once: ALSA's PCM opens on the tone thread, and one that fails
// is tried again while notes are asked for. On a Linux virtual console it
// waits at most 80 ms for the PCM and takes the speaker when that fails. A
// PCM still opening after that time is kept and sounds once it is ready.
// chosen, when given, receives the kind of device returned; why, a sentence
// on why that one.
std::unique_ptr<ToneDevice> OpenToneDevice(ToneKind* chosen = nullptr, std::string* why = nullptr);

// Why no device sounds, from why ALSA's PCM did not open.
std::string NoToneDeviceReason(const std::string& alsaError);

const char* ToneKindName(ToneKind kind);

}  // namespace platform
