// Base object, points, rectangles and the growable collection of owned objects.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;
};

struct TPoint {
  int16_t x = 0;
  int16_t y = 0;
  friend bool operator==(const TPoint&, const TPoint&) = default;
  TPoint operator+(const TPoint& o) const { return {int16_t(x + o.x), int16_t(y + o.y)}; }
  TPoint operator-(const TPoint& o) const { return {int16_t(x - o.x), int16_t(y - o.y)}; }
};

// Two corners, B exclusive. Any operation that leaves A.X >= B.X or
// A.Y >= B.Y makes the rectangle (0,0)-(0,0).
struct TRect {
  TPoint a, b;

  TRect() = default;
  TRect(int ax, int ay, int bx, int by) { Assign(ax, ay, bx, by); }
  TRect(TPoint p1, TPoint p2) : a(p1), b(p2) {}

  void Assign(int ax, int ay, int bx, int by) {
    a = {int16_t(ax), int16_t(ay)};
    b = {int16_t(bx), int16_t(by)};
  }
  void Move(int dx, int dy) {
    a.x += dx;
    a.y += dy;
    b.x += dx;
    b.y += dy;
  }
  void Grow(int dx, int dy) {
    a.x -= dx;
    a.y -= dy;
    b.x += dx;
    b.y += dy;
    Normalize();
  }
  void Intersect(const TRect& r) {
    a.x = a.x > r.a.x ? a.x : r.a.x;
    a.y = a.y > r.a.y ? a.y : r.a.y;
    b.x = b.x < r.b.x ? b.x : r.b.x;
    b.y = b.y < r.b.y ? b.y : r.b.y;
    Normalize();
  }
  void Union(const TRect& r) {
    a.x = a.x < r.a.x ? a.x : r.a.x;
    a.y = a.y < r.a.y ? a.y : r.a.y;
    b.x = b.x > r.b.x ? b.x : r.b.x;
    b.y = b.y > r.b.y ? b.y : r.b.y;
  }
  bool Contains(TPoint p) const { return p.x >= a.x && p.x < b.x && p.y >= a.y && p.y < b.y; }
  bool Empty() const { return a.x >= b.x || a.y >= b.y; }
  int Width() const { return b.x - a.x; }
  int Height() const { return b.y - a.y; }
  friend bool operator==(const TRect&, const TRect&) = default;

 private:
  void Normalize() {
    if (Empty()) *this = TRect{TPoint{}, TPoint{}};
  }
};

// An ordered list of object pointers. It owns what it holds: FreeAll and the
// destructor destroy the items, DeleteAll only forgets them. A collection made
// with delta 0 never grows past its limit; Insert into a full one is refused.
class TCollection : public TObject {
 public:
  TCollection(int16_t aLimit, int16_t aDelta);
  ~TCollection() override;

  int16_t Count() const { return int16_t(items_.size()); }
  int16_t Limit() const { return limit_; }
  int16_t Delta() const { return delta_; }
  TObject* At(int16_t index) const;  // nullptr outside 0..Count-1
  // Appends; false when the collection is full and may not grow.
  bool Insert(TObject* item);
  void ForEach(const std::function<void(TObject*)>& action) const;
  TObject* FirstThat(const std::function<bool(TObject*)>& test) const;
  void DeleteAll();
  void FreeAll();

 private:
  std::vector<TObject*> items_;
  int16_t limit_;
  int16_t delta_;
};
