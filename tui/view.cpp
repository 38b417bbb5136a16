// TView: geometry, clipped drawing, colours, events, state, modal hooks and
// the command set.
#include "tui/view.h"

#include <algorithm>
#include <bitset>
#include <climits>
#include <vector>

#include "platform/utf8.h"
#include "tui/group.h"
#include "tui/palette.h"
#include "tui/program.h"
#include "tui/screen_writer.h"

namespace {

// A set bit means the command is disabled, so with no bits set everything is enabled. The set is
// shared by all views. bitset::test throws for a position past 255, which is why each function
// below compares the command with 255 before touching it.
std::bitset<256> disabledCommands;

// The position of a global point in p's owner (or the screen when unowned).
TPoint InOwner(const TView* p, TPoint global) {
  return p->Owner ? p->Owner->MakeLocal(global) : global;
}

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

// Raised only when a command really changes between enabled and disabled; the functions here never
// lower it again.
bool TView::CommandSetChanged = false;

TView::TView(const TRect& bounds) { SetBounds(bounds); }

TView::~TView() {
  // Delete takes the view out of its owner and returns an owning pointer to it. The destructor is
  // already running, so release() gives that pointer up; letting it expire would destroy the view
  // a second time.
  if (Owner) Owner->Delete(this).release();
}

// ---- Geometry ----

TRect TView::GetBounds() const { return TRect(Origin, Origin + Size); }

TRect TView::GetExtent() const { return TRect(TPoint{}, Size); }

// Works in this view's own coordinates: each owner's extent is shifted back by the summed origins
// and intersected. A view at (5,3) of size 10x4 in an owner of size 12x20 sees that owner as
// (-5,-3)-(7,17), which leaves (0,0)-(7,4). Views in front are not considered.
TRect TView::GetClipRect() const {
  TRect clip = GetExtent();
  TPoint offset;  // this view's origin in the coordinates of the owner being looked at
  for (const TView* v = this; v->Owner; v = v->Owner) {
    offset = offset + v->Origin;
    TRect owner = v->Owner->GetExtent();
    owner.Move(-offset.x, -offset.y);
    clip.Intersect(owner);
  }
  return clip;
}

void TView::SetBounds(const TRect& bounds) {
  Origin = bounds.a;
  Size = bounds.b - bounds.a;
  // Bounds that merely follow a resize of the owner must not become the new reference, or rounding
  // and cutting would add up from one resize to the next.
  if (!followingOwner_) Rebase();
}

void TView::Rebase() {
  base_ = GetBounds();
  baseOwnerSize_ = Owner ? Owner->Size : TPoint{};
}

void TView::ChangeBounds(const TRect& bounds) {
  SetBounds(bounds);
  DrawView();
}

void TView::SizeLimits(TPoint& min, TPoint& max) {
  min = {0, 0};
  if (Owner)
    max = Owner->Size;
  else
    max = {INT16_MAX, INT16_MAX};
}

void TView::Locate(TRect bounds) {
  TPoint min, max;
  SizeLimits(min, max);
  // The top left corner stays put; a size outside the limits is corrected by moving the bottom
  // right corner.
  bounds.b.x = int16_t(bounds.a.x + Clamp(bounds.b.x - bounds.a.x, min.x, max.x));
  bounds.b.y = int16_t(bounds.a.y + Clamp(bounds.b.y - bounds.a.y, min.y, max.y));
  // Compared after the limits are applied, so a request that is cut back to the present bounds
  // causes no redraw.
  if (bounds == GetBounds()) return;
  tvdraw::DrawScope scope;
  // Must be taken before ChangeBounds, while the old position and shadow are still known. Joined
  // with the new area below, it also repaints what the view uncovers.
  TRect old = tvdraw::ShadowedBounds(this);
  ChangeBounds(bounds);
  if (Owner && (State & sfVisible)) {
    old.Union(tvdraw::ShadowedBounds(this));
    Owner->RedrawArea(old);
  }
}

// The second parameter is ignored: the result comes from base_ and the owner's present size. The
// edges grow first; then the view is either kept in view, or centred and held to its size limits.
void TView::CalcBounds(TRect& bounds, TPoint) {
  bounds = GetBounds();
  if (!Owner) return;
  bounds = base_;
  // v was right for an owner of size from; now it is size.
  auto grow = [this](int16_t& v, int size, int from) {
    // Relative growth scales the edge and rounds to the nearest cell, absolute growth shifts it by
    // the difference. For v = 10 and an owner going from 80 to 120, relative gives (1200 + 40) /
    // 80 = 15 and absolute gives 50. The test on from also prevents a division by zero.
    if ((GrowMode & gfGrowRel) && from > 0)
      v = int16_t((v * size + from / 2) / from);
    else
      v = int16_t(v + size - from);
  };
  const int sx = Owner->Size.x, sy = Owner->Size.y;
  const int fx = baseOwnerSize_.x, fy = baseOwnerSize_.y;
  // Each edge follows on its own. When the owner goes from 80 to 100 columns, a view at 10..30
  // becomes 10..50 with only gfGrowHiX, and 30..50 with gfGrowLoX as well.
  if (GrowMode & gfGrowLoX) grow(bounds.a.x, sx, fx);
  if (GrowMode & gfGrowHiX) grow(bounds.b.x, sx, fx);
  if (GrowMode & gfGrowLoY) grow(bounds.a.y, sy, fy);
  if (GrowMode & gfGrowHiY) grow(bounds.b.y, sy, fy);
  // A centred view is centred again; one too big for its owner keeps its
  // top left corner in view and is cut at the right and bottom.
  auto centre = [](int16_t& a, int16_t& b, int size) {
    const int w = b - a;
    a = int16_t(std::max(0, (size - w) / 2));
    b = int16_t(a + w);
  };
  // Returns before SizeLimits is applied, because this mode moves the view but must not shrink it.
  if (Options & ofKeepInView) {
    KeepInView(bounds, Owner->Size);
    return;
  }
  if (Options & ofCenterX) centre(bounds.a.x, bounds.b.x, sx);
  if (Options & ofCenterY) centre(bounds.a.y, bounds.b.y, sy);
  TPoint min, max;
  SizeLimits(min, max);
  bounds.b.x = int16_t(bounds.a.x + Clamp(bounds.b.x - bounds.a.x, min.x, max.x));
  bounds.b.y = int16_t(bounds.a.y + Clamp(bounds.b.y - bounds.a.y, min.y, max.y));
}

void TView::KeepInView(TRect& bounds, TPoint owner) const {
  // Rounds down for negative values too, where plain division would round towards zero: -3 gives
  // -2, not -1.
  auto floorHalf = [](int v) { return v >= 0 ? v / 2 : -((1 - v) / 2); };
  // Places one axis and keeps its length. A view that fits is held between 0 and size - len,
  // whether centred or not; one that doesn't fit starts at tooLarge, which may be negative.
  auto place = [&](int16_t& a, int16_t& b, int size, bool centred, int tooLarge) {
    const int len = b - a;
    int at = a;
    if (centred) at = floorHalf(size - len);
    if (len <= size)
      at = Clamp(at, 0, size - len);
    else
      at = tooLarge;
    a = int16_t(at);
    b = int16_t(at + len);
  };
  const int w = bounds.b.x - bounds.a.x, h = bounds.b.y - bounds.a.y;
  // Across, a view that is too wide sticks out about equally on both sides. Down, with an owner 10
  // rows high, a height of 12 still starts at 0 and shows row 9, the buttons, on the last line; a
  // height of 13 starts at -1, which brings its row 10 there.
  place(bounds.a.x, bounds.b.x, owner.x, Options & ofCenterX, floorHalf(owner.x - w));
  // Too high: the top row, the title, as long as the buttons' row (the third
  // from the bottom) still shows; below that the buttons' row at the bottom.
  place(bounds.a.y, bounds.b.y, owner.y, Options & ofCenterY, std::min(0, owner.y - h + 2));
}

void TView::MoveTo(int x, int y) {
  TRect r(x, y, x + Size.x, y + Size.y);
  Locate(r);
}

// x and y are the new width and height, not a corner; Locate may still limit them.
void TView::GrowTo(int x, int y) {
  TRect r(Origin.x, Origin.y, Origin.x + x, Origin.y + y);
  Locate(r);
}

TPoint TView::MakeGlobal(TPoint local) const {
  for (const TView* v = this; v; v = v->Owner) local = local + v->Origin;
  return local;
}

TPoint TView::MakeLocal(TPoint global) const {
  for (const TView* v = this; v; v = v->Owner) global = global - v->Origin;
  return global;
}

// Pure geometry: neither visibility nor clipping by owners nor views in front play a part.
bool TView::MouseInView(TPoint global) const { return GetExtent().Contains(MakeLocal(global)); }

bool TView::ContainsMouse(const TEvent& event) const {
  return (State & sfVisible) && MouseInView(event.mouse.where);
}

// ---- Drawing ----

void TView::Draw() {
  TDrawBuffer b;
  b.MoveChar(0, U' ', uint8_t(GetColor(1)), Size.x);
  WriteLine(0, 0, Size.x, Size.y, b);
}

void TView::DrawView() {
  if (!Exposed()) return;
  tvdraw::DrawScope scope;
  Draw();
}

// Every view up the chain must be visible, but sfExposed is read only from the outermost one.
bool TView::Exposed() const {
  if (Size.x <= 0 || Size.y <= 0) return false;
  for (const TView* v = this; v; v = v->Owner) {
    if (!(v->State & sfVisible)) return false;
    if (!v->Owner) return (v->State & sfExposed) != 0;
  }
  return false;
}

void TView::WriteBuf(int x, int y, int w, int h, const platform::Cell* cells) {
  if (w <= 0) return;
  for (int row = 0; row < h; ++row) tvdraw::WriteRow(this, x, y + row, w, cells + row * w);
}

void TView::WriteBuf(int x, int y, int w, int h, const TDrawBuffer& buf) {
  // A positive w is also needed for the division below. If w exceeds kMaxViewWidth the quotient is
  // 0 and nothing is written.
  if (w <= 0 || h <= 0) return;
  // The buffer holds the rows one after the other.
  h = std::min(h, kMaxViewWidth / w);
  WriteBuf(x, y, w, h, buf.Data());
}

void TView::WriteLine(int x, int y, int w, int h, const TDrawBuffer& buf) {
  w = std::min(w, kMaxViewWidth);
  for (int row = 0; row < h; ++row) tvdraw::WriteRow(this, x, y + row, w, buf.Data());
}

void TView::WriteChar(int x, int y, char32_t c, uint8_t color, int count) {
  if (count <= 0) return;
  std::vector<platform::Cell> cells(size_t(count), platform::Cell{c, MapColor(color)});
  tvdraw::WriteRow(this, x, y, count, cells.data());
}

void TView::WriteStr(int x, int y, std::string_view s, uint8_t color) {
  const std::u32string text = platform::DecodeUtf8(s);
  const uint8_t attr = MapColor(color);
  std::vector<platform::Cell> cells;
  cells.reserve(text.size());
  for (char32_t c : text) cells.push_back({c, attr});
  tvdraw::WriteRow(this, x, y, int(cells.size()), cells.data());
}

const TPalette* TView::GetPalette() const { return nullptr; }

// The two indices are mapped separately and keep their places, so 0x0102 gives the attribute of 1
// in the high byte and of 2 in the low byte. A zero high byte means there is no second colour and
// stays 0 rather than becoming the error attribute.
TAttrPair TView::GetColor(uint16_t color) const {
  TAttrPair low = MapColor(uint8_t(color & 0xFF));
  TAttrPair high = (color >> 8) ? MapColor(uint8_t(color >> 8)) : 0;
  return TAttrPair(high << 8 | low);
}

// Each palette on the way up translates the index for the next one. If index 1 finds 5 in this
// view's palette, the fifth byte of the next palette up is read, and so on; the last value found
// is the attribute. An index of 0 or past a palette's end yields kErrorAttr at once.
uint8_t TView::MapColor(uint8_t index) const {
  uint8_t color = index;
  for (const TView* v = this; v; v = v->Owner) {
    const TPalette* p = v->GetPalette();
    if (!p) continue;
    if (color == 0 || color > p->size()) return kErrorAttr;
    color = uint8_t((*p)[color - 1]);
  }
  return color;
}

void TView::ShowCursor() { SetState(sfCursorVis, true); }

void TView::HideCursor() { SetState(sfCursorVis, false); }

void TView::SetCursor(int x, int y) {
  Cursor = {int16_t(x), int16_t(y)};
  DrawCursor();
}

void TView::NormalCursor() { SetState(sfCursorIns, false); }

void TView::BlockCursor() { SetState(sfCursorIns, true); }

void TView::DrawCursor() {
  // The cursor is placed whenever the screen is flushed; outside any drawing
  // that happens now.
  if (State & sfFocused) {
    tvdraw::BeginDeferral();
    tvdraw::EndDeferral();
  }
}

// ---- Events ----

void TView::HandleEvent(TEvent& event) {
  if (event.What != evMouseDown) return;
  // The event is left untouched here, so a derived class that calls this first can still handle
  // the click. Past this test, a refused Focus() also clears the event, so the click is used up
  // even with ofFirstClick.
  if ((State & (sfSelected | sfDisabled)) || !(Options & ofSelectable)) return;
  // A click on a view that is not selected selects it; it goes on to the view
  // only with ofFirstClick.
  if (!Focus() || !(Options & ofFirstClick)) ClearEvent(event);
}

void TView::ClearEvent(TEvent& event) {
  event.What = evNothing;
  // Message returns this pointer to its caller as the sign of who took the event.
  event.message.infoPtr = this;
}

void TView::GetEvent(TEvent& event) {
  if (Owner)
    Owner->GetEvent(event);
  else
    event = TEvent{};
}

void TView::PutEvent(TEvent& event) {
  if (Owner) Owner->PutEvent(event);
}

void TView::PostCommand(uint16_t command, void* info) {
  TEvent e = CommandEvent(command, info);
  PutEvent(e);
}

bool TView::EventAvail() { return Application && Application->HasPendingEvent(); }

bool TView::MouseEvent(TEvent& event, uint16_t mask) {
  do {
    // Tested before each fetch, so a pending quit ends a mouse loop as a mouse-up would; event
    // then still holds the previous event.
    if (QuitPending()) return false;
    GetEvent(event);
  } while (!(event.What & (mask | evMouseUp)));
  return event.What != evMouseUp;
}

// A pending quit also ends the wait, so the event may not be a key; callers must check What, as
// DragView does.
void TView::KeyEvent(TEvent& event) {
  do {
    GetEvent(event);
  } while (event.What != evKeyDown && !QuitPending());
}

TView* TView::TopView() {
  for (TView* v = this; v; v = v->Owner)
    if (v->State & sfModal) return v;
  return nullptr;
}

// ---- State ----

void TView::SetState(uint16_t aState, bool enable) {
  const uint16_t old = State;
  if (enable)
    State |= aState;
  else
    State &= uint16_t(~aState);
  // Only bits that really flipped have effects, so setting a flag twice neither redraws nor
  // broadcasts again. Without an owner the bits change silently.
  const uint16_t changed = old ^ State;
  if (!Owner || !changed) return;

  if (changed & sfVisible) {
    Owner->RedrawArea(tvdraw::ShadowedBounds(this));
    if (Options & ofSelectable) {
      // Showing a selectable view matters to the owner only if it has no current view, and hiding
      // one only if it was the current view.
      if (enable ? Owner->Current == nullptr : Owner->Current == this) Owner->ResetCurrent();
    }
  }
  if (changed & sfFocused)
    Message(Owner, evBroadcast, enable ? cmReceivedFocus : cmReleasedFocus, this);
  if (changed & (sfCursorVis | sfCursorIns)) DrawCursor();
}

void TView::Select() {
  if (!(Options & ofSelectable)) return;
  if (Options & ofTopSelect) MakeFirst();
  if (Owner) Owner->SetCurrent(this, TGroup::SelectMode::Normal);
}

bool TView::Focus() {
  // Owners are focused first, from the outermost inwards, so a refusal higher up stops everything
  // before this view is selected.
  if (Owner && !Owner->Focus()) return false;
  if (State & (sfSelected | sfModal)) return true;
  if (Owner) {
    TView* cur = Owner->Current;
    if (cur && (cur->Options & ofValidate) && !cur->Valid(cmReleasedFocus)) return false;
  }
  Select();
  return true;
}

void TView::Show() {
  if (!(State & sfVisible)) SetState(sfVisible, true);
}

void TView::Hide() {
  if (State & sfVisible) SetState(sfVisible, false);
}

void TView::MakeFirst() {
  if (Owner) PutInFrontOf(Owner->First());
}

void TView::PutInFrontOf(TView* target) {
  if (!Owner || target == this) return;
  auto& subs = Owner->subviews_;
  const int from = Owner->IndexOf(this);
  // Both views are checked before anything is erased, so a target from another owner leaves the
  // order unchanged.
  if (from < 0 || (target && Owner->IndexOf(target) < 0)) return;
  subs.erase(subs.begin() + from);
  // The list runs from back to front, and the target is looked up after the erase because its
  // index may have shifted. In A, B, C, putting A in front of C leaves B, C, finds C at 1 and
  // inserts A at 2, giving B, C, A.
  const int to = target ? Owner->IndexOf(target) + 1 : 0;
  subs.insert(subs.begin() + to, this);
  if (to == from) return;
  tvdraw::DrawScope scope;
  if (State & sfVisible) Owner->RedrawArea(tvdraw::ShadowedBounds(this));
  if (Options & ofSelectable) Owner->ResetCurrent();
}

TView* TView::NextView() const {
  if (!Owner) return nullptr;
  const auto& subs = Owner->Subviews();
  const int i = Owner->IndexOf(this);
  return i >= 0 && size_t(i + 1) < subs.size() ? subs[size_t(i + 1)] : nullptr;
}

TView* TView::PrevView() const {
  if (!Owner) return nullptr;
  const int i = Owner->IndexOf(this);
  return i > 0 ? Owner->Subviews()[size_t(i - 1)] : nullptr;
}

// ---- Modal execution, validity, data ----

uint16_t TView::Execute() { return cmCancel; }

void TView::EndModal(uint16_t command) {
  TView* top = TopView();
  // Passes the command to the innermost modal view. Called on that view itself this does nothing,
  // which also stops the call from recursing; a view that can be modal has to override it.
  if (top && top != this) top->EndModal(command);
}

bool TView::Valid(uint16_t) { return true; }

uint16_t TView::DataSize() { return 0; }

void TView::GetData(void*) {}

void TView::SetData(void*) {}

void TView::Awaken() {}

uint16_t TView::GetHelpCtx() { return (State & sfDragging) ? hcDragging : HelpCtx; }

// ---- Dragging ----

namespace {

// Moves and sizes p to origin/size within the limits DragView was given.
void MoveGrow(TView* p, TPoint origin, TPoint size, uint8_t mode, const TRect& limits,
              TPoint minSize, TPoint maxSize) {
  // The size is settled first because the range allowed for the origin depends on it.
  size.x = int16_t(Clamp(size.x, minSize.x, maxSize.x));
  size.y = int16_t(Clamp(size.y, minSize.y, maxSize.y));
  // Without a limit flag, at least one cell of the view stays inside the limits.
  auto fit = [](int v, int len, int lo, int hi, bool limitLo, bool limitHi) {
    // With limits 0..80 and a length of 20, the origin may run from 0 to 60 with both flags and
    // from -19 to 79 with neither. If the view is longer than the limits and both flags are set,
    // the low limit wins.
    int min = limitLo ? lo : lo - len + 1;
    int max = limitHi ? hi - len : hi - 1;
    return max < min ? min : Clamp(v, min, max);
  };
  origin.x = int16_t(fit(origin.x, size.x, limits.a.x, limits.b.x, mode & dmLimitLoX,
                         mode & dmLimitHiX));
  origin.y = int16_t(fit(origin.y, size.y, limits.a.y, limits.b.y, mode & dmLimitLoY,
                         mode & dmLimitHiY));
  p->Locate(TRect(origin, origin + size));
}

}  // namespace

void TView::DragView(TEvent& event, uint8_t mode, TRect limits, TPoint minSize,
                     TPoint maxSize) {
  SetState(sfDragging, true);
  if (event.What == evMouseDown) {
    const TPoint start = InOwner(this, event.mouse.where);
    if (mode & dmDragMove) {
      // The offset keeps the grabbed cell under the mouse. With the origin at (10,5) and a click
      // at (14,5) it is (-4,0), so a mouse at (20,8) puts the origin at (16,8). Positions are
      // taken in the owner's coordinates, which don't shift as this view moves.
      const TPoint offset = Origin - start;
      do {
        TPoint m = InOwner(this, event.mouse.where);
        MoveGrow(this, m + offset, Size, mode, limits, minSize, maxSize);
      } while (MouseEvent(event, evMouseMove));
    } else if (mode & dmDragGrow) {
      // The size follows the mouse by the same difference: a 20x10 view grabbed at (29,14) has
      // offset (-9,-4), and moving to (32,14) makes it 23x10.
      const TPoint offset = Size - start;
      do {
        TPoint m = InOwner(this, event.mouse.where);
        MoveGrow(this, Origin, m + offset, mode, limits, minSize, maxSize);
      } while (MouseEvent(event, evMouseMove));
    }
  } else {
    // By keyboard: arrows move (or, with Shift or in grow mode, size),
    // Enter keeps the result, Esc restores the old bounds.
    const TRect saved = GetBounds();
    for (;;) {
      KeyEvent(event);
      // Reached when a quit is pending; the bounds stay as they are and the dragging state is
      // still cleared below.
      if (event.What != evKeyDown) break;
      // Shift is needed only to choose between moving and sizing when both are allowed.
      const bool grow = (mode & dmDragGrow) && (!(mode & dmDragMove) || (event.keyDown.shift & kbShift));
      int dx = 0, dy = 0;
      switch (event.keyDown.keyCode) {
        case kbLeft: dx = -1; break;
        case kbRight: dx = 1; break;
        case kbUp: dy = -1; break;
        case kbDown: dy = 1; break;
        case kbEsc: Locate(saved); [[fallthrough]];
        case kbEnter: SetState(sfDragging, false); return;
        default: continue;
      }
      TPoint d{int16_t(dx), int16_t(dy)};
      if (grow)
        MoveGrow(this, Origin, Size + d, mode, limits, minSize, maxSize);
      else if (mode & dmDragMove)
        MoveGrow(this, Origin + d, Size, mode, limits, minSize, maxSize);
    }
  }
  SetState(sfDragging, false);
}

// ---- Command set ----

bool TView::CommandEnabled(uint16_t command) {
  return command > 255 || !disabledCommands.test(command);
}

void TView::EnableCommand(uint16_t command) {
  // Returning early when nothing changes keeps CommandSetChanged from being raised needlessly.
  if (command > 255 || !disabledCommands.test(command)) return;
  disabledCommands.reset(command);
  CommandSetChanged = true;
}

void TView::DisableCommand(uint16_t command) {
  if (command > 255 || disabledCommands.test(command)) return;
  disabledCommands.set(command);
  CommandSetChanged = true;
}

void* Message(TView* receiver, uint16_t what, uint16_t command, void* infoPtr) {
  if (!receiver) return nullptr;
  TEvent event;
  event.What = what;
  event.message.command = command;
  event.message.infoPtr = infoPtr;
  // A direct call: neither the event queue nor the receiver's EventMask is involved, and the
  // answer is known as soon as it returns.
  receiver->HandleEvent(event);
  return event.What == evNothing ? event.message.infoPtr : nullptr;
}
