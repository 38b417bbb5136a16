// Input fed by tests: keys, characters, mouse reports, resizes and quit
// requests queued in advance. Read never blocks: when the queue is empty it
// returns false at once (after calling the optional on-empty hook).
#pragma once

#include <deque>
#include <functional>
#include <string_view>

#include "platform/input.h"

namespace platform {

class MemoryScreen;

class ScriptedInput : public Input {
 public:
  bool Read(InputEvent& ev, int timeoutMs) override;
  void Discard() override;
  void SetTypeAheadRoom(size_t n) override { room_ = n; }

  // A key by its PC key code; the character is the code's low byte (0 for
  // keys that type none, such as kbF1 or kbAltX).
  void PushKey(uint16_t keyCode, uint8_t shift = 0);
  // A typed character with its PC key code, as the terminal decoder makes it.
  void PushChar(char32_t ch);
  // Each character of a UTF-8 text.
  void PushText(std::string_view utf8);
  // Characters typed all at once at a terminal: they reach the program
  // through its keyboard buffer, after what waits already, and what finds no
  // room there (see SetTypeAheadRoom) is dropped.
  void PushTyped(std::string_view utf8);
  void PushMouse(InputEvent::MouseAction action, int x, int y, uint8_t buttons);
  // Press then release of the left button at (x, y).
  void PushClick(int x, int y);
  // A resize; with a screen, it takes the new size when the event is read,
  // as the terminal resizes itself just before reporting.
  void PushResize(MemoryScreen* screen = nullptr, int width = 0, int height = 0);
  void PushQuit();
  void Push(const InputEvent& ev);

  // Called by Read when the queue is empty, before it returns false; it may
  // push more (for example a quit, so that an event loop under test ends).
  void SetOnEmpty(std::function<void(ScriptedInput&)> hook) { onEmpty_ = std::move(hook); }

  size_t Pending() const { return queue_.size(); }
  int EmptyReads() const { return emptyReads_; }
  int Discards() const { return discards_; }
  int LastTimeout() const { return lastTimeout_; }

 private:
  struct Item {
    InputEvent ev;
    MemoryScreen* screen = nullptr;
    int width = 0, height = 0;
  };
  std::deque<Item> queue_;
  std::function<void(ScriptedInput&)> onEmpty_;
  int emptyReads_ = 0;
  int discards_ = 0;
  int lastTimeout_ = 0;
  size_t room_ = 0;  // the keyboard buffer's standing room
};

}  // namespace platform
