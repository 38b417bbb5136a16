// Window frames with titles, icons and the boxes around framed views; windows;
// the desktop and its background.
#include "tui/window.h"

#include <algorithm>
#include <vector>

#include "platform/utf8.h"
#include "tui/palette.h"
#include "tui/screen_writer.h"
#include "tui/textcut.h"

namespace {

// Frame palette indices.
constexpr uint8_t kPassiveFrame = 1, kActiveFrame = 3, kIcons = 5;
constexpr uint16_t kPassiveTitle = 2, kActiveTitle = 4;

constexpr std::u32string_view kCloseIcon = U"[\u25A0]";  // [■]
constexpr int kCloseIconX = 2;

// Line pieces leaving a cell, for joining the boxes of framed views.
enum : uint8_t {
  kUp = 1,
  kDown = 2,
  kLeft = 4,
  kRight = 8
};

// The set bits name the directions in which lines leave the cell: 2 | 8 = 10 gives ┌ and 2 | 4 | 8
// = 14 gives ┬. Straight runs fall to the default, where 4 | 8 = 12 has a horizontal bit and gives
// ─, while 1 | 2 = 3 gives │. Draw filters out 0 before calling.
char32_t JoinGlyph(uint8_t m) {
  switch (m) {
    case kDown | kRight: return U'\u250C';                           // ┌
    case kDown | kLeft: return U'\u2510';                            // ┐
    case kUp | kRight: return U'\u2514';                             // └
    case kUp | kLeft: return U'\u2518';                              // ┘
    case kUp | kDown | kRight: return U'\u251C';                     // ├
    case kUp | kDown | kLeft: return U'\u2524';                      // ┤
    case kLeft | kRight | kDown: return U'\u252C';                   // ┬
    case kLeft | kRight | kUp: return U'\u2534';                     // ┴
    case kUp | kDown | kLeft | kRight: return U'\u253C';             // ┼
    default: return (m & (kLeft | kRight)) ? U'\u2500' : U'\u2502';  // ─ │
  }
}

struct Border {
  char32_t tl, tr, bl, br, h, v;
};
constexpr Border kDouble{U'\u2554', U'\u2557', U'\u255A', U'\u255D', U'\u2550', U'\u2551'};
constexpr Border kSingle{U'\u250C', U'\u2510', U'\u2514', U'\u2518', U'\u2500', U'\u2502'};

}  // namespace

// ---- TFrame ----

TFrame::TFrame(const TRect& bounds) : TView(bounds) {
  // Only the right and bottom edges follow the window, so a frame created over the window's extent
  // stays at (0,0) and keeps covering it.
  GrowMode = gfGrowHiX | gfGrowHiY;
  EventMask |= evBroadcast;
}

const TPalette* TFrame::GetPalette() const { return &FramePalette(); }

