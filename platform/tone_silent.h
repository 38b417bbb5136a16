// The tone device of a machine with no way to sound: plays and prints nothing.
#pragma once

#include "platform/tone.h"

namespace platform {

class SilentTone final : public ToneDevice {
 public:
  void Start(uint16_t) override {}
  void Stop() override {}
};

}  // namespace platform
