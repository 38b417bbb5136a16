// velmor --sound-test: plays the opening tune on the tone device the game
// would choose and says what the sound did.
#pragma once

#include <cstdio>

// One line per fact on out. Returns 0 when the tune was played on a device,
// 1 when no device could be opened.
int RunSoundTest(std::FILE* out = stdout);
