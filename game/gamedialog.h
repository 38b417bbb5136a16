// The game window and the game controller: the computer's turns, the player's
// notes, the score box, and playing notes and tunes.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "game/melody.h"
#include "game/settings.h"
#include "tui/dialog.h"

class TTextLine;
class TCountLine;
class TKeyPanel;

class TGameDialog : public TDialog {
 public:
  TGameDialog(const TRect& bounds, std::string_view aTitle);
  ~TGameDialog() override;
  void HandleEvent(TEvent& event) override;
  void ChangeBounds(const TRect& bounds) override;
  // No smallest size of its own: it fills the desktop at every size.
  void SizeLimits(TPoint& min, TPoint& max) override;

  // The game controller.
  void StartGame();
  void NextTurn();
  void PlayerKey(int8_t Key);
  void GameOver();
  void ResetGame();

  // The key panel.
  void BuildKeyPanel();
  void RemoveKeyPanel();

  // Options.
  void RunOptions();
  void ApplyOptions();

  // The busy bracket: key commands count only while no bracket is open, and
  // closing one first throws away all input that arrived meanwhile.
  void BeginBusy();
  void EndBusy();
  bool IsIdle() const;
  void DrainEvents();

  // Playback.
  void PlayNote(int8_t Key, uint16_t Units);
  void PlayMelody(TMelody* AMelody);
  void PlayRisingTune();
  void PlayFallingTune();
  void WaitUnits(uint16_t Units, const std::function<int32_t(int32_t)>& during = nullptr);

  std::unique_ptr<TGameSettings> Settings;
  TTextLine* MessageLine = nullptr;
  TCountLine* CountLine = nullptr;
  TKeyPanel* KeyPanel = nullptr;
  std::unique_ptr<TMelody> Melody;
  bool Playing = false;
  int16_t NotesEntered = 0;

 private:
  TRect TextLineBounds(int below) const;  // the message line, or a line below it
  TRect KeyPanelBounds() const;
  void PlayTune(const std::array<int8_t, 8>& keys);
  // The keyboard buffer's room: 0 for its standing room.
  static void SetTypeAheadRoom(size_t n);
  // The player's turn: a note may be asked for after any silence.
  static void ExpectNotes(bool on);

  // The key last drawn released after its note, and when (clock hundredths):
  // the same key straight after it is a repeated note.
  int8_t LastKeyUp = 0;
  int32_t LastKeyUpCs = 0;
};
