// UTF-8: the one place that knows how characters are stored in text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Appends the UTF-8 form of ch to out ('?' for a value beyond Unicode).
void AppendUtf8(char32_t ch, std::string& out);
// The UTF-8 form of one character.
std::string ToUtf8(char32_t ch);
// Code points of a UTF-8 text; malformed bytes are dropped.
std::u32string DecodeUtf8(std::string_view s);

// The continuation bytes a lead byte wants (1..3); 0 for a byte that starts
// no multi-byte character (ASCII, a continuation byte, C0, C1, F5..FF).
inline int Utf8Continuations(unsigned char lead) {
  return lead >= 0xC2 && lead <= 0xDF ? 1 : lead >= 0xE0 && lead <= 0xEF ? 2
                                        : lead >= 0xF0 && lead <= 0xF4   ? 3
                                                                         : 0;
}

// Whether cp, decoded from len bytes, is a character: overlong forms,
// surrogates and values beyond Unicode are not.
inline bool Utf8Valid(char32_t cp, int len) {
  static constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  return cp >= least[len] && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
}

// The first n characters of s (all of s when it is shorter), never cut inside a character.
inline std::string_view FirstChars(std::string_view s, size_t n) {
  size_t chars = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    // A byte that is not a continuation byte starts a character.
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 && chars++ == n) return s.substr(0, i);
  }
  return s;
}

// The last n characters of s (all of s when it is shorter).
inline std::string_view LastChars(std::string_view s, size_t n) {
  size_t chars = 0;
  for (size_t i = s.size(); i-- > 0;) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 && ++chars == n) return s.substr(i);
  }
  return s;
}

// s when it has at most n characters; else its start and its end (one longer)
// with "..." in place of the middle, n characters in all, so that the end of a
// long path, with the file name, stays visible.
inline std::string MiddleCut(std::string_view s, size_t n) {
  if (FirstChars(s, n).size() == s.size()) return std::string(s);
  if (n <= 3) return std::string(FirstChars("...", n));
  const size_t keep = n - 3;
  std::string out(FirstChars(s, keep / 2));
  out += "...";
  out += LastChars(s, keep - keep / 2);
  return out;
}

}  // namespace platform
