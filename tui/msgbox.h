// MessageBox: a small modal box with a text and standard buttons.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

// Kind of box (its title) and buttons.
constexpr uint16_t mfWarning = 0x0000, mfError = 0x0001, mfInformation = 0x0002,
                   mfConfirmation = 0x0003;
constexpr uint16_t mfYesButton = 0x0100, mfNoButton = 0x0200, mfOKButton = 0x0400,
                   mfCancelButton = 0x0800;
constexpr uint16_t mfYesNoCancel = mfYesButton | mfNoButton | mfCancelButton;
constexpr uint16_t mfOKCancel = mfOKButton | mfCancelButton;

// Characters in one line of a box's text.
constexpr int kMessageBoxTextWidth = 34;

// Shows msg verbatim (no placeholder substitution of any kind), centred on the
// desktop, runs it modally and returns the command that closed it. Without a
// running application it shows nothing and returns cmCancel.
uint16_t MessageBox(std::string_view msg, uint16_t options);

// Tests may watch or answer message boxes instead of running them; an empty
// hook restores the real box.
using MessageBoxHook = std::function<uint16_t(std::string_view msg, uint16_t options)>;
void SetMessageBoxHook(MessageBoxHook hook);
