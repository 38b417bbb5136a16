// The game's menu tree and status keys as the framework tests build them,
// with command numbers of their own (the framework knows nothing of the game).
#pragma once

#include <cstdint>
#include <memory>

#include "tui/menu.h"
#include "tui/statusline.h"

namespace testsupport {

inline constexpr uint16_t cmStart = 100, cmOpts = 101, cmExplain = 110, cmAbout = 111;

// Game (Start game F2, Options F3, a line, Exit Alt+X) and Help (Explain F1,
// About); startHelp is the help context of "Start game".
std::unique_ptr<TMenu> GameMenu(uint16_t startHelp = hcNoContext);

// F1 Help, F2 Start game, F3 Options, F10 Menu, Alt+X Exit, then the standard
// window keys.
std::unique_ptr<TStatusItem> GameStatusKeys();

}  // namespace testsupport
