// The staff drawing, pixel for pixel on the in-memory page: a font whose
// symbols are rectangles of their real sizes (codes 33..35 in a diagonal
// pattern, so a colour offset or a shifted glyph shows), a striped picture
// strip, and the whole expected page painted from a list of what should be
// drawn where.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "editor/core/editor.h"
#include "editor/ui/staff.h"
#include "tests/gfx/fakes.h"
#include "tests/gfx/font_fixture.h"

namespace lyrovane::test {
namespace {

// The table serves both sides of the comparison: staff_font() builds the glyphs from it and
// Scene::draw() paints the expected ones from it. Width and height are cast to uint8_t there, so
// they must stay at or below 255.
struct GlyphSize {
    char code;
    int w, h;
};
// The editor font's symbol sizes.
const GlyphSize kSizes[] = {
    {'!', 6, 17},  {'#', 11, 22}, {'$', 7, 17},  {'%', 7, 17},  {'&', 19, 35}, {'(', 6, 22},
    {')', 6, 22},  {'*', 6, 22},  {'+', 11, 24}, {'.', 4, 16},  {':', 3, 16},  {'=', 11, 22},
    {'>', 17, 29}, {'@', 7, 22},  {'[', 10, 14}, {']', 10, 17}, {'^', 9, 20},  {'{', 7, 23},
    {'}', 10, 22}, {',', 6, 16},  {';', 6, 16},  {'<', 6, 16},
};

// A linear search by character code. The result refers into kSizes, so it stays valid for the
// whole run.
const GlyphSize& size_of(char c)
{
    for (const auto& s : kSizes)
        if (s.code == c)
            return s;
    // ADD_FAILURE marks the test as failed but does not leave the function, so a usable reference
    // must still be returned. A mistyped code in an op list is thus reported by name and the rest
    // of the page is still compared.
    ADD_FAILURE() << "no glyph " << c;
    return kSizes[0];
}

// The pattern depends on the sum of column and row. Column 2, row 3 gives 33 + 5 % 3 = 35, and its
// right and lower neighbours give 33. A shift by one pixel in x or y therefore changes the colour
// of each pixel inside the glyph.
uint8_t glyph_code(int col, int row)
{
    return uint8_t(33 + (col + row) % 3);
}

std::vector<uint8_t> staff_font()
{
    // One entry more than the size table, for the one-pixel 'a' that is appended after the loop at
    // index i.
    std::vector<GlyphDef> defs(std::size(kSizes) + 1);
    size_t i = 0;
    for (const auto& s : kSizes) {
        std::vector<uint8_t> codes(size_t(s.w * s.h), 0);
        // Glyph pixels are stored column by column. In '!' (6 by 17) the pixel at column 2, row 3
        // has index 2 * 17 + 3 = 37.
        for (int c = 0; c < s.w; ++c)
            for (int r = 0; r < s.h; ++r)
                codes[size_t(c * s.h + r)] = glyph_code(c, r);
        defs[i++] = GlyphDef{uint8_t(s.code), uint8_t(s.w), uint8_t(s.h), codes};
    }
    defs[i] = GlyphDef{'a', 1, 1, std::vector<uint8_t>(1, 33)};
    return make_font(defs);
}

// Strip pixel colour: by plane, so a strip drawn at the wrong row or plane shows.
uint8_t strip_colour(int x)
{
    // The argument may be a plane number or a screen column, because x % 4 is the plane that holds
    // column x. That lets staff_strip() pass p and expected_page() pass x and still agree: column
    // 6 and plane 2 both give 202.
    return uint8_t(200 + x % 4);
}

std::vector<uint8_t> staff_strip()
{
    // Four planes of 42 rows: runs of at most 255 pixels, 3360 pixels each.
    std::vector<uint8_t> plane_bytes;
    // The first 8 bytes are the size table, two bytes for each of the four planes. They are
    // reserved here and filled in once the length of a plane's stream is known.
    std::vector<uint8_t> out(8, 0);
    for (int p = 0; p < 4; ++p) {
        std::vector<uint8_t> stream;
        // A count has to fit in one byte, so the plane is cut into pieces: 13 runs of 255 make
        // 3315 pixels and a last run of 45 completes 3360. That is 14 runs, or 42 bytes, per
        // plane.
        for (int left = 3360; left > 0; left -= 255) {
            const int n = left < 255 ? left : 255;
            const uint8_t run[3] = {0xFF, strip_colour(p), uint8_t(n)};
            stream.resize(stream.size() + 3, 0);
            std::memcpy(stream.data() + stream.size() - 3, run, 3);
        }
        // The size is stored low byte first. The plane data is then appended in plane order, so
        // the first plane begins at offset 8 and the second at 8 + 42 = 50.
        out[size_t(2 * p)] = uint8_t(stream.size());
        out[size_t(2 * p + 1)] = uint8_t(stream.size() >> 8);
        const size_t at = out.size();
        out.resize(at + stream.size(), 0);
        std::memcpy(out.data() + at, stream.data(), stream.size());
    }
    return out;
}

// One thing the staff should show: a glyph (kind 'g', n = colour offset) or
// a horizontal or vertical line (kind 'h' / 'v', n = length) in colour c.
struct Op {
    // The helpers G, H and V fill these fields by position, so their order must match the brace
    // lists there.
    char kind;
    char code;
    int x, y, n, c;
};
Op G(char code, int x, int y, int offset)
{
    // The colour offset travels in c and n stays 0, because Scene::draw() adds op.c to the glyph's
    // own pixel codes. For lines the same field is the final colour, not an offset.
    return {'g', code, x, y, 0, offset};
}
Op H(int x, int y, int length, int colour)
{
    return {'h', 0, x, y, length, colour};
}
Op V(int x, int y, int length, int colour)
{
    return {'v', 0, x, y, length, colour};
}

// The expected page.
struct Scene {
    // The page starts out as colour 255, which is the white background that expected_page() relies
    // on.
    std::vector<uint8_t> px = std::vector<uint8_t>(size_t(kVgaWidth * kVgaHeight), 255);

