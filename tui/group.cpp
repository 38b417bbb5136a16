// TGroup: owning subviews, drawing them, routing events through the phases,
// focus, modal execution and data transfer.
#include "tui/group.h"

#include <algorithm>
#include <cstring>

#include "tui/program.h"
#include "tui/screen_writer.h"

namespace {

// Keeps child views in one vector, backmost first, and runs drawing, events, focus, resizing and
// data transfer over it. Execute repeats RunOnce, which fetches an event, sends it down through
// HandleEvent and Deliver, and gives what is left to EventError. SetCurrent moves selection and
// focus, and ExecView wraps it around a nested Execute to run a modal child. Callbacks may change
// the list in mid-walk, so several loops run over a copy and look a view up again.
constexpr uint16_t kFocusedEvents = evKeyboard | evCommand;

bool CanSelect(const TView* p) {
  return (p->State & sfVisible) && !(p->State & sfDisabled) && (p->Options & ofSelectable);
}

}  // namespace

TGroup::TGroup(const TRect& bounds) : TView(bounds) {
  Options |= ofSelectable | ofBuffered;
  EventMask = 0xFFFF;
}

// Delete returns a unique_ptr, which must be released here or it would destroy this object a
// second time. The loop below needs every subview to leave subviews_ in its own destructor, as
// this one does through Owner.
TGroup::~TGroup() {
  // Leave the owner first, so that destroying the subviews draws nothing.
  if (Owner) Owner->Delete(this).release();
  // With Current cleared, Delete does not take a dying subview for the current one and select a
  // sibling that is about to go too.
  Current = nullptr;
  while (!subviews_.empty()) delete subviews_.back();
}

// ---- Subviews ----

void TGroup::Insert(TView* p) { InsertAt(p, subviews_.size()); }

void TGroup::InsertBefore(TView* p, TView* target) {
  // p takes the target's slot, and the target and all in front of it move up by one. A target that
  // is not a subview counts as nullptr.
  const int i = target ? IndexOf(target) : 0;
  InsertAt(p, size_t(i < 0 ? 0 : i));
}

void TGroup::InsertAt(TView* p, size_t index) {
  if (!p || p->Owner) return;
  // A view 30 wide in a group 80 wide starts at (80 - 30) / 2 = 25.
  if (p->Options & ofCenterX) p->Origin.x = int16_t((Size.x - p->Size.x) / 2);
  if (p->Options & ofCenterY) p->Origin.y = int16_t((Size.y - p->Size.y) / 2);
  const bool visible = p->State & sfVisible;
  // Hidden until it is linked and placed, so that SetState below shows it with its owner and
  // position already set.
  p->State &= uint16_t(~sfVisible);
  subviews_.insert(subviews_.begin() + std::ptrdiff_t(std::min(index, subviews_.size())), p);
  p->Owner = this;
  p->Rebase();
  // Where it was put stays its base: a larger owner later shows it there.
  if (p->Options & ofKeepInView) {
    TRect r = p->GetBounds();
    p->KeepInView(r, Size);
    p->Origin = r.a;
  }
  if (!visible) return;
  tvdraw::DrawScope scope;
  p->SetState(sfVisible, true);
  if (p->Options & ofSelectable) ResetCurrent();
}

std::unique_ptr<TView> TGroup::Delete(TView* p) {
  if (IndexOf(p) < 0) return nullptr;
  tvdraw::DrawScope scope;
  const bool wasCurrent = p == Current;
  // Done while p is still linked, so that it gives up focus and selection with its owner in place.
  if (wasCurrent) SetCurrent(nullptr, SelectMode::Normal);
  if (p == ReadFirst) ReadFirst = nullptr;
  const TRect area = tvdraw::ShadowedBounds(p);
  // Looked up again because the state changes above may have altered the list.
  const int i = IndexOf(p);
  if (i >= 0) subviews_.erase(subviews_.begin() + i);
  p->Owner = nullptr;
  if (p->State & sfVisible) RedrawArea(area);
  if (wasCurrent) ResetCurrent();
  return std::unique_ptr<TView>(p);
}

TView* TGroup::First() const { return subviews_.empty() ? nullptr : subviews_.back(); }

void TGroup::ForEach(const std::function<void(TView*)>& action) {
  // A copy, so the action may remove (or destroy) the view it is given.
  const std::vector<TView*> views = subviews_;
  // Membership is tested by address alone, so a view destroyed by an earlier action is skipped
  // without being touched. Views added meanwhile are not visited.
  for (TView* v : views)
    if (IndexOf(v) >= 0) action(v);
}

TView* TGroup::FirstThat(const std::function<bool(TView*)>& test) {
  // This walks the live list, so test must not insert or remove subviews.
  for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it)
    if (test(*it)) return *it;
  return nullptr;
}

