// Running the Options dialog from the game window and applying its result.
#include "game/gamedialog.h"

void TGameDialog::RunOptions() {
  // The Options dialog comes later; until then the command ends the game.
  ResetGame();
}

void TGameDialog::ApplyOptions() {
  BeginBusy();
  RemoveKeyPanel();
  BuildKeyPanel();
  EndBusy();
}

