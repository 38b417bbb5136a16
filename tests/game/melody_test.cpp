// The melody collection and the tone table.
#include "game/melody.h"

#include <gtest/gtest.h>

namespace {

TEST(TMelody, GrowsBy20AndKeepsOrder) {
  TMelody m;
  EXPECT_EQ(m.Limit(), 20);
  for (int i = 0; i < 21; ++i) {
    // Keys repeat after ten notes, so the duration, equal to the index, is what tells notes 0, 10
    // and 20 apart.
    m.Append(int8_t(i % 10 + 1), uint16_t(i));
    // The 21st note, at i = 20, is the first that doesn't fit and raises the limit to 40.
    EXPECT_EQ(m.Limit(), i < 20 ? 20 : 40);
  }
  ASSERT_EQ(m.Count(), 21);
  for (int16_t i = 0; i < 21; ++i) {
    EXPECT_EQ(m.NoteAt(i)->Key, i % 10 + 1);
    EXPECT_EQ(m.NoteAt(i)->Duration, i);
  }
  EXPECT_EQ(m.NoteAt(21), nullptr);
}

TEST(TMelody, ClearThenAppendStartsAgain) {
  TMelody m;
  // Clearing an empty melody must be harmless.
  m.Clear();
  EXPECT_EQ(m.Count(), 0);
  for (int i = 0; i < 25; ++i) m.Append(3, 3);
  m.Clear();
  EXPECT_EQ(m.Count(), 0);
  EXPECT_EQ(m.Limit(), 40);  // the room stays
  m.Append(7, 3);
  ASSERT_EQ(m.Count(), 1);
  EXPECT_EQ(static_cast<TNote*>(m.At(0))->Key, 7);
}

TEST(NoteFrequency, KeysOneToTenAndNothingElse) {
  const uint16_t want[] = {523, 587, 659, 698, 784, 880, 988, 1047, 1175, 1319};
  for (int key = 1; key <= 10; ++key) EXPECT_EQ(NoteFrequencyOf(key), want[key - 1]) << key;
  // Includes both neighbours of the valid range and the int8_t extremes; each gives 0.
  for (int key : {0, -1, 11, 127, -128}) EXPECT_EQ(NoteFrequencyOf(key), 0) << key;
}

}  // namespace
