// The status line: key items, their drawing, key and click handling.
#include "tui/statusline.h"

#include "tui/chain.h"
#include "tui/palette.h"

namespace {

// Shows a row of key hints chosen by help context and turns their keys and clicks into commands.
// Update compares the help context of the modal view with the one last used, and FindItems then
// points Items into the definition chain that Defs owns. Draw and ItemAt walk that list through
// the same ForEachShown, so a click hits exactly the item drawn in that column. HandleEvent
// rewrites the event in place as a command. Items and Selected are borrowed pointers, so they must
// not outlive the chain in Defs.
const TPalette kStatusPalette("\x02\x03\x04\x05\x06\x07", 6);

// Calls f(item, x, width) for every shown item, left to right.
template <class F>
void ForEachShown(TStatusItem* items, int rowWidth, F f) {
  int x = 0;
  for (TStatusItem* i = items; i; i = i->Next.get()) {
    if (i->Text.empty()) continue;
    int w = CStrLen(i->Text) + 2;
    // The first item that does not fit ends the row, even when a later one is short enough. In a
    // row of 20, a text of 8 takes columns 0 to 9; a text of 9 then needs 10 + 11 = 21 and is left
    // out.
    if (x + w > rowWidth) break;
    if (f(i, x, w)) break;
    x += w;
  }
}

}  // namespace

TStatusItem::TStatusItem() = default;
TStatusItem::~TStatusItem() { FreeChain(Next); }
TStatusDef::TStatusDef() = default;
TStatusDef::~TStatusDef() { FreeChain(Next); }

std::unique_ptr<TStatusItem> NewStatusKey(std::string_view text, uint16_t keyCode,
                                          uint16_t command,
                                          std::unique_ptr<TStatusItem> next) {
  auto p = std::make_unique<TStatusItem>();
  p->Text = text;
  p->KeyCode = keyCode;
  p->Command = command;
  p->Next = std::move(next);
  return p;
}

std::unique_ptr<TStatusDef> NewStatusDef(uint16_t min, uint16_t max,
                                         std::unique_ptr<TStatusItem> items,
                                         std::unique_ptr<TStatusDef> next) {
  auto d = std::make_unique<TStatusDef>();
  d->Min = min;
  d->Max = max;
  d->Items = std::move(items);
  d->Next = std::move(next);
  return d;
}

// The empty texts keep these items out of ForEachShown, while the key loop in HandleEvent still
// finds them.
std::unique_ptr<TStatusItem> StdStatusKeys(std::unique_ptr<TStatusItem> next) {
  // clang-format off
  return NewStatusKey("", kbAltX, cmQuit,
         NewStatusKey("", kbF10, cmMenu,
         NewStatusKey("", kbAltF3, cmClose,
         NewStatusKey("", kbF5, cmZoom,
         NewStatusKey("", kbCtrlF5, cmResize,
         NewStatusKey("", kbF6, cmNext,
         NewStatusKey("", kbShiftF6, cmPrev, std::move(next))))))));
  // clang-format on
}

TStatusLine::TStatusLine(const TRect& bounds, std::unique_ptr<TStatusDef> defs)
    : TView(bounds), Defs(std::move(defs)) {
  Options |= ofPreProcess;
  EventMask |= evBroadcast;
  // Both vertical edges move together, so the height stays and the line keeps to the bottom; only
  // the right edge follows the width.
  GrowMode = gfGrowLoY | gfGrowHiX | gfGrowHiY;
  FindItems();
}

TStatusLine::TStatusLine(const TRect& bounds) : TStatusLine(bounds, nullptr) {}

TStatusLine::~TStatusLine() = default;

const TPalette* TStatusLine::GetPalette() const { return &kStatusPalette; }

void TStatusLine::FindItems() {
  Items = nullptr;
  // The first matching definition wins when ranges overlap. Without a match Items stays nullptr,
  // which draws a blank row and matches no key.
  for (TStatusDef* d = Defs.get(); d; d = d->Next.get())
    if (shownCtx_ >= d->Min && shownCtx_ <= d->Max) {
      Items = d->Items.get();
      return;
    }
}

void TStatusLine::Update() {
  TView* top = TopView();
  uint16_t ctx = top ? top->GetHelpCtx() : hcNoContext;
  if (ctx == shownCtx_) return;
  shownCtx_ = ctx;
  FindItems();
  DrawView();
}

TStatusItem* TStatusLine::ItemAt(int x) const {
  TStatusItem* hit = nullptr;
  ForEachShown(Items, Size.x, [&](TStatusItem* i, int left, int w) {
    if (x >= left && x < left + w) hit = i;
    return hit != nullptr;
  });
  return hit;
}

void TStatusLine::Draw() {
  TDrawBuffer b;
  b.MoveChar(0, ' ', uint8_t(GetColor(kMenuNormal)), Size.x);
  ForEachShown(Items, Size.x, [&](TStatusItem* i, int x, int w) {
    // The colours depend on whether the command is enabled, which is why HandleEvent redraws on
    // cmCommandSetChanged.
    TAttrPair c = GetColor(MenuItemColors(i == Selected, CommandEnabled(i->Command)));
    b.MoveChar(x, ' ', uint8_t(c), w);
    b.MoveCStr(x + 1, i->Text, c);
    return false;
  });
  WriteLine(0, 0, Size.x, 1, b);
}

void TStatusLine::HandleEvent(TEvent& event) {
  TView::HandleEvent(event);
  switch (event.What) {
    case evMouseDown: {
      // Selection follows the mouse while it is held; the release picks.
      auto track = [&] {
        TStatusItem* t = MouseInView(event.mouse.where)
                             ? ItemAt(MakeLocal(event.mouse.where).x)
                             : nullptr;
        if (t != Selected) {
          Selected = t;
          DrawView();
        }
      };
      // The press itself is tracked first, because MouseEvent overwrites event.
      track();
      while (MouseEvent(event, evMouseMove | evMouseAuto)) track();
      // Tracking can also end without a release (the program is quitting).
      const bool released = event.What == evMouseUp;
      // The release may lie elsewhere than the last move. Off every item, it leaves Selected
      // nullptr and nothing is chosen.
      if (released) track();
      TStatusItem* chosen = Selected;
      if (chosen) {
        Selected = nullptr;
        DrawView();
      }
      if (released && chosen && CommandEnabled(chosen->Command)) {
        event = CommandEvent(chosen->Command);
      } else {
        ClearEvent(event);
      }
      break;
    }
    case evKeyDown:
      // Walks the whole list, also items without text or cut off at the right. An item whose
      // command is disabled is passed over, so a later one with the same key can still match.
      for (TStatusItem* i = Items; i; i = i->Next.get())
        if (i->KeyCode != kbNoKey && event.keyDown.keyCode == i->KeyCode &&
            CommandEnabled(i->Command)) {
          event = CommandEvent(i->Command);
          break;
        }
      break;
    case evBroadcast:
      if (event.message.command == cmCommandSetChanged) DrawView();
      break;
    default:
      break;
  }
}
