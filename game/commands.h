// The program's own commands.
#pragma once

#include <cstdint>

constexpr uint16_t cmStartGame = 100;
constexpr uint16_t cmOptions = 101;
constexpr uint16_t cmExplain = 110;
constexpr uint16_t cmAboutGame = 111;
constexpr uint16_t cmRestoreDefaults = 120;
// Key n sends cmKeyBase + n (201 to 210).
constexpr uint16_t cmKeyBase = 200;
