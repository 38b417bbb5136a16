// Dialog windows: their palettes and the keys and commands that end them.
#include "tui/dialog.h"

namespace {

// Each dialog palette maps its 32 indices onto a run of the application palette.
TPalette DialogPalette(uint8_t first) {
  TPalette p(32, '\0');
  for (int i = 0; i < 32; ++i) p[i] = char(first + i);
  return p;
}

}  // namespace

TDialog::TDialog(const TRect& bounds, std::string_view aTitle)
    : TWindow(bounds, aTitle, wnNoNumber) {
  GrowMode = 0;
  Flags = wfMove | wfClose;
  Palette = dpGrayDialog;
}

const TPalette* TDialog::GetPalette() const {
  static const TPalette gray = DialogPalette(0x20);
  static const TPalette cyan = DialogPalette(0x40);
  static const TPalette blue = DialogPalette(0x60);
  switch (Palette) {
    case dpBlueDialog:
      return &blue;
    case dpCyanDialog:
      return &cyan;
    default:
      return &gray;
  }
}

void TDialog::HandleEvent(TEvent& event) {
  // The close icon of a modal dialog cancels it rather than destroying it.
  if (event.What == evCommand && event.message.command == cmClose && GetState(sfModal) &&
      (Flags & wfClose) && (event.message.infoPtr == nullptr || event.message.infoPtr == this)) {
    ClearEvent(event);
    PostCommand(cmCancel);
    return;
  }

  TWindow::HandleEvent(event);

  switch (event.What) {
    case evKeyDown:
      if (event.keyDown.keyCode == kbEsc) {
        PostCommand(cmCancel);
        ClearEvent(event);
      } else if (event.keyDown.keyCode == kbEnter) {
        TEvent enter;
        enter.What = evBroadcast;
        enter.message.command = cmDefault;
        PutEvent(enter);
        ClearEvent(event);
      }
      break;
    case evCommand:
      switch (event.message.command) {
        case cmOK:
        case cmCancel:
        case cmYes:
        case cmNo:
          if (GetState(sfModal)) {
            EndModal(event.message.command);
            ClearEvent(event);
          }
          break;
      }
      break;
  }
}

bool TDialog::Valid(uint16_t command) {
  if (command == cmCancel) return true;
  return TWindow::Valid(command);
}