void TFrame::Draw() {
  const int w = std::min<int>(Size.x, kMaxViewWidth), h = Size.y;
  if (w <= 0 || h <= 0) return;
  auto* window = dynamic_cast<TWindow*>(Owner);
  const bool active = State & sfActive;
  const Border& b = active ? kDouble : kSingle;
  const uint8_t line = MapColor(active ? kActiveFrame : kPassiveFrame);
  const uint8_t title = MapColor(active ? kActiveTitle : kPassiveTitle);
  const uint8_t icons = MapColor(kIcons);

  // Every cell of the window: the border, blanks inside, then the boxes.
  std::vector<platform::Cell> cells(size_t(w) * size_t(h), platform::Cell{U' ', line});
  auto at = [&](int x, int y) -> platform::Cell& { return cells[size_t(y) * size_t(w) + size_t(x)]; };
  for (int x = 0; x < w; ++x) {
    at(x, 0).ch = b.h;
    at(x, h - 1).ch = b.h;
  }
  for (int y = 0; y < h; ++y) {
    at(0, y).ch = b.v;
    at(w - 1, y).ch = b.v;
  }
  // The corners come after the lines because both loops above also write the corner cells.
  at(0, 0).ch = b.tl;
  at(w - 1, 0).ch = b.tr;
  at(0, h - 1).ch = b.bl;
  at(w - 1, h - 1).ch = b.br;

  if (window) {
    // A single-line box one cell outside every visible framed view.
    std::vector<uint8_t> joins(cells.size(), 0);
    auto piece = [&](int x, int y, uint8_t m) {
      // Pieces on the border or outside the window are dropped, so a framed view touching the edge
      // leaves the border whole and the index stays in range.
      if (x > 0 && y > 0 && x < w - 1 && y < h - 1) joins[size_t(y) * size_t(w) + size_t(x)] |= m;
    };
    for (TView* v : window->Subviews()) {
      if (v == this || !(v->State & sfVisible) || !(v->Options & ofFramed)) continue;
      // For Origin (3,2) and Size (10,4) the box runs from (2,1) to (13,6), leaving the view's own
      // columns 3 to 12 and rows 2 to 5 free.
      const int x0 = v->Origin.x - 1, y0 = v->Origin.y - 1;
      const int x1 = v->Origin.x + v->Size.x, y1 = v->Origin.y + v->Size.y;
      for (int x = x0; x <= x1; ++x) {
        // An end cell gets one horizontal piece plus a vertical one. Because pieces are OR-ed, a
        // right corner (4 | 2) and a left corner (8 | 2) sharing a cell make 14.
        const uint8_t m = uint8_t((x > x0 ? kLeft : 0) | (x < x1 ? kRight : 0));
        piece(x, y0, uint8_t(m | (x == x0 || x == x1 ? kDown : 0)));
        piece(x, y1, uint8_t(m | (x == x0 || x == x1 ? kUp : 0)));
      }
      for (int y = y0 + 1; y < y1; ++y) {
        piece(x0, y, kUp | kDown);
        piece(x1, y, kUp | kDown);
      }
    }
    // Glyphs are picked only after all the views have added their pieces, since a later box can
    // still change a joint.
    for (size_t i = 0; i < cells.size(); ++i)
      if (joins[i]) cells[i].ch = JoinGlyph(joins[i]);

    // The title, with a blank on each side, centred and cut to fit.
    const int room = w - 10;
    // This keeps five columns free on each side for the corner, icon and number. With w = 30 room
    // is 20, and "Help" with its two blanks starts at column 12.
    if (room > 2) {
      std::u32string text = platform::DecodeUtf8(window->GetTitle(int16_t(room - 2)));
      if (!text.empty()) {
        // GetTitle is virtual, so an override may return more than it was asked for.
        if (int(text.size()) > room - 2) text.resize(size_t(room - 2));
        text = U" " + text + U" ";
        const int x = (w - int(text.size())) / 2;
        for (size_t i = 0; i < text.size(); ++i) at(x + int(i), 0) = {text[i], title};
      }
    }
    if (active && (window->Flags & wfClose) && w >= kCloseIconX + 5)
      for (size_t i = 0; i < kCloseIcon.size(); ++i)
        at(kCloseIconX + int(i), 0) = {kCloseIcon[i], icons};
    // There is one column for the number, so 10 and above are not shown.
    if (window->Number > 0 && window->Number < 10 && w >= 12)
      at(w - 4, 0) = {char32_t(U'0' + window->Number), line};
  }
  WriteBuf(0, 0, w, h, cells.data());
}

