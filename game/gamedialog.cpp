// The game window and its controller.
#include "game/gamedialog.h"

#include <algorithm>
#include <string>

#include "game/timing.h"
#include "platform/random.h"
#include "platform/services.h"
#include "platform/signals.h"
#include "tui/program.h"
#include "game/commands.h"
#include "game/infobox.h"
#include "game/score_file.h"
#include "game/settings_place.h"
#include "game/keypanel.h"
#include "game/textline.h"

namespace {
constexpr uint16_t kNoteUnits = 3;
// How long a repeated key is drawn up at the start of its note, in hundredths.
constexpr int32_t kRepeatUpCs = 4;
// How long the opening tune waits at most for a sound stream to be ready.
constexpr int kToneReadyMs = 300;

// On a window too small for the layout, a view is cut to the inside of the
// frame (or left empty) so that it never draws over the frame.
TRect InsideFrame(TRect r, const TRect& extent) {
  if (r.a.x >= r.b.x || r.a.y >= r.b.y) return TRect();
  TRect inside = extent;
  inside.Grow(-1, -1);
  r.Intersect(inside);
  return r;
}
}  // namespace

TGameDialog::TGameDialog(const TRect& bounds, std::string_view aTitle)
    : TDialog(bounds, aTitle) {  // the window keeps the first 80 characters
  Flags &= ~(wfMove | wfClose);
  Palette = dpBlueDialog;
  GrowMode = gfGrowHiX | gfGrowHiY;
  LoadSettings(Settings);

  MessageLine = Insert(std::make_unique<TTextLine>(TextLineBounds(0)));
  CountLine = Insert(std::make_unique<TCountLine>(TextLineBounds(1)));
  Melody = std::make_unique<TMelody>();
  BuildKeyPanel();
}

TGameDialog::~TGameDialog() {
  ExpectNotes(false);
  MessageLine->Clear();
  CountLine->Clear();
  BeginBusy();  // stays raised until the window is gone
  Melody.reset();
  // A window that never reached the screen (the desktop refused it) stays silent.
  if (Owner) PlayFallingTune();
  // The rest is taken apart off the display: it is about to be given back.
  if (Owner) HoldDisplay();
  RemoveKeyPanel();
  SaveSettings(Settings.get());
  Settings.reset();
}

TRect TGameDialog::TextLineBounds(int below) const {
  TRect r = GetExtent();
  r.a.y = 2;
  r.b.y = 3;
  r.Grow(-4, 0);
  r.Move(0, below);
  return InsideFrame(r, GetExtent());
}

TRect TGameDialog::KeyPanelBounds() const {
  TRect r = GetExtent();
  r.Grow(-4, -1);
  r.a.y += 4;
  return InsideFrame(r, GetExtent());
}

void TGameDialog::SizeLimits(TPoint& min, TPoint& max) { TView::SizeLimits(min, max); }

void TGameDialog::ChangeBounds(const TRect& bounds) {
  // The lines and the panel are placed by the same rule at every size, so a
  // window that was tiny for a while gets its whole layout back.
  Lock();
  TDialog::ChangeBounds(bounds);
  MessageLine->ChangeBounds(TextLineBounds(0));
  CountLine->ChangeBounds(TextLineBounds(1));
  if (KeyPanel) KeyPanel->ChangeBounds(KeyPanelBounds());
  Unlock();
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
  // In a game a screen reader is led to the message (the focus stays where it was).
  ReadFirst = MessageLine;
  MessageLine->SetText("Listen carefully ...");
  CountLine->ShowKeyCount(Melody->Count());
  NotesEntered = 0;
  PlayMelody(Melody.get());
  MessageLine->SetText("Your turn ...");
  EndBusy();
  // A whole answer typed ahead, and the key after it, find room in the
  // keyboard buffer.
  SetTypeAheadRoom(size_t(Melody->Count()) + 1);
  // However long the player takes, the first key sounds with its usual delay.
  ExpectNotes(true);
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
  ExpectNotes(false);
  ReadFirst = nullptr;
  MessageLine->Clear();
  // A quit that came during the turn ends the game unscored.
  if (!platform::QuitRequested()) RecordGameScore(*Settings, Melody->Count() - 1);
  std::string score = Melody->Count() == 1
                          ? std::string("That's not the right note.")
                          : "You had " + std::to_string(Melody->Count() - 1) + " notes right.";
  std::string text = "\x03" + score;
  Application->ExecuteDialog(new TInfoBox("Game over", 1, text), nullptr);
  CountLine->Clear();
}

void TGameDialog::ResetGame() {
  ExpectNotes(false);
  ReadFirst = nullptr;
  MessageLine->Clear();
  CountLine->Clear();
  Playing = false;
  NotesEntered = 0;
  if (KeyPanel) KeyPanel->ResetLock();
  Melody->Clear();
}

