// The message box.
#include "tv/msgbox.h"

#include "tv/event.h"

namespace {
MessageBoxHook& Hook() {
  static MessageBoxHook hook;
  return hook;
}
}  // namespace

void SetMessageBoxHook(MessageBoxHook hook) { Hook() = std::move(hook); }

uint16_t MessageBox(std::string_view msg, uint16_t options) {
  if (Hook()) return Hook()(msg, options);
  // The real box arrives with the dialog controls.
  return cmCancel;
}
