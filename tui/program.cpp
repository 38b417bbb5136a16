// TProgram: the screen-wide group, the event source over the platform input,
// modal dialogs and windows, resizes and quitting, and the globals.
#include "tui/program.h"

#include <cstdint>

#include "platform/services.h"
#include "platform/signals.h"
#include "tui/menu.h"
#include "tui/palette.h"
#include "tui/screen_writer.h"
#include "tui/statusline.h"
#include "tui/window.h"

// Runs the program's screen-wide view and feeds it events. Setup creates and inserts the desktop,
// status line and menu bar, and the globals point at them until the destructor deletes them.
// GetEvent hands out queued events first, then a pending quit, then platform input, which
// ReadInput waits for and Translate converts. Input handled on the spot, such as a resize, yields
// no event and reading goes on. Dialogs and windows passed in become the program's to delete, even
// when they are refused.
TProgram* Application = nullptr;
TDesktop* Desktop = nullptr;
TMenuView* MenuBar = nullptr;
TStatusLine* StatusLine = nullptr;

namespace {

// Mouse timing, in hundredths of a second.
constexpr int32_t kDoubleClickCs = 30;
constexpr int32_t kFirstAutoCs = 40;
constexpr int32_t kAutoRepeatCs = 5;

TRect ScreenBounds() {
  const platform::Screen* s = platform::Current().screen;
  return s ? TRect(0, 0, s->Width(), s->Height()) : TRect(0, 0, 80, 25);
}

// a - b in hundredths, across midnight, in -half a day..half a day.
int32_t DiffCs(int32_t a, int32_t b) {
  // The remainder can still be nearly a day off, so it is folded to the nearer side. With a 5 past
  // midnight and b 10 before it, d is 15 minus a day, and adding the day gives 15.
  int32_t d = (a - b) % platform::kCsPerDay;
  if (d > platform::kCsPerDay / 2) d -= platform::kCsPerDay;
  if (d < -platform::kCsPerDay / 2) d += platform::kCsPerDay;
  return d;
}

int32_t AddCs(int32_t t, int32_t cs) { return (t + cs) % platform::kCsPerDay; }

}  // namespace

bool QuitPending() {
  return platform::QuitRequested() || (Application && Application->quitSeen_);
}

void HoldDisplay() { tvdraw::SetDisplayHeld(true); }

// Leaves the subviews unmade, so that a derived class can call Setup once its own part is
// constructed and its overrides of the Init hooks take effect.
TProgram::TProgram(DeferSetup) : TGroup(ScreenBounds()) {
  Application = this;
  State = sfVisible | sfSelected | sfFocused | sfModal | sfExposed;
  Options = 0;
  // setupDone_ is still false here, so this only picks AppPalette and draws nothing.
  SetScreenMode();
}

TProgram::TProgram() : TProgram(DeferSetup{}) { Setup(); }

TProgram::~TProgram() {
  // Nothing is drawn while the program takes itself apart.
  State &= uint16_t(~sfExposed);
  // Each global is cleared right after its view is deleted, so the destructors that follow find a
  // null pointer and not a dangling one.
  delete MenuBar;
  MenuBar = nullptr;
  delete StatusLine;
  StatusLine = nullptr;
  delete Desktop;
  Desktop = nullptr;
  if (Application == this) Application = nullptr;
  tvdraw::SetDisplayHeld(false);
}

void TProgram::Setup() {
  if (setupDone_) return;
  setupDone_ = true;
  tvdraw::DrawScope scope;
  // A hook may store its view in the global itself, return it, or both.
  if (TDesktop* d = InitDesktop()) Desktop = d;
  // A view that already has an owner was inserted by the hook, and must not be inserted twice.
  if (Desktop && !Desktop->Owner) Insert(Desktop);
  if (TStatusLine* s = InitStatusLine()) StatusLine = s;
  if (StatusLine && !StatusLine->Owner) Insert(StatusLine);
  if (TMenuView* m = InitMenuBar()) MenuBar = m;
  if (MenuBar && !MenuBar->Owner) Insert(MenuBar);
  DrawView();
}

TDesktop* TProgram::InitDesktop() {
  TRect r = GetExtent();
  // Leaves the top and bottom rows free: on an 80 x 25 screen the desktop covers rows 1 to 23.
  r.a.y += 1;
  r.b.y -= 1;
  return new TDesktop(r);
}

