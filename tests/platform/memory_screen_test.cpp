// The in-memory screen: clipping, dumps, flush volume and resize.
#include "platform/doubles/memory_screen.h"

#include <gtest/gtest.h>

namespace {

using platform::Cell;
using platform::MemoryScreen;

void PutText(MemoryScreen& s, int x, int y, const char32_t* text, uint8_t attr) {
  std::vector<Cell> cells;
  for (const char32_t* p = text; *p; ++p) cells.push_back({*p, attr});
  s.Put(x, y, cells.data(), int(cells.size()));
}

TEST(MemoryScreen, PutClipsAtEveryEdge) {
  MemoryScreen s(6, 3);
  PutText(s, -2, 0, U"abcd", 0x1F);  // left edge
  PutText(s, 4, 1, U"wxyz", 0x70);   // right edge
  PutText(s, 0, 3, U"gone", 0x70);   // below
  PutText(s, 0, -1, U"gone", 0x70);  // above
  EXPECT_EQ(s.Dump(), "cd    \n    wx\n      \n");
  EXPECT_EQ(s.AttrMap(), "00: 1Fx2 07x4\n01: 07x4 70x2\n02: 07x6\n");
  EXPECT_EQ(s.At(6, 0).attr, 0);  // outside: blank with attribute 0
}

TEST(MemoryScreen, DumpsWideCharactersAsUtf8) {
  MemoryScreen s(5, 1);
  PutText(s, 0, 0, U"╔═█░é", 0x07);
  EXPECT_EQ(s.Text(0), "╔═█░é");
  EXPECT_EQ(s.Text(1, 0, 2), "═█");
}

TEST(MemoryScreen, FlushCountsChangedCellsOnly) {
  MemoryScreen s(10, 4);
  s.Flush();
  EXPECT_EQ(s.LastFlushCells(), 40);  // the first flush paints all
  PutText(s, 2, 1, U"xy", 0x07);
  EXPECT_EQ(s.Text(1, MemoryScreen::Buffer::Shown), "          ");  // not shown before the flush
  s.Flush();
  EXPECT_EQ(s.LastFlushCells(), 2);
  EXPECT_EQ(s.Text(1, MemoryScreen::Buffer::Shown), "  xy      ");
  PutText(s, 2, 1, U"xy", 0x07);  // same again: nothing to send
  s.Flush();
  EXPECT_EQ(s.LastFlushCells(), 0);
  PutText(s, 2, 1, U"x", 0x70);  // attribute change alone counts
  s.Flush();
  EXPECT_EQ(s.LastFlushCells(), 1);
  s.Invalidate();
  s.Flush();
  EXPECT_EQ(s.LastFlushCells(), 40);
  EXPECT_EQ(s.TotalCellsSent(), 40 + 2 + 0 + 1 + 40);
  EXPECT_EQ(s.FlushCount(), 5);
}

TEST(MemoryScreen, ResizeBlanksAndRepaintsAll) {
  MemoryScreen s(4, 2);
  PutText(s, 0, 0, U"abcd", 0x1F);
  s.Flush();
  s.Resize(6, 3);
  EXPECT_EQ(s.Width(), 6);
  EXPECT_EQ(s.Height(), 3);
  EXPECT_EQ(s.Dump(), "      \n      \n      \n");
  s.Flush();
  EXPECT_EQ(s.LastFlushCells(), 18);
}

}  // namespace
