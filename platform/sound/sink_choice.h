// Which sink a PCM leads to: ALSA's PCM itself, or the PulseAudio server or
// PipeWire graph behind it, reached directly.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/sound/config.h"
#include "platform/sound/sink.h"

namespace platform {

// One of the two is set once open.
struct OpenedSink {
  std::unique_ptr<PushSink> push;
  std::unique_ptr<PullSink> pull;
  SinkShape shape;
  // The PCM's name and the way it went, e.g. "\"default\" (PulseAudio
  // server, reached directly)".
  std::string describe;
  bool IsOpen() const { return push || pull; }
};

// Opens the PCM pcmName and what it leads to; for "default", where the
// player left ALSA's default to the system, the session's sound server
// first, found at its socket. A pull sink calls fill once a
// cycle and broken, from its own thread, once it fails. error gets why
// nothing opened.
OpenedSink OpenSink(const std::string& pcmName, const SoundConfig& config, CycleFill fill,
                    std::function<void()> broken, std::string* error);

}  // namespace platform
