// Rectangles and collections.
#include "tui/objects.h"

#include <gtest/gtest.h>

namespace {

TEST(TRect, GrowMoveAndCollapse) {
  // Grow moves the two corners in opposite directions, so a negative amount shrinks: -4, -1 turns
  // 80 x 23 into 72 x 21. A side that reaches 0 collapses the whole rectangle to zeros.
  struct Case {
    TRect r;
    int dx, dy;
    TRect want;
  } cases[] = {
      {{0, 0, 80, 23}, -4, -1, {4, 1, 76, 22}},
      {{0, 0, 80, 23}, -4, 0, {4, 0, 76, 23}},
      {{0, 0, 6, 3}, -3, 0, {0, 0, 0, 0}},   // width left 0
      {{0, 0, 10, 2}, 0, -1, {0, 0, 0, 0}},  // height left 0
      {{2, 2, 4, 4}, 1, 1, {1, 1, 5, 5}},
  };
  for (const auto& c : cases) {
    TRect r = c.r;
    r.Grow(c.dx, c.dy);
    EXPECT_EQ(r, c.want);
  }
  TRect m(4, 2, 76, 3);
  m.Move(0, 1);
  EXPECT_EQ(m, TRect(4, 3, 76, 4));
}

TEST(TRect, IntersectUnionContains) {
  TRect r(0, 0, 10, 10);
  r.Intersect(TRect(5, 5, 20, 20));
  EXPECT_EQ(r, TRect(5, 5, 10, 10));
  // Taking the larger a and the smaller b would give the inverted (20, 20, 10, 10); rectangles
  // that do not meet must give all zeros.
  r.Intersect(TRect(20, 20, 30, 30));
  EXPECT_TRUE(r.Empty());
  EXPECT_EQ(r, TRect(0, 0, 0, 0));
  TRect u(1, 1, 2, 2);
  u.Union(TRect(5, 0, 6, 9));
  EXPECT_EQ(u, TRect(1, 0, 6, 9));
  EXPECT_TRUE(u.Contains({1, 0}));
  // The b corner lies outside: x runs from 1 to 5 and y from 0 to 8.
  EXPECT_FALSE(u.Contains({6, 0}));
  EXPECT_FALSE(u.Contains({1, 9}));
}

struct Counted : TObject {
  explicit Counted(int* c) : count(c) {}
  ~Counted() override { ++*count; }
  int* count;
};

TEST(TCollection, GrowsByDeltaAndOwnsItems) {
  int destroyed = 0;
  {
    // Room for 20 and a step of 20, so the 21st insert raises the limit to 40.
    TCollection c(20, 20);
    for (int i = 0; i < 21; ++i) ASSERT_TRUE(c.Insert(new Counted(&destroyed)));
    EXPECT_EQ(c.Count(), 21);
    EXPECT_EQ(c.Limit(), 40);
    EXPECT_EQ(c.At(21), nullptr);
    EXPECT_EQ(c.At(-1), nullptr);
    c.FreeAll();
    EXPECT_EQ(destroyed, 21);
    EXPECT_EQ(c.Count(), 0);
    EXPECT_EQ(c.Limit(), 40);  // the room stays
    c.Insert(new Counted(&destroyed));
  }
  EXPECT_EQ(destroyed, 22);  // the destructor frees what is left
}

TEST(TCollection, DeltaZeroNeverGrowsAndDeleteAllForgets) {
  int destroyed = 0;
  // These live on the stack, so the collection must never free them.
  Counted a(&destroyed), b(&destroyed), extra(&destroyed);
  auto* c = new TCollection(2, 0);
  EXPECT_TRUE(c->Insert(&a));
  EXPECT_TRUE(c->Insert(&b));
  EXPECT_FALSE(c->Insert(&extra));
  EXPECT_EQ(c->Count(), 2);
  EXPECT_EQ(c->At(1), &b);
  int seen = 0;
  c->ForEach([&](TObject*) { ++seen; });
  EXPECT_EQ(seen, 2);
  // This has to come before the delete, as the destructor frees the items still held.
  c->DeleteAll();
  delete c;
  EXPECT_EQ(destroyed, 0);
}

}  // namespace
