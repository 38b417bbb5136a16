// The menu bar, the pull-down boxes, their item lists and the modal menu loop.
#include "tui/menu.h"

#include <algorithm>

#include "tui/chain.h"
#include "tui/group.h"
#include "tui/palette.h"
#include "tui/program.h"

namespace {

// Shows menus as a bar and nested boxes, and turns clicks and keys into one posted command.
// HandleEvent calls Open, which runs the view modally; Execute reads events, and MouseAction or
// KeyAction reduces each to an Action. Choosing a submenu runs a TMenuBox in the same owner
// through ExecView, and its command, or 0 for none, comes back as the return value through the
// levels. An event meant for an outer level travels the same way, left in the parent's carry_ for
// its next NextEvent. Menu items form chains linked by Next, and boxes borrow the menus they show.
const TPalette kMenuPalette("\x02\x03\x04\x05\x06\x07", 6);

// The character a key event types: the character field, else the low byte.
char32_t CharOf(const TEvent& e) {
  if (e.keyDown.charCode) return e.keyDown.charCode;
  return char32_t(e.keyDown.keyCode & 0xFF);
}

}  // namespace

TMenuItem::TMenuItem() = default;

// Hands the rest of the chain to FreeChain rather than leaving it to the Next member, whose
// destructor would go one call deeper for every item.
TMenuItem::~TMenuItem() { FreeChain(Next); }

// Takes ownership of next, so a menu is written as nested calls with its last item innermost.
std::unique_ptr<TMenuItem> NewItem(std::string_view name, std::string_view param,
                                   uint16_t keyCode, uint16_t command, uint16_t helpCtx,
                                   std::unique_ptr<TMenuItem> next) {
  auto p = std::make_unique<TMenuItem>();
  p->Name = name;
  p->Param = param;
  p->KeyCode = keyCode;
  p->Command = command;
  p->HelpCtx = helpCtx;
  p->Next = std::move(next);
  return p;
}

std::unique_ptr<TMenuItem> NewLine(std::unique_ptr<TMenuItem> next) {
  auto p = std::make_unique<TMenuItem>();
  p->Next = std::move(next);
  return p;
}

// Command and KeyCode keep their defaults: ItemEnabled and FindShortcut do not look at them on an
// item with a submenu.
std::unique_ptr<TMenuItem> NewSubMenu(std::string_view name, uint16_t helpCtx,
                                      std::unique_ptr<TMenu> menu,
                                      std::unique_ptr<TMenuItem> next) {
  auto p = std::make_unique<TMenuItem>();
  p->Name = name;
  p->HelpCtx = helpCtx;
  p->SubMenu = std::move(menu);
  p->Next = std::move(next);
  return p;
}

std::unique_ptr<TMenu> NewMenu(std::unique_ptr<TMenuItem> items) {
  auto m = std::make_unique<TMenu>();
  m->Items = std::move(items);
  // Default is a plain pointer into the chain that Items owns. It may be a separator here, which
  // Execute checks for.
  m->Default = m->Items.get();
  return m;
}

// ---------------------------------------------------------------------------
// TMenuView

TMenuView::TMenuView(const TRect& bounds) : TView(bounds) { EventMask |= evBroadcast; }

TMenuView::~TMenuView() = default;

// The menu is borrowed and must outlive its use by this view; AdoptMenu is the owning counterpart.
void TMenuView::SetMenu(TMenu* menu) { Menu = menu; }

void TMenuView::AdoptMenu(std::unique_ptr<TMenu> menu) {
  ownedMenu_ = std::move(menu);
  Menu = ownedMenu_.get();
}

const TPalette* TMenuView::GetPalette() const { return &kMenuPalette; }

bool TMenuView::ItemEnabled(const TMenuItem* item) {
  // Accepting null lets callers pass Current or a search result unchecked.
  if (!item || item->IsSeparator() || item->Disabled) return false;
  // A submenu title needs no command of its own to be enabled.
  return item->SubMenu || CommandEnabled(item->Command);
}

TAttrPair TMenuView::ItemColor(const TMenuItem* item, bool selected) const {
  return GetColor(MenuItemColors(selected, ItemEnabled(item)));
}

TRect TMenuView::GetItemRect(const TMenuItem*) const { return TRect(); }

TMenuItem* TMenuView::ItemAt(TPoint p) const {
  if (!Menu) return nullptr;
  for (TMenuItem* i = Menu->Items.get(); i; i = i->Next.get())
    if (!i->IsSeparator() && GetItemRect(i).Contains(p)) return i;
  return nullptr;
}