    // Pixels outside the page are dropped. Without the test on x, a glyph with a negative column
    // would wrap into the end of the row above, and some cases do place accidentals partly or
    // wholly left of column 0.
    void put(int x, int y, int c)
    {
        if (x >= 0 && x < kVgaWidth && y >= 0 && y < kVgaHeight)
            px[size_t(y * kVgaWidth + x)] = uint8_t(c);
    }
    void draw(const Op& op)
    {
        if (op.kind == 'h')
            for (int i = 0; i < op.n; ++i)
                put(op.x + i, op.y, op.c);
        else if (op.kind == 'v')
            for (int i = 0; i < op.n; ++i)
                put(op.x, op.y + i, op.c);
        else {
            // Glyphs are opaque here: the full w by h rectangle is painted, so whatever lies
            // beneath is covered. With offset 30 the codes 33..35 become 63..65.
            const GlyphSize& s = size_of(op.code);
            for (int c = 0; c < s.w; ++c)
                for (int r = 0; r < s.h; ++r)
                    put(op.x + c, op.y + r, glyph_code(c, r) + op.c);
        }
    }
};

// White, the strip, the ten staff lines; then the ops; then the cursor mark.
Scene expected_page(const std::vector<Op>& ops, int cursor_x)
{
    // The order of painting is part of the expectation, since later items cover earlier ones. Ops
    // hide staff lines, and the cursor mark hides both the ops and the top of the strip.
    Scene s;
    // The strip fills the bottom 42 rows, 158..199, which matches the 42 rows per plane built in
    // staff_strip().
    for (int y = 158; y < kVgaHeight; ++y)
        for (int x = 0; x < kVgaWidth; ++x)
            s.put(x, y, strip_colour(x));
    // Lines lie 6 rows apart: 42..66 for the treble staff and 78..102 for the bass. The skipped k
    // = 5 is row 72, the place of middle C's ledger line, which notes draw for themselves.
    for (int k = 0; k <= 10; ++k)
        if (k != 5)
            s.draw(H(0, 42 + 6 * k, 320, 0));
    for (const Op& op : ops)
        s.draw(op);
    // The mark is 20 rows high from row 150, so it reaches row 169 and overlaps the strip. It has
    // to be drawn after the strip, and it uses the highlight offset 30 whatever the blink phase.
    s.draw(G('^', cursor_x, 150, 30));
    return s;
}

// The clefs of the start position.
void clefs(std::vector<Op>& ops)
{
    ops.push_back(G('&', 2, 38, 0));
    ops.push_back(G('>', 2, 74, 0));
    ops.push_back(G(':', 22, 80, 0));
}

// A quarter note 60 at x: ledger line, head, stem.
void quarter_c(std::vector<Op>& ops, int x, int offset)
{
    // The ledger line goes first so that the head covers it. Heads sit 3 rows apart per scale
    // step: C4 at 59, D4 at 56, E4 at 53, with the note's own line or space 13 rows below the top
    // of the glyph.
    ops.push_back(H(x - 6, 72, 18, 0));
    ops.push_back(G('$', x, 59, offset));
    // An up stem runs from 2 rows above the head's top for 15 rows, here 57..71, in the last
    // column of the 7 wide head. It must be drawn after the head to show there. Stem colour is 35
    // plus the offset, so a selected stem is 35 + 18 = 53.
    ops.push_back(V(x + 6, 57, 15, offset + 35));
}

struct StaffRig {
    // The members are built before this body runs, so the font is complete when INITFONT gets it.
    // Blink phase 0 gives tests a page without highlights unless they ask for one.
    StaffRig() : font(staff_font()), strip(staff_strip())
    {
        rig.g.INITFONT(font);
        ed->blink_phase = 0;
    }
    void set_stream(const std::vector<uint8_t>& bytes)
    {
        // Only the given bytes are overwritten; the rest of the music area keeps what the editor
        // put there. The stream must therefore bring its own end marker, the byte 2.
        std::memcpy(ed->music + kStreamStart, bytes.data(), bytes.size());
    }
    // Returns what draw_staff() reports as the start of the last element shown. The shift argument
    // carries the keyboard flags, in which the cases use 4 for Ctrl.
    uint16_t draw(uint8_t shift = 0) { return ui::draw_staff(*ed, rig.g, shift, strip); }
    const uint8_t* shown() { return rig.g.visible_page(); }

    // "" when the shown page is the scene, else where it differs.
    std::string differences(const Scene& want)
    {
        std::ostringstream out;
        // Counts all differing pixels, while only the first 12 are written out: n++ is evaluated
        // just when the colours differ. A badly wrong page thus gives a short message that still
        // tells how large the damage is.
        int n = 0;
        for (int y = 0; y < kVgaHeight; ++y)
            for (int x = 0; x < kVgaWidth; ++x) {
                const int got = shown()[y * kVgaWidth + x], exp = want.px[size_t(y * kVgaWidth + x)];
                if (got != exp && n++ < 12)
                    out << " (" << x << "," << y << ") got " << got << " want " << exp;
            }
        if (n)
            out << " -- " << n << " pixels differ";
        return out.str();
    }

