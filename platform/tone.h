// Tone output: a continuous tone of a frequency, started and stopped.
#pragma once

#include <cstdint>

namespace platform {

class ToneDevice {
 public:
  virtual ~ToneDevice() = default;
  // Starts a tone of hz hertz (replacing any tone sounding); returns at once.
  virtual void Start(uint16_t hz) = 0;
  // Stops the tone; returns at once.
  virtual void Stop() = 0;
};

}  // namespace platform
