// Picks the tone device once at start-up: ALSA, else the console speaker,
// else silence.
#pragma once

#include <memory>
#include <string>

#include "platform/tone.h"

namespace platform {

enum class ToneKind {
  Alsa,
  Console,
  Silent
};

// Never waits much more than 80 ms and prints nothing, whatever fails. A PCM
// still opening after that time is kept and sounds once it is ready. chosen,
// when given, receives the kind of device returned; why, a sentence on why
// that one.
std::unique_ptr<ToneDevice> OpenToneDevice(ToneKind* chosen = nullptr, std::string* why = nullptr);

const char* ToneKindName(ToneKind kind);

}  // namespace platform
