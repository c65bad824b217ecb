// The staff drawing. The layout (x from 15, 90 pixels for the start position,
// 30 per element, nothing from x = 300 on) is the one of
// Editor::last_fitting_element and Editor::update_screen_state; the three
// must move together.
#include "editor/ui/staff.h"

#include <algorithm>
#include <cstdlib>

namespace lyrovane::ui {

namespace {

constexpr int kFirstX = 15;
constexpr int kStartWidth = 90;
constexpr int kSlotWidth = 30;
constexpr int kRightEnd = 300;
constexpr int kLineShade = 35;
// The key signature's accidentals: one column each from x = 30.
constexpr int kKeyX = 30;
constexpr int kKeyStep = 8;
// The notice's place: right-aligned in the white band under the bass staff.
constexpr int kNoticeRight = 312;
constexpr int16_t kNoticeRow = 124; // lines use the brightest entry of a glyph colour

void glyph(gfx::Gfx& g, char c, int x, int y, int colour)
{
    const char text[2] = {c, 0};
    g.CFONTPRINT(text, int16_t(x), int16_t(y), colour);
}

void bar(gfx::Gfx& g, int x, int colour)
{
    g.VLINE(int16_t(x), 42, 60, colour + kLineShade);
}

// Rows of the glyphs' reference: the head row of the treble staff's middle
// line (B4) and of the bass staff's (D3); a head at row 59 (middle C) or
// above is on the treble staff.
constexpr int kTrebleMiddle = 41;
constexpr int kBassMiddle = 77;
constexpr int kLowestTreble = 59;
constexpr int kBassBelow = 36;
constexpr int kTrebleRest = 38;

// Up or down, by the head (top or bottom row) farthest from its staff's
// middle line; on the line counts as above.
bool stem_down(int top, int bottom)
{
    auto above = [](int y) { return (y <= kLowestTreble ? kTrebleMiddle : kBassMiddle) - y; };
    const int a = above(top), b = above(bottom);
    return (std::abs(a) >= std::abs(b) ? a : b) >= 0;
}

bool is_plain_duration(uint8_t d)
{
    return d == 1 || d == 2 || d == 4 || d == 8 || d == 16 || d == 32;
}

// One pass over the elements from the view start.
struct StaffPass {
    Editor& ed;
    gfx::Gfx& g;
    bool highlight = false; // Ctrl: the whole chord at the cursor blinks
    uint32_t hl_first = 0, hl_last = 0;

    void clefs_and_key(int colour)
    {
        glyph(g, G_TREBLE, 2, 38, 0);
        glyph(g, G_BASS, 2, 74, 0);
        glyph(g, G_DOTS2, 22, 80, 0);
        // The conventional order and places: sharps F C G D A E B from the
        // treble staff's top line, flats B E A D G C F from its middle line;
        // the bass staff the same two octaves down. Sharps come first when a
        // key holds both. Each staff reads its own octave of the key table
        // (treble the slots 65-76, bass 45-55), as a key file may differ.
        static constexpr int kSharpOrder[7] = {77, 72, 79, 74, 69, 76, 71};
        static constexpr int kFlatOrder[7] = {71, 76, 69, 74, 67, 72, 65};
        int columns = 0;
        for (int staff = 0; staff < 2; ++staff) {
            const int down = staff == 0 ? 0 : 24;
            int column = 0;
            for (int pass = 0; pass < 2; ++pass) {
                const int* order = pass == 0 ? kSharpOrder : kFlatOrder;
                for (int i = 0; i < 7; ++i) {
                    const int pitch = order[i] - down;
                    // The entry of this class in the staff's own octave.
                    const int home =
                        staff == 0 ? kKeySlotLow + (pitch - kKeySlotLow + 12) % 12 : 45 + (pitch - 45 + 12) % 12;
                    const int16_t k = ed.key_table[home];
                    if (k == 0 || (k == 1) != (pass == 0))
                        continue;
                    const int slot = kKeySlotLow + (pitch - kKeySlotLow + 24) % 12;
                    const bool selected = slot == ed.selected_key && ed.cursor == kStartPos;
                    glyph(g, k == 1 ? G_SHARP : G_FLAT, kKeyX + kKeyStep * column, ed.staff_pos[pitch],
                          selected ? ed.cursor_colour : colour);
                    ++column;
                }
            }
            columns = std::max(columns, column);
        }
        ed.key_column = int16_t(kKeyStep * columns);
    }

