// Scroll bars: drawing, the value in its range, mouse and keys.
#include "tui/scrollbar.h"

#include <algorithm>
#include <climits>
#include <iterator>

#include "tui/group.h"

namespace {

// Scroll bar palette indices.
constexpr uint16_t kPageColor = 1, kArrowColor = 2, kThumbColor = 3;

constexpr char32_t kLeftArrow = U'\u25C4';   // ◄
constexpr char32_t kRightArrow = U'\u25BA';  // ►
constexpr char32_t kUpArrow = U'\u25B2';     // ▲
constexpr char32_t kDownArrow = U'\u25BC';   // ▼
constexpr char32_t kTrack = U'\u2592';       // ▒
constexpr char32_t kThumb = U'\u25A0';       // ■

// Keys with the focus: each acts like a click on a part, or jumps to an end.
constexpr int kToMin = -2, kToMax = -3;
// part is an sb code from 0 to 7 or one of the negative jumps, which also differ from the -1 that
// GetPartCode returns outside the bar.
struct KeyPart {
  uint16_t key;
  int part;
};
// clang-format off
constexpr KeyPart kHorizontalKeys[] = {{kbLeft, sbLeftArrow},   {kbRight, sbRightArrow},
                                       {kbCtrlLeft, sbPageLeft}, {kbCtrlRight, sbPageRight},
                                       {kbHome, kToMin},         {kbEnd, kToMax}};
constexpr KeyPart kVerticalKeys[] = {{kbUp, sbUpArrow},     {kbDown, sbDownArrow},
                                     {kbPgUp, sbPageUp},    {kbPgDn, sbPageDown},
                                     {kbCtrlPgUp, kToMin}, {kbCtrlPgDn, kToMax}};
// clang-format on

int16_t To16(int v) { return int16_t(std::clamp<int>(v, INT16_MIN, INT16_MAX)); }

}  // namespace

TScrollBar::TScrollBar(const TRect& bounds) : TView(bounds) {
  // IsHorizontal reads Size, which the TView constructor has already set. A horizontal bar follows
  // its owner's bottom edge and widens with it; a vertical one follows the right edge and grows in
  // height.
  GrowMode = IsHorizontal() ? gfGrowLoY | gfGrowHiX | gfGrowHiY : gfGrowLoX | gfGrowHiX | gfGrowHiY;
}

const TPalette* TScrollBar::GetPalette() const {
  static const TPalette palette("\x04\x05\x05", 3);
  return &palette;
}

bool TScrollBar::IsHorizontal() const { return Size.y <= 1 || Size.x > Size.y; }

int TScrollBar::GetSize() const { return IsHorizontal() ? Size.x : Size.y; }

int TScrollBar::GetPos() const {
  const int range = Max - Min;
  const int steps = GetSize() - 3;
  if (range <= 0 || steps <= 0) return 1;
  // Adding half the range rounds to the nearest cell. In a bar of 13 cells with range 0 to 100,
  // steps is 10 and value 37 gives 1 + (370 + 50) / 100 = 5.
  return 1 + ((Value - Min) * steps + range / 2) / range;
}

int TScrollBar::ValueAt(int pos) const {
  const int steps = GetSize() - 3;
  if (steps <= 0) return Min;
  // Dragging past either end of the track gives Min or Max. In the same bar of 13 cells, cell 5
  // gives (4 * 100 + 5) / 10 = 40.
  pos = std::clamp(pos, 1, steps + 1);
  return Min + ((pos - 1) * (Max - Min) + steps / 2) / steps;
}

int TScrollBar::GetPartCode(TPoint local) const {
  if (!GetExtent().Contains(local)) return -1;
  const int at = IsHorizontal() ? local.x : local.y;
  const int pos = GetPos();
  int part;
  // The remaining track is split by the thumb: cells before it page towards Min, cells after it
  // towards Max. A vertical bar then adds 4, so sbPageRight, 3, becomes sbPageDown, 7.
  if (at == pos)
    part = sbIndicator;
  else if (at == 0)
    part = sbLeftArrow;
  else if (at == GetSize() - 1)
    part = sbRightArrow;
  else
    part = at < pos ? sbPageLeft : sbPageRight;
  // The vertical parts follow the horizontal ones in the same order.
  if (!IsHorizontal() && part != sbIndicator) part += sbUpArrow;
  return part;
}

