// The application palettes (colour, black-and-white, monochrome) and the
// standard view palettes that map onto them.
#pragma once

#include <cstdint>

#include "tui/view.h"

// What an index outside a palette maps to.
constexpr uint8_t kErrorAttr = 0xCF;

const TPalette& AppColorPalette();
const TPalette& AppBlackWhitePalette();
const TPalette& AppMonochromePalette();

// Window palettes by TWindow::Palette (wpBlueWindow, wpCyanWindow, wpGrayWindow).
const TPalette& WindowPalette(int16_t which);
const TPalette& FramePalette();
const TPalette& BackgroundPalette();

// Colour pairs of the menu palette, shared by the menu bar, menu boxes and the
// status line: the text's colour in the low byte, its ~shortcut~'s in the high.
constexpr uint16_t kMenuNormal = 0x0301, kMenuDisabled = 0x0202, kMenuSelected = 0x0604,
                   kMenuSelectedDisabled = 0x0505;

// The colour pair of a menu or status line item.
constexpr uint16_t MenuItemColors(bool selected, bool enabled) {
  if (selected) return enabled ? kMenuSelected : kMenuSelectedDisabled;
  return enabled ? kMenuNormal : kMenuDisabled;
}

// The attribute of cells under a shadow, for the given application palette.
uint8_t ShadowAttr(int16_t appPalette);
