// Push buttons: drawing, mouse tracking, hot keys and the default button.
#include "tui/button.h"

#include <algorithm>

#include "tui/group.h"

namespace {

// Button palette indices.
constexpr uint16_t kNormalColors = 0x0501, kDefaultColors = 0x0602, kSelectedColors = 0x0703,
                   kDisabledColors = 0x0404;
constexpr uint16_t kShadowColor = 8;

constexpr char32_t kShadowTop = U'\u2584';     // ▄
constexpr char32_t kShadowSide = U'\u2588';    // █
constexpr char32_t kShadowBottom = U'\u2580';  // ▀

}  // namespace

TButton::TButton(const TRect& bounds, std::string_view aTitle, uint16_t aCommand, uint8_t aFlags)
    : TView(bounds),
      Title(aTitle),
      Command(aCommand),
      Flags(aFlags),
      AmDefault((aFlags & bfDefault) != 0) {
  // The pre- and post-process options let the button see keys while another view has the focus,
  // which its hot character depends on.
  Options |= ofSelectable | ofFirstClick | ofPreProcess | ofPostProcess;
  EventMask |= evBroadcast;
  // The bit is set directly, without a redraw; later changes arrive through cmCommandSetChanged.
  if (!CommandEnabled(aCommand)) State |= sfDisabled;
}

// Entries count from 1 and index the owner's palette. Colour pair 0x0501 takes entry 1 (0x0A) for
// the text and entry 5 (0x0E) for the hot character; entries 5 to 7 are equal, so the hot
// character maps alike in the normal, default and selected looks.
const TPalette* TButton::GetPalette() const {
  static const TPalette palette("\x0A\x0B\x0C\x0D\x0E\x0E\x0E\x0F", 8);
  return &palette;
}

void TButton::Draw() {
  const int w = std::min<int>(Size.x, kMaxViewWidth);
  const int h = Size.y;
  if (w <= 0 || h <= 0) return;

  // The order matters: disabled wins over focused, and focused over default.
  uint16_t colors = kNormalColors;
  if (GetState(sfDisabled))
    colors = kDisabledColors;
  else if (GetState(sfFocused))
    colors = kSelectedColors;
  else if (AmDefault)
    colors = kDefaultColors;
  const TAttrPair face = GetColor(colors);
  const uint8_t text = uint8_t(face);
  const uint8_t shadow = uint8_t(GetColor(kShadowColor));

  const int faceRows = h > 1 ? h - 1 : 1;
  const int faceX = down_ ? 2 : 1;
  const int faceW = std::max(w - 2, 0);
  const int titleRow = std::max(h / 2 - 1, 0);
  const int len = CStrLen(Title);
  const int titleX = (Flags & bfLeftJust) ? 1 : (faceW - len) / 2;
  // Clamping keeps a title longer than the face at its first column, where centring would give a
  // negative offset. With w = 10 and a title of length 2, faceW is 8 and titleX 3, so the title
  // starts at column 4, or 5 when pressed.
  const int titleAt = faceX + std::clamp(titleX, 0, std::max(faceW - len, 0));

  Cursor = {int16_t(titleAt), int16_t(titleRow)};  // where a reader reads it
  TDrawBuffer b;
  for (int y = 0; y < faceRows; ++y) {
    b.MoveChar(0, U' ', shadow, faceX);
    b.MoveChar(faceX, U' ', text, faceW);
    if (y == titleRow) b.MoveCStr(titleAt, Title, face);
    // The title never runs into the shadow column.
    if (!down_ && w > 1) b.MoveChar(w - 1, y == 0 ? kShadowTop : kShadowSide, shadow, 1);
    WriteLine(0, y, Size.x, 1, b);
  }
  if (h > 1) {
    // The whole row is blanked first because b still holds the last face row.
    b.MoveChar(0, U' ', shadow, w);
    if (!down_) b.MoveChar(2, kShadowBottom, shadow, w - 2);
    WriteLine(0, h - 1, Size.x, 1, b);
  }
}