void TFrame::HandleEvent(TEvent& event) {
  TView::HandleEvent(event);
  auto* window = dynamic_cast<TWindow*>(Owner);
  if (event.What != evMouseDown || !window) return;
  const TPoint m = MakeLocal(event.mouse.where);
  const bool active = State & sfActive;

  if (m.y == 0) {
    if (active && (window->Flags & wfClose) && m.x >= kCloseIconX &&
        m.x < kCloseIconX + int(kCloseIcon.size())) {
      // The close icon acts on release over it.
      bool over = true;
      // MouseEvent returns false on the mouse-up, which leaves that event in place; the release
      // position then decides, whatever the moves before it said.
      while (MouseEvent(event, evMouseMove | evMouseAuto)) {
        const TPoint p = MakeLocal(event.mouse.where);
        over = p.y == 0 && p.x >= kCloseIconX && p.x < kCloseIconX + int(kCloseIcon.size());
      }
      if (event.What == evMouseUp) {
        const TPoint p = MakeLocal(event.mouse.where);
        over = p.y == 0 && p.x >= kCloseIconX && p.x < kCloseIconX + int(kCloseIcon.size());
      }
      ClearEvent(event);
      if (over) {
        // The command is queued rather than carried out here, so the window is not destroyed while
        // its frame is still handling the click.
        PostCommand(cmClose, window);
      }
      return;
    }
    // This test must precede wfMove, which would take the double click as the start of a drag.
    if ((event.mouse.eventFlags & meDoubleClick) && (window->Flags & wfZoom)) {
      ClearEvent(event);
      PostCommand(cmZoom, window);
      return;
    }
    if (window->Flags & wfMove) {
      DragWindow(event, dmDragMove);
      ClearEvent(event);
    }
    return;
  }
  // The grip is the last two columns of the bottom row: for a Size of 40 by 10, columns 38 and 39
  // of row 9.
  if ((window->Flags & wfGrow) && m.x >= Size.x - 2 && m.y == Size.y - 1) {
    DragWindow(event, dmDragGrow);
    ClearEvent(event);
  }
}

void TFrame::DragWindow(TEvent& event, uint8_t mode) {
  TView* window = Owner;
  if (!window || !window->Owner) return;
  TPoint min, max;
  window->SizeLimits(min, max);
  // The window's own limit bits are kept and the action is added: the default dmLimitLoY 0x20 with
  // dmDragMove gives 0x21.
  window->DragView(event, uint8_t(window->DragMode | mode), window->Owner->GetExtent(), min, max);
}

void TFrame::SetState(uint16_t aState, bool enable) {
  const uint16_t old = State;
  TView::SetState(aState, enable);
  // Comparing with the old state skips the redraw when the call changed neither bit.
  if ((old ^ State) & (sfActive | sfDragging)) DrawView();
}

// ---- TWindow ----

TWindow::TWindow(const TRect& bounds, std::string_view aTitle, int16_t aNumber)
    : TGroup(bounds), Number(aNumber), Title(std::string(FirstChars(aTitle, 80))) {
  State |= sfShadow;
  Options |= ofSelectable | ofTopSelect;
  GrowMode = gfGrowAll | gfGrowRel;
  ZoomRect = GetBounds();
  Frame = new TFrame(GetExtent());
  Insert(Frame);
}

TWindow::~TWindow() = default;

// A negative size has to become 0 before the conversion, since as a size_t it would be huge and
// let the whole title through.
std::string TWindow::GetTitle(int16_t maxSize) { return std::string(FirstChars(Title, size_t(maxSize < 0 ? 0 : maxSize))); }

void TWindow::Close() {
  // The window must come from new, and a caller must not touch it after a successful Close. When
  // Valid refuses, it stays as it was.
  if (Valid(cmClose)) delete this;
}