void TGameDialog::BuildKeyPanel() {
  ResetGame();
  KeyPanel = Insert(std::make_unique<TKeyPanel>(KeyPanelBounds(), int8_t(Settings->NumKeys)));
}

void TGameDialog::RemoveKeyPanel() {
  if (!KeyPanel) return;
  Delete(KeyPanel);  // destroyed here
  KeyPanel = nullptr;
}

void TGameDialog::BeginBusy() {
  // Outside the player's turn a held key plays on for no more than the
  // buffer's standing room.
  SetTypeAheadRoom(0);
  if (KeyPanel) KeyPanel->RaiseLock();
}

void TGameDialog::EndBusy() {
  DrainEvents();
  if (KeyPanel) KeyPanel->LowerLock();
}

void TGameDialog::SetTypeAheadRoom(size_t n) {
  if (platform::Input* input = platform::Current().input) input->SetTypeAheadRoom(n);
}

void TGameDialog::ExpectNotes(bool on) {
  if (platform::ToneDevice* tone = platform::Current().tone) tone->ExpectNotes(on);
}

bool TGameDialog::IsIdle() const { return !KeyPanel || KeyPanel->IsUnlocked(); }

void TGameDialog::DrainEvents() {
  TEvent event;
  while (EventAvail()) GetEvent(event);
}

void TGameDialog::PlayNote(int8_t Key, uint16_t Units) {
  TKeyButton* button = KeyPanel ? KeyPanel->KeyButton(Key) : nullptr;
  platform::Clock& clock = *platform::Current().clock;
  // The same key straight after its last note stays up for a moment at the
  // start of this one, like the tone's gap, so that two equal notes look like
  // two: about 40 ms, at most a third of the note. The note's length is kept.
  int32_t upCs = 0;
  if (button && Key == LastKeyUp) {
    const int32_t noteCs = UnitsCs(Units, Settings->Speed);
    upCs = std::min<int32_t>(kRepeatUpCs, noteCs / 3);
    if (SinceCs(LastKeyUpCs, ClockCs(clock)) >= upCs) upCs = 0;
  }
  // While it sounds a screen reader is led to the lit key, then back.
  TView* const reading = ReadFirst;
  if (button) {
    KeyPanel->ReadFirst = button;
    ReadFirst = KeyPanel;
  }
  if (button && upCs <= 0) button->DrawState(true);
  // A key without a tone (damaged settings) stays silent but keeps its time.
  uint16_t hz = NoteFrequencyOf(Key);
  if (hz && !platform::QuitRequested()) Sound(hz);
  WaitUnits(Units, [&](int32_t elapsed) -> int32_t {
    if (upCs > 0 && elapsed >= upCs) {
      button->DrawState(true);
      upCs = 0;
    }
    return upCs;
  });
  NoSound();
  if (button) {
    KeyPanel->ReadFirst = nullptr;
    ReadFirst = reading;
    button->DrawState(false);
  }
  LastKeyUp = button ? Key : 0;
  LastKeyUpCs = ClockCs(clock);
}

void TGameDialog::PlayMelody(TMelody* AMelody) {
  for (int16_t i = 0; i < AMelody->Count() && !platform::QuitRequested(); ++i) {
    const TNote* note = AMelody->NoteAt(i);
    PlayNote(note->Key, note->Duration);
  }
}

void TGameDialog::PlayTune(const std::array<int8_t, 8>& keys) {
  if (!Settings->PlayTunes) return;
  BeginBusy();
  int16_t saved = Settings->Speed;
  Settings->Speed = kTuneSpeed;
  for (size_t i = 0; i < keys.size(); ++i) PlayNote(keys[i], kTuneUnits[i]);
  Settings->Speed = saved;
  EndBusy();
}

void TGameDialog::PlayRisingTune() {
  // A sound server may start the game's new stream late: the opening tune
  // gives it a moment, so that its notes sound with their keys.
  platform::ToneDevice* tone = platform::Current().tone;
  if (Settings->PlayTunes && tone) tone->WaitReady(kToneReadyMs);
  PlayTune(kRisingTune);
}
void TGameDialog::PlayFallingTune() { PlayTune(kFallingTune); }

void TGameDialog::WaitUnits(uint16_t Units, const std::function<int32_t(int32_t)>& during) {
  // Between clock readings a stop (Ctrl+Z) is carried out and a quit ends the
  // wait: in a note as in a pause.
  // A tone that a stop cut sounds again at the next call of ServiceSignals:
  // after a continue the wait reads again one step on, not at its end.
  ::WaitUnits(Units, Settings->Speed, *platform::Current().clock, platform::ServiceSignals,
              [&during](int32_t elapsed) -> int32_t {
                const int32_t wanted = during ? during(elapsed) : 0;
                if (!platform::ToneResumePending()) return wanted;
                return wanted > elapsed ? std::min(wanted, elapsed + 1) : elapsed + 1;
              });
}
