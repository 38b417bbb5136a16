// Turns the bytes a terminal sends into key and mouse events: PC key codes for
// the sequences of xterm, tmux, screen and the Linux console, UTF-8 text, and
// SGR (and X10) mouse reports. A pure state machine: no I/O, no clock.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/input.h"

namespace platform {

InputEvent KeyEvent(uint16_t keyCode, char32_t ch = 0, uint8_t shift = 0);
// A typed character (or control code) as a key event: ASCII gets
// (scan code << 8) | character; Ctrl+letters their control codes with the
// letter's scan code; beyond ASCII the code is the character when it fits in
// the low byte, else 0 (read ch).
InputEvent CharEvent(char32_t ch);
// Alt+character: kbAltA.., kbAlt1..kbAlt0, ...; 0 when there is none.
uint16_t AltKeyCode(char32_t ch);

class KeyDecoder {
 public:
  // Silence after a lone ESC (or an unfinished sequence) that ends it.
  static constexpr int kEscTimeoutMs = 25;
  // A paste whose end marker never comes is given up after this silence.
  static constexpr int kPasteTimeoutMs = 500;

  // Decodes bytes; finished events are appended to out.
  void Feed(std::string_view bytes, std::vector<InputEvent>& out);
  // How long to wait after the last byte before calling Timeout; -1 when no
  // sequence is pending.
  int WaitMs() const;
  // No byte came for WaitMs(): a lone ESC becomes Esc, ESC [ and ESC O become
  // Alt+[ and Alt+O, any other unfinished sequence is dropped.
  void Timeout(std::vector<InputEvent>& out);
  // Mouse buttons held after the last report (bit 0 left, 1 right, 2 middle).
  uint8_t Buttons() const { return held_; }
  // Bytes beyond ASCII are the locale's: UTF-8, or one byte a character
  // (taken as Latin-1). With metaBytes the terminal sends Alt as the 8th bit
  // of the character (in UTF-8 as U+00A0..U+00FF): those become Alt keys.
  void SetCharset(bool utf8, bool metaBytes) {
    utf8_ = utf8;
    metaBytes_ = metaBytes;
  }

 private:
  enum class State : uint8_t {
    Ground,
    Utf8,
    Esc,
    Csi,
    Ss3,
    LinuxF,
    Skip,
    MouseX10,
    Paste
  };

  void Byte(unsigned char b, std::vector<InputEvent>& out);
  void Ground(unsigned char b, std::vector<InputEvent>& out);
  void StartUtf8(unsigned char b, bool alt);
  void High(char32_t c, bool alt, std::vector<InputEvent>& out);
  bool AltChar(unsigned char b, std::vector<InputEvent>& out);
  void Sequence(unsigned char b, std::vector<InputEvent>& out);
  void FinishCsi(char final, std::vector<InputEvent>& out);
  void FinishSs3(char final, std::vector<InputEvent>& out);
  void SgrMouse(char final, std::vector<InputEvent>& out);
  void X10Mouse(std::vector<InputEvent>& out);
  void Mouse(int code, int x, int y, bool release, std::vector<InputEvent>& out);

  State state_ = State::Ground;
  std::string seq_;  // parameter bytes of a CSI/SS3, or the X10 mouse bytes
  char32_t cp_ = 0;  // UTF-8 character being built
  int need_ = 0, len_ = 0;
  bool alt_ = false;  // the UTF-8 character came after ESC
  size_t pasteMatch_ = 0;
  uint8_t held_ = 0;
  bool utf8_ = true, metaBytes_ = false;
};

}  // namespace platform
