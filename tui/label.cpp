// Labels: drawing with the link's focus, and handing the focus to the link.
#include "tui/label.h"

#include "tui/group.h"

namespace {

// Label palette indices: normal and highlighted, each with its shortcut colour.
constexpr uint16_t kNormalColors = 0x0301, kLightColors = 0x0402;

char Upper(char32_t c) {
  if (c == 0 || c >= 0x80) return 0;
  char u = char(c);
  return (u >= 'a' && u <= 'z') ? char(u - 'a' + 'A') : u;
}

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
      const char hot = HotKey(Text.c_str());
      if (hot == 0) break;
      const bool alone = Owner && Owner->Phase == phPostProcess &&
                         Upper(event.keyDown.charCode) == hot;
      if (event.keyDown.keyCode == GetAltCode(hot) || alone) FocusLink(event);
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
