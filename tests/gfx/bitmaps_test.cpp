// Pixels, lines and the two bitmap formats.
#include "tests/gfx/fakes.h"

#include <gtest/gtest.h>

namespace lyrovane::test {
namespace {

// Column records of a solid w x h bitmap whose pixel (i, j) has colour
// base + h*i + j.
std::vector<uint8_t> solid_columns(int w, int h, int base)
{
    // Each column takes h pixels and a length byte that counts itself. solid_columns(2, 2, 10)
    // gives 3, 10, 11, 3, 12, 13.
    std::vector<uint8_t> out(static_cast<size_t>(w * (h + 1)));
    size_t at = 0;
    for (int i = 0; i < w; ++i) {
        out[at++] = static_cast<uint8_t>(h + 1);
        for (int j = 0; j < h; ++j)
            out[at++] = static_cast<uint8_t>(base + h * i + j);
    }
    return out;
}

// Records from code lists: each list gets its length byte.
std::vector<uint8_t> records(std::initializer_list<std::vector<uint8_t>> cols)
{
    // An empty list still yields one byte, the length 1, which is how a column without pixels is
    // written.
    size_t n = 0;
    for (const auto& c : cols)
        n += c.size() + 1;
    std::vector<uint8_t> out(n);
    size_t at = 0;
    for (const auto& c : cols) {
        out[at++] = static_cast<uint8_t>(c.size() + 1);
        for (uint8_t b : c)
            out[at++] = b;
    }
    return out;
}

TEST(Pixels, PutAndGet)
{
    Rig r;
    r.g.PUTPIXXY(0, 0, 5);
    r.g.PUTPIXXY(319, 199, 250);
    EXPECT_EQ(r.g.GETPIXXY(0, 0), 5);
    EXPECT_EQ(r.g.GETPIXXY(319, 199), 250);
    EXPECT_EQ(r.lit().size(), 2u);
}

TEST(Pixels, VisiblePixelStaysOnThePageJustHandedBack)
{
    Rig r;
    // Fetched before the call, so the pixel is looked for on the page that was visible then. The
    // drawing page must stay untouched, and VIO_SEG must name it again afterwards. Only after
    // SHOWPAGE does at() find the pixel.
    uint8_t* visible = r.g.visible_page();
    const auto seg = r.g.VIO_SEG;
    r.g.PUTPIXXYV(7, 8, 99);
    EXPECT_EQ(visible[8 * 320 + 7], 99);
    EXPECT_EQ(r.at(7, 8), 0);
    EXPECT_EQ(r.g.VIO_SEG, seg);
    r.g.SHOWPAGE();
    EXPECT_EQ(r.at(7, 8), 99);
}

TEST(Lines, VerticalLine)
{
    Rig r;
    r.g.VLINE(4, 10, 5, 3);
    EXPECT_EQ(r.column(4), range(10, 14));
    EXPECT_EQ(r.lit().size(), 5u);
}

TEST(Lines, HorizontalLineStopsAtTheRightLimit)
{
    struct Case {
        int16_t x, length, right;
        int first, last; // drawn, inclusive; last < first: nothing
    };
    // The right limit counts from 1, so 320 allows x up to 319. From 315 with length 3 the line
    // would reach 317, but limit 317 stops it at 316. A start at 20 with limit 20 is already past
    // the last column, 19.
    for (const Case& c :
         {Case{300, 50, 320, 300, 319}, Case{10, 1, 320, 10, 10}, Case{10, 7, 320, 10, 16}, Case{315, 3, 317, 315, 316},
          Case{20, 4, 20, 0, -1}, Case{0, 320, 320, 0, 319}, Case{5, 6, 8, 5, 7}}) {
        Rig r;
        r.g.SETLIMITS(1, 1, c.right, 200);
        r.g.HLINE(c.x, 9, c.length, 44);
        std::vector<std::pair<int, int>> want;
        for (int x = c.first; x <= c.last; ++x)
            want.emplace_back(x, 9);
        EXPECT_EQ(r.lit(), want) << c.x << " " << c.length << " " << c.right;
    }
}

TEST(Bitmap, NaturalSizeIsCentredByTheWidth)
{
    Rig r;
    const auto bm = solid_columns(3, 3, 10);
    // The offset is (((width - 1) * scale) >> 8) >> 1, here (512 >> 8) >> 1 = 1, giving the top
    // left corner 99, 49. The same offset serves both axes, since the height is not passed.
    r.g.BITMAP(bm, 100, 50, 256, 3);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(r.at(99 + i, 49 + j), 10 + 3 * i + j) << i << "," << j;
    EXPECT_EQ(r.lit().size(), 9u);
}

TEST(Bitmap, DoubleSizeDrawsTwoByTwoBlocks)
{
    Rig r;
    const auto bm = solid_columns(2, 2, 10);
    r.g.BITMAP(bm, 100, 50, 512, 2); // half = 1
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(r.at(99 + i, 49 + j), 10 + 2 * (i / 2) + j / 2) << i << "," << j;
    EXPECT_EQ(r.lit().size(), 16u);
}

TEST(Bitmap, HalfSizeKeepsColumnsZeroAndTwoAndRowsOneAndThree)
{
    Rig r;
    const auto bm = solid_columns(4, 4, 10);
    r.g.BITMAP(bm, 100, 50, 128, 4); // half = 0
    // Columns and rows are thinned in different phase: columns keep the first of each pair, rows
    // the second. The four colours are therefore 11, 13, 19 and 21.
    EXPECT_EQ(r.lit(), (std::vector<std::pair<int, int>>{{100, 50}, {101, 50}, {100, 51}, {101, 51}}));
    EXPECT_EQ(r.at(100, 50), 10 + 0 + 1);
    EXPECT_EQ(r.at(100, 51), 10 + 0 + 3);
    EXPECT_EQ(r.at(101, 50), 10 + 8 + 1);
    EXPECT_EQ(r.at(101, 51), 10 + 8 + 3);
}

TEST(Bitmap, OneAndAHalfRepeatsEverySecondPixel)
{
    Rig r;
    const auto bm = solid_columns(4, 4, 10);
    r.g.BITMAP(bm, 100, 50, 384, 4); // half = (1152 >> 8) >> 1 = 2
    // Columns and rows both cover 1, 2, 1, 2: source 0 | 1 1 | 2 | 3 3.
    const int src[6] = {0, 1, 1, 2, 3, 3};
    // Four source pixels at one and a half times the size cover six, starting at 100 - 2 and 50 -
    // 2.
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j)
            EXPECT_EQ(r.at(98 + i, 48 + j), 10 + 4 * src[i] + src[j]) << i << "," << j;
    EXPECT_EQ(r.lit().size(), 36u);
}

TEST(Bitmap, CutByTheLimits)
{
    const auto bm = solid_columns(5, 5, 10); // half 2 at scale 256
    // The limits are not symmetrical. Left and top are compared as they stand, so left 50 still
    // lights x = 50, while right and bottom are exclusive, so right 51 ends at x = 50.
    struct Case {
        int16_t x, y, left, top, right, bottom;
        int x0, y0, x1, y1; // the lit rectangle, inclusive; x1 < x0: nothing
    };
    for (const Case& c : {
             Case{50, 50, 1, 1, 320, 200, 48, 48, 52, 52}, Case{50, 2, 1, 1, 320, 200, 48, 1, 52, 4}, // cut at the top
             Case{50, 50, 50, 1, 320, 200, 50, 48, 52, 52}, // left columns consumed
             Case{50, 50, 1, 1, 51, 200, 48, 48, 50, 52}, // stops at the right limit
             Case{50, 50, 1, 1, 320, 51, 48, 48, 52, 50}, // cut at the bottom
             Case{50, 50, 1, 1, 320, 48, 0, 0, -1, -1}, // top row at the bottom limit
         }) {
        Rig r;
        r.g.SETLIMITS(c.left, c.top, c.right, c.bottom);
        r.g.BITMAP(bm, c.x, c.y, 256, 5);
        std::vector<std::pair<int, int>> want;
        // Rows form the outer loop because lit() lists pixels row by row, and the vectors are
        // compared in order.
        for (int y = c.y0; y <= c.y1; ++y)
            for (int x = c.x0; x <= c.x1; ++x)
                want.emplace_back(x, y);
        EXPECT_EQ(r.lit(), want) << c.x << "," << c.y;
        // Cut pixels are skipped in the data, not shifted into view. With y = 2 the bitmap starts
        // at row 0, so the first lit row, 1, must show source row 1: colour 11 at x = 48.
        for (auto [x, y] : want)
            EXPECT_EQ(r.at(x, y), 10 + 5 * (x - 48) + (y - c.y + 2));
    }
}

TEST(Bitmap, EmptyColumnTakesItsPlaceAndTransparencyShowsThePage)
{
    Rig r;
    // A page filled with 9 tells a transparent pixel from one drawn in colour 0.
    r.g.BACKGROUND(9);
    // Column 0: empty. Column 1: a transparent run of 3, then colour 5.
    // Column 2: 6, transparent, colour 255 twice by a run.
    const auto bm = records({{}, {0xFF, 0xFE, 3, 5}, {6, 0xFE, 0xFF, 0xFF, 2}});
    r.g.BITMAP(bm, 101, 51, 256, 3); // top-left 100, 50
    // The empty column draws nothing but still moves the next one on to x = 101.
    EXPECT_EQ(r.at(100, 50), 9);
    for (int y = 50; y < 53; ++y)
        EXPECT_EQ(r.at(101, y), 9);
    EXPECT_EQ(r.at(101, 53), 5);
    EXPECT_EQ(r.at(102, 50), 6);
    EXPECT_EQ(r.at(102, 51), 9);
    // Colour 255 is written as a run here, 0xFF 0xFF 2, because a single 0xFF byte would be taken
    // as the start of a run.
    EXPECT_EQ(r.at(102, 52), 255);
    EXPECT_EQ(r.at(102, 53), 255);
    EXPECT_EQ(r.at(102, 54), 9);
}

TEST(Bitmap, StopsWhereTheDataEnds)
{
    Rig r;
    const auto bm = solid_columns(2, 2, 10);
    r.g.BITMAP(bm, 100, 50, 256, 40); // half 19: top-left 81, 31
    // The width promises 40 columns but the data holds two, so drawing must end after their 4
    // pixels. The last is 10 + 2 * 1 + 1 = 13.
    EXPECT_EQ(r.lit().size(), 4u);
    EXPECT_EQ(r.at(81, 31), 10);
    EXPECT_EQ(r.at(82, 32), 13);
}

// A full-screen bitmap of four plane streams.
std::vector<uint8_t> planes(std::initializer_list<std::vector<uint8_t>> streams)
{
    // The first 8 bytes hold four stream lengths of 16 bits, low byte first, and the streams
    // follow back to back. The header has room for four streams and no more, so callers pass
    // exactly four.
    size_t n = 8;
    for (const auto& s : streams)
        n += s.size();
    std::vector<uint8_t> out(n);
    size_t at = 8;
    int p = 0;
    for (const auto& s : streams) {
        out[2 * p] = static_cast<uint8_t>(s.size());
        out[2 * p + 1] = static_cast<uint8_t>(s.size() >> 8);
        for (uint8_t b : s)
            out[at++] = b;
        ++p;
    }
    return out;
}

TEST(FullScreenBitmap, A42RowStripFillsRows158To199)
{
    // A plane holds every fourth pixel, 80 to a row, so 42 rows need 3360 pixels. That is 14 runs
    // of 240 at 3 bytes each, 42 bytes per stream.
    std::vector<uint8_t> stream(14 * 3);
    std::vector<std::vector<uint8_t>> streams(4, stream);
    for (int p = 0; p < 4; ++p)
        for (int k = 0; k < 14; ++k) {
            streams[p][3 * k] = 0xFF;
            streams[p][3 * k + 1] = static_cast<uint8_t>(20 + p);
            streams[p][3 * k + 2] = 240; // 14 runs of 240: 3360 pixels
        }
    const auto bm = planes({streams[0], streams[1], streams[2], streams[3]});
    Rig r;
    r.g.BITMAPFS(bm, 158);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            ASSERT_EQ(r.at(x, y), y >= 158 ? 20 + x % 4 : 0) << x << "," << y;
    EXPECT_TRUE(r.video.guards_intact());
}

TEST(FullScreenBitmap, PlanePixelsAndRunsAcrossRowEnds)
{
    Rig r;
    r.g.BACKGROUND(1);
    // Pixel k of plane p lands at x = 4 * (k % 80) + p, k / 80 rows below the start. The run of 81
    // in plane 1 thus fills row 10 and puts one pixel at x = 1 in row 11.
    const auto bm = planes({{30, 0xFE, 31}, {0xFF, 32, 81}, {0xFF, 0xFE, 5, 33}, {34}});
    r.g.BITMAPFS(bm, 10);
    EXPECT_EQ(r.at(0, 10), 30);
    EXPECT_EQ(r.at(4, 10), 1);
    EXPECT_EQ(r.at(8, 10), 31);
    for (int i = 0; i < 80; ++i)
        EXPECT_EQ(r.at(4 * i + 1, 10), 32) << i;
    EXPECT_EQ(r.at(1, 11), 32);
    EXPECT_EQ(r.at(5, 11), 1);
    EXPECT_EQ(r.at(2, 10), 1);
    // The transparent run of 5 in plane 2 passes x = 2, 6, 10, 14 and 18, so colour 33 lands at
    // 22.
    EXPECT_EQ(r.at(22, 10), 33);
    EXPECT_EQ(r.at(3, 10), 34);
    // Plane 3 has one byte of data; past its end the page keeps the background.
    EXPECT_EQ(r.at(7, 10), 1);
}

} // namespace
} // namespace lyrovane::test
