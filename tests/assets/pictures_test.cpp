// The pictures and the animated figure, read by the graphics library's own
// drawing routines: every stream and column decodes to exactly its picture,
// transparency lets the screen behind show, the figure's frames have the
// sizes the dialogs rely on and keep their top row.
#include "assets/art.h"
#include "gfx/gfx.h"
#include "tests/gfx/fakes.h"

#include <gtest/gtest.h>

#include <string>

namespace lyrovane::test {
namespace {

int word(art::Bytes b, size_t at)
{
    return b[at] | (b[at + 1] << 8);
}

// Pixels a plane stream covers, or -1 when it ends inside a run.
long stream_pixels(art::Bytes s)
{
    long n = 0;
    for (size_t i = 0; i < s.size();) {
        if (s[i] == 0xFF) {
            if (i + 2 >= s.size())
                return -1;
            n += s[i + 2];
            i += 3;
        } else {
            ++n;
            ++i;
        }
    }
    return n;
}

struct Picture {
    const char* name;
    art::Bytes data;
    int rows;
};

std::vector<Picture> pictures()
{
    return {{"strip", art::staff_strip(), 42},       {"help 1", art::help_page(1), 200},
            {"help 2", art::help_page(2), 200},      {"title 1", art::title_picture(1), 200},
            {"title 2", art::title_picture(2), 200}, {"title 3", art::title_picture(3), 200}};
}

TEST(Pictures, EveryPlaneStreamCoversItsRowsExactly)
{
    for (const Picture& p : pictures()) {
        ASSERT_GE(p.data.size(), 8u) << p.name;
        size_t at = 8;
        for (int plane = 0; plane < 4; ++plane) {
            const size_t len = static_cast<size_t>(word(p.data, 2 * static_cast<size_t>(plane)));
            ASSERT_GE(len, 1u);
            ASSERT_LE(at + len, p.data.size()) << p.name;
            EXPECT_EQ(stream_pixels(p.data.subspan(at, len)), 80L * p.rows) << p.name << " plane " << plane;
            at += len;
        }
        EXPECT_EQ(at, p.data.size()) << p.name << ": nothing after the four streams";
    }
}

// The picture drawn by BITMAPFS over a page of colour 7 at row y: how many
// pixels it left alone and whether it drew anything outside its rows.
struct Drawn {
    int kept = 0, drawn = 0;
    bool outside = false;
};

Drawn draw(art::Bytes pic, int y, int rows)
{
    Rig rig;
    rig.g.BACKGROUND(7);
    rig.g.BITMAPFS(pic, static_cast<int16_t>(y));
    Drawn d;
    for (int yy = 0; yy < 200; ++yy)
        for (int x = 0; x < 320; ++x) {
            const bool in = yy >= y && yy < y + rows;
            if (rig.at(x, yy) == 7) {
                d.kept += in;
            } else {
                d.drawn += in;
                d.outside |= !in;
            }
        }
    EXPECT_TRUE(rig.video.guards_intact());
    return d;
}

TEST(Pictures, TransparentAreasLetTheScreenBehindShow)
{
    struct Case {
        int picture; // index into pictures()
        int y;
        double min_clear, max_clear; // share of transparent pixels
    } cases[] = {
        {0, 158, 0.25, 0.6}, // the strip: its top rows are clear for the cursor mark
        {1, 0, 0.5, 0.97},   {2, 0, 0.5, 0.97}, // help pages over the starfield
        {3, 0, 0.4, 0.97},   {4, 0, 0.2, 0.97}, {5, 0, 0.3, 0.97},
    };
    const auto pics = pictures();
    for (const Case& c : cases) {
        const Picture& p = pics[static_cast<size_t>(c.picture)];
        const Drawn d = draw(p.data, c.y, p.rows);
        const double clear = static_cast<double>(d.kept) / (320.0 * p.rows);
        EXPECT_FALSE(d.outside) << p.name;
        EXPECT_GE(clear, c.min_clear) << p.name;
        EXPECT_LE(clear, c.max_clear) << p.name;
        EXPECT_GT(d.drawn, 2000) << p.name;
    }
}

TEST(Pictures, StripLeavesTheCursorMarksRowsToTheStaff)
{
    // The cursor mark (rows 150..169) reaches 12 rows into the strip.
    Rig rig;
    rig.g.BACKGROUND(255);
    rig.g.BITMAPFS(art::staff_strip(), 158);
    for (int y = 158; y < 170; ++y)
        for (int x = 0; x < 320; ++x)
            ASSERT_EQ(rig.at(x, y), 255) << x << "," << y;
}

TEST(Pictures, HelpPagesUseThePulsingColours)
{
    for (int n : {1, 2}) {
        Rig rig;
        rig.g.BACKGROUND(0);
        rig.g.BITMAPFS(art::help_page(n), 0);
        int pulsing = 0;
        for (auto [x, y] : rig.lit())
            pulsing += rig.at(x, y) >= 234 && rig.at(x, y) <= 253;
        EXPECT_GT(pulsing, 100) << n;
    }
}

const int kWidths[15] = {75, 65, 55, 45, 35, 25, 15, 15, 15, 25, 35, 45, 55, 65, 75};

TEST(Figure, RecordHoldsFifteenFramesOfTheDialogsSizes)
{
    const art::Bytes f = art::figure();
    ASSERT_GE(f.size(), 110u);
    EXPECT_EQ(word(f, 0), 15);
    EXPECT_EQ(word(f, 2), 0);
    EXPECT_EQ(word(f, 4), 0);
    EXPECT_EQ(word(f, 6), 256);
    EXPECT_NE(word(f, 8), 0) << "back and forth";
    for (int k = 0; k < 50; ++k) {
        const size_t off = static_cast<size_t>(word(f, 10 + 2 * static_cast<size_t>(k)));
        if (k >= 15) {
            EXPECT_EQ(off, 0u) << k;
            continue;
        }
        ASSERT_GE(off, 110u);
        ASSERT_LE(off + 4, f.size());
        EXPECT_EQ(word(f, off), kWidths[k]) << k;
        EXPECT_EQ(word(f, off + 2), 75) << k;
        // w column records, each ending within the frame's 75 rows.
        size_t at = off + 4;
        for (int col = 0; col < kWidths[k]; ++col) {
            ASSERT_LT(at, f.size());
            const size_t len = f[at];
            ASSERT_GE(len, 1u);
            ASSERT_LE(at + len, f.size());
            const long px = stream_pixels(f.subspan(at + 1, len - 1));
            EXPECT_GE(px, 0) << k << " column " << col;
            EXPECT_LE(px, 75) << k << " column " << col;
            at += len;
        }
        const size_t next = k < 14 ? static_cast<size_t>(word(f, 12 + 2 * static_cast<size_t>(k))) : f.size();
        EXPECT_EQ(at, next) << "frame " << k << " ends where the next begins";
    }
}

TEST(Figure, FramesDrawnWithTheHeightCorrectionKeepTheirTopRow)
{
    const art::Bytes f = art::figure();
    for (int k = 0; k < 15; ++k) {
        Rig rig;
        const size_t off = static_cast<size_t>(word(f, 10 + 2 * static_cast<size_t>(k)));
        const int w = word(f, off), h = word(f, off + 2);
        rig.g.BITMAP(f.subspan(off + 4), 160, static_cast<int16_t>(100 + (w - h) * 256 / 512), 256,
                     static_cast<int16_t>(w));
        int top = 200, bottom = -1, left = 320, right = -1;
        for (auto [x, y] : rig.lit()) {
            top = std::min(top, y);
            bottom = std::max(bottom, y);
            left = std::min(left, x);
            right = std::max(right, x);
            const int c = rig.at(x, y);
            EXPECT_TRUE(c >= 18 && c <= 35) << "frame " << k << " colour " << c;
        }
        // Rows 63..137 and the frame's own columns; the clef spans the height.
        EXPECT_GE(top, 63) << k;
        EXPECT_LE(top, 66) << k;
        EXPECT_LE(bottom, 137) << k;
        EXPECT_GE(bottom, 134) << k;
        EXPECT_GE(left, 160 - (w - 1) / 2) << k;
        EXPECT_LE(right, 160 - (w - 1) / 2 + w - 1) << k;
    }
}

TEST(Figure, WhereTheDialogsDrawItNothingFallsLeftOfTheLimit)
{
    // At (30, 40) with the programs' limits, the widest frame loses no ink.
    const art::Bytes f = art::figure();
    const size_t off = static_cast<size_t>(word(f, 10));
    Rig clipped, free_(false);
    free_.g.SETLIMITS(-100, -100, 320, 200);
    for (Rig* r : {&clipped, &free_})
        r->g.BITMAP(f.subspan(off + 4), 30, 40, 256, static_cast<int16_t>(word(f, off)));
    EXPECT_EQ(clipped.lit().size(), free_.lit().size());
}

} // namespace
} // namespace lyrovane::test