int TGroup::IndexOf(const TView* p) const {
  auto it = std::find(subviews_.begin(), subviews_.end(), p);
  return it == subviews_.end() ? -1 : int(it - subviews_.begin());
}

// ---- Focus ----

TView* TGroup::FindNext(bool forwards) const {
  const int n = int(subviews_.size());
  if (n == 0) return nullptr;
  const int dir = forwards ? -1 : 1;
  const int start = Current ? IndexOf(Current) : (dir > 0 ? -1 : n);
  for (int k = 1; k <= n; ++k) {
    // Adding n before the second modulo keeps the index from going negative. With n = 3 and
    // Current at 0, forwards gives -1 % 3 = -1, then 2; with Current at 2, backwards gives 3 % 3 =
    // 0. Without a Current the search begins at the frontmost or backmost view.
    TView* p = subviews_[size_t(((start + dir * k) % n + n) % n)];
    if (p != Current && CanSelect(p)) return p;
  }
  return nullptr;
}

void TGroup::SelectNext(bool forwards) {
  if (TView* p = FindNext(forwards)) p->Select();
}

bool TGroup::FocusNext(bool forwards) {
  TView* p = FindNext(forwards);
  // Having no other view to go to counts as success; false means that the view found did not take
  // the focus.
  return p ? p->Focus() : true;
}

void TGroup::SetCurrent(TView* p, SelectMode mode) {
  if (Current == p) return;
  tvdraw::DrawScope scope;
  TView* old = Current;
  const bool focused = State & sfFocused;
  // The old view loses the focus before Current changes and the new one gains it afterwards, so
  // both calls run with Current naming the view concerned.
  if (old && focused) old->SetState(sfFocused, false);
  // Entering a modal view keeps the old one selected; leaving one does not
  // select the view that comes back, it never lost the selection.
  if (old && mode != SelectMode::Enter) old->SetState(sfSelected, false);
  if (p && mode != SelectMode::Leave) p->SetState(sfSelected, true);
  Current = p;
  if (p && focused) p->SetState(sfFocused, true);
}

void TGroup::ResetCurrent() {
  TView* p = FirstThat([](TView* v) { return CanSelect(v); });
  SetCurrent(p, SelectMode::Normal);
}

// ---- Drawing ----

void TGroup::Draw() {
  for (TView* v : std::vector<TView*>(subviews_))
    if (v->State & sfVisible) v->DrawView();
}

void TGroup::Redraw() { DrawView(); }

void TGroup::RedrawArea(const TRect& area) {
  if (!Exposed()) return;
  tvdraw::DrawScope scope;
  for (TView* v : std::vector<TView*>(subviews_)) {
    if (!(v->State & sfVisible) || IndexOf(v) < 0) continue;
    TRect r = v->GetBounds();
    r.Intersect(area);
    if (!r.Empty()) v->DrawView();
  }
}

void TGroup::Lock() {
  ++lockCount_;
  tvdraw::BeginDeferral();
}

void TGroup::Unlock() {
  // A surplus Unlock is ignored, so it cannot end a deferral that another holder began.
  if (lockCount_ == 0) return;
  --lockCount_;
  tvdraw::EndDeferral();
}

// ---- Events ----

void TGroup::Deliver(TView* p, TEvent& event) {
  if (!p) return;
  // Broadcasts still reach a disabled view, so it can follow state changes.
  if ((p->State & sfDisabled) && (event.What & (evMouse | kFocusedEvents))) return;
  if (Phase == phPreProcess && !(p->Options & ofPreProcess)) return;
  if (Phase == phPostProcess && !(p->Options & ofPostProcess)) return;
  if (event.What & p->EventMask) p->HandleEvent(event);
}

void TGroup::HandleEvent(TEvent& event) {
  TView::HandleEvent(event);
  if (event.What == evNothing) return;

  if (event.What & kFocusedEvents) {
    Phase = phPreProcess;
    // A view that takes the event sets What to evNothing, which matches no EventMask, so Deliver
    // passes over the remaining views.
    ForEach([&](TView* p) { Deliver(p, event); });
    Phase = phFocused;
    if (event.What != evNothing) Deliver(Current, event);
    Phase = phPostProcess;
    if (event.What != evNothing) ForEach([&](TView* p) { Deliver(p, event); });
    Phase = phFocused;
  } else if (event.What & evMouse) {
    Phase = phFocused;
    const TPoint where = event.mouse.where;
    // A disabled view still covers those behind it: it is the one found, and Deliver then drops
    // the event.
    Deliver(FirstThat([&](TView* p) { return (p->State & sfVisible) && p->MouseInView(where); }),
            event);
  } else {
    Phase = phFocused;
    ForEach([&](TView* p) { Deliver(p, event); });
  }
}

void TGroup::EventError(TEvent& event) {
  if (Owner) Owner->EventError(event);
}

// ---- Geometry and state ----

