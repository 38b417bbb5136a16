// A small tour of the framework's controls: a menu bar, a status line, a
// dialog with a static text, a default and a normal button, and message boxes.
#include <cstdio>
#include <memory>
#include <string>

#include "tui/button.h"
#include "tui/dialog.h"
#include "tui/menu.h"
#include "tui/msgbox.h"
#include "tui/program.h"
#include "tui/statictext.h"
#include "tui/statusline.h"
#include "tui/terminal_run.h"

namespace {

// Runs a small application whose menu items and status line keys send the same commands. main
// starts it inside a terminal session, and the overrides supply the menu bar and the status line.
// The base class sees each event first; the two demo commands it leaves over open a dialog or a
// message box, and the dialog's result is then reported in a message box.
constexpr uint16_t cmShowDialog = 1001;
constexpr uint16_t cmShowMessage = 1002;

class TDemoApp : public TApplication {
 public:
  // Setup() is called from this body because virtual calls made in the base constructor would not
  // reach the overrides below.
  TDemoApp() : TApplication(DeferSetup{}) { Setup(); }

  TMenuView* InitMenuBar() override {
    TRect r = GetExtent();
    r.b.y = r.a.y + 1;
    return new TMenuBar(
        r, NewMenu(NewSubMenu(
               "~D~emo", hcNoContext,
               NewMenu(NewItem("~D~ialog...", "F2", kbF2, cmShowDialog, hcNoContext,
                               NewItem("~M~essage...", "F3", kbF3, cmShowMessage, hcNoContext,
                                       NewLine(NewItem("E~x~it", "Alt+X", kbAltX, cmQuit,
                                                       hcNoContext))))))));
  }

  TStatusLine* InitStatusLine() override {
    TRect r = GetExtent();
    // The bottom edge is exclusive: in an extent of 25 rows this leaves just row 24.
    r.a.y = r.b.y - 1;
    return new TStatusLine(
        r, NewStatusDef(0, 0xFFFF,
                        NewStatusKey("~F2~ Dialog", kbF2, cmShowDialog,
                                     NewStatusKey("~F3~ Message", kbF3, cmShowMessage,
                                                  NewStatusKey("~Alt+X~ Exit", kbAltX, cmQuit,
                                                               StdStatusKeys())))));
  }

  void HandleEvent(TEvent& event) override {
    TApplication::HandleEvent(event);
    // The base class may already have used up the event, so what it left is tested again here.
    if (event.What != evCommand) return;
    switch (event.message.command) {
      case cmShowDialog:
        ShowDialog();
        ClearEvent(event);
        break;
      case cmShowMessage:
        // Shown as written: no placeholder or hot-key mark is interpreted.
        MessageBox("\x03Message boxes show their text\r\x03"
                   "as it is: 100% ~verbatim~.",
                   mfInformation | mfOKButton);
        ClearEvent(event);
        break;
    }
  }

 private:
  void ShowDialog() {
    auto dialog = std::make_unique<TDialog>(TRect(0, 0, 44, 11), "Demo dialog");
    dialog->Options |= ofCentered;
    // The literal is split before "Enter" because E is a hex digit and would be read as part of
    // the \x03 escape.
    dialog->Insert(std::make_unique<TStaticText>(
        TRect(3, 2, 41, 5),
        "\x03This dialog has a default button (OK) and a normal one (Cancel).\r\x03"
        "Enter presses OK, Esc cancels."));
    dialog->Insert(
        std::make_unique<TButton>(TRect(8, 7, 18, 9), "O~K~", cmOK, bfDefault));
    dialog->Insert(
        std::make_unique<TButton>(TRect(24, 7, 36, 9), "~C~ancel", cmCancel, bfNormal));
    dialog->SelectNext(false);  // the focus on the first button
    // The run destroys the dialog, so ownership is released to it and only the returned command is
    // used afterwards.
    const uint16_t result = ExecuteDialog(dialog.release(), nullptr);
    // Any result other than cmOK is reported as Cancel.
    MessageBox(result == cmOK ? "\x03The dialog ended with OK." : "\x03The dialog ended with Cancel.",
               mfInformation | mfOKButton);
  }
};

}  // namespace

int main() {
  const int status = RunOnTerminal("example_demo", [] {
    TDemoApp app;
    app.Run();
    return 0;
  });
  return status == kNoTerminal ? 1 : status;
}
