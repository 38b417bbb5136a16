// The status line at the bottom of the screen.
#pragma once

#include "tv/view.h"

// Placeholder until the status line arrives: the program needs a view that it
// can hand key events and clicks to first, and that follows the help context.
class TStatusLine : public TView {
 public:
  using TView::TView;
  virtual void Update() {}
};
