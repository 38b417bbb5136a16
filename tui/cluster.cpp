// Clusters of radio buttons and check boxes: layout, drawing, keys, mouse
// and their data word.
#include "tui/cluster.h"

#include <algorithm>
#include <cstring>

#include "tui/group.h"

namespace {

// Cluster palette indices: normal, selected (under the cursor while
// focused), disabled; the high byte the matching shortcut colour.
constexpr uint16_t kNormalColors = 0x0301, kSelectedColors = 0x0402, kDisabledColors = 0x0505;

// Cells before an item's text (" ( ) ") and the blank after the longest one.
constexpr int kIconWidth = 5;
constexpr int kColumnGap = 1;

constexpr char32_t kRadioMark = U'\u2022';  // •

}  // namespace

// Takes ownership of next, so nested calls build a list from its tail: NewSItem("A", NewSItem("B",
// nullptr)) gives A, then B. The caller owns the result until it hands it on, as to a TCluster.
TSItem* NewSItem(std::string_view text, TSItem* next) {
  auto* item = new TSItem;
  item->Value = std::string(text);
  item->Next.reset(next);
  return item;
}

TCluster::TCluster(const TRect& bounds, TSItem* aStrings) : TView(bounds) {
  Options |= ofSelectable | ofFirstClick | ofPreProcess | ofPostProcess;
  // The cluster owns the chain from here; the texts are copied into Strings and the chain is freed
  // on return.
  std::unique_ptr<TSItem> list(aStrings);
  for (const TSItem* p = list.get(); p; p = p->Next.get()) Strings.push_back(p->Value);
  ShowCursor();
}

// ---- Data ----

uint16_t TCluster::DataSize() { return sizeof(uint16_t); }

// The record is one 16-bit word, so only the low 16 bits of Value are stored. memcpy asks no
// alignment of rec.
void TCluster::GetData(void* rec) {
  const uint16_t word = uint16_t(Value);
  std::memcpy(rec, &word, sizeof word);
}

void TCluster::SetData(void* rec) {
  uint16_t word = 0;
  std::memcpy(&word, rec, sizeof word);
  Value = word;
  DrawView();
}

// ---- Layout ----

int TCluster::Rows() const { return std::max<int>(Size.y, 1); }

// Items fill a column of Rows() entries before the next one starts, and each column is as wide as
// its longest text needs. With 2 rows and "One", "Three", "Six", item 2 starts at 5 + 5 + 1 = 11.
// An index past the end works too: Column(4) is 11 + 5 + 3 + 1 = 20, the right edge of the last
// column, so callers use Column(item + rows) as an exclusive right edge.
int TCluster::Column(int item) const {
  const int rows = Rows();
  const int count = int(Strings.size());
  int x = 0;
  for (int first = 0; first + rows <= item && first < count; first += rows) {
    int longest = 0;
    for (int i = first; i < std::min(first + rows, count); ++i)
      longest = std::max(longest, CStrLen(Strings[size_t(i)]));
    x += kIconWidth + longest + kColumnGap;
  }
  return x;
}

// Steps along the clicked row, one column of items at a time. Returns -1 outside the view or on a
// cell without an item, which ButtonState then rejects.
int TCluster::FindSel(TPoint local) const {
  if (!GetExtent().Contains(local)) return -1;
  const int rows = Rows();
  const int count = int(Strings.size());
  for (int item = local.y; item < count; item += rows)
    if (local.x >= Column(item) && local.x < Column(item + rows)) return item;
  return -1;
}

// ---- Drawing ----

const TPalette* TCluster::GetPalette() const {
  static const TPalette palette("\x10\x11\x12\x12\x1F", 5);
  return &palette;
}

// A plain cluster has no marks of its own.
void TCluster::Draw() { DrawBox("     ", U' '); }