void TButton::DrawState(bool down) {
  down_ = down;
  DrawView();
}

void TButton::HandleEvent(TEvent& event) {
  // The face without the shadow, where a press may start.
  TRect clickRect = GetExtent();
  clickRect.a.x += 1;
  clickRect.b.x -= 1;
  clickRect.b.y -= 1;
  // A press outside the face is cleared before the base class sees it, so it cannot take the focus
  // even with bfGrabFocus.
  if (event.What == evMouseDown && !clickRect.Contains(MakeLocal(event.mouse.where)))
    ClearEvent(event);
  if (Flags & bfGrabFocus) TView::HandleEvent(event);

  switch (event.What) {
    case evMouseDown: {
      // While held, the face and the right shadow column count as on the button.
      TRect holdRect = clickRect;
      holdRect.b.x += 1;
      bool down = false;
      auto track = [&] {
        const bool inside = holdRect.Contains(MakeLocal(event.mouse.where));
        if (inside != down) {
          down = inside;
          DrawState(down);
        }
      };
      // The body runs before the first wait, so the initial press is drawn at once. MouseEvent
      // overwrites event, and track redraws only when the pointer crosses the edge of holdRect.
      do {
        track();
      } while (MouseEvent(event, evMouseMove | evMouseAuto));
      if (event.What == evMouseUp) {
        track();  // where it was released
      } else if (down) {
        // The tracking was cut short (the program is quitting): no press.
        down = false;
        DrawState(false);
      }
      // Still down here means the release was inside holdRect.
      if (down) {
        Press();
        DrawState(false);
      }
      ClearEvent(event);
      break;
    }
    case evKeyDown: {
      // The last argument lets the plain character count only in the post-process phase, after the
      // focused view has had its chance at the key.
      const bool hot = IsHotKey(event, HotKey(Title.c_str()), Owner != nullptr && Owner->Phase == phPostProcess);
      const bool space = GetState(sfFocused) &&
                         (event.keyDown.charCode == U' ' || event.keyDown.keyCode == kbSpace);
      if (hot || space) {
        Press();
        ClearEvent(event);
      }
      break;
    }
    case evBroadcast:
      switch (event.message.command) {
        case cmDefault:
          if (AmDefault && !GetState(sfDisabled)) {
            Press();
            ClearEvent(event);
          }
          break;
        case cmGrabDefault:
        case cmReleaseDefault:
          // Only bfDefault buttons answer, so a focused ordinary button ignores its own broadcast
          // from MakeDefault.
          if (Flags & bfDefault) {
            AmDefault = event.message.command == cmReleaseDefault;
            DrawView();
          }
          break;
        case cmCommandSetChanged:
          // Equality means the state is out of date: disabled with an enabled command, or the
          // reverse. The event is left uncleared for other views.
          if (GetState(sfDisabled) == CommandEnabled(Command)) {
            SetState(sfDisabled, !CommandEnabled(Command));
            // SetState does not redraw for sfDisabled.
            DrawView();
          }
          break;
      }
      break;
  }
}

void TButton::MakeDefault(bool enable) {
  if (Flags & bfDefault) return;
  if (Owner != nullptr)
    Message(Owner, evBroadcast, enable ? cmGrabDefault : cmReleaseDefault, this);
  AmDefault = enable;
  DrawView();
}

void TButton::Press() {
  if (Flags & bfBroadcast) {
    if (Owner != nullptr) Message(Owner, evBroadcast, Command, this);
    return;
  }
  PostCommand(Command, this);
}

void TButton::SetState(uint16_t aState, bool enable) {
  // The base class goes first because Draw reads the updated state.
  TView::SetState(aState, enable);
  if (aState & (sfSelected | sfActive | sfFocused)) DrawView();
  if (aState & sfFocused) MakeDefault(enable);
}
