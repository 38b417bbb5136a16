// UTF-8: encoding, decoding of good and malformed text, cutting by characters.
#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One row of the table. The name becomes the suffix of the test's name, so it must be unique and
// made of letters and digits.
struct DecodeCase {
  const char* name;
  // Built from a plain literal, so a zero byte inside it would end the input early.
  std::string in;
  std::u32string want;
};
// Found by gtest through the argument's namespace; a failure then shows the name instead of a dump
// of the struct's bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class DecodeUtf8Test : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeUtf8Test, GivesTheCharacters) {
  EXPECT_EQ(platform::DecodeUtf8(GetParam().in), GetParam().want);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Texts, DecodeUtf8Test,
    testing::Values(DecodeCase{"Ascii", "Keys: 10", U"Keys: 10"},
                    DecodeCase{"ControlBytesKept", "a\x1b\r\x7f", U"a\x1b\r\x7f"},
                    DecodeCase{"TwoThreeFourBytes", "\xc3\xa9\xe2\x96\x88\xf0\x9f\x8e\xb5", U"é█🎵"},
                    DecodeCase{"OverlongDropped", "\xe0\x80\xaf" "a", U"a"},
                    DecodeCase{"SurrogateDropped", "\xed\xa0\x80" "a", U"a"},
                    DecodeCase{"BeyondUnicodeDropped", "\xf4\x90\x80\x80" "a", U"a"},
                    DecodeCase{"StrayContinuationDropped", "\x80" "a\xbf", U"a"},
                    DecodeCase{"BrokenCharacterRestartsAtNextByte", "\xe2\x96" "a\xc3\xa9", U"aé"},
                    DecodeCase{"UnfinishedAtEndDropped", "a\xe2\x96", U"a"},
                    DecodeCase{"InvalidLeadBytesDropped", "\xc0\xaf\xf8" "a", U"a"}),
    [](const testing::TestParamInfo<DecodeCase>& i) { return std::string(i.param.name); });
// clang-format on

TEST(Utf8, EncodesEveryLengthAndRoundTrips) {
  for (char32_t c : {U'A', U'é', U'█', U'🎵', char32_t(0x10FFFF)})
    EXPECT_EQ(platform::DecodeUtf8(platform::ToUtf8(c)), std::u32string(1, c)) << unsigned(c);
  // A round trip alone would pass if both directions shared a mistake, so the bytes are pinned:
  // 0x2588 splits into 0010, 010110, 001000, giving e2 96 88.
  EXPECT_EQ(platform::ToUtf8(U'█'), "\xe2\x96\x88");
  // One past the last code point: encoding substitutes a question mark, where decoding drops bad
  // input.
  EXPECT_EQ(platform::ToUtf8(char32_t(0x110000)), "?");
}

TEST(Utf8, FirstCharsNeverCutsACharacter) {
  // Two characters, but 2 + 3 = 5 bytes.
  EXPECT_EQ(platform::FirstChars("é█a", 2), "é█");
  EXPECT_EQ(platform::FirstChars("é█a", 0), "");
  EXPECT_EQ(platform::FirstChars("ab", 5), "ab");
}

}  // namespace
