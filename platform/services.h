// The outside world as the framework and the game see it. The program installs
// the real terminal, clock and tone device; tests install fakes.
#pragma once

#include "platform/clock.h"
#include "platform/input.h"
#include "platform/screen.h"
#include "platform/tone.h"

namespace platform {

struct Services {
  Screen* screen = nullptr;
  Input* input = nullptr;
  Clock* clock = nullptr;
  ToneDevice* tone = nullptr;
};

// Not owned; the installer keeps them alive while they are installed.
void Install(const Services& s);
const Services& Current();

}  // namespace platform

// The program's tone entry points, on the installed tone device.
void Sound(uint16_t hz);
void NoSound();
// The tone last started and not stopped since, 0 when silent; and a count
// of the calls of Sound and NoSound so far.
uint16_t SoundingHz();
unsigned ToneChanges();
