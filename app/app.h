// The application shell: menu bar, status line with the version text, the game
// window, and the Help and About boxes.
#pragma once

#include "tui/menu.h"
#include "tui/program.h"
#include "tui/statusline.h"

class TGameDialog;

class TGameMenuBar : public TMenuBar {
 public:
  using TMenuBar::TMenuBar;
  void Draw() override;
};

class TGameStatusLine : public TStatusLine {
 public:
  using TStatusLine::TStatusLine;
  // The standard drawing with the version text (VELMOR_VERSION_TEXT) over it.
  void Draw() override;
};

class TGameApp : public TApplication {
 public:
  TGameApp();
  ~TGameApp() override;
  void HandleEvent(TEvent& event) override;
  TMenuView* InitMenuBar() override;
  TStatusLine* InitStatusLine() override;

  void ShowHelpBox();
  void ShowAboutBox();

  // Owned here although it is also a subview of the desktop; nullptr if it
  // could not be made or inserted.
  TGameDialog* GameDialog = nullptr;

 protected:
  // Makes the game window over the desktop's extent (tests hand in windows
  // that the desktop refuses).
  using WindowMaker = TGameDialog* (*)(const TRect& bounds);
  explicit TGameApp(WindowMaker makeWindow);
};

extern const char* const kHelpText;
extern const char* const kAboutText;
extern const char* const kVersionText;
