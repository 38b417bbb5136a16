// TGroup: a view that owns subviews, draws them and routes events to them.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "tui/view.h"

class TGroup : public TView {
 public:
  // Selectable and buffered; receives every class of event.
  explicit TGroup(const TRect& bounds);
  // Hides and destroys every subview exactly once.
  ~TGroup() override;

  TView* Current = nullptr;  // the selected subview
  // A subview to lead a braille display or screen reader to while this group
  // has the focus (the display's cursor, hidden, stands at its Cursor);
  // null: the focused subview. Deleting it clears it.
  TView* ReadFirst = nullptr;
  TPhase Phase = phFocused;  // phase of the event being routed
  uint16_t EndState = 0;     // set by EndModal

  // Inserts p as the frontmost subview; the group owns it from then on.
  // ofCenterX/ofCenterY centre it in the group. Inserting a visible
  // selectable view makes the frontmost selectable subview current.
  void Insert(TView* p);
  template <class T>
  T* Insert(std::unique_ptr<T> p) {
    T* raw = p.release();
    Insert(static_cast<TView*>(raw));
    return raw;
  }
  // Inserts p just behind target (nullptr: backmost).
  void InsertBefore(TView* p, TView* target);
  // Removes p from the subviews (uncovering what was behind it) and hands
  // ownership back to the caller.
  std::unique_ptr<TView> Delete(TView* p);

  // Subviews in insertion order: index 0 is the backmost, the last the frontmost.
  const std::vector<TView*>& Subviews() const { return subviews_; }
  TView* First() const;  // frontmost, nullptr when empty
  // Calls action for every subview, back to front; safe if action deletes it.
  void ForEach(const std::function<void(TView*)>& action);
  // The frontmost subview for which test is true.
  TView* FirstThat(const std::function<bool(TView*)>& test);
  int IndexOf(const TView* p) const;  // -1 when not a subview

  // Focus: Forwards = false moves in insertion order (Tab), true the other way.
  void SelectNext(bool forwards);
  bool FocusNext(bool forwards);
  enum class SelectMode : uint8_t {
    Normal,
    Enter,
    Leave
  };
  void SetCurrent(TView* p, SelectMode mode);
  void ResetCurrent();  // the frontmost visible selectable subview becomes current

  void Draw() override;
  void Redraw();  // draws every subview
  // Redraws the visible subviews that meet area (in this group's coordinates),
  // back to front: what a view left behind when it moved, hid or went.
  void RedrawArea(const TRect& area);
  void Lock();  // drawing is collected until the matching Unlock
  void Unlock();

  // Focused events (keys, commands) go through the pre-process phase (every
  // subview with ofPreProcess), the focused phase (Current) and the
  // post-process phase (ofPostProcess); positional events to the frontmost
  // subview under the mouse; broadcasts and the rest to every subview.
  void HandleEvent(TEvent& event) override;
  void ChangeBounds(const TRect& bounds) override;  // subviews follow by CalcBounds
  void SetState(uint16_t aState, bool enable) override;
  bool Valid(uint16_t command) override;  // every subview agrees
  void EndModal(uint16_t command) override;
  // The modal loop: gets and handles events until EndModal, then asks Valid.
  uint16_t Execute() override;
  // One step of Execute's loop: gets the next event (waiting for one) and
  // handles it; what nobody took goes to EventError. Tests step with it.
  void RunOnce();
  // Runs p modally in this group (inserting it for the run if needed).
  uint16_t ExecView(TView* p);
  // An event that nobody handled in a modal loop: passed up to the owner; the
  // program drops it.
  virtual void EventError(TEvent& event);

  // Data transfer over the subviews in insertion order.
  uint16_t DataSize() override;
  void GetData(void* rec) override;
  void SetData(void* rec) override;

  void Awaken() override;
  uint16_t GetHelpCtx() override;

 private:
  friend class TView;  // reorders subviews (PutInFrontOf)
  void InsertAt(TView* p, size_t index);
  // Delivers event to p in the current phase if p takes that class of event.
  void Deliver(TView* p, TEvent& event);
  // The next visible, enabled, selectable subview from Current, wrapping.
  TView* FindNext(bool forwards) const;

  std::vector<TView*> subviews_;
  int lockCount_ = 0;
};
