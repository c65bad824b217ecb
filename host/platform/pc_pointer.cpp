/*
 * Keeps the mouse state that window events update and the program's calls read, and takes the
 * joystick straight from SDL. Calls that read the mouse pump the display first, if there is one,
 * so waiting events are counted before the state is handed out. Presses and wheel notches add up
 * until read, and reading sets them back to zero.
 */
#include "host/platform/pc_pointer.h"

#include "host/platform/vga_display.h"

#include <SDL.h>

#include <algorithm>

namespace lyrovane {

PcPointer::~PcPointer()
{
    if (joystick_) {
        SDL_JoystickClose(joystick_);
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    }
}

bool PcPointer::mouse_reset()
{
    if (!display_ || !display_->is_open())
        return false;
    // The driver's reset puts the pointer in the middle and releases the buttons.
    x_ = 160;
    y_ = 100;
    buttons_ = 0;
    return true;
}

void PcPointer::mouse_read(uint16_t& buttons, int16_t& x, int16_t& y)
{
    if (display_)
        display_->pump();
    buttons = buttons_;
    x = x_;
    y = y_;
}

void PcPointer::mouse_move(int16_t x, int16_t y)
{
    x_ = static_cast<int16_t>(std::clamp<int>(x, 0, kVgaWidth - 1));
    y_ = static_cast<int16_t>(std::clamp<int>(y, 0, kVgaHeight - 1));
    if (display_)
        display_->warp_mouse(x_, y_);
}

void PcPointer::on_motion(int x, int y)
{
    x_ = static_cast<int16_t>(std::clamp(x, 0, kVgaWidth - 1));
    y_ = static_cast<int16_t>(std::clamp(y, 0, kVgaHeight - 1));
}

void PcPointer::on_button(int sdl_button, bool down)
{
    const uint16_t bit = sdl_button == SDL_BUTTON_LEFT ? 1 : sdl_button == SDL_BUTTON_RIGHT ? 2 : 0;
    // Only a change from up to down counts, so a repeated down event adds nothing. A click pressed
    // and released between two reads still shows in presses_, though its bit in buttons_ is clear
    // again.
    if (down && bit == 1 && !(buttons_ & 1)) {
        ++presses_;
        press_x_ = x_;
        press_y_ = y_;
    }
    buttons_ = static_cast<uint16_t>(down ? buttons_ | bit : buttons_ & ~bit);
}

uint16_t PcPointer::mouse_presses(int16_t& x, int16_t& y)
{
    if (display_)
        display_->pump();
    const uint16_t n = presses_;
    presses_ = 0;
    x = press_x_;
    y = press_y_;
    return n;
}

int16_t PcPointer::mouse_wheel()
{
    if (display_)
        display_->pump();
    const int16_t n = wheel_;
    wheel_ = 0;
    return n;
}

bool PcPointer::open_joystick()
{
    if (joystick_)
        return true;
    if (joystick_tried_)
        return false;
    // One attempt per object: after a failure, a joystick connected later is not looked for.
    joystick_tried_ = true;
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0)
        return false;
    if (SDL_NumJoysticks() > 0)
        joystick_ = SDL_JoystickOpen(0);
    // Balances the init above, since the destructor quits the subsystem only when a joystick is
    // open.
    if (!joystick_)
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    return joystick_ != nullptr;
}

bool PcPointer::joystick_switches(uint8_t& switches)
{
    if (!open_joystick() || !SDL_JoystickGetAttached(joystick_))
        return false;
    SDL_JoystickUpdate();
    switches = 0xF0; // a switch reads 0 while pressed
    if (SDL_JoystickGetButton(joystick_, 0))
        switches &= ~0x10;
    if (SDL_JoystickGetButton(joystick_, 1))
        switches &= ~0x20;
    return true;
}

// Does not open the joystick itself, so both axes read 128 until joystick_switches has opened one.
// An axis value of -32768 becomes 0, 0 becomes 128 and 32767 becomes 255.
void PcPointer::joystick_position(int16_t& x, int16_t& y)
{
    x = y = 128;
    if (!joystick_)
        return;
    SDL_JoystickUpdate();
    x = static_cast<int16_t>((SDL_JoystickGetAxis(joystick_, 0) + 32768) >> 8);
    y = static_cast<int16_t>((SDL_JoystickGetAxis(joystick_, 1) + 32768) >> 8);
}

} // namespace lyrovane