TMenuItem* TMenuView::FindItem(char32_t ch) const {
  if (!Menu || !ch) return nullptr;
  for (TMenuItem* i = Menu->Items.get(); i; i = i->Next.get()) {
    // Disabled items are passed over, so a later enabled item with the same letter can still be
    // found.
    if (!ItemEnabled(i)) continue;
    if (IsHotChar(ch, ::HotKey(i->Name.c_str()))) return i;
  }
  return nullptr;
}

namespace {
// Searches depth first through all submenus, whether their boxes are open or not. It also returns
// disabled items, so callers test ItemEnabled before using the command.
TMenuItem* FindShortcut(const TMenu* menu, uint16_t keyCode) {
  if (!menu || keyCode == kbNoKey) return nullptr;
  for (TMenuItem* i = menu->Items.get(); i; i = i->Next.get()) {
    if (i->SubMenu) {
      if (TMenuItem* p = FindShortcut(i->SubMenu.get(), keyCode)) return p;
    } else if (!i->IsSeparator() && i->KeyCode == keyCode) {
      return i;
    }
  }
  return nullptr;
}
}  // namespace

TMenuItem* TMenuView::HotKey(uint16_t keyCode) const { return FindShortcut(Menu, keyCode); }

uint16_t TMenuView::GetHelpCtx() {
  // An item without a help context defers to the item of the enclosing menu from which this box
  // was opened.
  for (TMenuView* c = this; c; c = c->ParentMenu)
    if (c->Current && c->Current->HelpCtx != hcNoContext) return c->Current->HelpCtx;
  return HelpCtx;
}

TMenuView* TMenuView::TopMenu() {
  TMenuView* p = this;
  while (p->ParentMenu) p = p->ParentMenu;
  return p;
}

bool TMenuView::InMenuChain(TPoint global) const {
  for (const TMenuView* c = this; c; c = c->ParentMenu)
    if (c->MouseInView(global)) return true;
  return false;
}

// Disabled items count as selectable here and in Step: the highlight may rest on them, but Execute
// will not choose them.
TMenuItem* TMenuView::FirstSelectable() const {
  if (!Menu) return nullptr;
  for (TMenuItem* i = Menu->Items.get(); i; i = i->Next.get())
    if (!i->IsSeparator()) return i;
  return nullptr;
}

TMenuItem* TMenuView::LastSelectable() const {
  TMenuItem* last = nullptr;
  if (Menu)
    for (TMenuItem* i = Menu->Items.get(); i; i = i->Next.get())
      if (!i->IsSeparator()) last = i;
  return last;
}

// Wraps at both ends and skips separators. With A, a separator and B, forwards from A gives B and
// from B gives A; backwards from A finds no earlier item and falls to B. A non-null from must
// belong to this Menu.
TMenuItem* TMenuView::Step(TMenuItem* from, bool forwards) const {
  if (!from) return forwards ? FirstSelectable() : LastSelectable();
  if (forwards) {
    for (TMenuItem* i = from->Next.get(); i; i = i->Next.get())
      if (!i->IsSeparator()) return i;
    return FirstSelectable();
  }
  TMenuItem* prev = nullptr;
  for (TMenuItem* i = Menu->Items.get(); i && i != from; i = i->Next.get())
    if (!i->IsSeparator()) prev = i;
  return prev ? prev : LastSelectable();
}

void TMenuView::SetCurrent(TMenuItem* item) {
  if (item == Current) return;
  Current = item;
  DrawView();
}

void TMenuView::NextEvent(TEvent& e) {
  // A carried event is used once, ahead of any new input.
  if (hasCarry_) {
    e = carry_;
    hasCarry_ = false;
  } else {
    GetEvent(e);
  }
}

std::unique_ptr<TMenuView> TMenuView::NewSubView(const TMenuItem* item) {
  // Only the top left corner is changed below; the bottom right stays at the owner's edge as the
  // limit for PlaceBox.
  TRect limits = Owner->GetExtent();
  TRect r = GetItemRect(item);
  if (IsBar())
    limits.a = {int16_t(Origin.x + r.a.x), int16_t(Origin.y + 1)};
  else  // beside this box, its first item level with the chosen one
    limits.a = {int16_t(Origin.x + Size.x), int16_t(Origin.y + r.a.y - 1)};
  return std::make_unique<TMenuBox>(limits, item->SubMenu.get(), this);
}

