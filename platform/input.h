// Input from the user: keys, mouse reports, terminal resizes and requests to quit.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

struct InputEvent {
  enum Kind : uint8_t {
    None,
    Key,
    Mouse,
    Resize,
    Quit
  };
  Kind kind = None;

  // Key: PC key code (scan code in the high byte, character in the low byte,
  // e.g. 0x3B00 F1, 0x1C0D Enter, 0x2D00 Alt+X), the character typed (0 for
  // keys that type none) and the shift state (kbShift/kbCtrl/kbAlt bits).
  uint16_t keyCode = 0;
  char32_t ch = 0;
  uint8_t shift = 0;

  // Mouse: zero-based cell position, buttons held after this report
  // (bit 0 left, bit 1 right, bit 2 middle), and what happened.
  enum MouseAction : uint8_t {
    Press,
    Release,
    Move,
    WheelUp,
    WheelDown
  };
  MouseAction action = Press;
  int16_t x = 0, y = 0;
  uint8_t buttons = 0;
};

class Input {
 public:
  virtual ~Input() = default;
  // Waits up to timeoutMs (-1: without limit, 0: not at all) for the next
  // item. Returns false when none came in time. Blocks in poll, never spins.
  virtual bool Read(InputEvent& ev, int timeoutMs) = 0;
  // Drops every key and mouse report already waiting; a pending resize or
  // quit request is kept and still delivered by Read.
  virtual void Discard() = 0;
  // Lets the keyboard buffer hold at least n keystrokes and clicks waiting
  // (never fewer than its standing 15) until the next call.
  virtual void SetTypeAheadRoom(size_t n) { (void)n; }
};

}  // namespace platform
