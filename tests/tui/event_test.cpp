// Key codes of Alt+character, and hot keys of labels, as every control matches them.
#include "tui/event.h"

#include <gtest/gtest.h>

namespace {

TEvent Key(uint16_t keyCode, char32_t ch = 0) {
  TEvent e;
  e.What = evKeyDown;
  e.keyDown.keyCode = keyCode;
  e.keyDown.charCode = ch;
  return e;
}

TEST(HotKeys, LabelMarksAndAltCodesGoBothWays) {
  EXPECT_EQ(HotKey("~S~tart game"), 'S');
  EXPECT_EQ(HotKey("Fi~x~ed"), 'X');
  EXPECT_EQ(HotKey("No mark"), 0);
  EXPECT_EQ(HotKey("~~"), 0);
  EXPECT_EQ(GetAltCode('x'), kbAltX);
  EXPECT_EQ(GetAltCode('3'), kbAlt3);
  EXPECT_EQ(GetAltChar(kbAltX), 'X');
  EXPECT_EQ(GetAltChar(kbAlt0), '0');
  EXPECT_EQ(GetAltChar(kbF1), 0);
}

TEST(HotKeys, AltAlwaysMatchesTheCharacterAloneOnlyWhenItCounts) {
  EXPECT_TRUE(IsHotKey(Key(kbAltK), 'K', false));
  EXPECT_FALSE(IsHotKey(Key(0x2500 | 'k', U'k'), 'K', false));
  EXPECT_TRUE(IsHotKey(Key(0x2500 | 'k', U'k'), 'K', true));
  EXPECT_TRUE(IsHotKey(Key(0x2500 | 'K', U'K'), 'K', true));
  EXPECT_FALSE(IsHotKey(Key(kbAltK), 0, true));  // a label without a mark has no hot key
  EXPECT_FALSE(IsHotKey(Key(kbAltT), 'K', true));
  // Beyond ASCII nothing is a hot key, whatever its low byte.
  EXPECT_FALSE(IsHotChar(U'\u014B', 'K'));
  EXPECT_FALSE(IsHotChar(U'é', char(0xC3)));
  EXPECT_FALSE(IsHotChar(0, 'K'));
}

}  // namespace
