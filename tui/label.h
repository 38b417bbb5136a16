// TLabel: the text in front of a control that gives the control the focus.
#pragma once

#include <string>
#include <string_view>

#include "tui/view.h"

// Drawn after one leading blank, the '~' character in the shortcut colour;
// highlighted while Link has the focus. A click on the label, or its hot
// character (with Alt from anywhere in the owner, alone in the owner's
// post-process phase), gives Link the focus. Link is not owned; it is a
// sibling in the same owner.
class TLabel : public TView {
 public:
  TLabel(const TRect& bounds, std::string_view aText, TView* aLink);

  std::string Text;
  TView* Link;

  void Draw() override;
  const TPalette* GetPalette() const override;
  void HandleEvent(TEvent& event) override;
  bool Light() const;  // drawn highlighted: Link has the focus

 private:
  void FocusLink(TEvent& event);
};
