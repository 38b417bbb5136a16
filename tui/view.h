// TView: the base of everything on the screen, and the command set.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tui/drawbuf.h"
#include "tui/event.h"
#include "tui/objects.h"

class TGroup;

// State flags (TView::State).
constexpr uint16_t sfVisible = 0x001, sfCursorVis = 0x002, sfCursorIns = 0x004, sfShadow = 0x008,
                   sfActive = 0x010, sfSelected = 0x020, sfFocused = 0x040, sfDragging = 0x080,
                   sfDisabled = 0x100, sfModal = 0x200, sfDefault = 0x400, sfExposed = 0x800;

// Options (TView::Options).
constexpr uint16_t ofSelectable = 0x001, ofTopSelect = 0x002, ofFirstClick = 0x004,
                   ofFramed = 0x008, ofPreProcess = 0x010, ofPostProcess = 0x020,
                   ofBuffered = 0x040, ofTileable = 0x080, ofCenterX = 0x100, ofCenterY = 0x200,
                   ofCentered = 0x300, ofValidate = 0x400, ofKeepInView = 0x800;

// Grow modes (how a view follows its owner's resize).
constexpr uint8_t gfGrowLoX = 0x01, gfGrowLoY = 0x02, gfGrowHiX = 0x04, gfGrowHiY = 0x08,
                  gfGrowAll = 0x0F, gfGrowRel = 0x10;

// Drag modes.
constexpr uint8_t dmDragMove = 0x01, dmDragGrow = 0x02, dmLimitLoX = 0x10, dmLimitLoY = 0x20,
                  dmLimitHiX = 0x40, dmLimitHiY = 0x80, dmLimitAll = 0xF0;

// Help contexts.
constexpr uint16_t hcNoContext = 0, hcDragging = 1;

// Event phases of a group (TGroup::Phase).
enum class TPhase : uint8_t {
  phFocused,
  phPreProcess,
  phPostProcess
};
constexpr TPhase phFocused = TPhase::phFocused;
constexpr TPhase phPreProcess = TPhase::phPreProcess;
constexpr TPhase phPostProcess = TPhase::phPostProcess;

// A palette: byte i (0-based) maps the view's colour index i + 1 to an index
// of its owner's palette; at the top the application palette gives attributes.
using TPalette = std::string;

class TView : public TObject {
 public:
  explicit TView(const TRect& bounds);
  // Removes the view from its owner if it is still inserted.
  ~TView() override;

  TGroup* Owner = nullptr;
  TPoint Origin;  // relative to the owner
  TPoint Size;
  TPoint Cursor;  // relative to the view
  uint8_t GrowMode = 0;
  uint8_t DragMode = dmLimitLoY;
  uint16_t HelpCtx = hcNoContext;
  uint16_t State = sfVisible;
  uint16_t Options = 0;
  uint16_t EventMask = evMouseDown | evKeyDown | evCommand;

  // Geometry.
  TRect GetBounds() const;                         // in the owner's coordinates
  TRect GetExtent() const;                         // (0,0)-(Size)
  TRect GetClipRect() const;                       // the part not clipped by the owners, own coordinates
  void SetBounds(const TRect& bounds);             // no redraw
  virtual void ChangeBounds(const TRect& bounds);  // SetBounds, then DrawView
  void Locate(TRect bounds);                       // within SizeLimits, redrawing what it uncovers
  // By GrowMode (and ofCenterX/ofCenterY), for the owner's present size,
  // from where the view was last put; delta is what the owner grew by.
  virtual void CalcBounds(TRect& bounds, TPoint delta);
  virtual void SizeLimits(TPoint& min, TPoint& max);
  // With ofKeepInView (a box with its buttons at the bottom): moved, never
  // shrunk, to lie wholly inside an owner of size `owner`; one too large is
  // centred across and shows its top, or else its bottom up to its buttons.
  void KeepInView(TRect& bounds, TPoint owner) const;
  void MoveTo(int x, int y);
  void GrowTo(int x, int y);
  TPoint MakeGlobal(TPoint local) const;
  TPoint MakeLocal(TPoint global) const;
  bool MouseInView(TPoint global) const;
  bool ContainsMouse(const TEvent& event) const;

