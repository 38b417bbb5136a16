// The PC speaker of a Linux virtual console, driven by the KIOCSOUND ioctl.
#pragma once

#include <memory>

#include "platform/tone.h"

namespace platform {

class ConsoleTone final : public ToneDevice {
 public:
  // Opens tty and checks that it takes the speaker ioctl (by silencing it).
  // nullptr when the tty cannot be opened or is no console that allows it,
  // e.g. a terminal emulator or an ssh session.
  static std::unique_ptr<ConsoleTone> Open(const char* tty = "/dev/tty");
  ~ConsoleTone() override;

  void Start(uint16_t hz) override;
  void Stop() override;

 private:
  explicit ConsoleTone(int fd) : fd_(fd) {}
  int fd_;
};

// Silences the speaker of the console tone device that is open, if any: the
// speaker sounds on after the process ends. Async-signal-safe, for the
// handlers of the signals that end the process.
void SilenceConsoleSpeaker();

}  // namespace platform
