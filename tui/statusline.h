// The status line at the bottom of the screen: key items chosen by help context.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "tui/view.h"

// One key: shown when Text is not empty ('~' marks the part in the shortcut
// colour); KeyCode becomes Command whenever the definition is current.
struct TStatusItem {
  std::unique_ptr<TStatusItem> Next;
  std::string Text;
  uint16_t KeyCode = kbNoKey;
  uint16_t Command = 0;

  TStatusItem();
  ~TStatusItem();  // frees the rest of the chain without recursing along it
};

// The keys for the help contexts Min..Max (both included).
struct TStatusDef {
  std::unique_ptr<TStatusDef> Next;
  uint16_t Min = 0;
  uint16_t Max = 0;
  std::unique_ptr<TStatusItem> Items;

  TStatusDef();
  ~TStatusDef();
};

std::unique_ptr<TStatusItem> NewStatusKey(std::string_view text, uint16_t keyCode,
                                          uint16_t command,
                                          std::unique_ptr<TStatusItem> next = nullptr);
std::unique_ptr<TStatusDef> NewStatusDef(uint16_t min, uint16_t max,
                                         std::unique_ptr<TStatusItem> items,
                                         std::unique_ptr<TStatusDef> next = nullptr);
// The window keys without text, in front of next: Alt+X cmQuit, F10 cmMenu,
// Alt+F3 cmClose, F5 cmZoom, Ctrl+F5 cmResize, F6 cmNext, Shift+F6 cmPrev.
std::unique_ptr<TStatusItem> StdStatusKeys(std::unique_ptr<TStatusItem> next = nullptr);

class TStatusLine : public TView {
 public:
  // Owns defs. Follows the bottom of its owner and its width.
  TStatusLine(const TRect& bounds, std::unique_ptr<TStatusDef> defs);
  // Only for a line without keys.
  explicit TStatusLine(const TRect& bounds);
  ~TStatusLine() override;

  std::unique_ptr<TStatusDef> Defs;
  TStatusItem* Items = nullptr;  // of the definition for the current help context

  // The row in the normal colour, then " text " for every item with a text
  // from column 0, as long as the item fits.
  void Draw() override;
  // Keys of the current items become their commands in place; a press on an
  // item selects it while the mouse is held and its command follows on release.
  void HandleEvent(TEvent& event) override;
  const TPalette* GetPalette() const override;  // 02 03 04 05 06 07
  // Picks the definition for the help context of the modal view and redraws
  // when the context changed.
  virtual void Update();

  // The shown item at local column x, nullptr for none.
  TStatusItem* ItemAt(int x) const;

 protected:
  TStatusItem* Selected = nullptr;  // drawn in the selected colours

 private:
  void FindItems();
  uint16_t shownCtx_ = hcNoContext;
};
