// UTF-8 encoding and decoding.
#include "platform/utf8.h"

namespace platform {

void AppendUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // U+20AC, for example, becomes E2 82 AC: its top 4 bits, then 6 and 6.
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x110000) {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += '?';
  }
}

std::string ToUtf8(char32_t c) {
  std::string s;
  AppendUtf8(c, s);
  return s;
}

// A character is appended only once its last continuation byte is in, so one cut off at the end of
// s adds nothing.
std::u32string DecodeUtf8(std::string_view s) {
  std::u32string out;
  char32_t cp = 0;
  int need = 0, len = 0;
  for (char byte : s) {
    const auto b = static_cast<unsigned char>(byte);
    if (need > 0) {
      if ((b & 0xC0) == 0x80) {
        cp = (cp << 6) | (b & 0x3F);
        if (--need > 0) continue;
        // E0 80 80 comes to 0, below the 0x800 that three bytes must reach, and is dropped.
        if (Utf8Valid(cp, len)) out += cp;
        continue;
      }
      need = 0;  // broken character: dropped, this byte starts anew
    }
    if (b < 0x80) {
      out += char32_t(b);
      continue;
    }
    need = Utf8Continuations(b);
    len = need + 1;
    // Keeps the lead byte's payload: mask 0x1F, 0x0F or 0x07 for need 1, 2 or 3. With need 0, cp
    // goes unused and the byte is skipped.
    cp = b & (0x3F >> need);
  }
  return out;
}

}  // namespace platform
