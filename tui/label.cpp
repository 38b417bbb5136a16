// Labels: drawing with the link's focus, and handing the focus to the link.
#include "tui/label.h"

#include "tui/group.h"

namespace {

// Label palette indices: normal and highlighted, each with its shortcut colour.
constexpr uint16_t kNormalColors = 0x0301, kLightColors = 0x0402;

}  // namespace

TLabel::TLabel(const TRect& bounds, std::string_view aText, TView* aLink)
    : TView(bounds), Text(aText), Link(aLink) {
  Options |= ofPreProcess | ofPostProcess;
  EventMask |= evBroadcast;
}

const TPalette* TLabel::GetPalette() const {
  static const TPalette palette("\x07\x08\x09\x09", 4);
  return &palette;
}

bool TLabel::Light() const { return Link && Link->GetState(sfFocused); }

void TLabel::Draw() {
  const TAttrPair color = GetColor(Light() ? kLightColors : kNormalColors);
  TDrawBuffer b;
  b.MoveChar(0, U' ', uint8_t(color), Size.x);
  WriteLine(0, 1, Size.x, Size.y - 1, b);  // rows below the text stay blank
  b.MoveCStr(1, Text, color);
  WriteLine(0, 0, Size.x, 1, b);
}

void TLabel::FocusLink(TEvent& event) {
  if (Link && (Link->Options & ofSelectable)) Link->Focus();
  ClearEvent(event);
}

void TLabel::HandleEvent(TEvent& event) {
  TView::HandleEvent(event);
  switch (event.What) {
    case evMouseDown:
      FocusLink(event);
      break;
    case evKeyDown: {
      if (IsHotKey(event, HotKey(Text.c_str()), Owner && Owner->Phase == phPostProcess)) FocusLink(event);
      break;
    }
    case evBroadcast:
      // The focus moves with a pair of broadcasts to the owner; the label
      // follows its link's part in them.
      if ((event.message.command == cmReceivedFocus ||
           event.message.command == cmReleasedFocus) &&
          event.message.infoPtr == Link)
        DrawView();
      break;
  }
}