// autoOpen belongs to the calling Execute and says that a bar shows the box of its current title.
// While it is set, moving to another title opens that title's box.
TMenuView::Action TMenuView::MouseAction(const TEvent& e, bool& autoOpen) {
  const TPoint where = e.mouse.where;
  const bool down = e.What == evMouseDown;
  const bool up = e.What == evMouseUp;
  if (MouseInView(where)) {
    TMenuItem* item = ItemAt(MakeLocal(where));
    if (IsBar()) {
      if (down) {
        // A second press on the title whose box is showing closes the menu.
        if (!item || (item == Current && autoOpen)) return Action::Close;
        SetCurrent(item);
        autoOpen = true;
        return Action::Select;
      }
      if (up) {
        if (!item) return Action::Close;
        SetCurrent(item);
        autoOpen = true;
        return Action::Select;
      }
      if (item && item != Current) {
        SetCurrent(item);
        if (autoOpen) return Action::Select;
      }
      return Action::None;
    }
    // The highlight follows the mouse and goes out over a separator or the frame. A press just
    // marks the item; the release chooses it, so press, drag and release works as one gesture.
    SetCurrent(item);
    if (up && ItemEnabled(item)) return Action::Select;
    return Action::None;
  }
  if (ParentMenu && ParentMenu->InMenuChain(where)) {
    // Over the title that opened this box, moves and the release of the
    // opening click keep it open; anything else is for the parent.
    if (!down && ParentMenu->MouseInView(where)) {
      TMenuItem* pitem = ParentMenu->ItemAt(ParentMenu->MakeLocal(where));
      if (pitem == ParentMenu->Current) return Action::None;
      if (!pitem && !up) return Action::None;
    }
    return Action::Pass;
  }
  // A click outside the whole chain is passed up by each box in turn until the top level closes.
  if (down || up) return ParentMenu ? Action::Pass : Action::Close;
  if (!IsBar()) SetCurrent(nullptr);  // dragged off the box
  return Action::None;
}

// Sets result only when it returns Choose; for Select the caller reads the command from Current.
TMenuView::Action TMenuView::KeyAction(const TEvent& e, bool& autoOpen, uint16_t& result) {
  const uint16_t key = e.keyDown.keyCode;
  const bool bar = IsBar();
  switch (key) {
    case kbDown:
    case kbUp:
      if (bar) {
        if (key == kbUp) return Action::None;
        autoOpen = true;
        return Action::Select;
      }
      SetCurrent(Step(Current, key == kbDown));
      return Action::None;
    case kbLeft:
    case kbRight:
      if (bar) {
        SetCurrent(Step(Current, key == kbRight));
        // With a box showing, the neighbouring title's box replaces it; otherwise just the
        // highlight moves.
        return autoOpen ? Action::Select : Action::None;
      }
      if (ParentMenu && ParentMenu->IsBar()) return Action::Pass;  // the next title's box
      // A box opened from another box goes back one level on Left, and Right opens the submenu of
      // the current item.
      if (key == kbLeft) return ParentMenu ? Action::Close : Action::None;
      return (Current && Current->SubMenu) ? Action::Select : Action::None;
    case kbHome:
    case kbEnd:
      SetCurrent(key == kbHome ? FirstSelectable() : LastSelectable());
      return (bar && autoOpen) ? Action::Select : Action::None;
    case kbEnter:
      if (bar) autoOpen = true;
      // Current may be null or disabled here; Execute tests it before acting.
      return Action::Select;
    case kbEsc:
      return Action::Close;
    default:
      break;
  }
  TMenuView* top = TopMenu();
  TMenuItem* hit = nullptr;
  if (char alt = GetAltChar(key)) {
    // Alt+letter names a title of the bar first, then an item here.
    if (top != this && top->FindItem(char32_t(alt))) return Action::Pass;
    hit = FindItem(char32_t(alt));
  } else {
    hit = FindItem(CharOf(e));
  }
  if (hit) {
    SetCurrent(hit);
    if (bar) autoOpen = true;
    return Action::Select;
  }
  // The search starts at the top menu, so a shortcut works from an open box even when its item is
  // in another submenu.
  if (TMenuItem* p = top->HotKey(key); p && ItemEnabled(p)) {
    result = p->Command;
    return Action::Choose;
  }
  return Action::None;
}