void TCluster::DrawBox(std::string_view icon, char32_t marker) {
  const TAttrPair normal = GetColor(kNormalColors);
  const TAttrPair selected = GetColor(kSelectedColors);
  const TAttrPair disabled = GetColor(kDisabledColors);
  const int rows = Rows();
  const int count = int(Strings.size());
  const bool focused = GetState(sfFocused);
  const bool allDisabled = GetState(sfDisabled);

  for (int y = 0; y < Size.y; ++y) {
    TDrawBuffer b;
    // Blanks the whole row first, for the cells that no item covers.
    b.MoveChar(0, U' ', uint8_t(normal), Size.x);
    for (int item = y; item < count; item += rows) {
      const int x = Column(item);
      TAttrPair color = normal;
      if (allDisabled || !ButtonState(item))
        color = disabled;
      else if (focused && item == Sel)
        color = selected;
      // Fills the full column width, so the selected colour also covers the blanks after a short
      // text.
      b.MoveChar(x, U' ', uint8_t(color), Column(item + rows) - x);
      b.MoveCStr(x, icon, color);
      // Offset 2 is the cell between the brackets of a five-cell icon such as " ( ) ".
      if (Mark(item)) b.PutChar(x + 2, marker);
      b.MoveCStr(x + kIconWidth, Strings[size_t(item)], color);
    }
    WriteLine(0, y, Size.x, 1, b);
  }
  SetCursor(Column(Sel) + 2, Sel >= 0 ? Sel % rows : 0);
}

// ---- Items ----

bool TCluster::Mark(int) { return false; }

// Press and MovedTo are empty hooks: a derived class changes Value in them, and the callers redraw
// afterwards.
void TCluster::Press(int) {}

void TCluster::MovedTo(int) {}

// Items from 32 on have no bit in EnableMask and count as enabled; testing that first also avoids
// an undefined shift.
bool TCluster::ButtonState(int item) const {
  if (item < 0 || item >= int(Strings.size())) return false;
  return item >= 32 || (EnableMask >> item) & 1;
}

// Bit i of aMask stands for item i, so 0x5 changes items 0 and 2.
void TCluster::SetButtonState(uint32_t aMask, bool enable) {
  if (enable)
    EnableMask |= aMask;
  else
    EnableMask &= ~aMask;
  // With no enabled item left the cluster stops being selectable, and HandleEvent then ignores
  // keys and clicks; enabling one brings it back.
  bool any = false;
  for (int i = 0; i < int(Strings.size()) && !any; ++i) any = ButtonState(i);
  if (any)
    Options |= ofSelectable;
  else
    Options &= uint16_t(~ofSelectable);
  DrawView();
}

void TCluster::MoveSel(int item) {
  Sel = item;
  // Runs before the redraw, so a radio button's mark moves together with the cursor.
  MovedTo(Sel);
  DrawView();
}

// ---- Events ----

bool TCluster::HotItem(const TEvent& event, int& item) const {
  const bool alone = GetState(sfFocused) || (Owner && Owner->Phase == phPostProcess);
  for (int i = 0; i < int(Strings.size()); ++i) {
    // Disabled items are passed over, so of several items sharing a hot character the first
    // enabled one answers.
    if (!ButtonState(i)) continue;
    if (IsHotKey(event, HotKey(Strings[size_t(i)].c_str()), alone)) {
      item = i;
      return true;
    }
  }
  return false;
}

