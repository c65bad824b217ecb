// The mouse driver and the BIOS joystick service for the graphics library,
// through SDL. The mouse reports screen pixels, 0..319 and 0..199, of the
// pointer over the picture (clamped at its edges); there is a mouse while
// the display's window is open. The joystick is SDL's first one; its axes
// read 0..255 (128 at rest), its first two buttons are switch bits 4 and 5.
// Main thread only.
#pragma once
#include "host/devices/pc_devices.h"

#include <cstdint>

struct _SDL_Joystick;

namespace lyrovane {

class VgaDisplay;

class PcPointer : public PointerDevices {
public:
    explicit PcPointer(VgaDisplay* display) : display_(display) {}
    ~PcPointer() override;
    PcPointer(const PcPointer&) = delete;
    PcPointer& operator=(const PcPointer&) = delete;

    bool mouse_reset() override;
    void mouse_read(uint16_t& buttons, int16_t& x, int16_t& y) override;
    void mouse_move(int16_t x, int16_t y) override;
    uint16_t mouse_presses(int16_t& x, int16_t& y) override;
    int16_t mouse_wheel() override;
    bool joystick_switches(uint8_t& switches) override;
    void joystick_position(int16_t& x, int16_t& y) override;

    // From the window's events: screen pixels, buttons 1 (left) and 3 (right).
    void on_motion(int x, int y);
    void on_button(int sdl_button, bool down);
    void on_wheel(int notches) { wheel_ = static_cast<int16_t>(wheel_ + notches); }

private:
    bool open_joystick();

    VgaDisplay* display_;
    int16_t x_ = 160, y_ = 100;
    uint16_t buttons_ = 0;
    uint16_t presses_ = 0;
    int16_t press_x_ = 0, press_y_ = 0;
    int16_t wheel_ = 0;
    _SDL_Joystick* joystick_ = nullptr;
    bool joystick_tried_ = false;
};

} // namespace lyrovane