uint16_t TMenuView::Execute() {
  // Zero stands for "nothing chosen", here and in the result of each nested box.
  if (!Menu || !Owner) return 0;
  bool autoOpen = false;
  uint16_t result = 0;
  // Resumes at the item stored in Default when this menu was last left.
  if (!Current) Current = (Menu->Default && !Menu->Default->IsSeparator()) ? Menu->Default
                                                                           : FirstSelectable();
  DrawView();
  for (bool done = false; !done;) {
    if (QuitPending()) break;  // every level closes; the program then ends
    TEvent e;
    NextEvent(e);
    Action a = Action::None;
    switch (e.What) {
      case evMouseDown:
      case evMouseUp:
      case evMouseMove:
      case evMouseAuto:
        a = MouseAction(e, autoOpen);
        break;
      case evKeyDown:
        a = KeyAction(e, autoOpen, result);
        break;
      case evCommand:
        // F10 inside a box goes back to the bar; any other command (a status
        // key, a quit request) closes the menu and is handled after it.
        if (e.message.command == cmMenu)
          a = ParentMenu ? Action::Close : Action::None;
        else
          a = Action::Pass;
        break;
      case evBroadcast:
        if (e.message.command == cmCommandSetChanged) DrawView();
        break;
      default:
        break;
    }
    switch (a) {
      case Action::None:
        break;
      case Action::Select:
        // Also covers a null Current, so the uses of Current below are sound.
        if (!ItemEnabled(Current)) break;
        if (!Current->SubMenu) {
          result = Current->Command;
          done = true;
          break;
        }
        {
          DrawView();
          std::unique_ptr<TMenuView> box = NewSubView(Current);
          // ExecView inserts the box for the run and takes it out again without destroying it, so
          // the unique_ptr stays its owner.
          uint16_t chosen = Owner->ExecView(box.get());
          box.reset();
          if (chosen) {
            result = chosen;
            done = true;
          } else if (!hasCarry_) {
            autoOpen = false;  // closed by Esc: this level stays
          }
        }
        break;
      case Action::Close:
      case Action::Choose:
        done = true;
        break;
      case Action::Pass:
        if (ParentMenu) {
          ParentMenu->carry_ = e;
          ParentMenu->hasCarry_ = true;
        } else if (e.What == evCommand) {
          PutEvent(e);
        }
        done = true;
        break;
    }
  }
  if (Current) Menu->Default = Current;
  // The bar stays on screen after the run, so its highlight must be taken away; a box is removed
  // by its opener.
  if (IsBar()) {
    Current = nullptr;
    DrawView();
  }
  return result;
}

void TMenuView::Open(const TEvent* first) {
  // The opening event is replayed as the first one of the loop, so the click or letter that opened
  // the menu also picks the title.
  if (first) {
    carry_ = *first;
    hasCarry_ = true;
  }
  uint16_t command = Owner ? Owner->ExecView(this) : 0;
  // Drops an event left unread, for instance when a pending quit ended Execute first, so that the
  // next Open does not replay it.
  hasCarry_ = false;
  if (command && CommandEnabled(command)) {
    // Posted after the modal run has ended, so the command is not taken by the menu's own loop.
    PostCommand(command);
  }
}