    // Head row of pitch q by the key table and the accidental mode, and the
    // accidental (0 for none) drawn left of it.
    struct Placement {
        int y;
        char accidental;
        int ax;
    };
    Placement place(int q, int x) const
    {
        const int s = ed.staff_pos[q];
        const int16_t* k = ed.key_table;
        if (s >= 0)
            return {s, k[q] != 0 ? char(G_NATURAL) : char(0), x - 8};
        if (k[q - 1] == 1)
            return {-s, 0, 0};
        if (k[q + 1] == -1)
            return {-s - 3, 0, 0};
        if (ed.accidental_mode == 255)
            return {-s - 3, G_FLAT, x - 12};
        return {-s, G_SHARP, x - 12};
    }

    void chord(uint32_t p, int x, int current)
    {
        uint32_t end = p; // the CHORD_END (or an end marker the stream lacks)
        while (ed.at(end) != CHORD_END && ed.at(end) != STREAM_END)
            ++end;
        const uint8_t d = ed.at(end + 1);

        // Ledger lines first, so that heads and accidentals lie over them.
        for (uint32_t q = p; q < end; ++q) {
            if (q == ed.cursor)
                ed.cursor_x = int16_t(x);
            // A code inside a chord (a damaged stream) is not a note.
            if (!is_pitch(ed.at(q)))
                continue;
            const int y = place(ed.at(q), x).y;
            if (y == 59)
                g.HLINE(int16_t(x - 6), 72, 18, 0);
            if (y < 26)
                for (int v = 23; v >= y; v -= 6)
                    g.HLINE(int16_t(x - 6), int16_t(v + 13), 18, 0);
            if (y > 92)
                for (int v = 95; v <= y; v += 6)
                    g.HLINE(int16_t(x - 6), int16_t(v + 13), 18, 0);
        }

        int top = 0, bottom = 0;
        bool any = false;
        for (uint32_t q = p; q < end; ++q) {
            const uint8_t pitch = ed.at(q);
            if (!is_pitch(pitch))
                continue;
            const int s = std::abs(ed.staff_pos[pitch]);
            if (!any || s < top)
                top = s;
            if (!any || s > bottom)
                bottom = s;
            any = true;

            const bool blinking =
                ed.blink_phase == 1 && (q == ed.cursor || (highlight && q >= hl_first && q <= hl_last));
            const int colour = blinking ? ed.highlight_colour : current;
            const Placement pl = place(pitch, x);
            glyph(g, d < 16 ? G_HEAD_FILLED : G_HEAD_HOLLOW, x, pl.y, colour);
            if (pl.accidental)
                glyph(g, pl.accidental, pl.ax, pl.y, colour);
            if (!is_plain_duration(d))
                glyph(g, G_DOT, x + 8, pl.y + 1, colour);
        }
        if (!any || d >= 32)
            return;

        // Stems never blink. A chord whose head farthest from its staff's
        // middle line lies on or above it has its stem down, from the left
        // of the heads, with its flags below (so the flags of high notes stay
        // on the screen); any other chord has it up, from the right.
        const int shade = current + kLineShade;
        if (stem_down(top, bottom)) {
            if (bottom != top)
                g.VLINE(int16_t(x), int16_t(top + 14), int16_t(bottom - top), shade);
            if (d < 8)
                glyph(g, d < 2 ? G_FLAGS3_DOWN : d < 4 ? G_FLAGS2_DOWN : G_FLAG1_DOWN, x, bottom + 14, current);
            else
                g.VLINE(int16_t(x), int16_t(bottom + 14), 15, shade);
            return;
        }
        if (bottom != top)
            g.VLINE(int16_t(x + 6), int16_t(top + 12), int16_t(bottom - top), shade);
        if (d < 8)
            glyph(g, d < 2 ? G_FLAGS3 : d < 4 ? G_FLAGS2 : G_FLAG1, x + 6, top - 9, current);
        else
            g.VLINE(int16_t(x + 6), int16_t(top - 2), 15, shade);
    }

