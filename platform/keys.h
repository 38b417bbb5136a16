// PC key codes and shift bits: what the key decoder produces and the
// framework's key events carry.
#pragma once

#include <cstdint>

// Shift state bits (TEvent::keyDown.shift).
constexpr uint8_t kbShift = 0x03;
// Ctrl and Alt take one bit each and kbShift two, without overlap, so states can be combined with
// |: Ctrl+Alt is 0x0C.
constexpr uint8_t kbCtrlShift = 0x04;
constexpr uint8_t kbAltShift = 0x08;

// Key codes: scan code in the high byte, character in the low byte.
constexpr uint16_t kbNoKey = 0x0000;
constexpr uint16_t kbEsc = 0x011B;
constexpr uint16_t kbBack = 0x0E08;
constexpr uint16_t kbTab = 0x0F09;
// Same scan code as Tab; the zero low byte is what tells them apart.
constexpr uint16_t kbShiftTab = 0x0F00;
constexpr uint16_t kbEnter = 0x1C0D;
constexpr uint16_t kbCtrlEnter = 0x1C0A;
constexpr uint16_t kbSpace = 0x3920;
// The decoder computes these from 0x3B upward, so the values must stay consecutive.
constexpr uint16_t kbF1 = 0x3B00, kbF2 = 0x3C00, kbF3 = 0x3D00, kbF4 = 0x3E00, kbF5 = 0x3F00,
                   kbF6 = 0x4000, kbF7 = 0x4100, kbF8 = 0x4200, kbF9 = 0x4300, kbF10 = 0x4400;
// These match the decoder's shifted runs: 0x54 + 5, 0x5E + 4 and 0x68 + 2.
constexpr uint16_t kbShiftF6 = 0x5900, kbCtrlF5 = 0x6200, kbAltF3 = 0x6A00;
constexpr uint16_t kbHome = 0x4700, kbUp = 0x4800, kbPgUp = 0x4900, kbLeft = 0x4B00,
                   kbRight = 0x4D00, kbEnd = 0x4F00, kbDown = 0x5000, kbPgDn = 0x5100,
                   kbIns = 0x5200, kbDel = 0x5300;
// No fixed offset leads here from the plain keys (Left is 0x28 higher, Right 0x27), so each is
// listed.
constexpr uint16_t kbCtrlLeft = 0x7300, kbCtrlRight = 0x7400, kbCtrlEnd = 0x7500,
                   kbCtrlPgDn = 0x7600, kbCtrlHome = 0x7700, kbCtrlPgUp = 0x8400;
// AltKeyCode adds the digit to kbAlt1, so 1 to 9 must stay in sequence.
constexpr uint16_t kbAlt1 = 0x7800, kbAlt2 = 0x7900, kbAlt3 = 0x7A00, kbAlt4 = 0x7B00,
                   kbAlt5 = 0x7C00, kbAlt6 = 0x7D00, kbAlt7 = 0x7E00, kbAlt8 = 0x7F00,
                   kbAlt9 = 0x8000, kbAlt0 = 0x8100;
// Each letter's code is its key's scan code with a zero low byte, which AltKeyCode computes rather
// than looks up here. kbAltSpace does not follow from the space bar's 0x39 and needs its own case
// there.
constexpr uint16_t kbAltQ = 0x1000, kbAltW = 0x1100, kbAltE = 0x1200, kbAltR = 0x1300,
                   kbAltT = 0x1400, kbAltY = 0x1500, kbAltU = 0x1600, kbAltI = 0x1700,
                   kbAltO = 0x1800, kbAltP = 0x1900, kbAltA = 0x1E00, kbAltS = 0x1F00,
                   kbAltD = 0x2000, kbAltF = 0x2100, kbAltG = 0x2200, kbAltH = 0x2300,
                   kbAltJ = 0x2400, kbAltK = 0x2500, kbAltL = 0x2600, kbAltZ = 0x2C00,
                   kbAltX = 0x2D00, kbAltC = 0x2E00, kbAltV = 0x2F00, kbAltB = 0x3000,
                   kbAltN = 0x3100, kbAltM = 0x3200, kbAltSpace = 0x0200;
