// The keyboard buffer.
#include "platform/typeahead.h"

#include <algorithm>

namespace platform {

bool TypeAhead::Counts(const InputEvent& ev) {
  if (ev.kind == InputEvent::Key) return true;
  return ev.kind == InputEvent::Mouse && ev.action != InputEvent::Move &&
         ev.action != InputEvent::Release;
}

void TypeAhead::Push(const InputEvent& ev) {
  if (Counts(ev)) {
    const bool full = counted_ >= limit_;
    // Set afresh by each press, so a kept one lets its moves and release through again. With
    // limit_ 15 and 15 counted, the press is dropped and this turns true.
    if (ev.kind == InputEvent::Mouse && ev.action == InputEvent::Press) droppingMouse_ = full;
    if (full) {
      ++dropped_;
      return;
    }
    ++counted_;
  } else if (ev.kind == InputEvent::Mouse && droppingMouse_) {
    if (ev.buttons == 0) droppingMouse_ = false;  // the last release of the dropped click
    return;
  }
  items_.push_back(ev);
}

bool TypeAhead::Pop(InputEvent& ev) {
  if (items_.empty()) return false;
  ev = items_.front();
  items_.pop_front();
  // The same test as in Push keeps counted_ equal to the counting items in items_.
  if (Counts(ev)) --counted_;
  return true;
}

void TypeAhead::DropInput() {
  std::erase_if(items_, [](const InputEvent& e) {
    return e.kind == InputEvent::Key || e.kind == InputEvent::Mouse;
  });
  // Only keys and mouse reports count, so none is left. droppingMouse_ stays, as a dropped click's
  // release may still come.
  counted_ = 0;
}

bool TypeAhead::HasResize() const {
  return std::any_of(items_.begin(), items_.end(),
                     [](const InputEvent& e) { return e.kind == InputEvent::Resize; });
}

}  // namespace platform