void TMenuView::HandleEvent(TEvent& event) {
  TView::HandleEvent(event);
  if (!Menu) return;
  switch (event.What) {
    case evMouseDown:
      Open(&event);
      ClearEvent(event);
      break;
    case evKeyDown:
      // A title's letter is tried before the shortcuts, so Alt with that letter opens the menu
      // even if an item uses the same key.
      if (char alt = GetAltChar(event.keyDown.keyCode); alt && FindItem(char32_t(alt))) {
        Open(&event);
        ClearEvent(event);
      } else if (TMenuItem* p = HotKey(event.keyDown.keyCode); p && ItemEnabled(p)) {
        PostCommand(p->Command);
        ClearEvent(event);
      }
      break;
    case evCommand:
      if (event.message.command == cmMenu) {
        ClearEvent(event);
        Open(nullptr);
      }
      break;
    case evBroadcast:
      // Item colours depend on which commands are enabled.
      if (event.message.command == cmCommandSetChanged) DrawView();
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------
// TMenuBar

TMenuBar::TMenuBar(const TRect& bounds, std::unique_ptr<TMenu> aMenu) : TMenuView(bounds) {
  AdoptMenu(std::move(aMenu));
  GrowMode = gfGrowHiX;
  // Lets the bar see keys and commands before the focused view does.
  Options |= ofPreProcess;
}

TRect TMenuBar::GetItemRect(const TMenuItem* item) const {
  int x = 0;
  for (const TMenuItem* i = Menu ? Menu->Items.get() : nullptr; i; i = i->Next.get()) {
    if (i->IsSeparator()) continue;
    // A blank on either side of the title: one showing 4 characters takes 6 columns, 0 to 5, and
    // the next starts at 6. Draw must use the same widths, or clicks would land on the wrong
    // title.
    int w = CStrLen(i->Name) + 2;
    if (i == item) return TRect(x, 0, x + w, 1);
    x += w;
  }
  return TRect();
}

void TMenuBar::Draw() {
  TDrawBuffer b;
  b.MoveChar(0, ' ', uint8_t(GetColor(kMenuNormal)), Size.x);
  int x = 0;
  for (const TMenuItem* i = Menu ? Menu->Items.get() : nullptr; i; i = i->Next.get()) {
    if (i->IsSeparator()) continue;
    int w = CStrLen(i->Name) + 2;
    // A title that does not fit whole is left out, with all that follow it.
    if (x + w > Size.x) break;
    TAttrPair c = ItemColor(i, i == Current);
    if (i == Current) Cursor = {int16_t(x + 1), 0};  // where a reader reads it
    b.MoveChar(x, ' ', uint8_t(c), w);
    b.MoveCStr(x + 1, i->Name, c);
    x += w;
  }
  WriteLine(0, 0, Size.x, 1, b);
}

// ---------------------------------------------------------------------------
// TMenuBox

namespace {
TRect PlaceBox(const TRect& bounds, const TMenu* menu) {
  TPoint s = TMenuBox::SizeFor(menu);
  int x = bounds.a.x, y = bounds.a.y;
  // Moves the box left just far enough: 20 columns wanted at 70 with the limit at 80 start at 60.
  // A box larger than the space starts at 0 and runs past the limit.
  if (x + s.x > bounds.b.x) x = std::max<int>(bounds.b.x - s.x, 0);
  if (y + s.y > bounds.b.y) y = std::max<int>(bounds.b.y - s.y, 0);
  return TRect(x, y, x + s.x, y + s.y);
}
}  // namespace

TPoint TMenuBox::SizeFor(const TMenu* menu) {
  // Two rows for the frame, then one for each item, separators included.
  int w = 6, h = 2;
  for (const TMenuItem* i = menu ? menu->Items.get() : nullptr; i; i = i->Next.get()) {
    ++h;
    if (i->IsSeparator()) continue;
    // "│ name" + gap + key text or arrow + " │"
    int l = CStrLen(i->Name) + 4;
    if (i->SubMenu)
      l += 3;
    else if (!i->Param.empty())
      l += int(i->Param.size()) + 2;
    w = std::max(w, l);
  }
  return {int16_t(w), int16_t(h)};
}

TMenuBox::TMenuBox(const TRect& bounds, TMenu* aMenu, TMenuView* aParentMenu)
    : TMenuView(PlaceBox(bounds, aMenu)) {
  // The menu still belongs to the item that holds it, so destroying the box leaves it intact.
  SetMenu(aMenu);
  ParentMenu = aParentMenu;
}

TRect TMenuBox::GetItemRect(const TMenuItem* item) const {
  int y = 1;
  for (const TMenuItem* i = Menu ? Menu->Items.get() : nullptr; i; i = i->Next.get(), ++y)
    if (i == item) return TRect(1, y, Size.x - 1, y + 1);
  return TRect();
}

void TMenuBox::Draw() {
  TDrawBuffer b;
  const uint8_t frame = uint8_t(GetColor(kMenuNormal));
  auto frameRow = [&](int y, char32_t left, char32_t fill, char32_t right) {
    b.MoveChar(0, left, frame, 1);
    b.MoveChar(1, fill, frame, Size.x - 2);
    b.MoveChar(Size.x - 1, right, frame, 1);
    WriteLine(0, y, Size.x, 1, b);
  };
  frameRow(0, U'┌', U'─', U'┐');
  int y = 1;
  // y advances in the loop header, so the continue for a separator still moves to the next row.
  for (const TMenuItem* i = Menu ? Menu->Items.get() : nullptr; i; i = i->Next.get(), ++y) {
    if (i->IsSeparator()) {
      frameRow(y, U'├', U'─', U'┤');
      continue;
    }
    TAttrPair c = ItemColor(i, i == Current);
    if (i == Current) Cursor = {2, int16_t(y)};  // where a reader reads it
    b.MoveChar(0, U'│', frame, 1);
    b.MoveChar(1, ' ', uint8_t(c), Size.x - 2);
    b.MoveChar(Size.x - 1, U'│', frame, 1);
    b.MoveCStr(2, i->Name, c);
    if (i->SubMenu)
      b.MoveChar(Size.x - 3, U'►', uint8_t(c), 1);
    else if (!i->Param.empty())
      b.MoveStr(Size.x - 2 - int(i->Param.size()), i->Param, uint8_t(c));
    WriteLine(0, y, Size.x, 1, b);
  }
  // Three items give Size.y = 5 and leave y at 4, the bottom row. The size dates from
  // construction, so the test keeps the frame inside the box if the menu has grown since.
  if (y < Size.y) frameRow(y, U'└', U'─', U'┘');
}
