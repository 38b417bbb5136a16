// Clipped writing onto the installed screen, shadows and flushing.
#include "tui/screen_writer.h"

#include <algorithm>

#include "platform/services.h"
#include "tui/group.h"
#include "tui/palette.h"
#include "tui/program.h"

namespace tvdraw {
namespace {

int depth = 0;  // open drawing scopes and locked groups
bool held = false;

platform::Screen* TheScreen() { return platform::Current().screen; }

enum : uint8_t {
  kShown = 0,
  kShadowed = 1,
  kHidden = 2
};

// Marks cells [from, to) of a row whose first cell is column x0 of the screen.
void Mark(std::vector<uint8_t>& mask, int x0, int from, int to, uint8_t how) {
  from = std::max(from - x0, 0);
  to = std::min(to - x0, int(mask.size()));
  for (int i = from; i < to; ++i) mask[i] = std::max(mask[i], how);
}

// Clips row y, columns [x, x + n) of v: on success gy and [gx0, gx1) are the
// screen row and columns still inside every owner, and mask (indexed from the
// unclipped first column mx0) says per cell whether it is shown, under a
// shadow or hidden by a view in front.
bool ClipRow(const TView* v, int x, int y, int n, int& gy, int& gx0, int& gx1, int& mx0,
             std::vector<uint8_t>& mask) {
  if (!v->Exposed() || y < 0 || y >= v->Size.y) return false;
  int x0 = std::max(x, 0);
  int x1 = std::min(x + n, int(v->Size.x));
  if (x0 >= x1) return false;
  TPoint g = v->MakeGlobal({0, 0});
  gy = g.y + y;
  gx0 = g.x + x0;
  gx1 = g.x + x1;
  mx0 = gx0;
  mask.assign(size_t(gx1 - gx0), kShown);

  const TView* cur = v;
  TPoint curG = g;
  while (cur->Owner) {
    const TGroup* o = cur->Owner;
    TPoint oG = curG - cur->Origin;
    if (gy < oG.y || gy >= oG.y + o->Size.y) return false;
    gx0 = std::max(gx0, int(oG.x));
    gx1 = std::min(gx1, oG.x + o->Size.x);
    if (gx0 >= gx1) return false;
    const auto& subs = o->Subviews();
    int idx = o->IndexOf(cur);
    for (size_t i = size_t(idx + 1); i < subs.size(); ++i) {
      const TView* f = subs[i];
      if (!(f->State & sfVisible)) continue;
      int ax = oG.x + f->Origin.x, ay = oG.y + f->Origin.y;
      int bx = ax + f->Size.x, by = ay + f->Size.y;
      if (gy >= ay && gy < by) Mark(mask, mx0, ax, bx, kHidden);
      if (f->State & sfShadow) {
        if (gy >= ay + 1 && gy < by + 1) Mark(mask, mx0, bx, bx + 2, kShadowed);
        if (gy == by) Mark(mask, mx0, ax + 2, bx + 2, kShadowed);
      }
    }
    cur = o;
    curG = oG;
  }
  return true;
}

uint8_t CurrentShadowAttr() {
  return ShadowAttr(Application ? Application->AppPalette : apColor);
}

// The innermost focused view, following the current subviews from the program.
TView* FocusedView() {
  TView* v = Application;
  while (auto* g = dynamic_cast<TGroup*>(v)) {
    TView* c = g->Current;
    if (!c || !(c->State & sfFocused)) break;
    v = c;
  }
  return v;
}

// Where a reader should look: down the groups' ReadFirst, else their focused
// subview, from the program.
TView* ReadingView() {
  TView* v = Application;
  while (auto* g = dynamic_cast<TGroup*>(v)) {
    TView* next = g->ReadFirst;
    if (!next) next = g->Current;
    if (!next || (next != g->ReadFirst && !(next->State & sfFocused))) break;
    v = next;
  }
  return v;
}

void PlaceCursor(platform::Screen* s) {
  TView* v = FocusedView();
  TPoint at;
  if (v && v->GetState(sfCursorVis | sfFocused) && CellShown(v, v->Cursor, at)) {
    s->SetCursor(at.x, at.y, true);
    return;
  }
  // Hidden, yet where a braille display or a screen reader, which follow the
  // cursor, should be: the lit key, the message, the box's text, the item.
  v = ReadingView();
  if (v && CellShown(v, v->Cursor, at))
    s->SetCursor(at.x, at.y, false);
  else
    s->SetCursor(-1, -1, false);
}

}  // namespace

DrawScope::DrawScope() { ++depth; }

DrawScope::~DrawScope() {
  if (--depth == 0) Flush();
}

void BeginDeferral() { ++depth; }

void EndDeferral() {
  if (depth > 0 && --depth == 0) Flush();
}

void SetDisplayHeld(bool h) { held = h; }
bool DisplayHeld() { return held; }

void Flush() {
  platform::Screen* s = TheScreen();
  if (!s || depth > 0 || held) return;
  PlaceCursor(s);
  s->Flush();
}

TRect ShadowedBounds(const TView* v) {
  TRect r = v->GetBounds();
  if (v->State & sfShadow) {
    r.b.x += 2;
    r.b.y += 1;
  }
  return r;
}

void WriteRow(const TView* v, int x, int y, int n, const platform::Cell* cells) {
  platform::Screen* s = TheScreen();
  if (!s || n <= 0) return;
  thread_local std::vector<uint8_t> mask;
  thread_local std::vector<platform::Cell> run;
  int gy, gx0, gx1, mx0;
  if (!ClipRow(v, x, y, n, gy, gx0, gx1, mx0, mask)) return;
  const uint8_t shadow = CurrentShadowAttr();
  // cells[0] is view column x; mask[0] is screen column mx0.
  const int srcOffset = mx0 - (v->MakeGlobal({0, 0}).x + x);
  int gx = gx0;
  while (gx < gx1) {
    if (mask[gx - mx0] == kHidden) {
      ++gx;
      continue;
    }
    int start = gx;
    run.clear();
    while (gx < gx1 && mask[gx - mx0] != kHidden) {
      platform::Cell c = cells[srcOffset + (gx - mx0)];
      if (mask[gx - mx0] == kShadowed) c.attr = shadow;
      run.push_back(c);
      ++gx;
    }
    s->Put(start, gy, run.data(), int(run.size()));
  }
}

bool CellShown(const TView* v, TPoint p, TPoint& global) {
  thread_local std::vector<uint8_t> mask;
  int gy, gx0, gx1, mx0;
  if (!ClipRow(v, p.x, p.y, 1, gy, gx0, gx1, mx0, mask)) return false;
  if (mask[0] == kHidden) return false;
  global = {int16_t(gx0), int16_t(gy)};
  return true;
}

}  // namespace tvdraw