void TCluster::HandleEvent(TEvent& event) {
  TView::HandleEvent(event);
  if (!(Options & ofSelectable)) return;

  if (event.What == evMouseDown) {
    const int hit = FindSel(MakeLocal(event.mouse.where));
    const bool onItem = ButtonState(hit);
    if (onItem) {
      Sel = hit;
      DrawView();
    }
    // The cursor shows whether a release here would press the item.
    do {
      if (onItem && FindSel(MakeLocal(event.mouse.where)) == Sel)
        ShowCursor();
      else
        HideCursor();
    } while (MouseEvent(event, evMouseMove));
    ShowCursor();
    // Pressing needs a release on the item where the button went down; tracking that ends without
    // evMouseUp presses nothing.
    if (onItem && event.What == evMouseUp && FindSel(MakeLocal(event.mouse.where)) == Sel) {
      Press(Sel);
      DrawView();
    }
    ClearEvent(event);
    return;
  }
  if (event.What != evKeyDown) return;

  const int count = int(Strings.size());
  if (GetState(sfFocused) && count > 0) {
    // Up/Down go through the items in order, Left/Right row by row across
    // the columns; both wrap and skip disabled items.
    std::vector<int> order;
    const uint16_t key = event.keyDown.keyCode;
    if (key == kbUp || key == kbDown) {
      for (int i = 0; i < count; ++i) order.push_back(i);
    } else if (key == kbLeft || key == kbRight) {
      const int rows = Rows();
      // With 2 rows and 5 items the order is 0, 2, 4, 1, 3.
      for (int r = 0; r < rows; ++r)
        for (int i = r; i < count; i += rows) order.push_back(i);
    }
    // Stays empty for other keys, which go on to the hot key and Space tests.
    if (!order.empty()) {
      const int step = (key == kbUp || key == kbLeft) ? -1 : 1;
      auto at = std::find(order.begin(), order.end(), Sel);
      // If Sel is not in the list, the start is chosen so that the first step lands on the first
      // item going forward or the last going back.
      int pos = at == order.end() ? (step > 0 ? -1 : 0) : int(at - order.begin());
      for (int k = 0; k < count; ++k) {
        // Adding count keeps the sum from going negative: from 0 of 5, Up gives (0 - 1 + 5) % 5 =
        // 4. Both orders hold every item once, so pos is a valid index.
        pos = (pos + step + count) % count;
        if (ButtonState(order[size_t(pos)])) {
          MoveSel(order[size_t(pos)]);
          break;
        }
      }
      ClearEvent(event);
      return;
    }
  }

  int item = -1;
  if (HotItem(event, item)) {
    // If the focus cannot be taken, Sel and Value stay as they are, but the key is still used up.
    if (Focus()) {
      Sel = item;
      MovedTo(Sel);
      Press(Sel);
      DrawView();
    }
    ClearEvent(event);
    return;
  }

  const bool space = event.keyDown.charCode == U' ' || event.keyDown.keyCode == kbSpace;
  if (space && GetState(sfFocused) && ButtonState(Sel)) {
    Press(Sel);
    DrawView();
    ClearEvent(event);
  }
}

void TCluster::SetState(uint16_t aState, bool enable) {
  TView::SetState(aState, enable);
  if (aState & (sfSelected | sfFocused | sfDisabled)) DrawView();
}

// ---- Radio buttons ----

void TRadioButtons::Draw() { DrawBox(" ( ) ", kRadioMark); }

// Value is the index of the chosen item, so at most one item is marked.
bool TRadioButtons::Mark(int item) { return Value == uint32_t(item); }

void TRadioButtons::Press(int item) { Value = uint32_t(item); }

// Moving with the arrow keys already chooses the item; check boxes lack this override and wait for
// a press.
void TRadioButtons::MovedTo(int item) { Value = uint32_t(item); }

void TRadioButtons::SetData(void* rec) {
  TCluster::SetData(rec);
  // A value that names no item marks none and leaves the cursor alone.
  if (Value < Strings.size()) {
    // The base class has already drawn with the old Sel, so a second draw is needed to place the
    // cursor.
    Sel = int(Value);
    DrawView();
  }
}

// ---- Check boxes ----

void TCheckBoxes::Draw() { DrawBox(" [ ] ", U'X'); }

// Each item has its own bit: Value 5 marks items 0 and 2. Items from 32 on have none and are never
// marked.
bool TCheckBoxes::Mark(int item) { return item < 32 && (Value >> item) & 1; }

void TCheckBoxes::Press(int item) {
  // XOR flips just this item's bit, so a second press undoes the first.
  if (item < 32) Value ^= uint32_t(1) << item;
}
