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
constexpr int kRightEnd = 300;
constexpr int kLineShade = 35;
// The key signature's accidentals, each a column of its own width from
// x = 26 (past the bass clef's dots): seven sharps end before the first
// element's accidentals.
constexpr int kKeyX = 26;
constexpr int kSharpStep = 10; // the glyph's 11 columns, the bars' tips touching
constexpr int kFlatStep = 7;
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
constexpr int kTrebleRepeatDots = 50;
constexpr int16_t kPlayLineTop = 34;
constexpr int16_t kPlayLineRows = 76;
constexpr int kBassRepeatDots = 86;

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
        int width = 0;
        for (int staff = 0; staff < 2; ++staff) {
            const int down = staff == 0 ? 0 : 24;
            int at = 0;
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
                    glyph(g, k == 1 ? G_SHARP : G_FLAT, kKeyX + at, ed.staff_pos[pitch],
                          selected ? ed.cursor_colour : colour);
                    at += k == 1 ? kSharpStep : kFlatStep;
                }
            }
            width = std::max(width, at);
        }
        ed.key_column = int16_t(width);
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

    // Where each head of a chord goes: a head a second (or less) from the
    // one laid out before it steps to the other side of the stem, and the
    // accidentals stand in columns, the nearest column first, so that none
    // stands on another (a seventh apart share one).
    struct Head {
        uint32_t q = 0;
        Placement pl{};
        int dx = 0; // 0, or +-kHeadShift beside the stem
        int ax = 0; // the accidental's x
    };
    static constexpr int kMaxLaidOut = 32; // more heads are drawn unshifted
    static constexpr int kHeadShift = 6;
    static constexpr int kStackRows = 15; // a sixth: accidentals clear each other
    static constexpr int kAccidentalColumns = 2;
    static constexpr int kColumnStep = 9;
    static constexpr int kStemGap = 2; // an accidental clear of a stem down
    Head heads[kMaxLaidOut] = {};
    int order[kMaxLaidOut] = {};

    // Lays out the heads of the chord p..end; the count laid out.
    int lay_out(uint32_t p, uint32_t end, int x, bool down)
    {
        int n = 0;
        for (uint32_t q = p; q < end && n < kMaxLaidOut; ++q)
            if (is_pitch(ed.at(q))) {
                heads[n] = Head{q, place(ed.at(q), x), 0, 0};
                order[n] = n;
                ++n;
            }
        // Top to bottom by row, buffer order among equal rows.
        std::stable_sort(order, order + n, [&](int a, int b) { return heads[a].pl.y < heads[b].pl.y; });
        // Stem up: from the bottom head up, the upper of a second goes
        // right; stem down: from the top head down, the lower goes left.
        bool prev_shifted = true;
        int prev_y = 0;
        for (int i = 0; i < n; ++i) {
            Head& h = heads[order[down ? i : n - 1 - i]];
            const bool close = i > 0 && std::abs(h.pl.y - prev_y) < 6;
            if (close && !prev_shifted)
                h.dx = down ? -kHeadShift : kHeadShift;
            prev_shifted = h.dx != 0;
            prev_y = h.pl.y;
        }
        bool any_left = false;
        for (int i = 0; i < n; ++i)
            any_left |= heads[i].dx < 0;
        // Accidentals, top to bottom: each takes the nearest of two columns
        // where nothing stands within a sixth of it; a slot has room for
        // no more, so a third close one goes where its nearest neighbour is
        // farthest.
        const int shift = (any_left ? -kHeadShift : 0) - (down ? kStemGap : 0);
        int col_of[kMaxLaidOut] = {};
        for (int i = 0; i < n; ++i) {
            Head& h = heads[order[i]];
            col_of[order[i]] = -1;
            if (!h.pl.accidental)
                continue;
            int best = 0, best_gap = -1;
            for (int c = 0; c < kAccidentalColumns; ++c) {
                int gap = 1000;
                for (int j = 0; j < i; ++j)
                    if (col_of[order[j]] == c)
                        gap = std::min(gap, std::abs(heads[order[j]].pl.y - h.pl.y));
                if (gap >= kStackRows) {
                    best = c;
                    break;
                }
                if (gap > best_gap) {
                    best = c;
                    best_gap = gap;
                }
            }
            col_of[order[i]] = best;
            h.ax = h.pl.ax + shift - kColumnStep * best;
        }
        return n;
    }

    void chord(uint32_t p, int x, int current)
    {
        uint32_t end = p; // the CHORD_END (or an end marker the stream lacks)
        while (ed.at(end) != CHORD_END && ed.at(end) != STREAM_END)
            ++end;
        const uint8_t d = ed.at(end + 1);

        int top = 0, bottom = 0;
        bool any = false;
        for (uint32_t q = p; q < end; ++q) {
            if (q == ed.cursor)
                ed.cursor_x = int16_t(x);
            const uint8_t pitch = ed.at(q);
            if (!is_pitch(pitch))
                continue;
            const int s = std::abs(ed.staff_pos[pitch]);
            if (!any || s < top)
                top = s;
            if (!any || s > bottom)
                bottom = s;
            any = true;
        }
        const bool down = any && d < 32 && stem_down(top, bottom);
        const int n = lay_out(p, end, x, down);
        bool any_left = false, any_right = false;
        for (int i = 0; i < n; ++i) {
            any_left |= heads[i].dx < 0;
            any_right |= heads[i].dx > 0;
        }

        // Ledger lines first, so that heads and accidentals lie over them;
        // wide enough for the heads beside the stem.
        const int lx = x - 6 - (any_left ? kHeadShift : 0);
        const int lw = 18 + (any_left ? kHeadShift : 0) + (any_right ? kHeadShift : 0);
        for (uint32_t q = p; q < end; ++q) {
            // A code inside a chord (a damaged stream) is not a note.
            if (!is_pitch(ed.at(q)))
                continue;
            const int y = place(ed.at(q), x).y;
            if (y == 59)
                g.HLINE(int16_t(lx), 72, int16_t(lw), 0);
            if (y < 26)
                for (int v = 23; v >= y; v -= 6)
                    g.HLINE(int16_t(lx), int16_t(v + 13), int16_t(lw), 0);
            if (y > 92)
                for (int v = 95; v <= y; v += 6)
                    g.HLINE(int16_t(lx), int16_t(v + 13), int16_t(lw), 0);
        }

        // Dots stand right of every head, past the heads beside the stem.
        const int dot_x = x + 8 + (any_right ? kHeadShift : 0);
        int laid = 0;
        for (uint32_t q = p; q < end; ++q) {
            const uint8_t pitch = ed.at(q);
            if (!is_pitch(pitch))
                continue;
            const bool blinking =
                ed.blink_phase == 1 && (q == ed.cursor || (highlight && q >= hl_first && q <= hl_last));
            const int colour = blinking ? ed.highlight_colour : current;
            Head h{q, place(pitch, x), 0, 0};
            if (laid < n)
                h = heads[laid++];
            else
                h.ax = h.pl.ax;
            glyph(g, d < 16 ? G_HEAD_FILLED : G_HEAD_HOLLOW, x + h.dx, h.pl.y, colour);
            if (h.pl.accidental)
                glyph(g, h.pl.accidental, h.ax, h.pl.y, colour);
            if (!is_plain_duration(d))
                glyph(g, G_DOT, dot_x, h.pl.y + 1, colour);
        }
        if (!any || d >= 32)
            return;

        // Stems never blink. A chord whose head farthest from its staff's
        // middle line lies on or above it has its stem down, from the left
        // of the heads, with its flags below (so the flags of high notes stay
        // on the screen); any other chord has it up, from the right.
        const int shade = current + kLineShade;
        if (down) {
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
        // The glyph's dots are on its rows 1 and 7: the spaces either side
        // of the middle line (treble 54, bass 90).
        glyph(g, G_DOTS2, dots_x, kBassRepeatDots, colour);
        glyph(g, G_DOTS2, dots_x, kTrebleRepeatDots, colour);
    }
};

} // namespace

uint16_t draw_staff(Editor& ed, gfx::Gfx& g, uint8_t shift_flags, gfx::Bytes strip, const char* notice, int32_t play_at,
                    bool cursor_mark)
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
        // Under the element, through both staves, so its heads stay on top.
        if (play_at >= 0 && p == uint32_t(play_at) && p != kStartPos)
            g.VLINE(int16_t(x + 3), kPlayLineTop, kPlayLineRows, kPlayLineColour);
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
        x += ed.slot_width;
    }

    if (cursor_mark)
        glyph(g, G_CURSOR, ed.cursor_x, ed.cursor_mark_y, ed.highlight_colour);
    if (notice)
        g.CFONTPRINT(notice, int16_t(kNoticeRight - g.FONTLENGTH(notice)), kNoticeRow, ed.normal_colour);
    g.SHOWPAGE();
    ed.last_shown = last;
    return last;
}

} // namespace lyrovane::ui
