// Events, event classes, key codes and the framework's standard commands.
#pragma once

#include <cstdint>

#include "platform/keys.h"
#include "tui/objects.h"

// Event classes (TEvent::What).
constexpr uint16_t evNothing = 0x0000;
constexpr uint16_t evMouseDown = 0x0001;
constexpr uint16_t evMouseUp = 0x0002;
constexpr uint16_t evMouseMove = 0x0004;
constexpr uint16_t evMouseAuto = 0x0008;
constexpr uint16_t evKeyDown = 0x0010;
constexpr uint16_t evCommand = 0x0100;
constexpr uint16_t evBroadcast = 0x0200;
constexpr uint16_t evMouse = 0x000F;
constexpr uint16_t evKeyboard = 0x0010;
constexpr uint16_t evMessage = 0xFF00;

// Mouse buttons and flags.
constexpr uint8_t mbLeftButton = 0x01;
constexpr uint8_t mbRightButton = 0x02;
constexpr uint8_t mbMiddleButton = 0x04;
constexpr uint8_t meMouseMoved = 0x01;
constexpr uint8_t meDoubleClick = 0x02;

// Alt+character and back: 'X' -> kbAltX, kbAlt3 -> '3'; 0 when there is none.
uint16_t GetAltCode(char c);
char GetAltChar(uint16_t keyCode);
// The character of a label between its first pair of '~' marks, upper-cased; 0 if none.
char HotKey(const char* s);
// Whether a typed character is the hot key hot: letters in either case, never
// a character beyond ASCII.
bool IsHotChar(char32_t typed, char hot);

// Standard commands.
constexpr uint16_t cmValid = 0, cmQuit = 1, cmError = 2, cmMenu = 3, cmClose = 4, cmZoom = 5,
                   cmResize = 6, cmNext = 7, cmPrev = 8, cmHelp = 9, cmOK = 10, cmCancel = 11,
                   cmYes = 12, cmNo = 13, cmDefault = 14;
// Broadcasts of the framework.
constexpr uint16_t cmReceivedFocus = 50, cmReleasedFocus = 51, cmCommandSetChanged = 52,
                   cmScrollBarChanged = 53, cmScrollBarClicked = 54, cmSelectWindowNum = 55,
                   cmRecordHistory = 60, cmGrabDefault = 61, cmReleaseDefault = 62;

struct TEvent {
  uint16_t What = evNothing;
  struct {
    uint8_t buttons = 0;
    uint8_t eventFlags = 0;
    TPoint where;  // global screen position
  } mouse;
  struct {
    uint16_t keyCode = 0;
    char32_t charCode = 0;  // the character typed, 0 for none
    uint8_t scanCode() const { return uint8_t(keyCode >> 8); }
    uint8_t shift = 0;
  } keyDown;
  struct {
    uint16_t command = 0;
    void* infoPtr = nullptr;
  } message;
};

// A command event: command, with info in message.infoPtr.
inline TEvent CommandEvent(uint16_t command, void* info = nullptr) {
  TEvent e;
  e.What = evCommand;
  e.message.command = command;
  e.message.infoPtr = info;
  return e;
}

// Whether a key event presses the hot key hot of a control: Alt with it, or,
// when the character alone counts (the control has the focus, or the event
// is in its owner's post-process phase), the character typed on its own.
bool IsHotKey(const TEvent& event, char hot, bool alone);
