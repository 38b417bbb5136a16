// TScrollBar: a horizontal or vertical bar with arrows and a thumb that
// shows and sets a value in a range.
#pragma once

#include <cstdint>

#include "tui/view.h"

// Parts of a scroll bar (GetPartCode, ScrollStep).
constexpr int sbLeftArrow = 0, sbRightArrow = 1, sbPageLeft = 2, sbPageRight = 3, sbUpArrow = 4,
              sbDownArrow = 5, sbPageUp = 6, sbPageDown = 7, sbIndicator = 8;

// Horizontal when one row high or wider than high, else vertical. Cell 0
// and the last cell are the arrows, the thumb sits on the track between at
// 1 + (Value - Min) * (length - 3) / (Max - Min), rounded.
//
// Mouse: an arrow steps by ArStep, the track beside the thumb by PgStep,
// repeating while the button is held; the thumb follows a drag. Keys, only
// with the focus: horizontal Left/Right by ArStep, Ctrl+Left/Ctrl+Right by
// PgStep, Home/End to Min/Max; vertical Up/Down, PgUp/PgDn, Ctrl+PgUp and
// Ctrl+PgDn alike. The bar is not selectable unless its owner makes it so.
class TScrollBar : public TView {
 public:
  explicit TScrollBar(const TRect& bounds);

  int16_t Value = 0;
  int16_t Min = 0;
  int16_t Max = 0;
  int16_t PgStep = 1;
  int16_t ArStep = 1;

  void Draw() override;
  const TPalette* GetPalette() const override;
  void HandleEvent(TEvent& event) override;

  // Raises aMax to aMin if lower, limits aValue to aMin..aMax, redraws what
  // changed, and calls ScrollDraw when the value changed.
  void SetParams(int aValue, int aMin, int aMax, int aPgStep, int aArStep);
  void SetRange(int aMin, int aMax);
  void SetStep(int aPgStep, int aArStep);
  void SetValue(int aValue);

  // Tells the owner: a cmScrollBarChanged broadcast with this bar.
  virtual void ScrollDraw();
  // The change of Value for a click on part (negative towards Min).
  virtual int ScrollStep(int part);

  bool IsHorizontal() const;
  int GetPos() const;                   // the thumb's cell
  int GetSize() const;                  // the bar's length in cells
  int GetPartCode(TPoint local) const;  // -1 outside the bar

 private:
  int ValueAt(int pos) const;  // the value that puts the thumb at pos
};
