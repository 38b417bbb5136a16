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
  // Waits at most maxMs for the device to sound requests with no more than
  // its usual delay (a sound server may start a new stream late); true when
  // it does. Most devices are ready at once.
  virtual bool WaitReady(int maxMs) {
    (void)maxMs;
    return true;
  }
  // On while the game waits for the player's notes: one may be asked for at
  // any moment after any silence, and should sound as promptly as the rest.
  // A device slow to start again after long silence stays ready while that
  // costs nothing; most devices have nothing to do.
  virtual void ExpectNotes(bool on) { (void)on; }
};

}  // namespace platform
