// Terminal byte sequences to PC key codes and mouse events.
#include "platform/keydecoder.h"

#include <algorithm>
#include <cstring>

#include "platform/keys.h"
#include "platform/utf8.h"

namespace platform {
namespace {

// Scan code of the PC key that types an ASCII character, 0 if none.
uint8_t ScanCode(char32_t c) {
  // Both cases of a letter share one key, so 'A' and 'a' both give 0x1E.
  if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
  static const char* const rows[] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`", "\\zxcvbnm,./"};
  static const char* const shifted[] = {"!@#$%^&*()_+", "QWERTYUIOP{}", "ASDFGHJKL:\"~", "|ZXCVBNM<>?"};
  static const uint8_t first[] = {0x02, 0x10, 0x1E, 0x2B};
  if (c == ' ') return 0x39;
  // This check must come before strchr, which also matches the terminating zero (0 would give 0x02
  // + 12) and narrows its argument to a char, so 0x161 would pass for 'a'.
  if (c < 0x21 || c > 0x7E) return 0;
  for (int r = 0; r < 4; ++r) {
    // The keys of a row have consecutive scan codes: 's' is at index 1 of the third row, so 0x1E +
    // 1 = 0x1F.
    if (const char* p = std::strchr(rows[r], int(c))) return uint8_t(first[r] + (p - rows[r]));
    if (const char* p = std::strchr(shifted[r], int(c))) return uint8_t(first[r] + (p - shifted[r]));
  }
  return 0;
}

// A key that terminals send as an escape sequence, with its PC codes when
// shifted, with Ctrl and with Alt.
struct NamedKey {
  uint16_t plain, shift, ctrl, alt;
};

// The cursor and editing keys have the same code with and without Shift; only the event's shift
// state tells them apart.
constexpr NamedKey kUp{kbUp, kbUp, 0x8D00, 0x9800}, kDown{kbDown, kbDown, 0x9100, 0xA000},
    kRight{kbRight, kbRight, kbCtrlRight, 0x9D00}, kLeft{kbLeft, kbLeft, kbCtrlLeft, 0x9B00},
    kHome{kbHome, kbHome, kbCtrlHome, 0x9700}, kEnd{kbEnd, kbEnd, kbCtrlEnd, 0x9F00},
    kPgUp{kbPgUp, kbPgUp, kbCtrlPgUp, 0x9900}, kPgDn{kbPgDn, kbPgDn, kbCtrlPgDn, 0xA100},
    kIns{kbIns, kbIns, 0x9200, 0xA200}, kDel{kbDel, kbDel, 0x9300, 0xA300},
    kF11{0x8500, 0x8700, 0x8900, 0x8B00}, kF12{0x8600, 0x8800, 0x8A00, 0x8C00};

// F1 to F10 have consecutive codes in each shift group, so Ctrl+F5 is 0x5E + 4, or 0x6200. F11 and
// F12 lie outside those runs and come from the table.
NamedKey FunctionKey(int n) {  // F1..F10
  if (n == 11) return kF11;
  if (n == 12) return kF12;
  auto code = [n](int base) { return uint16_t((base + n - 1) << 8); };
  return {code(0x3B), code(0x54), code(0x5E), code(0x68)};
}

// xterm modifier parameter (1 + bits: 1 Shift, 2 Alt, 4 Ctrl, 8 Meta) to shift state.
uint8_t ModifierShift(int param) {
  // A missing parameter (0) and 1 both mean no modifiers. For 6 the bits are 5, Shift and Ctrl,
  // which gives 0x07.
  int bits = param > 1 ? param - 1 : 0;
  uint8_t s = 0;
  if (bits & 1) s |= kbShift;
  if (bits & (2 | 8)) s |= kbAltShift;
  if (bits & 4) s |= kbCtrlShift;
  return s;
}

// One code is chosen when several modifiers are down: Ctrl wins over Alt, and Alt over Shift. The
// full state still goes into the event, so Ctrl+Shift+Up is 0x8D00 with shift 0x07.
InputEvent Named(const NamedKey& k, uint8_t shift) {
  uint16_t code = (shift & kbCtrlShift) ? k.ctrl : (shift & kbAltShift) ? k.alt
                                               : (shift & kbShift)      ? k.shift
                                                                        : k.plain;
  return KeyEvent(code, 0, shift);
}

// Numbers of a parameter string "1;5" (sub-parameters after ':' ignored).
std::vector<int> Params(std::string_view s) {
  // Starting with one zero means the result is never empty, so callers may read p[0] and p.back()
  // even for an empty string.
  std::vector<int> p(1, 0);
  bool sub = false;
  for (char c : s) {
    if (c == ';') {
      p.push_back(0);
      sub = false;
    } else if (c == ':') {
      sub = true;
    } else if (c >= '0' && c <= '9' && !sub) {
      // The cap keeps a long run of digits from overflowing int.
      p.back() = std::min(p.back() * 10 + (c - '0'), 1000000);
    }
  }
  return p;
}

const NamedKey* FinalKey(char final) {
  switch (final) {
    case 'A': return &kUp;
    case 'B': return &kDown;
    case 'C': return &kRight;
    case 'D': return &kLeft;
    case 'H': return &kHome;
    case 'F': return &kEnd;
    default: return nullptr;
  }
}

bool IsFinal(unsigned char b) { return b >= 0x40 && b <= 0x7E; }
bool IsParam(unsigned char b) { return b >= 0x20 && b <= 0x3F; }

// The array's size includes the terminating zero, hence the "- 1" where the match is completed.
constexpr char kPasteEnd[] = "\x1b[201~";
constexpr size_t kMaxSequence = 32;

}  // namespace

InputEvent KeyEvent(uint16_t keyCode, char32_t ch, uint8_t shift) {
  InputEvent ev;
  ev.kind = InputEvent::Key;
  ev.keyCode = keyCode;
  ev.ch = ch;
  ev.shift = shift;
  return ev;
}

InputEvent CharEvent(char32_t c) {
  switch (c) {
    case 0x0D: return KeyEvent(kbEnter, c);
    case 0x0A: return KeyEvent(kbCtrlEnter, c, kbCtrlShift);
    case 0x09: return KeyEvent(kbTab, c);
    case 0x1B: return KeyEvent(kbEsc, c);
    case 0x08:
    case 0x7F: return KeyEvent(kbBack, 0x08);
    // These control codes have no letter, and adding 0x60 as below would find the wrong key or
    // none: 0x1E would give the '~' key instead of the '6' key that carries '^'.
    case 0x00: return KeyEvent(0x0300, 0, kbCtrlShift);
    case 0x1C: return KeyEvent(0x2B1C, c, kbCtrlShift);
    case 0x1D: return KeyEvent(0x1B1D, c, kbCtrlShift);
    case 0x1E: return KeyEvent(0x071E, c, kbCtrlShift);
    case 0x1F: return KeyEvent(0x0C1F, c, kbCtrlShift);
    default: break;
  }
  // Adding 0x60 turns the control code back into its letter: 0x01 becomes 'a', scan code 0x1E, so
  // the key code is 0x1E01.
  if (c < 0x20) return KeyEvent(uint16_t(ScanCode(c + 0x60) << 8 | c), c, kbCtrlShift);
  if (c < 0x7F) return KeyEvent(uint16_t(ScanCode(c) << 8 | c), c);
  // U+00E9 gives key code 0x00E9, while U+20AC gives 0 and can be told only by ch.
  return KeyEvent(c < 0x100 ? uint16_t(c) : 0, c);
}

// Digits count up from kbAlt1, so '3' is 0x7A00. Other characters use their scan code with a zero
// low byte, so 'x' is 0x2D00; the cases listed are exceptions to that.
uint16_t AltKeyCode(char32_t c) {
  if (c >= '1' && c <= '9') return uint16_t(kbAlt1 + ((c - '1') << 8));
  switch (c) {
    case '0': return kbAlt0;
    case '-': return 0x8200;
    case '=': return 0x8300;
    case ' ': return kbAltSpace;
    case 0x0D: return 0x1C00;
    case 0x09: return 0xA500;
    case 0x08:
    case 0x7F: return 0x0E00;
    default: return uint16_t(ScanCode(c) << 8);
  }
}

void KeyDecoder::Feed(std::string_view bytes, std::vector<InputEvent>& out) {
  for (char c : bytes) Byte(static_cast<unsigned char>(c), out);
}

int KeyDecoder::WaitMs() const {
  switch (state_) {
    case State::Ground: return -1;
    case State::Paste: return kPasteTimeoutMs;
    default: return kEscTimeoutMs;
  }
}

// Only a bare ESC [ or ESC O can have been typed as an Alt key, so one that has already collected
// parameters yields nothing. Whatever the state was, the decoder ends in Ground and WaitMs returns
// -1 again.
void KeyDecoder::Timeout(std::vector<InputEvent>& out) {
  if (state_ == State::Esc) {
    out.push_back(CharEvent(0x1B));
  } else if ((state_ == State::Csi || state_ == State::Ss3) && seq_.empty()) {
    char c = state_ == State::Csi ? '[' : 'O';
    out.push_back(KeyEvent(AltKeyCode(c), 0, uint8_t(kbAltShift | (c == 'O' ? kbShift : 0))));
  }
  state_ = State::Ground;
  seq_.clear();
}

void KeyDecoder::Byte(unsigned char b, std::vector<InputEvent>& out) {
  switch (state_) {
    case State::Ground:
      Ground(b, out);
      return;
    case State::Utf8:
      if ((b & 0xC0) != 0x80) {  // broken character: drop it, the byte starts anew
        state_ = State::Ground;
        Ground(b, out);
        return;
      }
      cp_ = (cp_ << 6) | (b & 0x3F);
      if (--need_ > 0) return;
      state_ = State::Ground;
      // The length is checked along with the value, since only the finished character can show
      // whether its encoding is valid. A character that fails produces no event.
      if (Utf8Valid(cp_, len_)) High(cp_, alt_, out);
      return;
    case State::Esc:
      // Ground is set first, so branches that end the sequence need do nothing more, and those
      // that open a new state overwrite it.
      state_ = State::Ground;
      if (b == '[' || b == 'O') {
        state_ = b == '[' ? State::Csi : State::Ss3;
        seq_.clear();
      } else if (b == 0x1B) {
        // The first ESC was a key by itself and the second may open a sequence: ESC ESC [ A gives
        // Esc, then Up.
        out.push_back(CharEvent(0x1B));
        state_ = State::Esc;
      } else if (b >= 0x80) {
        if (utf8_) StartUtf8(b, true);
        else High(b, true, out);
      } else if (AltChar(b, out)) {
      } else {
        // With no Alt key for the byte, as for 0, the two are reported as separate keys.
        out.push_back(CharEvent(0x1B));
        Ground(b, out);
      }
      return;
    case State::Paste:
      // Pasted bytes produce no events; they are only compared with the end marker. ESC occurs
      // nowhere in the marker but at its start, so after a mismatch the match can restart only at
      // an ESC, with one byte already matched.
      if (b == static_cast<unsigned char>(kPasteEnd[pasteMatch_])) {
        if (++pasteMatch_ == sizeof kPasteEnd - 1) state_ = State::Ground;
      } else {
        pasteMatch_ = b == 0x1B ? 1 : 0;
      }
      return;
    case State::MouseX10:
      // The three bytes are raw values that may look like final bytes or lie above 0x7F, so they
      // are collected here and never pass through Sequence.
      seq_ += char(b);
      if (seq_.size() == 3) {
        state_ = State::Ground;
        X10Mouse(out);
      }
      return;
    default:
      Sequence(b, out);
      return;
  }
}

void KeyDecoder::Ground(unsigned char b, std::vector<InputEvent>& out) {
  if (b == 0x1B) {
    state_ = State::Esc;
  } else if (b < 0x80) {
    out.push_back(CharEvent(b));
  } else if (utf8_) {
    StartUtf8(b, false);
  } else {
    High(b, false, out);
  }
}

// Alt and an ASCII character or control code; false when there is no such key.
bool KeyDecoder::AltChar(unsigned char b, std::vector<InputEvent>& out) {
  if (b >= 0x80) return false;
  if (uint16_t code = AltKeyCode(b)) {
    uint8_t shift = kbAltShift;
    // The key code is the same for both cases, so Shift has to be inferred from the capital
    // letter.
    if (b >= 'A' && b <= 'Z') shift |= kbShift;
    out.push_back(KeyEvent(code, 0, shift));
    return true;
  }
  if (b < 0x20 && b != 0) {  // Ctrl+Alt+letter
    // Byte 0x18 becomes 'x', so the code is 0x2D00 with Alt and Ctrl set. Backspace, Tab and Enter
    // were already taken above as plain Alt keys.
    out.push_back(KeyEvent(AltKeyCode(b + 0x60), 0, kbAltShift | kbCtrlShift));
    return true;
  }
  return false;
}

// A character beyond ASCII: a Meta key where the terminal sends them so.
void KeyDecoder::High(char32_t c, bool alt, std::vector<InputEvent>& out) {
  // Clearing the top bit recovers the character: 0xE1 becomes 'a', so Alt+A. If there is no such
  // Alt key, the character is reported as it is.
  if (metaBytes_ && c >= 0x80 && c <= 0xFF && AltChar(static_cast<unsigned char>(c & 0x7F), out)) return;
  InputEvent ev = CharEvent(c);
  if (alt) ev.shift |= kbAltShift;
  out.push_back(ev);
}

void KeyDecoder::StartUtf8(unsigned char b, bool alt) {
  const int n = Utf8Continuations(b);
  if (n == 0) return;  // not a lead byte: dropped
  state_ = State::Utf8;
  need_ = len_ = n;
  ++len_;
  // The mask keeps the payload bits of the lead byte. For E2 82 AC with n = 2 it is 0x0F, leaving
  // 2; the next bytes make that 0x82 and then 0x20AC.
  cp_ = b & (0x3F >> n);
  alt_ = alt;
}

// Inside CSI, SS3, ESC [ [ or a sequence too long to keep.
void KeyDecoder::Sequence(unsigned char b, std::vector<InputEvent>& out) {
  if (b == 0x1B) {  // a new sequence cuts this one off
    state_ = State::Esc;
    return;
  }
  if (b < 0x20 || b >= 0x80) {  // not part of any sequence: drop what we had
    state_ = State::Ground;
    Ground(b, out);
    return;
  }
  if (state_ == State::LinuxF) {
    state_ = State::Ground;
    if (b >= 'A' && b <= 'E') out.push_back(Named(FunctionKey(b - 'A' + 1), 0));
    return;
  }
  // This applies only directly after ESC [ and must precede the final-byte test, because '[' and
  // 'M' are themselves in the final range.
  if (state_ == State::Csi && seq_.empty() && (b == '[' || b == 'M')) {
    state_ = b == '[' ? State::LinuxF : State::MouseX10;
    return;
  }
  if (IsFinal(b)) {
    // The state is reset before the handlers run because FinishCsi may switch to Paste, which a
    // later reset would undo. The parameters are cleared afterwards because the handlers read
    // them. From Skip neither handler runs, so an overlong sequence vanishes at its final byte.
    State s = state_;
    state_ = State::Ground;
    if (s == State::Csi) FinishCsi(char(b), out);
    if (s == State::Ss3) FinishSs3(char(b), out);
    seq_.clear();
    return;
  }
  if (IsParam(b) && state_ != State::Skip) {
    if (seq_.size() < kMaxSequence) {
      seq_ += char(b);
    } else {
      state_ = State::Skip;
    }
  }
}

void KeyDecoder::FinishCsi(char final, std::vector<InputEvent>& out) {
  if (!seq_.empty() && seq_[0] == '<') {
    if (final == 'M' || final == 'm') SgrMouse(final, out);
    return;
  }
  // Replies and private sequences are not keys.
  if (!seq_.empty() && (seq_[0] < '0' || seq_[0] > ';')) return;
  if (seq_.find_first_of(" !\"#$%&'()*+,-./") != std::string::npos) return;
  std::vector<int> p = Params(seq_);
  // In ESC [ 1 ; 5 C the second number is 5, so the key is Ctrl+Right, 0x7400. Without a second
  // number, 1 stands for no modifiers.
  uint8_t shift = ModifierShift(p.size() > 1 ? p[1] : 1);
  if (const NamedKey* key = FinalKey(final)) {
    out.push_back(Named(*key, shift));
  } else if (final >= 'P' && final <= 'S') {
    out.push_back(Named(FunctionKey(final - 'P' + 1), shift));
  } else if (final == 'Z') {
    out.push_back(KeyEvent(kbShiftTab, 0, kbShift));
  } else if (final == '~') {
    int n = p[0];
    const NamedKey* k = nullptr;
    // Declared outside the switch because k may point to it until Named has read it.
    NamedKey f{};
    switch (n) {
      case 1:
      case 7: k = &kHome; break;
      case 2: k = &kIns; break;
      case 3: k = &kDel; break;
      case 4:
      case 8: k = &kEnd; break;
      case 5: k = &kPgUp; break;
      case 6: k = &kPgDn; break;
      case 200:
        state_ = State::Paste;
        pasteMatch_ = 0;
        return;
      default:
        // The numbers skip 16 and 22, so the offset changes at each gap: 15 is F5, 17 is F6, 21 is
        // F10 and 23 is F11.
        if (n >= 11 && n <= 15) f = FunctionKey(n - 10);
        else if (n >= 17 && n <= 21) f = FunctionKey(n - 11);
        else if (n == 23 || n == 24) f = FunctionKey(n - 12);
        else return;
        k = &f;
    }
    out.push_back(Named(*k, shift));
  }
}

void KeyDecoder::FinishSs3(char final, std::vector<InputEvent>& out) {
  std::vector<int> p = Params(seq_);
  // The last number is the modifier whether it comes alone or after another: ESC O 5 P and ESC O 1
  // ; 5 P are both Ctrl+F1.
  uint8_t shift = ModifierShift(p.back());
  if (const NamedKey* k = FinalKey(final)) {
    out.push_back(Named(*k, shift));
  } else if (final >= 'P' && final <= 'S') {
    out.push_back(Named(FunctionKey(final - 'P' + 1), shift));
  } else if (final == 'M') {  // keypad Enter
    out.push_back(CharEvent(0x0D));
  } else if (final >= 'j' && final <= 'y') {  // keypad in application mode
    // The string follows the order of the final letters: 'j' is '*', 'p' at index 6 is '0' and 'y'
    // at index 15 is '9'.
    out.push_back(CharEvent(char32_t("*+,-./0123456789"[final - 'j'])));
  } else if (final == 'X') {
    out.push_back(CharEvent('='));
  }
}

void KeyDecoder::SgrMouse(char final, std::vector<InputEvent>& out) {
  std::vector<int> p = Params(std::string_view(seq_).substr(1));
  if (p.size() != 3) return;
  // Reports count cells from 1 and events from 0, so "<0;10;5" with final 'M' is a left press at
  // (9, 4).
  Mouse(p[0], p[1] - 1, p[2] - 1, final == 'm', out);
}

void KeyDecoder::X10Mouse(std::vector<InputEvent>& out) {
  // Each byte carries its value plus 32. The unsigned cast keeps bytes from 0x80 up, which are
  // columns or rows past 95, from turning negative.
  auto v = [this](int i) { return int(static_cast<unsigned char>(seq_[i])) - 32; };
  int code = v(0);
  bool release = (code & 0x43) == 3;  // button 3 without motion or wheel: all released
  Mouse(code, v(1) - 1, v(2) - 1, release, out);
  seq_.clear();
}

// A report names at most one button, so held_ carries the others from one report to the next, and
// each event sent shows the state after its own change.
void KeyDecoder::Mouse(int code, int x, int y, bool release, std::vector<InputEvent>& out) {
  if (code < 0 || (code & 128)) return;  // extra buttons: not ours
  InputEvent ev;
  ev.kind = InputEvent::Mouse;
  ev.x = int16_t(std::clamp(x, 0, 32767));
  ev.y = int16_t(std::clamp(y, 0, 32767));
  if (code & 4) ev.shift |= kbShift;
  if (code & 8) ev.shift |= kbAltShift;
  if (code & 16) ev.shift |= kbCtrlShift;
  int button = code & 3;
  // The protocol numbers the middle button 1 and the right one 2, but events use bit 2 for middle
  // and bit 1 for right, hence the swap.
  uint8_t bit = button == 0 ? 1 : button == 1 ? 4
                              : button == 2   ? 2
                                              : 0;
  if (code & 64) {
    // A wheel step has no release, and wheel codes 66 and 67 are ignored. Neither changes the held
    // buttons.
    if (release || button > 1) return;
    ev.action = button == 0 ? InputEvent::WheelUp : InputEvent::WheelDown;
  } else if (code & 32) {
    // Motion is tested before release, so X10 code 35 (motion with no button), for which release
    // is also true, still becomes a Move.
    ev.action = InputEvent::Move;
    if (bit) held_ |= bit;
    else held_ = 0;
  } else if (release) {
    ev.action = InputEvent::Release;
    // SGR names the button let go, so just that bit is cleared; X10 code 3 names none, so all are.
    held_ = bit ? uint8_t(held_ & ~bit) : 0;
  } else {
    if (!bit) return;
    ev.action = InputEvent::Press;
    held_ |= bit;
  }
  ev.buttons = held_;
  out.push_back(ev);
}

}  // namespace platform
