// The keyboard buffer: input read from the terminal and not yet taken, with
// room for 15 keystrokes and clicks, as the PC's keyboard buffer had. What
// comes while it is full is dropped, so that a held key or a burst of clicks
// never plays on long after it has stopped. The program may make room for
// more for a while: an answer typed ahead must not lose its notes.
#pragma once

#include <cstddef>
#include <deque>

#include "platform/input.h"

namespace platform {

class TypeAhead {
 public:
  static constexpr size_t kLimit = 15;

  // Room for at least n keystrokes and clicks from now on, never less than
  // kLimit. What is waiting already stays, beyond the room too.
  void SetRoom(size_t n) { limit_ = n > kLimit ? n : kLimit; }
  size_t Room() const { return limit_; }

  // Keys, presses and wheel steps count against the limit; a move or release
  // goes with its press (kept or dropped with it); resizes and quit requests
  // are always kept.
  void Push(const InputEvent& ev);
  bool Pop(InputEvent& ev);
  bool Empty() const { return items_.empty(); }
  // Drops the keys and mouse reports waiting; resizes and quits stay.
  void DropInput();
  bool HasResize() const;
  // Keystrokes and clicks waiting, and how many were dropped so far.
  size_t Counted() const { return counted_; }
  size_t Dropped() const { return dropped_; }

 private:
  static bool Counts(const InputEvent& ev);
  std::deque<InputEvent> items_;
  size_t limit_ = kLimit;
  size_t counted_ = 0;
  size_t dropped_ = 0;
  bool droppingMouse_ = false;  // the press of the reports coming was dropped
};

}  // namespace platform