    void rest(uint32_t p, int x, int colour)
    {
        const uint8_t d = ed.at(p + 1);
        const char c = d < 2 ? G_REST32
            : d < 4          ? G_REST16
            : d < 8          ? G_REST8
            : d < 16         ? G_REST_QUARTER
            : d < 32         ? G_REST_HALF
                             : G_REST_WHOLE;
        // The same place on each staff's own lines (the bass staff's top
        // line is 36 rows below the treble's).
        glyph(g, c, x, kTrebleRest, colour);
        glyph(g, c, x, kTrebleRest + kBassBelow, colour);
    }

    void repeat(int x, int side, int colour)
    {
        // side -1: the end mark (dots left), +1: the start mark (dots right).
        bar(g, x - side, colour);
        bar(g, x - 2 * side, colour);
        bar(g, x + side, colour);
        const int dots_x = side < 0 ? x - 5 : x + 3;
        glyph(g, G_DOTS2, dots_x, 80, colour);
        glyph(g, G_DOTS2, dots_x, 44, colour);
    }
};

} // namespace

uint16_t draw_staff(Editor& ed, gfx::Gfx& g, uint8_t shift_flags, gfx::Bytes strip, const char* notice)
{
    StaffPass pass{ed, g};
    if ((shift_flags & 4) && ed.on_pitch()) {
        // The chord holding the cursor, found from the start of the stream:
        // a duration byte can look like a pitch, so no walk backwards.
        uint32_t first = kStreamStart;
        for (;;) {
            const uint32_t next = ed.next_element(first);
            if (next == first || next > ed.cursor)
                break;
            first = next;
        }
        uint32_t last = first;
        while (ed.at(last + 1) != CHORD_END && ed.at(last + 1) != STREAM_END)
            ++last;
        pass.highlight = true;
        pass.hl_first = first;
        pass.hl_last = last;
    }

    ed.selection_visible = 0;
    g.BACKGROUND(255);
    g.BITMAPFS(strip, kStripRow);
    for (int k = 0; k <= 10; ++k)
        if (k != 5)
            g.HLINE(0, int16_t(42 + 6 * k), 320, 0);

    uint32_t p = ed.view_start;
    int x = kFirstX;
    uint16_t last = ed.cursor;
    // Byte 35 is track table, never music: the start position always draws.
    while (x < kRightEnd && (p == kStartPos || ed.at(p) != STREAM_END)) {
        last = uint16_t(p);
        int current = ed.normal_colour;
        if (ed.sel_start <= p && p < ed.sel_end) {
            current = ed.selection_colour;
            ed.selection_visible = 1;
        }
        int drawing = current;
        if (p == ed.cursor) {
            ed.cursor_x = int16_t(x);
            if (ed.blink_phase == 1)
                drawing = ed.highlight_colour;
        }

        const uint8_t b = ed.at(p);
        if (p == kStartPos) {
            pass.clefs_and_key(current); // the start position never blinks
            p = kStreamStart;
            x += kStartWidth;
            continue;
        }
        if (is_pitch(b))
            pass.chord(p, x, current);
        else if (b == CHORD_END)
            pass.rest(p, x, drawing);
        else if (b == BAR_LINE)
            bar(g, x, drawing);
        else if (b == REPEAT_END)
            pass.repeat(x, -1, drawing);
        else if (b == REPEAT_START)
            pass.repeat(x, +1, drawing);
        // Any other code is an empty slot.
        p = ed.next_element(p);
        x += kSlotWidth;
    }

    glyph(g, G_CURSOR, ed.cursor_x, ed.cursor_mark_y, ed.highlight_colour);
    if (notice)
        g.CFONTPRINT(notice, int16_t(kNoticeRight - g.FONTLENGTH(notice)), kNoticeRow, ed.normal_colour);
    g.SHOWPAGE();
    ed.last_shown = last;
    return last;
}

} // namespace lyrovane::ui