void TGroup::ChangeBounds(const TRect& bounds) {
  // Must be worked out before SetBounds replaces Size. Growing from 40 to 50 columns gives delta.x
  // = 10; a plain move gives zero and leaves the subviews' bounds alone.
  const TPoint delta{int16_t(bounds.Width() - Size.x), int16_t(bounds.Height() - Size.y)};
  tvdraw::DrawScope scope;
  SetBounds(bounds);
  if (delta.x || delta.y) {
    Lock();
    ForEach([&](TView* p) {
      TRect r;
      p->CalcBounds(r, delta);
      p->followingOwner_ = true;
      p->ChangeBounds(r);
      p->followingOwner_ = false;
    });
    Unlock();
  }
  DrawView();
}

void TGroup::SetState(uint16_t aState, bool enable) {
  tvdraw::DrawScope scope;
  TView::SetState(aState, enable);
  // Active and dragging states go to all subviews, the focus just to Current.
  if (aState & (sfActive | sfDragging)) {
    const uint16_t passed = aState & (sfActive | sfDragging);
    ForEach([&](TView* p) { p->SetState(passed, enable); });
  }
  if ((aState & sfFocused) && Current) Current->SetState(sfFocused, enable);
}

bool TGroup::Valid(uint16_t command) {
  // Losing the focus concerns Current alone, and only if it asks for the check with ofValidate.
  // For other commands the search stops at the first subview that refuses.
  if (command == cmReleasedFocus)
    return !Current || !(Current->Options & ofValidate) || Current->Valid(command);
  return FirstThat([command](TView* p) { return !p->Valid(command); }) == nullptr;
}

// ---- Modal execution ----

void TGroup::EndModal(uint16_t command) {
  if (State & sfModal)
    EndState = command;
  else
    TView::EndModal(command);
}

uint16_t TGroup::Execute() {
  // A quit request ends every modal loop but the program's own, which gets
  // cmQuit from its event source; a refusing Valid cannot hold it up.
  const bool isProgram = this == Application;
  for (;;) {
    // Zero means "still running", so EndModal(0) cannot end the loop. A refusing Valid brings
    // control back here for another round.
    EndState = 0;
    while (EndState == 0) {
      if (!isProgram && QuitPending()) {
        EndState = cmCancel;
        break;
      }
      RunOnce();
    }
    if (QuitPending() || Valid(EndState)) return EndState;
  }
}

void TGroup::RunOnce() {
  TEvent event;
  GetEvent(event);
  HandleEvent(event);
  if (event.What != evNothing) EventError(event);
}

uint16_t TGroup::ExecView(TView* p) {
  if (!p) return cmCancel;
  const uint16_t savedOptions = p->Options;
  TView* savedCurrent = Current;
  const bool inserted = p->Owner == nullptr;
  // Not selectable while it runs, so inserting it and Tab leave the rest alone.
  p->Options &= uint16_t(~ofSelectable);
  if (inserted) Insert(p);
  SetCurrent(p, SelectMode::Enter);
  p->SetState(sfModal, true);
  // A box run while the display is held (an error at the end) is shown,
  // with the screen as it is by then.
  const bool held = tvdraw::DisplayHeld();
  tvdraw::SetDisplayHeld(false);
  const uint16_t result = p->Execute();
  tvdraw::SetDisplayHeld(held);
  p->SetState(sfModal, false);
  // The saved view may have been removed during the run, so it is checked by address before use.
  if (IndexOf(savedCurrent) < 0) savedCurrent = nullptr;
  SetCurrent(savedCurrent, SelectMode::Leave);
  // Released because the caller keeps ownership of p, which was inserted just for the run.
  if (inserted) Delete(p).release();
  p->Options = savedOptions;
  return result;
}

// ---- Data ----

uint16_t TGroup::DataSize() {
  uint16_t n = 0;
  for (TView* v : subviews_) n = uint16_t(n + v->DataSize());
  return n;
}

// rec must have room for DataSize() bytes. Fields lie in list order: after a first subview of 2
// bytes the second starts at offset 2, so reordering subviews changes the layout. SetData reads
// the same layout.
void TGroup::GetData(void* rec) {
  auto* bytes = static_cast<uint8_t*>(rec);
  for (TView* v : subviews_) {
    v->GetData(bytes);
    bytes += v->DataSize();
  }
}

void TGroup::SetData(void* rec) {
  auto* bytes = static_cast<uint8_t*>(rec);
  for (TView* v : subviews_) {
    v->SetData(bytes);
    bytes += v->DataSize();
  }
}

void TGroup::Awaken() {
  ForEach([](TView* p) { p->Awaken(); });
}

uint16_t TGroup::GetHelpCtx() {
  uint16_t h = Current ? Current->GetHelpCtx() : hcNoContext;
  return h == hcNoContext ? TView::GetHelpCtx() : h;
}
