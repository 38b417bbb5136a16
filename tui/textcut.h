// Cutting UTF-8 texts to a number of characters, never inside a character.
#pragma once

#include <cstddef>
#include <string_view>

// The first n characters of s (all of s when it is shorter).
inline std::string_view FirstChars(std::string_view s, size_t n) {
  size_t chars = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    // A byte that is not a continuation byte starts a character.
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 && chars++ == n) return s.substr(0, i);
  }
  return s;
}
