// TCluster and its two kinds, TRadioButtons and TCheckBoxes, and the item
// lists (TSItem) they are built from.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tui/view.h"

// One item text of a list; a list owns the items after it.
struct TSItem {
  std::string Value;
  std::unique_ptr<TSItem> Next;
};

// A new item in front of next (which it takes over); chains like
// NewSItem("~A~", NewSItem("~B~", nullptr)). Hand the head to a cluster,
// which owns it from then on; deleting the head frees a list never handed on.
TSItem* NewSItem(std::string_view text, TSItem* next);

// A group of items in columns, one item a row, each column as wide as its
// longest text plus six cells (" ( ) " before the text, one blank after).
// The item under the cursor is drawn in the selected colour while the
// cluster has the focus, with the cursor on its mark.
//
// Keys: Up/Down move the cursor (wrapping), Left/Right by a column; Space
// presses the item under the cursor; an item's hot character works with Alt
// from anywhere in the owner, alone in the owner's post-process phase or
// while the cluster has the focus, and focuses the cluster and presses it.
// A left click on an item focuses the cluster, puts the cursor there and
// presses the item when released over it.
class TCluster : public TView {
 public:
  // Takes over the whole list aStrings (may be nullptr).
  TCluster(const TRect& bounds, TSItem* aStrings);

  uint32_t Value = 0;
  int Sel = 0;                       // the item under the cursor
  uint32_t EnableMask = 0xFFFFFFFF;  // bit i clear: item i cannot be picked
  std::vector<std::string> Strings;

  // One 16-bit word: the low half of Value.
  uint16_t DataSize() override;
  void GetData(void* rec) override;
  void SetData(void* rec) override;

  void Draw() override;
  const TPalette* GetPalette() const override;
  void HandleEvent(TEvent& event) override;
  void SetState(uint16_t aState, bool enable) override;

  virtual bool Mark(int item);     // whether item is drawn marked
  virtual void Press(int item);    // item picked
  virtual void MovedTo(int item);  // the cursor moved onto item

  bool ButtonState(int item) const;  // item can be picked
  // Enables or disables the items whose bits are set in aMask; a cluster
  // with no enabled item is not selectable.
  void SetButtonState(uint32_t aMask, bool enable);

 protected:
  // Draws every item as icon (a five-cell text, the mark at index 2) and text.
  void DrawBox(std::string_view icon, char32_t marker);

 private:
  int Rows() const;
  int Column(int item) const;       // first cell of item's column
  int FindSel(TPoint local) const;  // the item at a local point, -1 for none
  void MoveSel(int item);
  bool HotItem(const TEvent& event, int& item) const;
};

// Exactly one item marked: the one whose index is Value. Moving the cursor
// marks the item it reaches.
class TRadioButtons : public TCluster {
 public:
  using TCluster::TCluster;
  void Draw() override;
  bool Mark(int item) override;
  void Press(int item) override;
  void MovedTo(int item) override;
  // Also puts the cursor on the marked item, when Value names one.
  void SetData(void* rec) override;
};

// Bit i of Value marks item i.
class TCheckBoxes : public TCluster {
 public:
  using TCluster::TCluster;
  void Draw() override;
  bool Mark(int item) override;
  void Press(int item) override;
};