  // Drawing. Writes are clipped by the owners and by the views in front of
  // this one (and of each owner), and shadows of views in front darken them.
  virtual void Draw();
  // Draws the view if it is exposed; when it is not nested inside another
  // drawing, the result is on the display when it returns.
  void DrawView();
  bool Exposed() const;
  void WriteBuf(int x, int y, int w, int h, const platform::Cell* cells);  // w*h cells, row-major
  void WriteBuf(int x, int y, int w, int h, const TDrawBuffer& buf);       // each row from buf
  void WriteLine(int x, int y, int w, int h, const TDrawBuffer& buf);      // the same line h times
  void WriteChar(int x, int y, char32_t c, uint8_t color, int count);      // color: palette index
  void WriteStr(int x, int y, std::string_view s, uint8_t color);          // color: palette index
  virtual const TPalette* GetPalette() const;                              // nullptr: indices pass through unchanged
  // Maps one palette index (low byte) or two (low and high byte) to attributes.
  TAttrPair GetColor(uint16_t color) const;
  virtual uint8_t MapColor(uint8_t index) const;
  void ShowCursor();
  void HideCursor();
  void SetCursor(int x, int y);
  void NormalCursor();
  void BlockCursor();
  void DrawCursor();  // puts the display's cursor where this view says, if focused

  // Events.
  virtual void HandleEvent(TEvent& event);
  void ClearEvent(TEvent& event);  // What := evNothing, infoPtr := this
  // The next event; blocks until there is one (through the owners up to the program).
  virtual void GetEvent(TEvent& event);
  virtual void PutEvent(TEvent& event);                      // queued for a later GetEvent
  void PostCommand(uint16_t command, void* info = nullptr);  // a command event, queued
  bool EventAvail();                                         // an event (queued or waiting at the input) is there
  // Gets events until one in mask or a mouse-up arrives; false for mouse-up.
  bool MouseEvent(TEvent& event, uint16_t mask);
  void KeyEvent(TEvent& event);  // waits for a key event
  TView* TopView();              // the innermost modal view (this view or an owner)

  // State.
  virtual void SetState(uint16_t aState, bool enable);
  bool GetState(uint16_t aState) const { return (State & aState) == aState; }
  void Select();
  // Selects this view and its owners; false when the view that has the focus
  // refuses to let it go (ofValidate and Valid(cmReleasedFocus)).
  bool Focus();
  void Show();
  void Hide();
  void MakeFirst();                  // frontmost in the owner
  void PutInFrontOf(TView* target);  // nullptr: backmost
  TView* NextView() const;           // the next view towards the front, nullptr at the front
  TView* PrevView() const;           // the next view towards the back, nullptr at the back

  // Modal execution and validity.
  virtual uint16_t Execute();
  virtual void EndModal(uint16_t command);
  virtual bool Valid(uint16_t command);

  // Data transfer.
  virtual uint16_t DataSize();
  virtual void GetData(void* rec);
  virtual void SetData(void* rec);

  virtual void Awaken();
  virtual uint16_t GetHelpCtx();
  // Moves or resizes the view by the mouse (or the arrow keys).
  void DragView(TEvent& event, uint8_t mode, TRect limits, TPoint minSize, TPoint maxSize);

  // The command set: commands 0..255 can be disabled, higher ones never are.
  static bool CommandEnabled(uint16_t command);
  static void EnableCommand(uint16_t command);
  static void DisableCommand(uint16_t command);
  static bool CommandSetChanged;

 private:
  friend class TGroup;
  // Where the view was put, and the size its owner had then. CalcBounds
  // works from these rather than from the bounds of the moment, which a
  // small owner may have cut: any sequence of sizes that ends at the first
  // one puts the view back where it was.
  void Rebase();
  TRect base_;
  TPoint baseOwnerSize_;
  bool followingOwner_ = false;  // bounds being set by CalcBounds, not put
};

// Sends an event straight to receiver's HandleEvent; returns the infoPtr of the
// event when the receiver cleared it (the handler that took it), else nullptr.
void* Message(TView* receiver, uint16_t what, uint16_t command, void* infoPtr);
