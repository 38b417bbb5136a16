// TStaticText and TParamText: fixed and formatted texts in dialogs, and their
// line layout.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tui/view.h"

// Marks of the static-text layout.
constexpr char kCenterMark = '\x03';  // at the start of a row: centre that row
constexpr char kLineBreak = '\x0D';   // ends a line (a '\x0A' right after it is skipped)

// The rows a static text of the given size shows: exactly height rows, each
// exactly width characters (blank-padded). A line is broken at the last blank
// that keeps it within width; a word longer than a row is cut; blanks at the
// start of a continued row are skipped; a line that starts with kCenterMark is
// centred, all its rows; lines below the last row are dropped.
std::vector<std::string> StaticTextRows(std::string_view text, int width, int height);

// Fills format with parameters: "%s" takes a string, "%d" a signed number,
// "%%" gives '%'; anything else is copied verbatim (an unknown or trailing
// '%' too). params points to paramCount slots of pointer size, one per
// placeholder in order: a "%s" slot holds a `const std::string*` (nullptr
// gives nothing), a "%d" slot an intptr_t. Placeholders beyond paramCount,
// or with params nullptr, give nothing.
std::string FormatStr(std::string_view format, const void* params, int paramCount);

class TStaticText : public TView {
 public:
  TStaticText(const TRect& bounds, std::string_view aText);

  std::string Text;

  void Draw() override;
  const TPalette* GetPalette() const override;
  // What Draw lays out; derived texts compute it.
  virtual std::string GetText();
};

// A static text whose text is a format filled from a parameter list that the
// owner keeps alive (see FormatStr for its layout).
class TParamText : public TStaticText {
 public:
  TParamText(const TRect& bounds, std::string_view aText, int16_t aParamCount);

  int16_t ParamCount;
  void* ParamList = nullptr;

  uint16_t DataSize() override;  // ParamCount slots of pointer size
  std::string GetText() override;
  // ParamList := rec (the record itself, not a copy), then DrawView.
  void SetData(void* rec) override;
};