void TWindow::HandleEvent(TEvent& event) {
  // The group goes first, so an event that is cleared there matches none of the branches below.
  TGroup::HandleEvent(event);
  // A null infoPtr addresses whichever window receives the command; otherwise it must point to
  // this one, as in the commands the frame posts.
  const bool forMe = event.message.infoPtr == nullptr || event.message.infoPtr == this;
  if (event.What == evCommand) {
    switch (event.message.command) {
      case cmClose:
        if ((Flags & wfClose) && forMe) {
          // The event is cleared before Close, which may delete this; ClearEvent stores this in
          // the event and could not be called afterwards.
          ClearEvent(event);
          // A modal window is not destroyed under its own loop; it ends it.
          if (State & sfModal)
            EndModal(cmCancel);
          else
            Close();
        }
        break;
      case cmZoom:
        if ((Flags & wfZoom) && forMe) {
          Zoom();
          ClearEvent(event);
        }
        break;
      case cmResize:
        if ((Flags & (wfMove | wfGrow)) && forMe && Owner) {
          TPoint min, max;
          SizeLimits(min, max);
          uint8_t mode = DragMode;
          if (Flags & wfMove) mode |= dmDragMove;
          if (Flags & wfGrow) mode |= dmDragGrow;
          DragView(event, mode, Owner->GetExtent(), min, max);
          ClearEvent(event);
        }
        break;
    }
  } else if (event.What == evKeyDown) {
    if (event.keyDown.keyCode == kbTab) {
      FocusNext(false);
      ClearEvent(event);
    } else if (event.keyDown.keyCode == kbShiftTab) {
      FocusNext(true);
      ClearEvent(event);
    }
  } else if (event.What == evBroadcast && event.message.command == cmSelectWindowNum) {
    // The number itself travels in the pointer, which is never dereferenced: window 3 matches the
    // pointer value 3. Unnumbered windows are ruled out by the test for 0.
    if (Number != 0 && event.message.infoPtr == reinterpret_cast<void*>(static_cast<intptr_t>(Number)) &&
        (Options & ofSelectable)) {
      Select();
      ClearEvent(event);
    }
  }
}

void TWindow::SetState(uint16_t aState, bool enable) {
  tvdraw::DrawScope scope;
  TGroup::SetState(aState, enable);
  // Activity follows selection. The inner call passes sfActive alone, so it does not recurse
  // again.
  if (aState & sfSelected) SetState(sfActive, enable);
}

void TWindow::SizeLimits(TPoint& min, TPoint& max) {
  TView::SizeLimits(min, max);
  // Only the minimum is replaced; the maximum from the base class stands, and Zoom uses it as the
  // full size.
  min = {16, 6};
}

const TPalette* TWindow::GetPalette() const { return &WindowPalette(Palette); }

void TWindow::Zoom() {
  if (!Owner) return;
  TPoint min, max;
  SizeLimits(min, max);
  // Size alone tells whether the window is zoomed. A 40 by 10 window below the maximum saves its
  // bounds and fills the maximum from (0,0); the next call finds Size equal to max and restores
  // those bounds.
  if (Size == max) {
    Locate(ZoomRect);
  } else {
    ZoomRect = GetBounds();
    Locate(TRect(TPoint{}, max));
  }
}

// ---- TBackground and TDesktop ----

TBackground::TBackground(const TRect& bounds, char32_t aPattern)
    : TView(bounds), Pattern(aPattern) {
  GrowMode = gfGrowHiX | gfGrowHiY;
}

void TBackground::Draw() {
  TDrawBuffer b;
  // One row is enough, since WriteLine repeats it for the whole height.
  b.MoveChar(0, Pattern, MapColor(1), Size.x);
  WriteLine(0, 0, Size.x, Size.y, b);
}

const TPalette* TBackground::GetPalette() const { return &BackgroundPalette(); }

TDesktop::TDesktop(const TRect& bounds) : TGroup(bounds) {
  GrowMode = gfGrowHiX | gfGrowHiY;
  Background = new TBackground(GetExtent(), DefaultPattern);
  Insert(Background);
}

void TDesktop::HandleEvent(TEvent& event) {
  TGroup::HandleEvent(event);
  if (event.What != evCommand) return;
  switch (event.message.command) {
    case cmNext:
      // The command is consumed even when the focus may not be released, so a refusal ends its
      // handling here.
      if (Valid(cmReleasedFocus)) SelectNext(false);
      ClearEvent(event);
      break;
    case cmPrev:
      // Current goes just in front of Background, not backmost, where the pattern would cover it.
      // This relies on Background staying behind the windows.
      if (Current && Valid(cmReleasedFocus)) Current->PutInFrontOf(Background);
      ClearEvent(event);
      break;
  }
}
