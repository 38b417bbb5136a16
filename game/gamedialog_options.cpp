// Running the Options dialog from the game window and applying its result.
#include "game/gamedialog.h"

#include "tui/program.h"
#include "game/options.h"

void TGameDialog::RunOptions() {
  // The game ends with the dialog, whatever the choice.
  ExpectNotes(false);
  // The dialog moves its values itself, so no data record; the run destroys it.
  const uint16_t result = Application->ExecuteDialog(new TOptionsDialog(this), nullptr);
  if (result == cmOK)
    ApplyOptions();
  else
    ResetGame();
}

void TGameDialog::ApplyOptions() {
  BeginBusy();
  RemoveKeyPanel();
  BuildKeyPanel();
  EndBusy();
}