    Rig rig;
    std::vector<uint8_t> font, strip;
    std::unique_ptr<Editor> ed = std::make_unique<Editor>();
};

std::vector<uint8_t> bytes(std::initializer_list<uint8_t> list)
{
    std::vector<uint8_t> out(list.size(), 0);
    std::copy(list.begin(), list.end(), out.begin());
    return out;
}

// The case tables fill this by position, with trailing fields left to their defaults. A new field
// belongs at the end; put in the middle, it would shift the values of the existing rows, in places
// without a compile error because many fields are plain integers.
struct Case {
    const char* name;
    std::vector<uint8_t> stream; // from 36, with the end marker
    uint16_t view, cursor;
    // Mode 1 spells black keys as sharps and 255 spells them as flats, as the two cases for pitch
    // 61 show.
    uint8_t blink = 0, shift = 0, mode = 1;
    std::vector<std::pair<int, int16_t>> keys = {}; // pitch class, +1 / -1
    // The selection includes sel_start and excludes sel_end: with 36 and 39, the note at 36..38 is
    // red and the bar line at 39 is not.
    uint16_t sel_start = 0, sel_end = 0;
    std::vector<Op> ops = {};
    // From here on the fields are expected results: the column of the cursor mark, the start of
    // the last element shown, and whether part of the selection is in view.
    int cursor_x = 15;
    uint16_t last = 36;
    uint8_t sel_visible = 0;
};

std::vector<Case> element_cases()
{
    std::vector<Case> c;
    {
        // The stream puts the bar line at 36 and the note at 37. An element is named by the
        // position of its first byte, and a note is its pitches, then 1, then the duration. Slots
        // are 30 pixels apart, so the second element lands at 15 + 30 = 45.
        Case k{"quarter note 60 after a bar line", bytes({4, 60, 1, 8, 2}), 36, 37};
        k.ops = {V(15, 42, 60, 35)};
        quarter_c(k.ops, 45, 0);
        k.cursor_x = 45;
        k.last = 37;
        c.push_back(k);
    }
    c.push_back({"pitch 61, sharp mode: C step, sharp, ledger line",
                 bytes({61, 1, 8, 2}),
                 36,
                 36,
                 0,
                 0,
                 1,
                 {},
                 0,
                 0,
                 {H(9, 72, 18, 0), G('$', 15, 59, 0), G('#', 3, 59, 0), V(21, 57, 15, 35)}});
    // The stem starts from the unshifted step.
    c.push_back({"pitch 61, flat mode: D step, flat, no ledger line",
                 bytes({61, 1, 8, 2}),
                 36,
                 36,
                 0,
                 0,
                 255,
                 {},
                 0,
                 0,
                 {G('$', 15, 56, 0), G('!', 3, 56, 0), V(21, 57, 15, 35)}});
    // Pitch 66 drawn as a raised F sits on F's step at 50. The key already says so, hence no sign
    // in front.
    c.push_back({"F sharp in a key with F sharp: F step, no accidental",
                 bytes({66, 1, 8, 2}),
                 36,
                 36,
                 0,
                 0,
                 1,
                 {{65, 1}},
                 0,
                 0,
                 {G('$', 15, 50, 0), V(21, 48, 15, 35)}});
    c.push_back({"plain F in a key with F sharp: natural",
                 bytes({65, 1, 8, 2}),
                 36,
                 36,
                 0,
                 0,
                 1,
                 {{65, 1}},
                 0,
                 0,
                 {G('$', 15, 50, 0), G('@', 7, 50, 0), V(21, 48, 15, 35)}});
    // The key puts the head on B's step at 41, although sharp mode spells pitch 70 as A sharp. The
    // stem still follows the unshifted A step at 44, so it starts at 44 - 2 = 42 and goes up,
    // while a plain B in the next case has its stem down.
    c.push_back({"B flat in a key with B flat, sharp mode: B step, no accidental",
                 bytes({70, 1, 8, 2}),
                 36,
                 36,
                 0,
                 0,
                 1,
                 {{71, -1}},
                 0,
                 0,
                 {G('$', 15, 41, 0), V(21, 42, 15, 35)}});
    // On the treble staff's middle line: the stem goes down from the left.
    c.push_back({"plain B in a key with B flat: natural, stem down",
                 bytes({71, 1, 8, 2}),
                 36,
                 36,
                 0,
                 0,
                 1,
                 {{71, -1}},
                 0,
                 0,
                 {G('$', 15, 41, 0), G('@', 5, 41, 0), V(15, 55, 15, 35)}});
    // The head farthest from its middle line decides: E5 is 3 steps above
    // B4, C4 4 below.
    c.push_back({"chord 60 76: C4 farther from the middle line, stem up",
                 bytes({60, 76, 1, 8, 2}),
                 36,
                 36,
                 0,
                 0,
                 1,
                 {},
                 0,
                 0,
                 {H(9, 72, 18, 0), G('$', 15, 59, 0), G('$', 15, 32, 0), V(21, 44, 27, 35), V(21, 30, 15, 35)}});
    // G5 at 26 is 5 steps above B4 at 41, and E4 at 53 is 4 below, so the stem goes down. The
    // joining line starts 14 rows below the upper head, at 40, and runs 53 - 26 = 27 rows. The
    // flag takes the stem's place at 53 + 14 = 67.
    c.push_back({"chord 64 79 eighth: G5 farther, stem down, joining line, flag below E4",
                 bytes({64, 79, 1, 4, 2}),
                 36,
                 36,
                 0,
                 0,
                 1,
                 {},
                 0,
                 0,
                 {G('$', 15, 53, 0), G('$', 15, 26, 0), V(15, 40, 27, 35), G(',', 15, 67, 0)}});
    // The bass staff's middle line is D3 (row 77): on it, down; below, up.
    c.push_back({"D3 on the bass middle line: stem down",
                 bytes({50, 1, 8, 2}),
                 36,
                 36,
                 0,
                 0,
                 1,
                 {},
                 0,
                 0,
                 {G('$', 15, 77, 0), V(15, 91, 15, 35)}});
    // C3 at 80 is one step below D3 at 77, just enough to turn the stem up. It starts at 80 - 2 =
    // 78.
    c.push_back({"C3 below it: stem up",
                 bytes({48, 1, 8, 2}),
                 36,
                 36,
                 0,
                 0,
                 1,
                 {},
                 0,
                 0,
                 {G('$', 15, 80, 0), V(21, 78, 15, 35)}});
    // With the stem up, the joining line begins 12 rows below the top of the highest head, at 47 +
    // 12 = 59, and is as long as the distance between the outer heads, 59 - 47 = 12. The stem
    // itself starts from the highest head, at 45.
    c.push_back({"chord 60 64 67: heads, joining line, stem",
                 bytes({60, 64, 67, 1, 8, 2}),
                 36,
                 36,
                 0,
                 0,
                 1,
                 {},
                 0,
                 0,
                 {H(9, 72, 18, 0), G('$', 15, 59, 0), G('$', 15, 53, 0), G('$', 15, 47, 0), V(21, 59, 12, 35),
                  V(21, 45, 15, 35)}});
    // The second flat is 6 wide at column -6, so it lies wholly left of the page and put() drops
    // it. The expectation is that drawing it leaves no trace, neither at column 0 nor wrapped to
    // the end of another row.
    c.push_back({"chord 68 61 in flat mode: flats, heads 3 higher, stem from the unshifted steps",
                 bytes({68, 61, 1, 16, 2}),
                 36,
                 36,
                 0,
                 0,
                 255,
                 {},
                 0,
                 0,
                 // 68 = -47, 61 = -59: heads and flats 3 higher; top/bottom unshifted; the
                 // flats a fifth apart in two columns
                 {G('%', 15, 44, 0), G('!', 3, 44, 0), G('%', 15, 56, 0), G('!', -6, 56, 0), V(21, 59, 12, 35),
                  V(21, 45, 15, 35)}});
    // A dot stands 8 columns right of its head's left edge and 1 row below its top: 15 + 8 = 23
    // and 59 + 1 = 60.
    c.push_back({"dotted chord: a dot for every head",
                 bytes({60, 64, 1, 12, 2}),
                 36,
                 36,
                 0,
                 0,
                 1,
                 {},
                 0,
                 0,
                 {H(9, 72, 18, 0), G('$', 15, 59, 0), G('.', 23, 60, 0), G('$', 15, 53, 0), G('.', 23, 54, 0),
                  V(21, 65, 6, 35), V(21, 51, 15, 35)}});
    // Seconds: the upper head right of an up stem, the lower left of a down
    // one; the ledger line reaches under both.
    c.push_back({"second C D: D right of the stem",
                 bytes({60, 62, 1, 8, 2}),
                 36,
                 36,
                 0,
                 0,
                 1,
                 {},
                 0,
                 0,
                 {H(9, 72, 24, 0), G('$', 15, 59, 0), G('$', 21, 56, 0), V(21, 68, 3, 35), V(21, 54, 15, 35)}});
    c.push_back({"second B C, stem down: B left of it",
                 bytes({71, 72, 1, 8, 2}),
                 36,
                 36,
                 0,
                 0,
                 1,
                 {},
                 0,
                 0,
                 {G('$', 9, 41, 0), G('$', 15, 38, 0), V(15, 52, 3, 35), V(15, 55, 15, 35)}});
    // Both dots stand at 29, which is 8 columns right of the displaced D at 21. Placed 8 right of
    // the C at 15 instead, the lower dot would fall on the D's head.
    c.push_back({"dotted second: the dots past the head beside the stem",
                 bytes({60, 62, 1, 12, 2}),
                 36,
                 36,
                 0,
                 0,
                 1,
                 {},
                 0,
                 0,
                 {H(9, 72, 24, 0), G('$', 15, 59, 0), G('.', 29, 60, 0), G('$', 21, 56, 0), G('.', 29, 57, 0),
                  V(21, 68, 3, 35), V(21, 54, 15, 35)}});
    // From the top: F sharp nearest; D sharp, a third under it, a column
    // further left; C sharp back in the first, farther from F than from D.
    {
        // After a bar line, so that the far column is on the page.
        Case k{"sharps of C# D# F#: two columns, none on another", bytes({4, 61, 63, 66, 1, 8, 2}), 36, 37};
        // The corners of all these heads and sharps have the same x + y modulo 3, for example 45 +
        // 59 and 24 + 56, so symbols that overlap expect the same colour. Lines have their own
        // colours, so their place in the list matters: ledger line before the heads, stem after
        // them.
        k.ops = {V(15, 42, 60, 35), H(39, 72, 24, 0),  G('$', 45, 59, 0), G('#', 33, 59, 0), G('$', 51, 56, 0),
                 G('#', 24, 56, 0), G('$', 45, 50, 0), G('#', 33, 50, 0), V(51, 62, 9, 35),  V(51, 48, 15, 35)};
        k.cursor_x = 45;
        k.last = 37;
        c.push_back(k);
    }
    // The cursor at 36 is on pitch 61, the first of the chord. The highlight covers that head and
    // its sharp, while the ledger line and the stem shared with the other pitch keep their
    // colours.
    c.push_back({"blinking pitch of a chord: its head and sharp, not the others",
                 bytes({61, 64, 1, 8, 2}),
                 36,
                 36,
                 1,
                 0,
                 1,
                 {},
                 0,
                 0,
                 {H(9, 72, 18, 0), G('$', 15, 59, 30), G('#', 3, 59, 30), G('$', 15, 53, 0), V(21, 65, 6, 35),
                  V(21, 51, 15, 35)}});
    // A damaged stream: a code between the pitches is not a note.
    c.push_back({"code inside a chord is skipped",
                 bytes({60, 0, 64, 1, 8, 2}),
                 36,
                 36,
                 0,
                 0,
                 1,
                 {},
                 0,
                 0,
                 {H(9, 72, 18, 0), G('$', 15, 59, 0), G('$', 15, 53, 0), V(21, 65, 6, 35), V(21, 51, 15, 35)}});
    // Four ledger lines continue the bass staff's 6 row spacing, from 108 to 126. The head at 116
    // has its centre at 116 + 13 = 129, in the space under the last of them.
    c.push_back({"low E (28): ledger lines below the bass staff",
                 bytes({28, 1, 8, 2}),
                 36,
                 36,
                 0,
                 0,
                 1,
                 {},
                 0,
                 0,
                 {H(9, 108, 18, 0), H(9, 114, 18, 0), H(9, 120, 18, 0), H(9, 126, 18, 0), G('$', 15, 116, 0),
                  V(21, 114, 15, 35)}});
    // High notes' stems and flags go down, inside the page.
    c.push_back(
        {"A6 (93): ledger lines above, stem down",
         bytes({93, 1, 8, 2}),
         36,
         36,
         0,
         0,
         1,
         {},
         0,
         0,
         {H(9, 36, 18, 0), H(9, 30, 18, 0), H(9, 24, 18, 0), H(9, 18, 18, 0), G('$', 15, 2, 0), V(15, 16, 15, 35)}});
    c.push_back(
        {"A6 eighth: the flag below the head, whole",
         bytes({93, 1, 4, 2}),
         36,
         36,
         0,
         0,
         1,
         {},
         0,
         0,
         {H(9, 36, 18, 0), H(9, 30, 18, 0), H(9, 24, 18, 0), H(9, 18, 18, 0), G('$', 15, 2, 0), G(',', 15, 16, 0)}});
    c.push_back(
        {"A6 sixteenth and thirty-second",
         bytes({93, 1, 2, 93, 1, 1, 2}),
         36,
         36,
         0,
         0,
         1,
         {},
         0,
         0,
         {H(9, 36, 18, 0), H(9, 30, 18, 0), H(9, 24, 18, 0), H(9, 18, 18, 0), G('$', 15, 2, 0), G(';', 15, 16, 0),
          H(39, 36, 18, 0), H(39, 30, 18, 0), H(39, 24, 18, 0), H(39, 18, 18, 0), G('$', 45, 2, 0), G('<', 45, 16, 0)},
         15,
         39});
    c.push_back(
        {"pitch 100 (above the table): row 0, stem down",
         bytes({100, 1, 8, 2}),
         36,
         36,
         0,
         0,
         1,
         {},
         0,
         0,
         {H(9, 36, 18, 0), H(9, 30, 18, 0), H(9, 24, 18, 0), H(9, 18, 18, 0), G('$', 15, 0, 0), V(15, 14, 15, 35)}});
    // The bass staff's rest sits on its own lines as the treble's does: 36
    // rows lower.
    c.push_back({"rest of 6: eighth rest in both staves, no dot",
                 bytes({1, 6, 2}),
                 36,
                 36,
                 0,
                 0,
                 1,
                 {},
                 0,
                 0,
                 {G('}', 15, 38, 0), G('}', 15, 74, 0)}});
    {
        // The codes 3, 0x80 and 0 draw nothing but still take a slot each, which puts the final
        // bar line, the seventh element at 42, at 15 + 6 * 30 = 195.
        Case k{"bar, repeat end, repeat start, other codes as empty slots", bytes({4, 5, 6, 3, 0x80, 0, 4, 2}), 36, 36};
        // The repeat signs mirror each other around their slots at 45 and 75. The end has lines at
        // -1, +1 and +2 with dots on the left at -5; the start has lines at -2, -1 and +1 with
        // dots on the right at +3.
        k.ops = {V(15, 42, 60, 35), V(46, 42, 60, 35), V(47, 42, 60, 35), V(44, 42, 60, 35),
                 G(':', 40, 86, 0), G(':', 40, 50, 0), V(74, 42, 60, 35), V(73, 42, 60, 35),
                 V(76, 42, 60, 35), G(':', 78, 86, 0), G(':', 78, 50, 0), V(195, 42, 60, 35)};
        k.last = 42;
        c.push_back(k);
    }
    // Blinking: the cursor's glyphs and lines in the highlight colour, stems not.
    c.push_back({"blink on a note: head green, stem not",
                 bytes({60, 1, 8, 2}),
                 36,
                 36,
                 1,
                 0,
                 1,
                 {},
                 0,
                 0,
                 {H(9, 72, 18, 0), G('$', 15, 59, 30), V(21, 57, 15, 35)}});
    // The bar line is itself the element at the cursor, so its line does blink, in 35 + 30 = 65.
    // The stem of the note before it stays at 35.
    c.push_back({"blink on a bar line",
                 bytes({60, 1, 8, 4, 2}),
                 36,
                 39,
                 1,
                 0,
                 1,
                 {},
                 0,
                 0,
                 {H(9, 72, 18, 0), G('$', 15, 59, 0), V(21, 57, 15, 35), V(45, 42, 60, 65)},
                 45,
                 39});
    c.push_back(
        {"blink on a rest", bytes({1, 32, 2}), 36, 36, 1, 0, 1, {}, 0, 0, {G('[', 15, 38, 30), G('[', 15, 74, 30)}});
    c.push_back({"blink on a repeat end: lines and dots",
                 bytes({5, 2}),
                 36,
                 36,
                 1,
                 0,
                 1,
                 {},
                 0,
                 0,
                 {V(16, 42, 60, 65), V(17, 42, 60, 65), V(14, 42, 60, 65), G(':', 10, 86, 30), G(':', 10, 50, 30)}});
    // Chord 1 at 36..39, chord 2 at 40..44 with the cursor on its 67 (42).
    {
        const std::vector<uint8_t> two = bytes({60, 64, 1, 8, 60, 64, 67, 1, 8, 2});
        // The first chord is the same in the four cases below. It never blinks there, because the
        // cursor is in the second chord.
        std::vector<Op> first = {H(9, 72, 18, 0), G('$', 15, 59, 0), G('$', 15, 53, 0), V(21, 65, 6, 35),
                                 V(21, 51, 15, 35)};
        // Builds the page for given highlight offsets of the second chord's three heads. Its
        // ledger line and stems are fixed, since blinking does not reach them.
        auto second = [&](int a, int b, int c3) {
            std::vector<Op> ops = first;
            for (const Op& op : {H(39, 72, 18, 0), G('$', 45, 59, a), G('$', 45, 53, b), G('$', 45, 47, c3),
                                 V(51, 59, 12, 35), V(51, 45, 15, 35)})
                ops.push_back(op);
            return ops;
        };
        c.push_back(
            {"without Ctrl only the cursor's pitch blinks", two, 36, 42, 1, 0, 1, {}, 0, 0, second(0, 0, 30), 45, 40});
        c.push_back(
            {"Ctrl: the whole chord at the cursor blinks", two, 36, 42, 1, 4, 1, {}, 0, 0, second(30, 30, 30), 45, 40});
        c.push_back(
            {"Ctrl with the blink phase 0: nothing blinks", two, 36, 42, 0, 4, 1, {}, 0, 0, second(0, 0, 0), 45, 40});
        // 0xF7 sets all bits except 8, so the Ctrl bit 4 has to be picked out by a mask; comparing
        // the whole value with 4 would miss it. The cursor is on the chord's first pitch here, not
        // its last as in the cases above.
        c.push_back({"Ctrl with Shift and other flags", two, 36, 40, 1, 0xF7, 1, {}, 0, 0, second(30, 30, 30), 45, 40});
    }
    // The duration byte 16 before the chord must not count as one of its pitches.
    c.push_back({"Ctrl after a half note",
                 bytes({72, 1, 16, 64, 67, 1, 8, 2}),
                 36,
                 40,
                 1,
                 4,
                 1,
                 {},
                 0,
                 0,
                 {G('%', 15, 38, 0), V(15, 52, 15, 35), G('$', 45, 53, 30), G('$', 45, 47, 30), V(51, 59, 6, 35),
                  V(51, 45, 15, 35)},
                 45,
                 39});
    // Selection.
    c.push_back({"selected note: red glyph and stem, black ledger line",
                 bytes({60, 1, 8, 4, 2}),
                 36,
                 39,
                 0,
                 0,
                 1,
                 {},
                 36,
                 39,
                 {H(9, 72, 18, 0), G('$', 15, 59, 18), V(21, 57, 15, 53), V(45, 42, 60, 35)},
                 45,
                 39,
                 1});
    // Highlight and selection do not add up: the blinking head takes offset 30, not 30 + 18. The
    // stem does not blink, so it keeps the selection's 53.
    c.push_back({"selected and blinking: head green, stem red",
                 bytes({60, 1, 8, 2}),
                 36,
                 36,
                 1,
                 0,
                 1,
                 {},
                 36,
                 39,
                 {H(9, 72, 18, 0), G('$', 15, 59, 30), V(21, 57, 15, 53)},
                 15,
                 36,
                 1});
    // The range 39..41 covers two one-byte marks. Both lines and dots change, lines to 35 + 18 =
    // 53 and dots by offset 18, while the note before the range stays black.
    c.push_back({"selected bar line and repeat start",
                 bytes({60, 1, 8, 4, 6, 2}),
                 36,
                 36,
                 0,
                 0,
                 1,
                 {},
                 39,
                 41,
                 {H(9, 72, 18, 0), G('$', 15, 59, 0), V(21, 57, 15, 35), V(45, 42, 60, 53), V(74, 42, 60, 53),
                  V(73, 42, 60, 53), V(76, 42, 60, 53), G(':', 78, 86, 18), G(':', 78, 50, 18)},
                 15,
                 40,
                 1});
    // The selection covers just the rest at 36..37 and ends where the view begins, at 38. Touching
    // the edge of the view does not count as visible.
    c.push_back({"selection left of the view is not visible",
                 bytes({1, 8, 60, 1, 8, 2}),
                 38,
                 38,
                 0,
                 0,
                 1,
                 {},
                 36,
                 38,
                 {},
                 15,
                 38,
                 0});
    // quarter_c() appends to an existing list, so the ops are filled in after the case has been
    // added.
    c.back().ops = {};
    quarter_c(c.back().ops, 15, 0);
    // The expected result is 36, the start of the note before the end marker at 39, rather than
    // the view position. The cursor column 15 is the value that run_cases() sets beforehand.
    c.push_back({"view on the end marker: nothing drawn, cursor x kept",
                 bytes({60, 1, 8, 2}),
                 39,
                 36,
                 0,
                 0,
                 1,
                 {},
                 0,
                 0,
                 {},
                 15,
                 36});
    return c;
}

std::vector<Case> duration_cases()
{
    struct D {
        uint8_t d;
        char head;
        bool dot;
        char flag; // 0: plain stem; '-': none
    };
    // Dotted values are one and a half times a plain one: 3 from 2, 6 from 4, up to 48 from 32.
    // From 32 on there is no stem at all.
    const D table[] = {
        {1, '$', false, ')'}, {2, '$', false, '('},  {3, '$', true, '('},  {4, '$', false, '*'},
        {6, '$', true, '*'},  {8, '$', false, 0},    {12, '$', true, 0},   {16, '%', false, 0},
        {24, '%', true, 0},   {32, '%', false, '-'}, {48, '%', true, '-'},
    };
    std::vector<Case> c;
    for (const D& t : table) {
        Case k{"duration", bytes({60, 1, t.d, 2}), 36, 36};
        k.ops = {H(9, 72, 18, 0), G(t.head, 15, 59, 0)};
        if (t.dot)
            k.ops.push_back(G('.', 23, 60, 0));
        // A flag symbol replaces the stem line instead of being added to it. It is 22 rows high
        // from row 50, so it ends at row 71 like the plain stem of 15 rows from 57.
        if (t.flag == 0)
            k.ops.push_back(V(21, 57, 15, 35));
        else if (t.flag != '-')
            k.ops.push_back(G(t.flag, 21, 50, 0));
        c.push_back(k);
    }
    // Dotted rests share the symbol of the plain length, 3 with 2 or 12 with 8, and no dot is
    // expected beside them. The rest of 6 is among the element cases.
    const std::pair<uint8_t, char> rests[] = {{1, '+'},  {2, '='},  {3, '='},  {4, '}'},  {8, '{'},
                                              {12, '{'}, {16, ']'}, {24, ']'}, {32, '['}, {48, '['}};
    for (const auto& [d, g] : rests) {
        Case k{"rest", bytes({1, d, 2}), 36, 36};
        k.ops = {G(g, 15, 38, 0), G(g, 15, 74, 0)};
        c.push_back(k);
    }
    return c;
}

void run_cases(const std::vector<Case>& cases)
{
    for (const Case& k : cases) {
        // The duration and rest cases have the same name throughout their tables, so the bytes of
        // the stream are what identifies a failing one.
        std::string stream;
        // append, not "x" + string: GCC 12 warns falsely (-Wrestrict) at -O3
        for (uint8_t b : k.stream)
            stream.append(" ").append(std::to_string(b));
        SCOPED_TRACE(k.name + std::string(":") + stream);
        // A new rig for each case keeps keys, selection and page contents of one case out of the
        // next.
        StaffRig r;
        r.set_stream(k.stream);
        r.ed->view_start = k.view;
        r.ed->cursor = k.cursor;
        r.ed->blink_phase = k.blink;
        r.ed->accidental_mode = k.mode;
        for (const auto& [pitch, v] : k.keys)
            r.ed->set_key_class(pitch, v);
        r.ed->sel_start = k.sel_start;
        r.ed->sel_end = k.sel_end;
        r.ed->cursor_x = 15;
        // Starts from the opposite of the expected value, so a draw that leaves the flag untouched
        // fails the check.
        r.ed->selection_visible = 1 - k.sel_visible;
        const uint16_t got = r.draw(k.shift);
        // The result is reported twice, as the return value and in the editor's last_shown, and
        // the two have to agree.
        EXPECT_EQ(got, k.last);
        EXPECT_EQ(r.ed->last_shown, k.last);
        EXPECT_EQ(r.ed->cursor_x, k.cursor_x);
        EXPECT_EQ(r.ed->selection_visible, k.sel_visible);
        // Comparing with the empty string makes a failure print the list of wrong pixels.
        EXPECT_EQ(r.differences(expected_page(k.ops, k.cursor_x)), "");
        EXPECT_TRUE(r.rig.video.guards_intact());
    }
}

TEST(Staff, Elements)
{
    run_cases(element_cases());
}

TEST(Staff, DurationsOfNotesAndRests)
{
    run_cases(duration_cases());
}

TEST(Staff, CursorXIsKeptWhenTheCursorIsNotShown)
{
    StaffRig r;
    std::vector<uint8_t> notes(3 * 20 + 1, 0);
    for (size_t i = 0; i < 20; ++i) {
        notes[3 * i] = 60;
        notes[3 * i + 1] = 1;
        notes[3 * i + 2] = 8;
    }
    notes[60] = 2;
    r.set_stream(notes);
    r.ed->view_start = 36;
    // The cursor is on the sixteenth note, while only ten fit in the view. Position 36 + 3 * 9 is
    // the tenth, the last one drawn.
    r.ed->cursor = 36 + 3 * 15;
    // An arbitrary value no slot would produce, as slots lie at 15, 45 and so on. The cursor mark
    // is still expected on the page, at this old column.
    r.ed->cursor_x = 123;
    EXPECT_EQ(r.draw(), 36 + 3 * 9);
    EXPECT_EQ(r.ed->cursor_x, 123);
    std::vector<Op> ops;
    for (int i = 0; i < 10; ++i)
        quarter_c(ops, 15 + 30 * i, 0);
    EXPECT_EQ(r.differences(expected_page(ops, 123)), "");
}

// A long score: 7 elements after the start position, 10 from an element.
TEST(Staff, SlotsFromTheStartPositionAndFromAnElement)
{
    StaffRig r;
    std::vector<uint8_t> notes(3 * 20 + 1, 0);
    for (size_t i = 0; i < 20; ++i) {
        notes[3 * i] = 60;
        notes[3 * i + 1] = 1;
        notes[3 * i + 2] = 8;
    }
    notes[60] = 2;
    r.set_stream(notes);

    // From the start position the clefs and key signature take the room of three slots, so
    // elements begin at 105. Seven of them end at 105 + 6 * 30 = 285, the same last column as ten
    // elements from 15.
    r.ed->view_start = 35;
    r.ed->cursor = 35;
    EXPECT_EQ(r.draw(), 36 + 3 * 6);
    std::vector<Op> ops;
    clefs(ops);
    for (int i = 0; i < 7; ++i)
        quarter_c(ops, 105 + 30 * i, 0);
    EXPECT_EQ(r.differences(expected_page(ops, 15)), "");
    // last_fitting_element() works this out on its own, and must reach the same element as the
    // drawing. If the two disagree, moving by page would skip or repeat elements.
    EXPECT_EQ(r.ed->last_fitting_element(), 36 + 3 * 6);

    // The same rig draws again, so this also shows that the clefs of the previous view are gone.
    r.ed->view_start = 39;
    r.ed->cursor = 39 + 3 * 9;
    EXPECT_EQ(r.draw(), 39 + 3 * 9);
    EXPECT_EQ(r.ed->cursor_x, 285);
    ops.clear();
    for (int i = 0; i < 10; ++i)
        quarter_c(ops, 15 + 30 * i, 0);
    EXPECT_EQ(r.differences(expected_page(ops, 285)), "");
    EXPECT_EQ(r.ed->last_fitting_element(), 39 + 3 * 9);
}

struct KeyCase {
    const char* name;
    std::vector<std::pair<int, int16_t>> keys;
    int16_t selected;
    uint16_t cursor;
    uint8_t blink;
    std::vector<Op> symbols;
    // The expected width of the signature: 10 pixels per sharp and 7 per flat. One of each gives
    // 17. The symbols start at column 26, and the bass copy lies 42 rows below the treble one, two
    // octaves of steps at 3 rows each.
    int16_t column;
};

TEST(Staff, ClefsAndKeySignature)
{
    const KeyCase cases[] = {
        {"no key", {}, 0, 35, 0, {}, 0},
        // The conventional places: treble F5 (29) and C5 (38), bass F3 (71)
        // and C3 (80), in the order F C, one column each.
        {"F sharp and C sharp",
         {{65, 1}, {72, 1}},
         0,
         35,
         0,
         {G('#', 26, 29, 0), G('#', 36, 38, 0), G('#', 26, 71, 0), G('#', 36, 80, 0)},
         20},
        // Set in the other order, drawn in the same.
        {"C sharp and F sharp",
         {{72, 1}, {65, 1}},
         0,
         35,
         0,
         {G('#', 26, 29, 0), G('#', 36, 38, 0), G('#', 26, 71, 0), G('#', 36, 80, 0)},
         20},
        // Treble B4 (41) and E5 (32), bass B2 (83) and E3 (74).
        {"B flat and E flat",
         {{71, -1}, {76, -1}},
         0,
         35,
         0,
         {G('!', 26, 41, 0), G('!', 33, 32, 0), G('!', 26, 83, 0), G('!', 33, 74, 0)},
         14},
        {"one sharp: two symbols", {{67, 1}}, 0, 35, 0, {G('#', 26, 26, 0), G('#', 26, 68, 0)}, 10},
        {"three sharps",
         {{65, 1}, {72, 1}, {67, 1}},
         0,
         35,
         0,
         {G('#', 26, 29, 0), G('#', 36, 38, 0), G('#', 46, 26, 0), G('#', 26, 71, 0), G('#', 36, 80, 0),
          G('#', 46, 68, 0)},
         30},
        // D major: F sharp before C sharp, whatever the pitch order.
        {"seven sharps: F C G D A E B",
         {{65, 1}, {67, 1}, {69, 1}, {71, 1}, {72, 1}, {74, 1}, {76, 1}},
         0,
         35,
         0,
         {G('#', 26, 29, 0), G('#', 36, 38, 0), G('#', 46, 26, 0), G('#', 56, 35, 0), G('#', 66, 44, 0),
          G('#', 76, 32, 0), G('#', 86, 41, 0), G('#', 26, 71, 0), G('#', 36, 80, 0), G('#', 46, 68, 0),
          G('#', 56, 77, 0), G('#', 66, 86, 0), G('#', 76, 74, 0), G('#', 86, 83, 0)},
         70},
        {"seven flats: B E A D G C F",
         {{65, -1}, {67, -1}, {69, -1}, {71, -1}, {72, -1}, {74, -1}, {76, -1}},
         0,
         35,
         0,
         {G('!', 26, 41, 0), G('!', 33, 32, 0), G('!', 40, 44, 0), G('!', 47, 35, 0), G('!', 54, 47, 0),
          G('!', 61, 38, 0), G('!', 68, 50, 0), G('!', 26, 83, 0), G('!', 33, 74, 0), G('!', 40, 86, 0),
          G('!', 47, 77, 0), G('!', 54, 89, 0), G('!', 61, 80, 0), G('!', 68, 92, 0)},
         49},
        // A key of both: the sharps first, then the flats.
        {"a flat and a sharp",
         {{71, -1}, {72, 1}},
         0,
         35,
         0,
         {G('#', 26, 38, 0), G('!', 36, 41, 0), G('#', 26, 80, 0), G('!', 36, 83, 0)},
         17},
        // The selected accidental takes the cursor colour in both staves,
        // wherever the order puts it.
        {"selected key accidental at the start position",
         {{65, 1}, {72, 1}},
         65,
         35,
         0,
         {G('#', 26, 29, 72), G('#', 36, 38, 0), G('#', 26, 71, 72), G('#', 36, 80, 0)},
         20},
        {"selected, blink phase 1: the rest does not blink",
         {{65, 1}, {72, 1}},
         72,
         35,
         1,
         {G('#', 26, 29, 0), G('#', 36, 38, 72), G('#', 26, 71, 0), G('#', 36, 80, 72)},
         20},
        {"selected but the cursor on a note",
         {{65, 1}, {72, 1}},
         65,
         36,
         0,
         {G('#', 26, 29, 0), G('#', 36, 38, 0), G('#', 26, 71, 0), G('#', 36, 80, 0)},
         20},
    };
    for (const KeyCase& k : cases) {
        SCOPED_TRACE(k.name);
        StaffRig r;
        // A single rest of 8 marks the first slot. It is expected at 105 for any signature here,
        // since even the seventh sharp, at 86 and 11 wide, ends before it.
        r.set_stream(bytes({1, 8, 2}));
        r.ed->view_start = 35;
        r.ed->cursor = k.cursor;
        r.ed->blink_phase = k.blink;
        // An offset unlike the highlight's 30 and the selection's 18, so a selected accidental
        // drawn in the wrong colour shows. It is added to the glyph codes, giving 105..107.
        r.ed->cursor_colour = 72;
        for (const auto& [pitch, v] : k.keys)
            r.ed->set_key_class(pitch, v);
        r.ed->selected_key = k.selected;
        // A leftover value that no row expects, so the drawing must write the width even when the
        // key is empty and the result is 0.
        r.ed->key_column = 99;
        std::vector<Op> ops;
        clefs(ops);
        for (const Op& op : k.symbols)
            ops.push_back(op);
        const int rest = k.cursor == 36 && k.blink ? 30 : 0;
        ops.push_back(G('{', 105, 38, rest));
        ops.push_back(G('{', 105, 74, rest));
        const int cursor_x = k.cursor == 35 ? 15 : 105;
        EXPECT_EQ(r.draw(), 36);
        EXPECT_EQ(r.ed->key_column, k.column);
        EXPECT_EQ(r.ed->cursor_x, cursor_x);
        EXPECT_EQ(r.differences(expected_page(ops, cursor_x)), "");
    }
}

// The key keys work on the same accidental as before; the highlight follows
// it to its place in the conventional order.
TEST(Staff, TheSelectedAccidentalIsDrawnWhereTheOrderPutsIt)
{
    StaffRig r;
    r.set_stream(bytes({1, 8, 2}));
    r.ed->view_start = r.ed->cursor = kStartPos;
    r.ed->blink_phase = 0;
    r.ed->cursor_colour = 72;
    // Draws the current state and compares the full page. The calls below build on each other: the
    // key and its selection carry over from one check to the next, so steps cannot be reordered on
    // their own.
    auto check = [&](const std::vector<Op>& key, const char* what) {
        std::vector<Op> ops;
        clefs(ops);
        ops.insert(ops.end(), key.begin(), key.end());
        ops.push_back(G('{', 105, 38, 0));
        ops.push_back(G('{', 105, 74, 0));
        r.draw();
        EXPECT_EQ(r.differences(expected_page(ops, 15)), "") << what;
    };
    r.ed->key_add(1); // F, selected
    r.ed->key_add(1); // G, selected
    check({G('#', 26, 29, 0), G('#', 36, 26, 72), G('#', 26, 71, 0), G('#', 36, 68, 72)}, "G after F");
    r.ed->key_move_down(); // F is taken and nothing lies below it: G stays
    r.ed->key_move_up(); // G to A: A sharp, still after F in the order
    check({G('#', 26, 29, 0), G('#', 36, 44, 72), G('#', 26, 71, 0), G('#', 36, 86, 72)}, "moved to A");
    r.ed->key_next(); // Tab: to F, the next slot up wraps round
    check({G('#', 26, 29, 72), G('#', 36, 44, 0), G('#', 26, 71, 72), G('#', 36, 86, 0)}, "Tab to F");
    r.ed->key_move_up(); // F to G: G comes after C in the order, before D and A
    check({G('#', 26, 26, 72), G('#', 36, 44, 0), G('#', 26, 68, 72), G('#', 36, 86, 0)}, "F moved to G");
    r.ed->key_remove(); // G goes, A selected
    // With G gone, A is the sole accidental and moves up to the first column, 26.
    check({G('#', 26, 44, 72), G('#', 26, 86, 72)}, "G removed");
}

TEST(Staff, EmptyScoreFromTheStartPosition)
{
    StaffRig r;
    r.set_stream(bytes({2}));
    // The start position lies just before the stream. An end marker there must not stop the
    // drawing, which still owes the clefs and the cursor mark.
    r.ed->music[kStartPos] = STREAM_END; // the track table's byte, not music
    r.ed->view_start = 35;
    r.ed->cursor = 35;
    // Unlike a cursor outside the view, the start position has a column of its own, so this old
    // value must be replaced by 15.
    r.ed->cursor_x = 200;
    EXPECT_EQ(r.draw(), 35);
    EXPECT_EQ(r.ed->cursor_x, 15);
    std::vector<Op> ops;
    clefs(ops);
    EXPECT_EQ(r.differences(expected_page(ops, 15)), "");
}

TEST(Staff, ShowsThePageItDrew)
{
    StaffRig r;
    const int before = r.rig.video.retraces;
    // Taken before the call, because drawing swaps the pages. The page that was hidden must
    // afterwards be the visible one, with one wait for the retrace in between.
    const uint8_t* drawn = r.rig.g.draw_page();
    r.draw();
    EXPECT_EQ(r.rig.g.visible_page(), drawn);
    EXPECT_EQ(r.rig.video.retraces, before + 1);
}

// Random editing through the core's operations: the drawing reports what
// update_screen_state works out, changes neither music nor positions, and
// stays on the page.
TEST(Staff, AgreesWithTheScreenStateOfTheCore)
{
    using Fn = void (*)(Editor&, std::mt19937&);
    // An operation is picked by index, so adding, removing or moving an entry changes the whole
    // sequence a seed produces. Inserting a note is listed twice to make it twice as likely, which
    // helps the score grow against the cuts and removals.
    const Fn ops[] = {
        [](Editor& e, std::mt19937&) { e.cursor_right(); },
        [](Editor& e, std::mt19937&) { e.cursor_left(); },
        [](Editor& e, std::mt19937&) { e.cursor == kStartPos ? e.key_next() : e.next_chord_pitch(); },
        [](Editor& e, std::mt19937&) { e.go_start(); },
        [](Editor& e, std::mt19937&) { e.go_end(); },
        [](Editor& e, std::mt19937&) { e.page_forward(); },
        [](Editor& e, std::mt19937&) { e.page_back(); },
        [](Editor& e, std::mt19937&) { e.insert_note(); },
        [](Editor& e, std::mt19937&) { e.insert_note(); },
        [](Editor& e, std::mt19937&) { e.insert_rest(); },
        [](Editor& e, std::mt19937& r) { e.insert_mark(uint8_t(4 + r() % 3)); },
        [](Editor& e, std::mt19937&) { e.add_chord_pitch(); },
        [](Editor& e, std::mt19937& r) { e.build_chord(int(r() % 9)); },
        [](Editor& e, std::mt19937&) { e.cursor == kStartPos ? e.key_remove() : void(e.remove_at_cursor()); },
        [](Editor& e, std::mt19937& r) { e.pitch_semitone(r() % 2 ? 1 : -1); },
        [](Editor& e, std::mt19937& r) { e.pitch_octave(r() % 2 ? 1 : -1); },
        [](Editor& e, std::mt19937& r) { e.chord_octave(r() % 2 ? 1 : -1); },
        [](Editor& e, std::mt19937&) { e.duration_longer(); },
        [](Editor& e, std::mt19937&) { e.duration_shorter(); },
        [](Editor& e, std::mt19937&) { e.toggle_dot(); },
        [](Editor& e, std::mt19937&) { e.select_right(); },
        [](Editor& e, std::mt19937&) { e.select_left(); },
        [](Editor& e, std::mt19937& r) { e.select_forward(r() % 2 == 0); },
        [](Editor& e, std::mt19937& r) { e.transpose_selection(r() % 2 ? 12 : -1); },
        [](Editor& e, std::mt19937&) { e.cut_selection(); },
        [](Editor& e, std::mt19937&) { e.paste_clipboard(); },
        [](Editor& e, std::mt19937& r) { e.set_accidental_mode(r() % 2 ? 1 : 255); },
        [](Editor& e, std::mt19937& r) { e.key_add(int16_t(r() % 2 ? 1 : -1)); },
        [](Editor& e, std::mt19937&) { e.view_forward(); },
    };
    StaffRig r;
    auto before = std::make_unique<uint8_t[]>(kMusicSize);
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        // The generator's output is fixed by the C++ standard, and the choices use % instead of
        // library distributions, so a reported seed and step can be replayed with any compiler.
        std::mt19937 rng(seed);
        // Each seed starts with a new editor but keeps the rig, so the pages still hold what the
        // previous seed drew.
        r.ed = std::make_unique<Editor>();
        for (int step = 0; step < 1500; ++step) {
            ops[rng() % std::size(ops)](*r.ed, rng);
            Editor& e = *r.ed;
            e.blink_phase = uint8_t(rng() % 2);
            // Positions and music are saved after the operation and before the drawing, so a
            // difference found below can come from draw_staff() alone.
            const uint16_t cursor = e.cursor, view = e.view_start, ss = e.sel_start, se = e.sel_end;
            std::memcpy(before.get(), e.music, kMusicSize);

            // A marker for a cursor that is not shown. Both computations keep the old column in
            // that case, so both must start from the same value to be comparable.
            e.cursor_x = -1;
            const uint16_t shown = r.draw(uint8_t(rng() % 2 ? 4 : 0));
            // These results have to be copied now, since update_screen_state() writes the same
            // fields.
            const int16_t x = e.cursor_x;
            const uint8_t visible = e.selection_visible;

            // ASSERT ends the test at the first failure. Going on would be pointless, because
            // later steps build on the state that has just gone wrong.
            ASSERT_EQ(std::memcmp(before.get(), e.music, kMusicSize), 0) << "seed " << seed << " step " << step;
            ASSERT_TRUE(cursor == e.cursor && view == e.view_start && ss == e.sel_start && se == e.sel_end);
            ASSERT_TRUE(r.rig.video.guards_intact()) << "seed " << seed << " step " << step;

            // Reset again, or a column left by the drawing would pass for one that the update had
            // found.
            e.cursor_x = -1;
            // This has to come after the checks for unchanged positions, as it may change the view
            // itself. The next step then goes on from the updated state.
            e.update_screen_state(); // may also move a view left on the end marker
            ASSERT_EQ(shown, e.last_shown) << "seed " << seed << " step " << step;
            ASSERT_EQ(x, e.cursor_x) << "seed " << seed << " step " << step;
            ASSERT_EQ(visible, e.selection_visible) << "seed " << seed << " step " << step;
        }
    }
}

} // namespace
} // namespace lyrovane::test
