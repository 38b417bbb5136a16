// Palette tables. The colour table is the classic one; the black-and-white
// and monochrome tables keep the same roles with the attributes such a
// display can show.
#include "tui/palette.h"

#include <initializer_list>

#include "tui/program.h"
#include "tui/window.h"

namespace {

TPalette Bytes(std::initializer_list<uint8_t> bytes) {
  TPalette p;
  for (uint8_t b : bytes) p.push_back(char(b));
  return p;
}

TPalette Repeat(const TPalette& part, int times) {
  TPalette p;
  for (int i = 0; i < times; ++i) p += part;
  return p;
}

// A view palette that maps its n indices onto n consecutive owner entries.
TPalette Run(uint8_t first, int n) {
  TPalette p;
  for (int i = 0; i < n; ++i) p.push_back(char(first + i));
  return p;
}

}  // namespace

const TPalette& AppColorPalette() {
  // clang-format off
  static const TPalette p =
      Bytes({0x71,                                              // desktop
             0x70, 0x78, 0x74, 0x20, 0x28, 0x24,                // menus, status line
             0x17, 0x1F, 0x1A, 0x31, 0x31, 0x1E, 0x71, 0x1F,    // blue window
             0x37, 0x3F, 0x3A, 0x13, 0x13, 0x3E, 0x21, 0x3F,    // cyan window
             0x70, 0x7F, 0x7A, 0x13, 0x13, 0x70, 0x7F, 0x7E}) +  // gray window
      Bytes({0x70, 0x7F, 0x7A, 0x13, 0x13, 0x70, 0x70, 0x7F, 0x7E, 0x20, 0x2B,  // gray dialog
             0x2F, 0x78, 0x2E, 0x70, 0x30, 0x3F, 0x3E, 0x1F, 0x2F, 0x1A, 0x20,
             0x72, 0x31, 0x31, 0x30, 0x2F, 0x3E, 0x31, 0x13, 0x38, 0x00}) +
      Bytes({0x37, 0x3F, 0x3A, 0x13, 0x13, 0x3E, 0x30, 0x3F, 0x3E, 0x20, 0x2B,  // cyan dialog
             0x2F, 0x78, 0x2E, 0x30, 0x70, 0x7F, 0x7E, 0x1F, 0x2F, 0x1A, 0x20,
             0x32, 0x31, 0x71, 0x70, 0x2F, 0x7E, 0x71, 0x13, 0x38, 0x00}) +
      Bytes({0x17, 0x1F, 0x1A, 0x71, 0x71, 0x1E, 0x17, 0x1F, 0x1E, 0x20, 0x2B,  // blue dialog
             0x2F, 0x78, 0x2E, 0x10, 0x30, 0x3F, 0x3E, 0x70, 0x2F, 0x7A, 0x20,
             0x12, 0x31, 0x31, 0x30, 0x2F, 0x3E, 0x31, 0x13, 0x38, 0x00});
  // clang-format on
  return p;
}

const TPalette& AppBlackWhitePalette() {
  static const TPalette window = Bytes({0x07, 0x0F, 0x0F, 0x70, 0x70, 0x07, 0x70, 0x0F});
  // clang-format off
  static const TPalette dialog =
      Bytes({0x07, 0x0F, 0x0F, 0x70, 0x70,      // frame passive/active/icon, scroll bar
             0x07,                              // static text
             0x07, 0x0F, 0x0F,                  // label normal/highlight/shortcut
             0x07, 0x0F, 0x0F, 0x78, 0x0F, 0x07,  // button normal/default/selected/disabled/shortcut/shadow
             0x07, 0x70, 0x0F,                  // cluster normal/selected/shortcut
             0x07, 0x70, 0x07,                  // input normal/selected/arrows
             0x70, 0x07, 0x70, 0x70,            // history arrow/sides, history scroll bar
             0x07, 0x70, 0x0F, 0x07,            // list viewer normal/focused/selected/divider
             0x07, 0x78, 0x00});                // info pane, cluster disabled, reserved
  // clang-format on
  static const TPalette p = Bytes({0x70, 0x70, 0x78, 0x7F, 0x07, 0x07, 0x0F}) +
                            Repeat(window, 3) + Repeat(dialog, 3);
  return p;
}

const TPalette& AppMonochromePalette() {
  static const TPalette window = Bytes({0x07, 0x0F, 0x07, 0x70, 0x70, 0x07, 0x70, 0x07});
  // clang-format off
  static const TPalette dialog =
      Bytes({0x07, 0x0F, 0x07, 0x70, 0x70,      // frame passive/active/icon, scroll bar
             0x07,                              // static text
             0x07, 0x0F, 0x0F,                  // label normal/highlight/shortcut
             // Button faces in reverse video, so that a face (and a key
             // drawn pressed, moved onto its shadow) shows without colours;
             // the focused one and the shortcut letters bold as well.
             0x70, 0x70, 0x7F, 0x70, 0x78, 0x07,  // button normal/default/selected/disabled/shortcut/shadow
             0x07, 0x70, 0x0F,                  // cluster normal/selected/shortcut
             0x07, 0x70, 0x07,                  // input normal/selected/arrows
             0x70, 0x07, 0x70, 0x70,            // history arrow/sides, history scroll bar
             0x07, 0x70, 0x0F, 0x07,            // list viewer normal/focused/selected/divider
             0x07, 0x07, 0x00});                // info pane, cluster disabled, reserved
  // clang-format on
  static const TPalette p = Bytes({0x70, 0x70, 0x07, 0x07, 0x0F, 0x70, 0x70}) +
                            Repeat(window, 3) + Repeat(dialog, 3);
  return p;
}

const TPalette& WindowPalette(int16_t which) {
  static const TPalette blue = Run(0x08, 8);
  static const TPalette cyan = Run(0x10, 8);
  static const TPalette gray = Run(0x18, 8);
  switch (which) {
    case wpCyanWindow:
      return cyan;
    case wpGrayWindow:
      return gray;
    default:
      return blue;
  }
}

const TPalette& FramePalette() {
  static const TPalette p = Bytes({0x01, 0x01, 0x02, 0x02, 0x03});
  return p;
}

const TPalette& BackgroundPalette() {
  static const TPalette p = Bytes({0x01});
  return p;
}

uint8_t ShadowAttr(int16_t appPalette) { return appPalette == apMonochrome ? 0x07 : 0x08; }
