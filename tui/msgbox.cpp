// The message box: a titled 40 x 9 box with a text and a row of standard buttons.
#include "tui/msgbox.h"

#include <memory>
#include <vector>

#include "tui/button.h"
#include "tui/dialog.h"
#include "tui/event.h"
#include "tui/program.h"
#include "tui/statictext.h"
#include "tui/window.h"

namespace {

MessageBoxHook& Hook() {
  static MessageBoxHook hook;
  return hook;
}

constexpr int kBoxWidth = 40, kBoxHeight = 9;
constexpr int kButtonWidth = 10, kButtonHeight = 2, kButtonGap = 2;

struct ButtonKind {
  uint16_t flag;
  const char* title;
  uint16_t command;
};
constexpr ButtonKind kButtons[] = {
    {mfYesButton, "~Y~es", cmYes},
    {mfNoButton, "~N~o", cmNo},
    {mfOKButton, "O~K~", cmOK},
    {mfCancelButton, "Cancel", cmCancel},
};

const char* Title(uint16_t options) {
  switch (options & 0x0003) {
    case mfError:
      return "Error";
    case mfInformation:
      return "Information";
    case mfConfirmation:
      return "Confirm";
    default:
      return "Warning";
  }
}

std::unique_ptr<TDialog> MakeBox(std::string_view msg, uint16_t options, TPoint desk) {
  TRect r(0, 0, kBoxWidth, kBoxHeight);
  r.Move((desk.x - kBoxWidth) / 2, (desk.y - kBoxHeight) / 2);
  auto box = std::make_unique<TDialog>(r, Title(options));
  box->Options |= ofCentered | ofKeepInView;
  // The text is shown as given: the static text interprets only its line
  // break and centring marks.
  box->Insert(std::make_unique<TStaticText>(TRect(3, 2, 3 + kMessageBoxTextWidth, 6), msg));

  std::vector<const ButtonKind*> kinds;
  for (const auto& k : kButtons)
    if (options & k.flag) kinds.push_back(&k);
  const int rowWidth =
      int(kinds.size()) * (kButtonWidth + kButtonGap) - (kinds.empty() ? 0 : kButtonGap);
  int x = (kBoxWidth - rowWidth) / 2;
  const int y = kBoxHeight - 3;
  for (const ButtonKind* k : kinds) {
    box->Insert(std::make_unique<TButton>(TRect(x, y, x + kButtonWidth, y + kButtonHeight),
                                          k->title, k->command, bfNormal));
    x += kButtonWidth + kButtonGap;
  }
  // The focus goes to the first button, which then answers Enter.
  box->SelectNext(false);
  return box;
}

}  // namespace

void SetMessageBoxHook(MessageBoxHook hook) { Hook() = std::move(hook); }

uint16_t MessageBox(std::string_view msg, uint16_t options) {
  if (Hook()) return Hook()(msg, options);
  if (Application == nullptr || Desktop == nullptr) return cmCancel;
  return Application->ExecuteDialog(MakeBox(msg, options, Desktop->Size).release(), nullptr);
}
