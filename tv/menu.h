// Menus: the menu bar, pull-down boxes and their item lists.
#pragma once

#include "tv/view.h"

// Placeholder until the menus arrive: the program only needs the base view.
class TMenuView : public TView {
 public:
  using TView::TView;
};
