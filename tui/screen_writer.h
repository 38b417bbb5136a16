// Internals of the framework's drawing: writing a view's cells onto the
// installed screen clipped by its owners and by the views in front, shadows,
// and flushing once the outermost drawing has ended.
#pragma once

#include <vector>

#include "platform/screen.h"
#include "tui/objects.h"

class TView;

namespace tvdraw {

// Drawing scopes nest; when the outermost one ends (and no group is locked)
// the screen is flushed with the cursor placed, so what was drawn is on the
// display when the outermost DrawView returns.
class DrawScope {
 public:
  DrawScope();
  ~DrawScope();
  DrawScope(const DrawScope&) = delete;
  DrawScope& operator=(const DrawScope&) = delete;
};

// Held by TGroup::Lock/Unlock: defers flushing like an open drawing scope.
void BeginDeferral();
void EndDeferral();

// Places the cursor for the focused view and flushes the installed screen,
// unless a drawing scope is open, a group locked or the display held.
void Flush();

// While held, what is drawn stays off the display (see HoldDisplay).
void SetDisplayHeld(bool held);
bool DisplayHeld();

// The bounds of v in its owner with its shadow, if it casts one.
TRect ShadowedBounds(const TView* v);

// Writes n cells of v's row y from column x (view coordinates).
void WriteRow(const TView* v, int x, int y, int n, const platform::Cell* cells);

// Whether the cell at p (view coordinates) of v would be shown, and where on
// the screen it is.
bool CellShown(const TView* v, TPoint p, TPoint& global);

}  // namespace tvdraw