TStatusLine* TProgram::InitStatusLine() { return nullptr; }

TMenuView* TProgram::InitMenuBar() { return nullptr; }

// ---- Events ----

int32_t TProgram::NowCs() const {
  platform::Clock* c = platform::Current().clock;
  return c ? c->ReadCs() : platform::SystemClock().ReadCs();
}

// Returns false when the input was dealt with here or is ignored; the callers then read on.
bool TProgram::Translate(const platform::InputEvent& in, TEvent& event) {
  event = TEvent{};
  switch (in.kind) {
    case platform::InputEvent::Key:
      event.What = evKeyDown;
      event.keyDown.keyCode = in.keyCode;
      event.keyDown.charCode = in.ch;
      event.keyDown.shift = in.shift;
      return true;
    case platform::InputEvent::Resize:
      OnResize();
      return false;
    case platform::InputEvent::Quit:
      quitSeen_ = true;
      return false;
    case platform::InputEvent::Mouse:
      break;
    default:
      return false;
  }

  const TPoint where{in.x, in.y};
  event.mouse.where = where;
  event.mouse.buttons = in.buttons;
  switch (in.action) {
    case platform::InputEvent::Press: {
      const int32_t now = NowCs();
      // A press that names no button counts as the left one, since a zero buttons_ would switch
      // off the auto events.
      buttons_ = in.buttons ? in.buttons : mbLeftButton;
      event.What = evMouseDown;
      event.mouse.buttons = buttons_;
      // Presses at 100, 120 and 135 in one place: the second comes 20 later and is double, which
      // sets lastPressCs_ to -1, so the third is single.
      const bool twice = lastPressCs_ >= 0 && DiffCs(now, lastPressCs_) <= kDoubleClickCs &&
                         where == lastPressWhere_ && buttons_ == lastPressButtons_;
      if (twice) event.mouse.eventFlags = meDoubleClick;
      // A third quick click starts a new pair.
      lastPressCs_ = twice ? -1 : now;
      lastPressWhere_ = where;
      lastPressButtons_ = buttons_;
      nextAutoCs_ = AddCs(now, kFirstAutoCs);
      break;
    }
    case platform::InputEvent::Release:
      buttons_ = in.buttons;
      event.What = evMouseUp;
      break;
    case platform::InputEvent::Move:
      // Stored before the early return, so a move without buttons also ends the auto events if no
      // release arrived.
      buttons_ = in.buttons;
      // Nobody here follows the pointer without a button held.
      if (!in.buttons) return false;
      event.What = evMouseMove;
      event.mouse.eventFlags = meMouseMoved;
      break;
    default:
      return false;  // the wheel
  }
  lastWhere_ = where;
  return true;
}

void TProgram::ReadInput(TEvent& event) {
  platform::Input* input = platform::Current().input;
  Idle();
  for (;;) {
    // Tested on each pass, because Translate may have just set quitSeen_ and returned false.
    if (QuitPending()) {
      event = CommandEvent(cmQuit);
      return;
    }
    int timeout = -1;
    if (buttons_) {
      const int32_t left = DiffCs(nextAutoCs_, NowCs());
      // Hundredths become thousandths: 40 left gives a timeout of 400. An overdue auto event gives
      // 0.
      timeout = left > 0 ? int(left) * 10 : 0;
    }
    platform::InputEvent in;
    if (!input || !input->Read(in, timeout)) {
      event = TEvent{};
      // The read may also end before the auto event is due; the caller then gets an empty event.
      if (buttons_ && DiffCs(NowCs(), nextAutoCs_) >= 0) {
        event.What = evMouseAuto;
        event.mouse.where = lastWhere_;
        event.mouse.buttons = buttons_;
        // Counted from now, not from the missed due time, so a slow handler is not followed by a
        // burst of auto events.
        nextAutoCs_ = AddCs(NowCs(), kAutoRepeatCs);
      }
      return;
    }
    if (Translate(in, event)) return;
  }
}

void TProgram::GetEvent(TEvent& event) {
  // Once per pass: what the last handler drew goes to the display.
  tvdraw::Flush();
  if (!pending_.empty()) {
    event = pending_.front();
    pending_.pop_front();
  } else if (QuitPending()) {
    event = CommandEvent(cmQuit);
  } else {
    ReadInput(event);
  }
  if (!StatusLine) return;
  TView* status = StatusLine;
  // The status line sees every key before the caller does, but a mouse press only when it is the
  // first view found under the pointer.
  const bool forStatus =
      event.What == evKeyDown ||
      (event.What == evMouseDown &&
       FirstThat([&](TView* p) { return p->ContainsMouse(event); }) == status);
  if (forStatus) status->HandleEvent(event);
}

