// Display pages, palette and limits.
#include "tests/gfx/fakes.h"

#include <gtest/gtest.h>

namespace lyrovane::test {
namespace {

using gfx::default_palette;

// A palette index with its expected red, green and blue, each from 0 to 63.
struct Entry {
    int index, r, g, b;
};

// The samples sit mostly at the ends of the ramps, which fixes both start and slope. Entry 1 is 10
// and entry 17 is 58, for instance, so the grey ramp climbs by 48 / 16 = 3 an entry.
TEST(Palette, RampsAndSpecialEntries)
{
    const uint8_t* p = default_palette();
    for (const Entry& e :
         {Entry{0, 0, 0, 0},      Entry{1, 10, 10, 10},  Entry{17, 58, 58, 58},  Entry{18, 0, 0, 20},
          Entry{32, 0, 0, 62},    Entry{33, 15, 15, 63}, Entry{35, 23, 21, 63},  Entry{36, 20, 0, 0},
          Entry{53, 63, 20, 20},  Entry{54, 0, 20, 0},   Entry{71, 31, 63, 31},  Entry{74, 26, 26, 0},
          Entry{75, 29, 29, 15},  Entry{76, 32, 32, 0},  Entry{89, 63, 63, 34},  Entry{90, 20, 0, 20},
          Entry{107, 63, 22, 63}, Entry{108, 0, 20, 20}, Entry{125, 28, 63, 63}, Entry{126, 28, 14, 0},
          Entry{143, 62, 48, 34}, Entry{144, 0, 14, 28}, Entry{157, 26, 40, 54}, Entry{158, 28, 43, 57},
          Entry{161, 34, 48, 62}, Entry{162, 28, 0, 14}, Entry{180, 14, 28, 0},  Entry{198, 63, 10, 0},
          Entry{215, 63, 44, 0},  Entry{216, 16, 9, 2},  Entry{233, 50, 43, 36}, Entry{234, 30, 0, 0},
          Entry{237, 15, 0, 0},   Entry{239, 0, 25, 0},  Entry{244, 0, 0, 20},   Entry{249, 15, 15, 0},
          Entry{250, 30, 0, 30},  Entry{254, 63, 63, 0}, Entry{255, 63, 63, 63}}) {
        EXPECT_EQ(p[3 * e.index], e.r) << e.index;
        EXPECT_EQ(p[3 * e.index + 1], e.g) << e.index;
        EXPECT_EQ(p[3 * e.index + 2], e.b) << e.index;
    }
    for (int i = 0; i < 768; ++i)
        EXPECT_LE(p[i], 63) << i;
}

// The text colours rely on the light ends being 18 apart.
TEST(Palette, LightEndsOfThePrimaryRampsAre18Apart)
{
    const uint8_t* p = default_palette();
    for (int ramp = 0; ramp < 6; ++ramp) {
        // Gives 33, 51, 69, 87, 105 and 123. The blue ramp starts at entry 18 with 20 and climbs
        // by 3, reaching 62 at entry 32, so 33 is the first entry at full strength.
        const int light = 33 + 18 * ramp;
        const uint8_t* e = p + 3 * light;
        EXPECT_EQ(std::max({e[0], e[1], e[2]}), 63) << light;
        const uint8_t* before = p + 3 * (light - 1);
        // A 62 just before the 63 pins the light end to this very entry, where a check of the 63
        // alone would also pass further along the ramp.
        EXPECT_EQ(std::max({before[0], before[1], before[2]}), 62) << light;
    }
}

// Rig(false) skips INITSVGA and SETLIMITS, so these are the values from construction. The clear
// count is in units of four pixels: 140 rows of 320 / 4 = 80 make 11200.
TEST(Pages, StartValues)
{
    Rig r(false);
    EXPECT_EQ(r.g.VIO_SEG, 0xA000);
    EXPECT_EQ(r.g.page_flag, 0);
    EXPECT_EQ(r.g.display_start, 0);
    EXPECT_EQ(r.g.LEFTLINE, 0);
    EXPECT_EQ(r.g.TOPLINE, 0);
    EXPECT_EQ(r.g.RIGHTLINE, 320);
    EXPECT_EQ(r.g.BOTTOMLINE, 140);
    EXPECT_EQ(r.g.clear_count, 11200);
    EXPECT_EQ(r.g.brightness, 1);
    EXPECT_EQ(r.g.dither_byte, 1);
    EXPECT_EQ(r.g.pulse_amount, 0);
}

TEST(Pages, InitShowsPageZeroBlackAndDrawsOnPageOne)
{
    Rig r(false);
    // Different leftovers on the two pages show that both of them get cleared.
    std::memset(r.video.page(0), 7, kVgaPageBytes);
    std::memset(r.video.page(1), 9, kVgaPageBytes);
    r.g.INITSVGA();
    EXPECT_TRUE(r.video.graphics);
    EXPECT_EQ(r.video.shown, 0);
    EXPECT_EQ(r.video.retraces, 1);
    // The three values describe the draw page together: A000h + 400h = A400h, and 400h segment
    // steps of 16 bytes are the offset 4000h.
    EXPECT_EQ(r.g.VIO_SEG, 0xA400);
    EXPECT_EQ(r.g.display_start, 0x4000);
    EXPECT_EQ(r.g.page_flag, 0x400);
    EXPECT_EQ(r.g.draw_page(), r.video.page(1));
    for (int n = 0; n < 2; ++n)
        for (int i = 0; i < kVgaPageBytes; ++i)
            ASSERT_EQ(r.video.page(n)[i], 0);
    EXPECT_EQ(std::memcmp(r.video.dac, default_palette(), 768), 0);
}

// The pages are swapped and not copied. After two calls the draw page still holds frame 1 and has
// no trace of frame 2, so a program has to redraw whatever it wants to keep.
TEST(Pages, ShowPageShowsTheDrawingAndHandsBackTheFrameBeforeLast)
{
    Rig r;
    r.g.PUTPIXXY(5, 5, 11); // frame 1, on page 1
    r.g.SHOWPAGE();
    EXPECT_EQ(r.video.shown, 1);
    EXPECT_EQ(r.g.visible_page()[5 * 320 + 5], 11);
    r.g.PUTPIXXY(6, 6, 12); // frame 2, on page 0
    r.g.SHOWPAGE();
    EXPECT_EQ(r.video.shown, 0);
    EXPECT_EQ(r.at(5, 5), 11); // page 1 again, still frame 1
    EXPECT_EQ(r.at(6, 6), 0);
    EXPECT_EQ(r.g.VIO_SEG, 0xA400);
}

// Only the video mode changes back. The limits from SETLIMITS and the page choice stay as they
// were.
TEST(Pages, RestoreTextLeavesTheStateAlone)
{
    Rig r;
    r.g.RESTORETEXT();
    EXPECT_FALSE(r.video.graphics);
    EXPECT_EQ(r.g.LEFTLINE, 1);
    EXPECT_EQ(r.g.page_flag, 0x400);
}

// The bottom limit is rounded down to a multiple of 4 and multiplied by 80: 199 becomes 196 and
// gives 15680, and 3 becomes 0. A limit of -4 gives -320, which is kept as the unsigned word
// FEC0h.
TEST(Limits, ClearCount)
{
    struct Case {
        int16_t bottom;
        uint16_t count;
    };
    for (const Case& c : {Case{200, 16000}, Case{201, 16000}, Case{199, 15680}, Case{140, 11200}, Case{0, 0},
                          Case{3, 0}, Case{4, 320}, Case{-4, 0xFEC0}}) {
        Rig r(false);
        r.g.SETLIMITS(1, 2, 300, c.bottom);
        EXPECT_EQ(r.g.clear_count, c.count) << c.bottom;
        EXPECT_EQ(r.g.LEFTLINE, 1);
        EXPECT_EQ(r.g.TOPLINE, 2);
        EXPECT_EQ(r.g.RIGHTLINE, 300);
        EXPECT_EQ(r.g.BOTTOMLINE, c.bottom);
    }
}

// The fill follows the clear count and ignores the left, right and top limits. A bottom of 42
// fills 40 rows. Bottoms of 400 and -4 give counts larger than a page, and the fill has to stop
// after row 199.
TEST(Background, FillsWholeRowsDownToTheClearCount)
{
    struct Case {
        bool set; // SETLIMITS(1, 1, 320, bottom) first
        int16_t bottom;
        int rows; // rows 0 .. rows-1 filled
    };
    for (const Case& c : {Case{false, 140, 140}, Case{true, 200, 200}, Case{true, 199, 196}, Case{true, 201, 200},
                          Case{true, 42, 40}, Case{true, 1, 0}, Case{true, 400, 200}, Case{true, -4, 200}}) {
        Rig r(false);
        if (c.set)
            r.g.SETLIMITS(1, 1, 320, c.bottom);
        r.g.BACKGROUND(0x37);
        for (int y = 0; y < 200; ++y) {
            // Columns 0 and 319 are the two ends of a row, so together they show that it was
            // filled from edge to edge.
            ASSERT_EQ(r.at(0, y) == 0x37, y < c.rows) << "bottom " << c.bottom << " row " << y;
            ASSERT_EQ(r.at(319, y) == 0x37, y < c.rows) << "bottom " << c.bottom << " row " << y;
        }
        // Catches a fill that ran past the page, which the row checks above can't see.
        EXPECT_TRUE(r.video.guards_intact());
    }
}

// The low byte is read as a signed number first and clamped afterwards: 80h is -128 and becomes 0,
// 7Fh is 127 and becomes 6, 105h keeps 5, and 256 has a low byte of 0.
TEST(Brightness, LowByteSignedClampedToZeroToSix)
{
    struct Case {
        int level;
        uint8_t stored;
    };
    for (const Case& c : {Case{9, 6}, Case{-3, 0}, Case{256, 0}, Case{3, 3}, Case{6, 6}, Case{0, 0}, Case{0x105, 5},
                          Case{0x80, 0}, Case{0x7F, 6}}) {
        Rig r(false);
        r.g.SETBRIGHTNESS(c.level);
        EXPECT_EQ(r.g.brightness, c.stored) << c.level;
    }
}

// The amount climbs from 0 to 16 in steps of 2 and falls back the same way. The list ends at 2
// because the next 0 belongs to the following period.
TEST(Pulse, SixteenCallsAreOnePeriod)
{
    Rig r;
    const uint8_t* pal = default_palette();
    const int amounts[16] = {0, 2, 4, 6, 8, 10, 12, 14, 16, 14, 12, 10, 8, 6, 4, 2};
    for (int call = 0; call < 16; ++call) {
        // The log already holds the palette load from INITSVGA, so it is emptied to leave one
        // call's write in it.
        r.video.writes.clear();
        r.g.PULSECOLOR();
        ASSERT_EQ(r.video.writes.size(), 1u);
        EXPECT_EQ(r.video.writes[0], std::make_pair(234, 20));
        for (int i = 234 * 3; i < 254 * 3; ++i) {
            // The amount is added to the default palette and not to the last result, or the
            // colours would drift. A component of 0 stays 0, which keeps the hue: entry 234 goes
            // from 30, 0, 0 to 46, 0, 0 at the peak.
            const int want = pal[i] ? pal[i] + amounts[call] : 0;
            ASSERT_EQ(r.video.dac[i], want) << "call " << call + 1 << " byte " << i;
        }
    }
    EXPECT_EQ(r.g.pulse_amount, 0);
    EXPECT_EQ(r.g.pulse_direction, 0);
    // Nothing outside 234..253 moved.
    EXPECT_EQ(std::memcmp(r.video.dac, pal, 234 * 3), 0);
    EXPECT_EQ(std::memcmp(r.video.dac + 254 * 3, pal + 254 * 3, 6), 0);
}

// The expected numbers fit a scale of 256 with fractions dropped, so an end is not quite exact.
// GOBLACK at 0 gives 63 * 255 / 256 = 62 and at 128 gives 63 * 127 / 256 = 31. GORED at 0 turns a
// blue of 20 into 19. A level of 256 has a low byte of 0 and acts like 0.
TEST(Fades, ComponentsAtTheEnds)
{
    struct Case {
        void (gfx::Gfx::*fade)(int);
        int level;
        int entry; // palette entry checked
        int r, g, b;
    };
    const Case cases[] = {
        {&gfx::Gfx::GOBLACK, 0, 255, 62, 62, 62},   {&gfx::Gfx::GOBLACK, 255, 255, 0, 0, 0},
        {&gfx::Gfx::GOBLACK, 128, 255, 31, 31, 31}, {&gfx::Gfx::GOWHITE, 255, 0, 62, 62, 62},
        {&gfx::Gfx::GOWHITE, 0, 1, 10, 10, 10},     {&gfx::Gfx::GOWHITE, 128, 0, 31, 31, 31},
        {&gfx::Gfx::GORED, 255, 0, 62, 0, 0},       {&gfx::Gfx::GORED, 255, 255, 63, 0, 0},
        {&gfx::Gfx::GORED, 0, 18, 0, 0, 19},        {&gfx::Gfx::GOBLACK, 256, 255, 62, 62, 62},
    };
    for (const Case& c : cases) {
        Rig r;
        (r.g.*c.fade)(c.level);
        // The last write is the fade, as INITSVGA has already logged one of its own. A fade
        // rewrites all 256 entries.
        EXPECT_EQ(r.video.writes.back(), std::make_pair(0, 256));
        EXPECT_EQ(r.video.dac[3 * c.entry], c.r) << c.level << " entry " << c.entry;
        EXPECT_EQ(r.video.dac[3 * c.entry + 1], c.g) << c.level << " entry " << c.entry;
        EXPECT_EQ(r.video.dac[3 * c.entry + 2], c.b) << c.level << " entry " << c.entry;
    }
}

TEST(Fades, BlackAtFullWritesZerosEverywhere)
{
    Rig r;
    r.g.GOBLACK(255);
    for (int i = 0; i < 768; ++i)
        ASSERT_EQ(r.video.dac[i], 0) << i;
    // The DAC is all zeros now, so getting the default palette back shows that a fade starts from
    // that palette and not from what is on display. GOWHITE at 0 reproduces it exactly, unlike
    // GOBLACK at 0.
    r.g.GOWHITE(0);
    EXPECT_EQ(std::memcmp(r.video.dac, default_palette(), 768), 0);
}

} // namespace
} // namespace lyrovane::test
