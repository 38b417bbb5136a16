// Scripted input for tests.
#include "platform/doubles/scripted_input.h"

#include <algorithm>

#include "platform/keydecoder.h"
#include "platform/typeahead.h"
#include "platform/doubles/memory_screen.h"
#include "platform/utf8.h"

namespace platform {

// Hands out the queued events in the order they were pushed, one a call. The timeout is only
// recorded for LastTimeout, never waited for.
bool ScriptedInput::Read(InputEvent& ev, int timeoutMs) {
  lastTimeout_ = timeoutMs;
  if (queue_.empty()) {
    ++emptyReads_;
    if (onEmpty_) onEmpty_(*this);
    // The hook may have pushed events, so the queue is tested again and the first of them goes out
    // in this same call.
    if (queue_.empty()) return false;
  }
  Item item = queue_.front();
  queue_.pop_front();
  // The screen changes size only now, so events queued ahead of the resize are still handled at
  // the old size.
  if (item.ev.kind == InputEvent::Resize && item.screen) item.screen->Resize(item.width, item.height);
  ev = item.ev;
  return true;
}

void ScriptedInput::Discard() {
  ++discards_;
  // Resize and quit events stay queued, in their order.
  std::erase_if(queue_, [](const Item& i) {
    return i.ev.kind == InputEvent::Key || i.ev.kind == InputEvent::Mouse;
  });
}

void ScriptedInput::Push(const InputEvent& ev) { queue_.push_back(Item{ev}); }

void ScriptedInput::PushKey(uint16_t keyCode, uint8_t shift) {
  Push(KeyEvent(keyCode, keyCode & 0xFF, shift));
}

void ScriptedInput::PushChar(char32_t ch) { Push(CharEvent(ch)); }

void ScriptedInput::PushText(std::string_view utf8) {
  for (char32_t c : DecodeUtf8(utf8)) PushChar(c);
}

void ScriptedInput::PushTyped(std::string_view utf8) {
  // A trial buffer works out what fits: it takes the same room and replays everything still queued
  // before the new characters.
  TypeAhead buffer;
  buffer.SetRoom(room_);
  for (const Item& item : queue_) buffer.Push(item.ev);
  for (char32_t c : DecodeUtf8(utf8)) {
    const size_t dropped = buffer.Dropped();
    buffer.Push(CharEvent(c));
    // An unchanged drop count means the buffer took the character, so only then does it join the
    // real queue.
    if (buffer.Dropped() == dropped) PushChar(c);
  }
}

void ScriptedInput::PushMouse(InputEvent::MouseAction action, int x, int y, uint8_t buttons) {
  InputEvent ev;
  ev.kind = InputEvent::Mouse;
  ev.action = action;
  ev.x = int16_t(x);
  ev.y = int16_t(y);
  ev.buttons = buttons;
  Push(ev);
}

void ScriptedInput::PushClick(int x, int y) {
  PushMouse(InputEvent::Press, x, y, 1);
  PushMouse(InputEvent::Release, x, y, 0);
}

void ScriptedInput::PushResize(MemoryScreen* screen, int width, int height) {
  InputEvent ev;
  ev.kind = InputEvent::Resize;
  // Push would make an Item without the screen and size, so this one is queued directly.
  queue_.push_back(Item{ev, screen, width, height});
}

void ScriptedInput::PushQuit() {
  InputEvent ev;
  ev.kind = InputEvent::Quit;
  Push(ev);
}

}  // namespace platform