void TProgram::PutEvent(TEvent& event) { pending_.push_back(event); }

bool TProgram::HasPendingEvent() {
  if (!pending_.empty()) return true;
  platform::Input* input = platform::Current().input;
  if (!input) return false;
  for (;;) {
    platform::InputEvent in;
    if (!input->Read(in, 0)) return false;
    TEvent event;
    if (Translate(in, event)) {
      // The input is already consumed, so its event is queued for GetEvent to return later.
      pending_.push_back(event);
      return true;
    }
    // A quit is not reported as an event here; GetEvent turns it into cmQuit once the queue is
    // empty.
    if (quitSeen_) return false;
  }
}

void TProgram::HandleEvent(TEvent& event) {
  if (event.What == evKeyDown && Desktop) {
    // Alt+1..Alt+9 select the window of that number; without one the key goes on.
    const char c = GetAltChar(event.keyDown.keyCode);
    // The number itself travels in the pointer argument, 3 for Alt+3, and must not be
    // dereferenced.
    if (c >= '1' && c <= '9' &&
        Message(Desktop, evBroadcast, cmSelectWindowNum,
                reinterpret_cast<void*>(static_cast<intptr_t>(c - '0'))))
      ClearEvent(event);
  }
  TGroup::HandleEvent(event);
  if (event.What == evCommand && event.message.command == cmQuit) {
    EndModal(cmQuit);
    ClearEvent(event);
  }
}

void TProgram::EventError(TEvent&) {}

void TProgram::Idle() {
  if (StatusLine) StatusLine->Update();
  if (CommandSetChanged) {
    // Cleared before the broadcast, so a change made by a receiver is kept for the next Idle.
    CommandSetChanged = false;
    Message(this, evBroadcast, cmCommandSetChanged, nullptr);
  }
}

const TPalette* TProgram::GetPalette() const {
  switch (AppPalette) {
    case apBlackWhite:
      return &AppBlackWhitePalette();
    case apMonochrome:
      return &AppMonochromePalette();
    default:
      return &AppColorPalette();
  }
}

// ---- Running ----

void TProgram::Run() {
  // A modal state ended by any command other than cmQuit just starts again, unless a quit is
  // pending.
  do {
    Execute();
  } while (EndState != cmQuit && !QuitPending());
}

// Takes ownership of p, which is gone on return. Any result but cmCancel, cmQuit included, copies
// the dialog's values back to data.
uint16_t TProgram::ExecuteDialog(TDialog* p, void* data) {
  if (!ValidView(p)) return cmCancel;
  if (data) p->SetData(data);
  const uint16_t result = Desktop ? Desktop->ExecView(p) : ExecView(p);
  if (data && result != cmCancel) p->GetData(data);
  delete p;
  return result;
}

TWindow* TProgram::InsertWindow(TWindow* p) {
  if (!ValidView(p)) return nullptr;
  if (!Desktop) {
    delete p;
    return nullptr;
  }
  Desktop->Insert(p);
  return p;
}

// Deletes a view that fails its check, so a caller that gets nullptr must not touch p again.
TView* TProgram::ValidView(TView* p) {
  if (!p) return nullptr;
  if (!p->Valid(cmValid)) {
    delete p;
    return nullptr;
  }
  return p;
}

void TProgram::SetScreenMode() {
  const platform::Screen* s = platform::Current().screen;
  const platform::ColorMode mode = s ? s->Colors() : platform::ColorMode::Color;
  AppPalette = mode == platform::ColorMode::Monochrome   ? apMonochrome
               : mode == platform::ColorMode::BlackWhite ? apBlackWhite
                                                         : apColor;
  if (setupDone_) Redraw();
}

// Called from Translate, so the layout may change while input is read, even from HasPendingEvent.
void TProgram::OnResize() {
  platform::Screen* s = platform::Current().screen;
  if (!s) return;
  tvdraw::DrawScope scope;
  s->Invalidate();
  ChangeBounds(TRect(0, 0, s->Width(), s->Height()));
}
