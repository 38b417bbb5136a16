// The information box: a title, a few lines of text and an "O~K~" button.
#pragma once

#include <cstdint>
#include <string_view>

#include "tui/dialog.h"

class TInfoBox : public TDialog {
 public:
  // 40 columns wide around the desktop's middle column, from desktop row 7,
  // n + 6 rows high.
  TInfoBox(std::string_view title, int16_t n, std::string_view text);
};
