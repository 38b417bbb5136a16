// TDialog: a window for controls, usually run modally.
#pragma once

#include "tui/window.h"

constexpr int16_t dpBlueDialog = 0, dpCyanDialog = 1, dpGrayDialog = 2;

// Gray by default, movable and closable, no window number. Esc gives cmCancel,
// Enter broadcasts cmDefault (the default button answers), and cmOK, cmCancel,
// cmYes and cmNo end the modal state; the close icon gives cmCancel while modal.
class TDialog : public TWindow {
 public:
  TDialog(const TRect& bounds, std::string_view aTitle);
  void HandleEvent(TEvent& event) override;
  bool Valid(uint16_t command) override;
  const TPalette* GetPalette() const override;  // by Palette: dpBlueDialog...
};
