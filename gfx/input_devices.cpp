// Mouse and joystick turned into four direction flags and two buttons.
#include "gfx/gfx.h"

namespace lyrovane::gfx {

// Finds the devices and sets the thresholds GETINTERFACE compares with. Until a device is found
// here its flag stays 0 and it is not read.
void Gfx::INITINTERFACE()
{
    JSFLAG = 0;
    MOUSEFLAG = 0;
    if (!pointer_)
        return;
    uint8_t switches = 0;
    if (pointer_->joystick_switches(switches)) {
        int16_t x = 0, y = 0;
        pointer_->joystick_position(x, y);
        JSFLAG = 1;
        const auto ux = static_cast<uint16_t>(x);
        const auto uy = static_cast<uint16_t>(y);
        // The position read now counts as the centre, so the stick must be at rest. A quarter
        // either way is the dead zone: a reading of 100 gives 75 and 125.
        JOYSTICKXMAX = static_cast<int16_t>(ux + ux / 4);
        JOYSTICKXMIN = static_cast<int16_t>(ux - ux / 4);
        JOYSTICKYMAX = static_cast<int16_t>(uy + uy / 4);
        JOYSTICKYMIN = static_cast<int16_t>(uy - uy / 4);
    }
    if (!pointer_->mouse_reset())
        return;
    MOUSEFLAG = 1;
    // Put the pointer at mid-screen; the thresholds lie 20 to each side of it.
    pointer_->mouse_move(160, 100);
    MOUSEXMAX = 180;
    MOUSEXMIN = 140;
    MOUSEYMAX = 120;
    MOUSEYMIN = 80;
}

// Only raises flags, never clears them, so mouse and joystick add up. A position exactly on a
// threshold counts as a direction.
void Gfx::set_flags(int16_t x, int16_t y, int16_t xmin, int16_t xmax, int16_t ymin, int16_t ymax)
{
    if (x >= xmax)
        RIGHTARROWFLAG = 1;
    if (x <= xmin)
        LEFTARROWFLAG = 1;
    if (y >= ymax)
        DOWNARROWFLAG = 1;
    if (y <= ymin)
        UPARROWFLAG = 1;
}

void Gfx::GETINTERFACE()
{
    // With KBFLAG at 1 the flags already set are kept, and the devices can only add to them.
    if (KBFLAG != 1) {
        UPARROWFLAG = DOWNARROWFLAG = LEFTARROWFLAG = RIGHTARROWFLAG = 0;
        BUTTON1 = BUTTON2 = 0;
    }
    if (!pointer_)
        return;
    if (MOUSEFLAG == 1) {
        uint16_t buttons = 0;
        pointer_->mouse_read(buttons, MOUSEX, MOUSEY);
        set_flags(MOUSEX, MOUSEY, MOUSEXMIN, MOUSEXMAX, MOUSEYMIN, MOUSEYMAX);
        if (buttons & 1)
            BUTTON1 = 1;
        if (buttons & 2)
            BUTTON2 = 1;
    }
    if (JSFLAG == 1) {
        uint8_t switches = 0;
        if (!pointer_->joystick_switches(switches))
            return;
        // The switch bits are 0 while a button is pressed, the opposite of the mouse's.
        if (!(switches & 0x10))
            BUTTON1 = 1;
        if (!(switches & 0x20))
            BUTTON2 = 1;
        pointer_->joystick_position(JOYSTICKX, JOYSTICKY);
        set_flags(JOYSTICKX, JOYSTICKY, JOYSTICKXMIN, JOYSTICKXMAX, JOYSTICKYMIN, JOYSTICKYMAX);
    }
}

} // namespace lyrovane::gfx
