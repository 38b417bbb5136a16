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

// The attribute of cells under a shadow, for the given application palette.
uint8_t ShadowAttr(int16_t appPalette);