void TScrollBar::Draw() {
  const bool horizontal = IsHorizontal();
  const int len = GetSize();
  TDrawBuffer b;
  b.MoveChar(0, horizontal ? kLeftArrow : kUpArrow, uint8_t(GetColor(kArrowColor)), 1);
  b.MoveChar(1, kTrack, uint8_t(GetColor(kPageColor)), len - 2);
  if (len > 2) b.MoveChar(GetPos(), kThumb, uint8_t(GetColor(kThumbColor)), 1);
  if (len > 1)
    b.MoveChar(len - 1, horizontal ? kRightArrow : kDownArrow, uint8_t(GetColor(kArrowColor)), 1);
  if (horizontal) {
    WriteLine(0, 0, len, Size.y, b);
  } else {
    // The buffer is filled along the bar's length, so a vertical bar writes its cell y on row y.
    for (int y = 0; y < len; ++y) {
      TDrawBuffer cell;
      cell.MoveBuf(0, &b[y], 1);
      WriteLine(0, y, Size.x, 1, cell);
    }
  }
}

void TScrollBar::SetParams(int aValue, int aMin, int aMax, int aPgStep, int aArStep) {
  const int16_t min = To16(aMin);
  // Max is raised to min first because std::clamp needs ordered limits: a range of 10 to 5 becomes
  // 10 to 10 and forces the value to 10.
  const int16_t max = std::max(To16(aMax), min);
  const int16_t value = To16(std::clamp(aValue, int(min), int(max)));
  // Compared before the fields are overwritten. New step sizes alone cause neither a redraw nor a
  // broadcast.
  const bool redraw = value != Value || min != Min || max != Max;
  const bool changed = value != Value;
  Value = value;
  Min = min;
  Max = max;
  PgStep = To16(aPgStep);
  ArStep = To16(aArStep);
  if (redraw) DrawView();
  // Runs after all fields are stored, so an owner that reads the bar during the broadcast finds
  // the new state.
  if (changed) ScrollDraw();
}

// The current value is limited again: with Value 80, a new range of 0 to 50 sets it to 50 and
// notifies the owner.
void TScrollBar::SetRange(int aMin, int aMax) { SetParams(Value, aMin, aMax, PgStep, ArStep); }

void TScrollBar::SetStep(int aPgStep, int aArStep) { SetParams(Value, Min, Max, aPgStep, aArStep); }

void TScrollBar::SetValue(int aValue) { SetParams(aValue, Min, Max, PgStep, ArStep); }

void TScrollBar::ScrollDraw() {
  if (Owner) Message(Owner, evBroadcast, cmScrollBarChanged, this);
}

int TScrollBar::ScrollStep(int part) {
  // This relies on the numbering of the sb codes: in each group of four the arrows come first, and
  // even codes point towards Min. For sbPageUp, 6 % 4 is 2 and 6 is even, so the result is
  // -PgStep.
  const int step = (part % 4 < 2) ? ArStep : PgStep;  // arrows, then pages
  return part % 2 == 0 ? -step : step;                // towards Min, then towards Max
}

void TScrollBar::HandleEvent(TEvent& event) {
  TView::HandleEvent(event);
  switch (event.What) {
    case evMouseDown: {
      if (Owner) Message(Owner, evBroadcast, cmScrollBarClicked, this);
      const int clicked = GetPartCode(MakeLocal(event.mouse.where));
      if (clicked == sbIndicator) {
        do {
          const TPoint m = MakeLocal(event.mouse.where);
          SetValue(ValueAt(IsHorizontal() ? m.x : m.y));
        } while (MouseEvent(event, evMouseMove));
      } else if (clicked >= 0) {
        // One step now, one more at each repeat while the mouse stays on
        // the part (a page click stops when the thumb reaches the mouse).
        do {
          // The part is worked out anew each time because the thumb moves. The sum is made in int
          // and SetValue limits it, so a step beyond an end stops there.
          if (GetPartCode(MakeLocal(event.mouse.where)) == clicked)
            SetValue(Value + ScrollStep(clicked));
        } while (MouseEvent(event, evMouseAuto));
      }
      ClearEvent(event);
      break;
    }
    case evKeyDown: {
      if (!GetState(sfFocused)) break;
      // Both tables must have the same number of entries; otherwise the conditional yields a
      // pointer and std::begin no longer compiles.
      const auto& keys = IsHorizontal() ? kHorizontalKeys : kVerticalKeys;
      const auto* k = std::find_if(std::begin(keys), std::end(keys),
                                   [&](const KeyPart& kp) { return kp.key == event.keyDown.keyCode; });
      // An unknown key is left uncleared, so other views can still use it.
      if (k == std::end(keys)) break;
      if (k->part == kToMin)
        SetValue(Min);
      else if (k->part == kToMax)
        SetValue(Max);
      else
        SetValue(Value + ScrollStep(k->part));
      ClearEvent(event);
      break;
    }
  }
}
