// Menus: item lists, the menu bar on the top line and the pull-down boxes.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "tui/view.h"

struct TMenu;

// One entry of a menu: a command item, a submenu (SubMenu set, Command 0) or
// a separator line (empty Name).
struct TMenuItem {
  std::unique_ptr<TMenuItem> Next;
  std::string Name;  // '~' marks the hot letter
  uint16_t Command = 0;
  bool Disabled = false;       // set by the program; a disabled command dims the item too
  uint16_t KeyCode = kbNoKey;  // the shortcut that fires Command while the menu is closed
  uint16_t HelpCtx = hcNoContext;
  std::string Param;  // the key text shown right-aligned in a box ("F2")
  std::unique_ptr<TMenu> SubMenu;

  TMenuItem();
  ~TMenuItem();  // frees the rest of the chain without recursing along it
  bool IsSeparator() const { return Name.empty(); }
};

struct TMenu {
  std::unique_ptr<TMenuItem> Items;
  TMenuItem* Default = nullptr;  // where the menu opens; follows the last choice
};

// Builders in the classic nesting style: each takes the rest of the chain.
std::unique_ptr<TMenuItem> NewItem(std::string_view name, std::string_view param,
                                   uint16_t keyCode, uint16_t command, uint16_t helpCtx,
                                   std::unique_ptr<TMenuItem> next = nullptr);
std::unique_ptr<TMenuItem> NewLine(std::unique_ptr<TMenuItem> next = nullptr);
std::unique_ptr<TMenuItem> NewSubMenu(std::string_view name, uint16_t helpCtx,
                                      std::unique_ptr<TMenu> menu,
                                      std::unique_ptr<TMenuItem> next = nullptr);
// The first item becomes the default.
std::unique_ptr<TMenu> NewMenu(std::unique_ptr<TMenuItem> items);

// What the bar and the boxes share: the item list, the current item and the
// modal menu loop. Execute returns the chosen command (0 for none); it never
// carries the command out, the caller queues it.
class TMenuView : public TView {
 public:
  explicit TMenuView(const TRect& bounds);
  ~TMenuView() override;

  TMenuView* ParentMenu = nullptr;
  TMenu* Menu = nullptr;
  TMenuItem* Current = nullptr;

  uint16_t Execute() override;
  // Opens the menu on cmMenu, a click or Alt+a title letter; fires item
  // shortcuts while the menu is closed.
  void HandleEvent(TEvent& event) override;
  const TPalette* GetPalette() const override;  // 02 03 04 05 06 07
  uint16_t GetHelpCtx() override;               // the current item's, while the menu is open

  // The enabled item of this menu whose hot letter is ch (any case).
  TMenuItem* FindItem(char32_t ch) const;
  // The enabled or disabled command item of this tree with the shortcut keyCode.
  TMenuItem* HotKey(uint16_t keyCode) const;
  // Chosen items must be enabled: not Disabled and, for commands, CommandEnabled.
  static bool ItemEnabled(const TMenuItem* item);
  // Where item is drawn, in this view's coordinates (empty when not shown).
  virtual TRect GetItemRect(const TMenuItem* item) const;
  // The item under the local point p, nullptr for none (separators are none).
  TMenuItem* ItemAt(TPoint p) const;

 protected:
  void SetMenu(TMenu* menu);
  void AdoptMenu(std::unique_ptr<TMenu> menu);
  virtual bool IsBar() const { return false; }
  // The box that shows item's submenu, placed by this view; not yet inserted.
  virtual std::unique_ptr<TMenuView> NewSubView(const TMenuItem* item);
  // The colour pair (normal, shortcut) for an item by its state.
  TAttrPair ItemColor(const TMenuItem* item, bool selected) const;

 private:
  enum class Action : uint8_t {
    None,
    Select,
    Close,
    Pass,
    Choose
  };
  // autoOpen: the bar opens the box of every title it moves to.
  Action MouseAction(const TEvent& e, bool& autoOpen);
  Action KeyAction(const TEvent& e, bool& autoOpen, uint16_t& result);
  void Open(const TEvent* first);
  void NextEvent(TEvent& e);
  TMenuView* TopMenu();
  bool InMenuChain(TPoint global) const;  // over this view or one of its parents
  TMenuItem* FirstSelectable() const;
  TMenuItem* LastSelectable() const;
  TMenuItem* Step(TMenuItem* from, bool forwards) const;  // wraps, skips separators
  void SetCurrent(TMenuItem* item);

  std::unique_ptr<TMenu> ownedMenu_;
  // An event this level handed back to its parent, read before any new one.
  TEvent carry_;
  bool hasCarry_ = false;
};

// The top line: titles " ~G~ame " one after another from column 0.
class TMenuBar : public TMenuView {
 public:
  TMenuBar(const TRect& bounds, std::unique_ptr<TMenu> aMenu);
  void Draw() override;
  TRect GetItemRect(const TMenuItem* item) const override;

 protected:
  bool IsBar() const override { return true; }
};

// A framed pull-down list. It takes its size from the menu and sits at
// bounds.a, moved left and up as far as needed to stay inside bounds.
// It does not own the menu.
class TMenuBox : public TMenuView {
 public:
  TMenuBox(const TRect& bounds, TMenu* aMenu, TMenuView* aParentMenu);
  void Draw() override;
  TRect GetItemRect(const TMenuItem* item) const override;
  // The size a box needs for menu.
  static TPoint SizeFor(const TMenu* menu);

 protected:
  bool IsBar() const override { return false; }
};
