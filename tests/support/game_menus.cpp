// The game's menu tree and status keys for framework tests.
#include "tests/support/game_menus.h"

namespace testsupport {

std::unique_ptr<TMenu> GameMenu(uint16_t startHelp) {
  // clang-format off
  return NewMenu(
      NewSubMenu("~G~ame", hcNoContext, NewMenu(
          NewItem("~S~tart game", "F2", kbF2, cmStart, startHelp,
          NewItem("~O~ptions", "F3", kbF3, cmOpts, hcNoContext,
          NewLine(
          NewItem("E~x~it", "Alt+X", kbAltX, cmQuit, hcNoContext))))),
      NewSubMenu("~H~elp", hcNoContext, NewMenu(
          NewItem("~E~xplain", "F1", kbF1, cmExplain, hcNoContext,
          NewItem("~A~bout", "", kbNoKey, cmAbout, hcNoContext))))));
  // clang-format on
}

std::unique_ptr<TStatusItem> GameStatusKeys() {
  // clang-format off
  return NewStatusKey("~F1~ Help", kbF1, cmExplain,
         NewStatusKey("~F2~ Start game", kbF2, cmStart,
         NewStatusKey("~F3~ Options", kbF3, cmOpts,
         NewStatusKey("~F10~ Menu", kbF10, cmMenu,
         NewStatusKey("~Alt+X~ Exit", kbAltX, cmQuit,
         StdStatusKeys())))));
  // clang-format on
}

}  // namespace testsupport
