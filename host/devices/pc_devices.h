// What the graphics library sees of the PC: the VGA in its two-page 256-colour
// mode, the keyboard as the BIOS buffers it, the mouse driver and the BIOS
// joystick service. Pure interfaces: the SDL pieces implement them, tests put
// in-memory fakes in their place.
#pragma once
#include "host/devices/text_screen.h"

#include <cstdint>

namespace lyrovane {

// 320x200, one byte a pixel, row after row (the planes are not kept apart).
constexpr int kVgaWidth = 320;
constexpr int kVgaHeight = 200;
constexpr int kVgaPageBytes = kVgaWidth * kVgaHeight;

class VideoDevice {
public:
    virtual ~VideoDevice() = default;
    // Page 0 or 1: kVgaPageBytes bytes, stable for the device's life.
    virtual uint8_t* page(int n) = 0;
    // Graphics mode clears both pages to 0; text mode shows nothing of them.
    virtual void set_graphics_mode(bool graphics) = 0;
    // count entries of three 6-bit components from first on (the DAC's
    // auto-incrementing index); entries past 255 are dropped.
    virtual void write_palette(int first, const uint8_t* rgb, int count) = 0;
    // The page the display starts at from the next refresh on.
    virtual void set_display_page(int n) = 0;
    // Returns at the start of the next vertical retrace (70 per second).
    virtual void wait_retrace() = 0;
};

// The BIOS keyboard: plain keys read as their character, extended keys as 0
// then the scan code. The shift flags (INT 16h 02h) are those the last key
// read was typed with: bit 0 right Shift, bit 1 left Shift, bit 2 Ctrl,
// bit 3 Alt.
class PcKeySource : public KeySource {
public:
    virtual uint8_t shift_flags() = 0;
};

// INT 33h and INT 15h 84h, as the library's input routines use them.
class PointerDevices {
public:
    virtual ~PointerDevices() = default;
    // Function 0: false when no mouse is there.
    virtual bool mouse_reset() = 0;
    // Function 3: bit 0 first button, bit 1 second; the position.
    virtual void mouse_read(uint16_t& buttons, int16_t& x, int16_t& y) = 0;
    // Function 4.
    virtual void mouse_move(int16_t x, int16_t y) = 0;
    // Function 5 for the first button: presses since the last call, and
    // where the last one was (a click shorter than a frame is not lost).
    virtual uint16_t mouse_presses(int16_t& x, int16_t& y)
    {
        x = y = 0;
        return 0;
    }
    // The wheel's notches since the last call, away from the user positive.
    virtual int16_t mouse_wheel() { return 0; }
    // DX = 0: false (carry set) without joystick support; bits 4 and 5 are
    // joystick A's buttons, 0 while pressed.
    virtual bool joystick_switches(uint8_t& switches) = 0;
    // DX = 1: joystick A's position in the BIOS's counts.
    virtual void joystick_position(int16_t& x, int16_t& y) = 0;
};

} // namespace lyrovane
