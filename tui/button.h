// TButton: a push button with a shadow that sends its command when pressed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tui/view.h"

// Button flags (TButton::Flags).
constexpr uint8_t bfNormal = 0x00, bfDefault = 0x01, bfLeftJust = 0x02, bfBroadcast = 0x04,
                  bfGrabFocus = 0x08;

// Layout of a w x h button: column 0 blank; the face on columns 1..w-2 and
// rows 0..h-2 with the title on row h/2-1; the shadow in column w-1 (a lower
// half block on row 0, full blocks below) and on row h-1 from column 2 (upper
// half blocks). Pressed, the face moves one column right and the shadow goes.
//
// Pressed by: a left click released on the face or the right shadow column (a
// press on column 0 or the shadow is swallowed); Alt+hot character in any
// phase; the hot character alone in the owner's post-process phase; Space
// while focused; the cmDefault broadcast while it is the default button.
class TButton : public TView {
 public:
  TButton(const TRect& bounds, std::string_view aTitle, uint16_t aCommand, uint8_t aFlags);

  std::string Title;  // '~' marks the hot character
  uint16_t Command;
  uint8_t Flags;
  bool AmDefault;  // shown as, and answering Enter as, the default button

  void Draw() override;
  // Draws the button pressed (true) or released (false) and puts it on the
  // display at once; it stays so, through redraws, until the next call.
  virtual void DrawState(bool down);
  const TPalette* GetPalette() const override;
  void HandleEvent(TEvent& event) override;
  // A focused non-default button takes over the default look from the bfDefault
  // button of its owner, and gives it back when it loses the focus.
  void MakeDefault(bool enable);
  // bfBroadcast: the command as a broadcast to the owner, at once; otherwise a
  // command event (infoPtr = this) queued for a later pass of the event loop.
  virtual void Press();
  void SetState(uint16_t aState, bool enable) override;

  bool IsDown() const { return down_; }

 private:
  bool down_ = false;
};
