// TProgram and TApplication: the whole screen, the event loop and the globals.
#pragma once

#include <cstdint>
#include <deque>

#include "platform/input.h"
#include "tui/dialog.h"
#include "tui/group.h"

class TDesktop;
class TMenuView;
class TStatusLine;
class TProgram;

// Application palettes.
constexpr int16_t apColor = 0, apBlackWhite = 1, apMonochrome = 2;

extern TProgram* Application;
extern TDesktop* Desktop;
extern TMenuView* MenuBar;
extern TStatusLine* StatusLine;

// True once the program must end: a quitting signal arrived
// (platform::QuitRequested) or the input reported a quit. Modal loops other
// than the program's own end with cmCancel then; loops that wait for input of
// their own (mouse tracking, menus) should stop too.
bool QuitPending();

// The program is ending: what is drawn from here on (views taken apart) stays
// off the display, which is about to be given back. A modal view run
// meanwhile, an error box say, is shown with the screen as it is by then.
// Lifted when the program is destroyed.
void HoldDisplay();

class TProgram : public TGroup {
 protected:
  // For derived programs: construct, then call Setup() first thing in the
  // derived constructor, so the hooks dispatch to the derived overrides.
  struct DeferSetup {};
  explicit TProgram(DeferSetup);

 public:
  // Uses the installed platform services; covers the whole screen.
  TProgram();
  // Destroys the desktop, the status line and the menu bar; clears the globals.
  ~TProgram() override;

  // Calls InitDesktop, InitStatusLine and InitMenuBar in that order and
  // inserts what they made (once).
  void Setup();
  virtual TDesktop* InitDesktop();        // default: between the top and bottom lines
  virtual TStatusLine* InitStatusLine();  // default: none
  virtual TMenuView* InitMenuBar();       // default: none

  int16_t AppPalette = apColor;

  // The event source: queued events first, then the input (blocking in poll);
  // the status line sees key events and clicks on itself first. A resize is
  // applied here and never lost; a quit request becomes cmQuit and ends every
  // modal loop.
  void GetEvent(TEvent& event) override;
  void PutEvent(TEvent& event) override;
  // Something queued or waiting at the input (does not block).
  bool HasPendingEvent();
  void HandleEvent(TEvent& event) override;  // cmQuit; Alt+1..9 select windows
  void EventError(TEvent& event) override;   // drops it
  virtual void Idle();                       // before waiting for input
  const TPalette* GetPalette() const override;

  void Run();  // Execute until cmQuit
  // ValidView, then runs p modally on the desktop (with data in and out when
  // given), destroys it and returns the ending command; cmCancel when p is null
  // or refuses Valid(cmValid).
  uint16_t ExecuteDialog(TDialog* p, void* data);
  TWindow* InsertWindow(TWindow* p);  // ValidView, then into the desktop
  TView* ValidView(TView* p);         // destroys p and returns nullptr when it is not valid

  void SetScreenMode();  // picks the palette for the display's colours
  void OnResize();       // the display changed size: everything follows

 private:
  friend bool QuitPending();

  // The program is ending: what is drawn from here on (views taken apart) stays
  // off the display, which is about to be given back. A modal view run
  // meanwhile, an error box say, is shown with the screen as it is by then.
  // Lifted when the program is destroyed.
  void HoldDisplay();
  // Turns one input item into an event; false for items that make none (a
  // resize, which is applied here, a quit, a move without buttons, the wheel).
  bool Translate(const platform::InputEvent& in, TEvent& event);
  // What GetEvent reads when nothing is queued.
  void ReadInput(TEvent& event);
  int32_t NowCs() const;

  std::deque<TEvent> pending_;
  bool setupDone_ = false;
  bool quitSeen_ = false;
  // Mouse state for double clicks and auto-repeat while a button is held.
  uint8_t buttons_ = 0;
  TPoint lastWhere_;
  TPoint lastPressWhere_;
  uint8_t lastPressButtons_ = 0;
  int32_t lastPressCs_ = -1;
  int32_t nextAutoCs_ = 0;
};

class TApplication : public TProgram {
 protected:
  explicit TApplication(DeferSetup d) : TProgram(d) {}

 public:
  TApplication() : TProgram() {}
};
