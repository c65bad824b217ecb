// SDL's key events as a PC keyboard gives them, for both windows (the VGA
// window and setup's text window): one mapping from an SDL press to its PC
// code, and one routing of key and text events into a PcKeyboard.
#pragma once
#include "host/platform/pc_keyboard.h"

#include <cstdint>

union SDL_Event;

namespace lyrovane {

// The PC code of an SDL key press (SDL scancode, keycode and modifier state
// of the event itself). Keypad keys go by Num Lock and Shift, as on a PC.
PcKey map_pc_key(int sdl_scancode, int32_t sdl_keycode, uint16_t sdl_mod);
// The BIOS shift flags of an SDL modifier state.
uint8_t pc_shift_flags(uint16_t sdl_mod);

enum class KeyEvent {
    other, // not a key event: the window's own business
    taken, // a press, release or text, now in the keyboard
    fullscreen, // Alt+Enter: the window toggles full screen
};
// Hands a key, release or text event to the keyboard (with the held shift
// flags); any other event ends the text that belongs to the last press.
KeyEvent feed_keyboard(PcKeyboard& keyboard, const SDL_Event& event);

} // namespace lyrovane
