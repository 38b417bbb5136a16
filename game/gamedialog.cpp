// The game window and its controller.
#include "game/gamedialog.h"

#include <string>

#include "game/timing.h"
#include "platform/random.h"
#include "platform/services.h"
#include "platform/signals.h"
#include "tv/program.h"
#include "ui/commands.h"
#include "ui/infobox.h"
#include "ui/keypanel.h"
#include "ui/textline.h"

namespace {
constexpr uint16_t kNoteUnits = 3;
constexpr int16_t kTuneSpeed = 12;
constexpr int8_t kRising[8] = {1, 2, 3, 4, 5, 6, 7, 8};
constexpr int8_t kFalling[8] = {8, 7, 6, 5, 4, 3, 2, 1};
}  // namespace

TGameDialog::TGameDialog(const TRect& bounds, std::string_view aTitle)
    : TDialog(bounds, aTitle) {  // the window keeps the first 80 characters
  Flags &= ~(wfMove | wfClose);
  Palette = dpBlueDialog;
  GrowMode = gfGrowHiX | gfGrowHiY;
  LoadSettings(Settings);

  TRect r = GetExtent();
  r.a.y = 2;
  r.b.y = 3;
  r.Grow(-4, 0);
  MessageLine = Insert(std::make_unique<TTextLine>(r));
  MessageLine->GrowMode = gfGrowHiX;
  r.Move(0, 1);
  CountLine = Insert(std::make_unique<TCountLine>(r));
  CountLine->GrowMode = gfGrowHiX;
  Melody = std::make_unique<TMelody>();
  BuildKeyPanel();
}

TGameDialog::~TGameDialog() {
  MessageLine->Clear();
  CountLine->Clear();
  BeginBusy();  // stays raised until the window is gone
  Melody.reset();
  PlayFallingTune();
  RemoveKeyPanel();
  SaveSettings(Settings.get());
  Settings.reset();
}

void TGameDialog::HandleEvent(TEvent& event) {
  TDialog::HandleEvent(event);
  if (event.What == evCommand) {
    switch (event.message.command) {
      case cmStartGame:
        StartGame();
        Playing = true;
        ClearEvent(event);
        break;
      case cmOptions:
        RunOptions();
        ClearEvent(event);
        break;
    }
  }
  if (IsIdle() && event.What == evCommand) {
    uint16_t command = event.message.command;
    if (command >= cmKeyBase + 1 && command <= cmKeyBase + Settings->NumKeys) {
      PlayerKey(int8_t(command - cmKeyBase));
      ClearEvent(event);
    }
  }
}

void TGameDialog::StartGame() {
  BeginBusy();
  Melody->Clear();
  NextTurn();
  EndBusy();
}

void TGameDialog::NextTurn() {
  BeginBusy();
  if (Settings->FixedStart) {
    Melody->Append(int8_t(platform::Random(Settings->NumKeys) + 1), kNoteUnits);
  } else {
    int n = Melody->Count() + 1;
    Melody->Clear();
    for (int i = 0; i < n; ++i) Melody->Append(int8_t(platform::Random(Settings->NumKeys) + 1), kNoteUnits);
  }
  MessageLine->SetText("Listen carefully ...");
  CountLine->ShowKeyCount(Melody->Count());
  NotesEntered = 0;
  PlayMelody(Melody.get());
  MessageLine->SetText("Your turn ...");
  EndBusy();
}

void TGameDialog::PlayerKey(int8_t Key) {
  PlayNote(Key, kNoteUnits);
  if (!Playing) return;
  ++NotesEntered;
  if (NotesEntered > Melody->Count()) return;
  if (Melody->NoteAt(NotesEntered - 1)->Key == Key) {
    if (NotesEntered == Melody->Count()) {
      BeginBusy();
      WaitUnits(kNoteUnits);
      NextTurn();
      EndBusy();
    }
  } else {
    BeginBusy();
    GameOver();
    EndBusy();
  }
}

void TGameDialog::GameOver() {
  Playing = false;
  MessageLine->Clear();
  std::string score = Melody->Count() == 1
                          ? std::string("That's not the right note.")
                          : "You had " + std::to_string(Melody->Count() - 1) + " notes right.";
  std::string text = "\x03" + score;
  Application->ExecuteDialog(new TInfoBox("Game over", 1, text), nullptr);
  CountLine->Clear();
}

void TGameDialog::ResetGame() {
  MessageLine->Clear();
  CountLine->Clear();
  Playing = false;
  NotesEntered = 0;
  if (KeyPanel) KeyPanel->ResetLock();
  Melody->Clear();
}

void TGameDialog::BuildKeyPanel() {
  ResetGame();
  TRect r = GetExtent();
  r.Grow(-4, -1);
  r.a.y += 4;
  KeyPanel = Insert(std::make_unique<TKeyPanel>(r, int8_t(Settings->NumKeys)));
  KeyPanel->GrowMode = gfGrowHiX | gfGrowHiY;
}

void TGameDialog::RemoveKeyPanel() {
  if (!KeyPanel) return;
  Delete(KeyPanel);  // destroyed here
  KeyPanel = nullptr;
}

void TGameDialog::BeginBusy() {
  if (KeyPanel) KeyPanel->RaiseLock();
}

void TGameDialog::EndBusy() {
  DrainEvents();
  if (KeyPanel) KeyPanel->LowerLock();
}

bool TGameDialog::IsIdle() const { return !KeyPanel || KeyPanel->IsUnlocked(); }

void TGameDialog::DrainEvents() {
  TEvent event;
  while (EventAvail()) GetEvent(event);
}

void TGameDialog::PlayNote(int8_t Key, uint16_t Units) {
  TKeyButton* button = KeyPanel ? KeyPanel->KeyButton(Key) : nullptr;
  if (button) button->DrawState(true);
  // A key without a tone (damaged settings) stays silent but keeps its time.
  uint16_t hz = NoteFrequencyOf(Key);
  if (hz && !platform::QuitRequested()) Sound(hz);
  WaitUnits(Units);
  NoSound();
  if (button) button->DrawState(false);
}

void TGameDialog::PlayMelody(TMelody* AMelody) {
  for (int16_t i = 0; i < AMelody->Count() && !platform::QuitRequested(); ++i) {
    const TNote* note = AMelody->NoteAt(i);
    PlayNote(note->Key, note->Duration);
  }
}

void TGameDialog::PlayTune(const int8_t (&keys)[8]) {
  if (!Settings->PlayTunes) return;
  BeginBusy();
  int16_t saved = Settings->Speed;
  Settings->Speed = kTuneSpeed;
  PlayNote(keys[0], 2);
  for (int i = 1; i < 7; ++i) PlayNote(keys[i], 1);
  PlayNote(keys[7], 3);
  Settings->Speed = saved;
  EndBusy();
}

void TGameDialog::PlayRisingTune() { PlayTune(kRising); }
void TGameDialog::PlayFallingTune() { PlayTune(kFalling); }

void TGameDialog::WaitUnits(uint16_t Units) {
  ::WaitUnits(Units, Settings->Speed, *platform::Current().clock, platform::QuitRequested);
}
