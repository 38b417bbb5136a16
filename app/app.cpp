// The application shell.
#include "app/app.h"

#include <memory>

#include "game/gamedialog.h"
#include "tui/window.h"
#include "game/commands.h"
#include "game/infobox.h"
#include "velmor_version.h"

const char* const kVersionText = VELMOR_VERSION_TEXT;

const char* const kHelpText =
    "Chose \"Start game\". Listen well, then play the same melody, using the mouse or the "
    "numerical keys.";

// Six lines, each centred and short enough never to wrap in the box's 36
// columns.
// clang-format off
const char* const kAboutText =
    "\x03" VELMOR_VERSION_TEXT "\r"
    "\x03" "ncursesw, ALSA, PulseAudio, PipeWire\r"
    "\r"
    "\x03" "A memory game of tones\r"
    "\x03" "Listen, then play it back\r"
    "\x03" "Free to play and share";
// clang-format on

void TGameMenuBar::Draw() { TMenuBar::Draw(); }

void TGameStatusLine::Draw() {
  TStatusLine::Draw();
  TRect r = GetExtent();
  WriteStr(r.b.x - 13, 0, kVersionText, 2);
}

namespace {
TGameDialog* MakeGameWindow(const TRect& bounds) { return new TGameDialog(bounds, "Velmoran"); }
}  // namespace

TGameApp::TGameApp() : TGameApp(MakeGameWindow) {}

TGameApp::TGameApp(WindowMaker makeWindow) : TApplication(DeferSetup{}) {
  // The first frame goes out once, with the game window in it, not as the
  // empty desktop first and the window over it.
  Lock();
  Setup();
  TRect r = Desktop->GetExtent();
  // A refused window is already destroyed by InsertWindow: no tune through
  // it, and nothing left for the destructor.
  GameDialog = static_cast<TGameDialog*>(InsertWindow(makeWindow(r)));
  Unlock();
  if (GameDialog) GameDialog->PlayRisingTune();
}

TGameApp::~TGameApp() {
  // The window plays its closing tune and saves the settings while the rest
  // of the screen is still there.
  delete GameDialog;
  GameDialog = nullptr;
}

void TGameApp::HandleEvent(TEvent& event) {
  TApplication::HandleEvent(event);
  if (event.What != evCommand) return;
  switch (event.message.command) {
    case cmExplain:
      ShowHelpBox();
      ClearEvent(event);
      break;
    case cmAboutGame:
      ShowAboutBox();
      ClearEvent(event);
      break;
  }
}

TMenuView* TGameApp::InitMenuBar() {
  TRect r = GetExtent();
  r.b.y = r.a.y + 1;
  // clang-format off
  auto menu = NewMenu(
      NewSubMenu("~G~ame", hcNoContext,
                 NewMenu(NewItem("~S~tart game", "F2", kbF2, cmStartGame, hcNoContext,
                         NewItem("~O~ptions", "F3", kbF3, cmOptions, hcNoContext,
                         NewLine(
                         NewItem("E~x~it", "Alt+X", kbAltX, cmQuit, hcNoContext))))),
      NewSubMenu("~H~elp", hcNoContext,
                 NewMenu(NewItem("~E~xplain", "F1", kbF1, cmExplain, hcNoContext,
                         NewItem("~A~bout", "", kbNoKey, cmAboutGame, hcNoContext))))));
  // clang-format on
  return new TGameMenuBar(r, std::move(menu));
}

TStatusLine* TGameApp::InitStatusLine() {
  TRect r = GetExtent();
  r.a.y = r.b.y - 1;
  // clang-format off
  auto defs = NewStatusDef(0, 0xFFFF,
      NewStatusKey("~F1~ Help", kbF1, cmExplain,
      NewStatusKey("~F2~ Start game", kbF2, cmStartGame,
      NewStatusKey("~F3~ Options", kbF3, cmOptions,
      NewStatusKey("~F10~ Menu", kbF10, cmMenu,
      NewStatusKey("~Alt+X~ Exit", kbAltX, cmQuit,
      StdStatusKeys()))))));
  // clang-format on
  return new TGameStatusLine(r, std::move(defs));
}

void TGameApp::ShowHelpBox() {
  ExecuteDialog(new TInfoBox("Help", 3, kHelpText), nullptr);
}

void TGameApp::ShowAboutBox() {
  ExecuteDialog(new TInfoBox("About this game", 6, kAboutText), nullptr);
}
