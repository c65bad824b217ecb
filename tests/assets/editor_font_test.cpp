// The editor's font as the staff drawing and the dialogs use it: glyph sizes
// and reference rows that the drawing's offsets assume, the set of codes,
// the colours that colour offsets shift.
#include "assets/art.h"
#include "gfx/gfx.h"
#include "tests/gfx/fakes.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace lyrovane::test {
namespace {

struct Glyph {
    int w = 0, h = 0;
    const uint8_t* codes = nullptr; // column by column
    bool ink(int x, int y) const { return codes[x * h + y] != 0xFE; }
};

Glyph glyph(uint8_t c)
{
    const art::Bytes f = art::editor_font();
    const size_t off = f[2 * c] | (f[2 * c + 1] << 8);
    if (off == 0)
        return {};
    return {f[off], f[off + 1], f.data() + off + 2};
}

struct Size {
    char code;
    int w, h;
};

// The sizes the staff drawing's offsets are built on.
const Size kStaffGlyphs[] = {
    {'!', 6, 17},  {'#', 11, 22}, {'$', 7, 17},  {'%', 7, 17},  {'&', 19, 35}, {'(', 6, 22},
    {')', 6, 22},  {'*', 6, 22},  {'+', 11, 24}, {'.', 4, 16},  {':', 3, 16},  {'=', 11, 22},
    {'>', 17, 29}, {'@', 7, 22},  {'[', 10, 14}, {']', 10, 17}, {'^', 9, 20},  {'{', 7, 23},
    {'}', 10, 22}, {',', 6, 16},  {';', 6, 16},  {'<', 6, 16},
};

TEST(EditorFont, StaffSymbolsHaveTheSizesTheStaffDrawingAssumes)
{
    for (const Size& s : kStaffGlyphs) {
        const Glyph g = glyph(static_cast<uint8_t>(s.code));
        EXPECT_EQ(g.w, s.w) << s.code;
        EXPECT_EQ(g.h, s.h) << s.code;
    }
}

TEST(EditorFont, HoldsExactlyTheNinetyFourCodes)
{
    std::set<int> want;
    for (int c = 'A'; c <= 'Z'; ++c)
        want.insert(c);
    for (int c = 'a'; c <= 'z'; ++c)
        want.insert(c);
    for (int c = '0'; c <= '9'; ++c)
        want.insert(c);
    // ? for the recovery question; , ; < the down stems with one to three flags.
    for (char c : std::string("!#$%&()*+-.:=>[]^{}@?,;<"))
        want.insert(static_cast<uint8_t>(c));
    for (int c = 0xF8; c <= 0xFF; ++c)
        want.insert(c);
    ASSERT_EQ(want.size(), 94u);
    const art::Bytes f = art::editor_font();
    for (int c = 0; c < 256; ++c) {
        const size_t off = f[2 * c] | (f[2 * c + 1] << 8);
        EXPECT_EQ(off != 0, want.count(c) == 1) << "code " << c;
        if (off) {
            ASSERT_LE(off + 2, f.size()) << c;
            EXPECT_LE(off + 2 + size_t{f[off]} * f[off + 1], f.size()) << c;
        }
    }
}

TEST(EditorFont, LettersAreSixteenRowsAndTwentyTwoWithDescenders)
{
    const std::string desc = "gjpqy";
    for (int c = 'A'; c <= 'z'; ++c) {
        if (c > 'Z' && c < 'a')
            continue;
        const Glyph g = glyph(static_cast<uint8_t>(c));
        EXPECT_EQ(g.h, desc.find(static_cast<char>(c)) != std::string::npos ? 22 : 16) << static_cast<char>(c);
        // Letters sit on one baseline: ink reaches row 15 (or below for a descender).
        bool on_base = false;
        for (int x = 0; x < g.w; ++x)
            on_base |= g.ink(x, 15) || (g.h == 22 && g.ink(x, 21));
        EXPECT_TRUE(on_base) << static_cast<char>(c);
    }
    for (int c = '0'; c <= '9'; ++c)
        EXPECT_EQ(glyph(static_cast<uint8_t>(c)).h, 16);
}

TEST(EditorFont, CursorFramesAreSixteenByFifteenAndAllDiffer)
{
    std::set<std::string> seen;
    for (int c = 0xF8; c <= 0xFF; ++c) {
        const Glyph g = glyph(static_cast<uint8_t>(c));
        ASSERT_EQ(g.w, 16);
        ASSERT_EQ(g.h, 15);
        seen.insert(std::string(g.codes, g.codes + 16 * 15));
    }
    EXPECT_EQ(seen.size(), 8u);
}

TEST(EditorFont, EveryGlyphIsInkInTheThreeLightBluesOnTransparent)
{
    for (int c = 0; c < 256; ++c) {
        const Glyph g = glyph(static_cast<uint8_t>(c));
        int ink = 0;
        for (int i = 0; i < g.w * g.h; ++i) {
            const uint8_t v = g.codes[i];
            EXPECT_TRUE(v == 0xFE || (v >= 33 && v <= 35)) << "code " << c << " value " << int(v);
            ink += v != 0xFE;
        }
        if (g.w) {
            EXPECT_GT(ink, 0) << c;
        }
    }
}

// Rows of a glyph that hold ink.
std::pair<int, int> ink_rows(const Glyph& g)
{
    int top = g.h, bottom = -1;
    for (int x = 0; x < g.w; ++x)
        for (int y = 0; y < g.h; ++y)
            if (g.ink(x, y)) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    return {top, bottom};
}

TEST(EditorFont, ReferenceRowsOfTheStaffSymbols)
{
    // Note heads fill rows 10..16 (centre 13), with the stem's column 6 inked
    // where the stem joins.
    for (char c : {'$', '%'}) {
        EXPECT_EQ(ink_rows(glyph(static_cast<uint8_t>(c))), std::make_pair(10, 16)) << c;
        EXPECT_TRUE(glyph(static_cast<uint8_t>(c)).ink(6, 12)) << c;
    }
    // Flags: the stem is the leftmost column from row 6 to 21 and nothing above.
    for (char c : {'(', ')', '*'}) {
        const Glyph g = glyph(static_cast<uint8_t>(c));
        for (int y = 0; y < 22; ++y)
            EXPECT_EQ(g.ink(0, y), y >= 6) << c << " row " << y;
    }
    // Down stems: the up-stem glyph turned over without its six empty rows,
    // the stem the leftmost column from row 0 (drawn one row under the
    // head's centre) to 15.
    const std::pair<char, char> turned[] = {{'*', ','}, {'(', ';'}, {')', '<'}};
    for (const auto& [up, down] : turned) {
        const Glyph u = glyph(static_cast<uint8_t>(up)), d = glyph(static_cast<uint8_t>(down));
        ASSERT_EQ(d.h, 16) << down;
        for (int x = 0; x < d.w; ++x)
            for (int y = 0; y < 16; ++y)
                EXPECT_EQ(d.ink(x, y), u.ink(x, 21 - y)) << down << " " << x << "," << y;
        for (int y = 0; y < 16; ++y)
            EXPECT_TRUE(d.ink(0, y)) << down << " row " << y;
    }
    // Accidentals centre on the head's row 13.
    for (char c : {'#', '@', '!'}) {
        const Glyph g = glyph(static_cast<uint8_t>(c));
        bool at13 = false;
        for (int x = 0; x < g.w; ++x)
            at13 |= g.ink(x, 13);
        EXPECT_TRUE(at13) << c;
    }
    // The two dots sit in the spaces on either side of the line of row 4,
    // which is the F line of the bass staff at y 80.
    const Glyph dots = glyph(':');
    EXPECT_TRUE(dots.ink(1, 1));
    EXPECT_TRUE(dots.ink(1, 7));
    for (int y : {4, 10, 13})
        EXPECT_FALSE(dots.ink(1, y)) << y;
    // Rests: the whole rest hangs from the line of row 10, the half rest sits
    // on the line of row 16.
    EXPECT_EQ(ink_rows(glyph('[')).first, 10);
    EXPECT_EQ(ink_rows(glyph(']')).second, 16);
}

TEST(EditorFont, DrawnThroughTheLibraryColourOffsetsShiftTheRamps)
{
    struct Case {
        int offset;
        int lo, hi;
    } cases[] = {{0, 33, 35}, {18, 51, 53}, {30, 63, 65}, {36, 69, 71}, {238, 15, 17}};
    for (const Case& k : cases) {
        Rig rig;
        rig.g.INITFONT(art::editor_font());
        rig.g.CFONTPRINT("Music&$", 10, 20, k.offset);
        int lit = 0;
        for (auto [x, y] : rig.lit()) {
            const int v = rig.at(x, y);
            EXPECT_GE(v, k.lo);
            EXPECT_LE(v, k.hi);
            ++lit;
        }
        EXPECT_GT(lit, 100) << k.offset;
    }
}

TEST(EditorFont, TheLibraryDrawsEveryGlyphWhole)
{
    // Each glyph alone on a cleared page: exactly its ink, in its box, and
    // the text advances by its width plus one.
    for (int c = 1; c < 256; ++c) {
        const Glyph g = glyph(static_cast<uint8_t>(c));
        if (!g.w)
            continue;
        Rig rig;
        rig.g.INITFONT(art::editor_font());
        const char text[2] = {static_cast<char>(c), 0};
        rig.g.CFONTPRINT(text, 100, 60, 0);
        int ink = 0;
        for (int i = 0; i < g.w * g.h; ++i)
            ink += g.codes[i] != 0xFE;
        const auto lit = rig.lit();
        EXPECT_EQ(static_cast<int>(lit.size()), ink) << "code " << c;
        for (auto [x, y] : lit) {
            EXPECT_TRUE(x >= 100 && x < 100 + g.w && y >= 60 && y < 60 + g.h) << c;
            EXPECT_EQ(rig.at(x, y), g.codes[(x - 100) * g.h + (y - 60)]) << c;
        }
        EXPECT_EQ(rig.g.FONTLENGTH(text), g.w) << c;
    }
}

TEST(EditorFont, DialogLinesFitTheScreen)
{
    Rig rig;
    rig.g.INITFONT(art::editor_font());
    EXPECT_EQ(rig.g.space_width, glyph('a').w);
    for (const char* t : {"WARNING:Music not saved.", "Do you wish to Overwrite", "Press any key to continue",
                          "Enter Name for Music", "Warning: Filename Used", "8 char. No extension."}) {
        EXPECT_LT(rig.g.FONTLENGTH(t), 300) << t;
    }
}

} // namespace
} // namespace lyrovane::test
