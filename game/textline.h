// The game window's message line and count line: one row, text centred,
// repainted at once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tui/statictext.h"

class TTextLine : public TParamText {
 public:
  explicit TTextLine(TRect bounds);
  // Keeps the first 80 characters; on the screen when it returns.
  void SetText(std::string_view s);
  void Clear() { SetText(""); }

  std::string* TextPtr;  // the line's one parameter: its own buffer
  std::string Buffer;
};

class TCountLine : public TParamText {
 public:
  explicit TCountLine(TRect bounds);
  // "Keys:" and n right-aligned in three columns; larger counts in full.
  void ShowKeyCount(int16_t n);
  void Clear();

  std::string* TextPtr;
  std::string Buffer;
};
