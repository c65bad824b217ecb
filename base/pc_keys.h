// The PC's key codes as the BIOS keyboard service gives them: a character
// key is its code, an extended key is 0 and then its scan code. The numbers
// the programs' key tables are written in.
#pragma once
#include <cstdint>

namespace lyrovane {

// Keys that come as a character.
inline constexpr uint8_t kKeyBackspace = 0x08;
inline constexpr uint8_t kKeyTab = 0x09;
inline constexpr uint8_t kKeyCtrlEnter = 0x0A;
inline constexpr uint8_t kKeyEnter = 0x0D;
inline constexpr uint8_t kKeyEsc = 0x1B;
inline constexpr uint8_t kKeyCtrlBackspace = 0x7F;

// Scan codes of the extended keys.
inline constexpr uint8_t kKeyShiftTab = 0x0F;
inline constexpr uint8_t kKeyF1 = 0x3B; // F2 to F10 follow: 3Ch to 44h
inline constexpr uint8_t kKeyF2 = 0x3C;
inline constexpr uint8_t kKeyF3 = 0x3D;
inline constexpr uint8_t kKeyF4 = 0x3E;
inline constexpr uint8_t kKeyF5 = 0x3F;
inline constexpr uint8_t kKeyF6 = 0x40;
inline constexpr uint8_t kKeyF7 = 0x41;
inline constexpr uint8_t kKeyF8 = 0x42;
inline constexpr uint8_t kKeyF9 = 0x43;
inline constexpr uint8_t kKeyF10 = 0x44;
inline constexpr uint8_t kKeyHome = 0x47;
inline constexpr uint8_t kKeyUp = 0x48;
inline constexpr uint8_t kKeyPgUp = 0x49;
inline constexpr uint8_t kKeyLeft = 0x4B;
inline constexpr uint8_t kKeyCentre = 0x4C; // keypad 5
inline constexpr uint8_t kKeyRight = 0x4D;
inline constexpr uint8_t kKeyEnd = 0x4F;
inline constexpr uint8_t kKeyDown = 0x50;
inline constexpr uint8_t kKeyPgDn = 0x51;
inline constexpr uint8_t kKeyIns = 0x52;
inline constexpr uint8_t kKeyDel = 0x53;
inline constexpr uint8_t kKeyShiftF1 = 0x54; // to Shift+F10, 5Dh
inline constexpr uint8_t kKeyCtrlF1 = 0x5E; // to Ctrl+F10, 67h
inline constexpr uint8_t kKeyAltF1 = 0x68; // to Alt+F10, 71h
inline constexpr uint8_t kKeyCtrlLeft = 0x73;
inline constexpr uint8_t kKeyCtrlRight = 0x74;
inline constexpr uint8_t kKeyCtrlEnd = 0x75;
inline constexpr uint8_t kKeyCtrlPgDn = 0x76;
inline constexpr uint8_t kKeyCtrlHome = 0x77;
inline constexpr uint8_t kKeyCtrlPgUp = 0x84;
inline constexpr uint8_t kKeyCtrlUp = 0x8D;
inline constexpr uint8_t kKeyCtrlCentre = 0x8F;
inline constexpr uint8_t kKeyCtrlDown = 0x91;
inline constexpr uint8_t kKeyCtrlIns = 0x92;
inline constexpr uint8_t kKeyCtrlDel = 0x93;
inline constexpr uint8_t kKeyAltHome = 0x97;
inline constexpr uint8_t kKeyAltUp = 0x98;
inline constexpr uint8_t kKeyAltPgUp = 0x99;
inline constexpr uint8_t kKeyAltLeft = 0x9B;
inline constexpr uint8_t kKeyAltRight = 0x9D;
inline constexpr uint8_t kKeyAltEnd = 0x9F;
inline constexpr uint8_t kKeyAltDown = 0xA0;
inline constexpr uint8_t kKeyAltPgDn = 0xA1;
inline constexpr uint8_t kKeyAltIns = 0xA2;
inline constexpr uint8_t kKeyAltDel = 0xA3;
inline constexpr uint8_t kKeyAltV = 0x2F; // Alt and a letter: the letter's scan code
inline constexpr uint8_t kKeyF11 = 0x85;
inline constexpr uint8_t kKeyF12 = 0x86;
inline constexpr uint8_t kKeyShiftF11 = 0x87;
inline constexpr uint8_t kKeyShiftF12 = 0x88;
inline constexpr uint8_t kKeyCtrlF11 = 0x89;
inline constexpr uint8_t kKeyAltF11 = 0x8B;
inline constexpr uint8_t kKeyCtrlTab = 0x94;

} // namespace lyrovane
