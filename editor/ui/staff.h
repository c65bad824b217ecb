// The editing screen: white, the grand staff, clefs and key signature at the
// start position, the elements from the view start in 30-pixel slots, the
// cursor mark and the picture strip at the bottom, drawn whole into the draw
// page and shown. Reads the editor state; writes only what a screen update
// reports (last shown element, cursor x, selection visible, key column).
#pragma once
#include <cstdint>
#include "editor/core/editor.h"
#include "gfx/gfx.h"

namespace lyrovane::ui {

// The glyph codes of the editor's font that the staff uses.
enum : char {
    G_FLAT = '!',
    G_SHARP = '#',
    G_HEAD_FILLED = '$',
    G_HEAD_HOLLOW = '%',
    G_TREBLE = '&',
    G_FLAGS2 = '(',
    G_FLAGS3 = ')',
    G_FLAG1 = '*',
    G_FLAG1_DOWN = ',', // the stem below the head, its flags at the foot
    G_FLAGS2_DOWN = ';',
    G_FLAGS3_DOWN = '<',
    G_REST32 = '+',
    G_DOT = '.',
    G_DOTS2 = ':',
    G_REST16 = '=',
    G_BASS = '>',
    G_NATURAL = '@',
    G_REST_WHOLE = '[',
    G_REST_HALF = ']',
    G_CURSOR = '^',
    G_REST_QUARTER = '{',
    G_REST8 = '}',
};

inline constexpr int16_t kStripRow = 158;

// Draws and shows the screen (ends with SHOWPAGE). shift_flags: the BIOS
// shift flags now (bit 2 Ctrl highlights the whole chord at the cursor).
// strip: the 42-row picture at the bottom. notice: a short word shown for a
// moment above the strip (the preview's state), or null. Returns the last
// shown element.
// play_at: the element sounding (a line through both staves), or -1.
// cursor_mark false: no ^ (a page of the playback without the cursor).
uint16_t draw_staff(Editor& ed, gfx::Gfx& g, uint8_t shift_flags, gfx::Bytes strip, const char* notice = nullptr,
                    int32_t play_at = -1, bool cursor_mark = true);

// The playback line's palette entry: the brightest of the picker's green.
inline constexpr uint8_t kPlayLineColour = 71;

} // namespace lyrovane::ui
