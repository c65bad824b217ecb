// Lines, polygons, discs, the horizon and 3-D objects.
#include "tests/gfx/fakes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace lyrovane::test {
namespace {

using Pixels = std::vector<std::pair<int, int>>;

// Both ends are included, and a range whose end lies before its start gives no pixels.
Pixels column_pixels(int x, int from, int to)
{
    Pixels p;
    for (int y = from; y <= to; ++y)
        p.emplace_back(x, y);
    return p;
}

// Puts the pixels in the order in which lit() scans the page, row by row and left to right. The
// vectors are compared element by element, so an expected list in another order would fail.
Pixels sorted(Pixels p)
{
    std::sort(p.begin(), p.end(),
              [](auto a, auto b) { return a.second != b.second ? a.second < b.second : a.first < b.first; });
    return p;
}

// A full turn is 256 steps. Sine, cosine and tangent are scaled by 256 and the secant by 8, with
// fractions dropped: step 16 is 22.5 degrees, whose sine of 0.3827 gives 97, and the secant at
// step 32 is 8 * 1.414, kept as 11.
TEST(Tables, Values)
{
    const gfx::Tables& t = gfx::tables();
    struct Case {
        const int16_t* table;
        int index;
        int value;
    };
    for (const Case& c :
         {Case{t.sine, 0, 0},       Case{t.sine, 16, 97},       Case{t.sine, 32, 181},     Case{t.sine, 64, 256},
          Case{t.sine, 128, 0},     Case{t.sine, 192, -256},    Case{t.sine, 200, -251},   Case{t.cosine, 0, 256},
          Case{t.cosine, 64, 0},    Case{t.cosine, 128, -256},  Case{t.tangent, 0, 0},     Case{t.tangent, 16, 106},
          Case{t.tangent, 32, 256}, Case{t.tangent, 63, 10428}, Case{t.tangent, 96, -256}, Case{t.secant, 0, 8},
          Case{t.secant, 32, 11},   Case{t.secant, 48, 20},     Case{t.secant, 63, 325},   Case{t.secant, 128, -8}})
        EXPECT_EQ(c.table[c.index], c.value) << c.index;
    // The arcsine ends at 63, one step short of the quarter turn of 64.
    for (auto [i, v] : {std::pair{0, 0}, {127, 21}, {200, 36}, {254, 60}, {255, 63}})
        EXPECT_EQ(t.arcsine[i], v) << i;
    EXPECT_EQ(t.squares[255], 65025);
    EXPECT_EQ(t.squares[128], 16384);
}

// Tries each whole number up to 128 squared. The result may be off by one, so callers and tests
// can't count on an exact root except where one is checked.
TEST(Tables, SquareRootWithinOneUpTo16384)
{
    for (int q = 1; q <= 16384; ++q)
        ASSERT_LE(std::abs(gfx::table_sqrt(q) - std::sqrt(double(q))), 1.0) << q;
    EXPECT_EQ(gfx::table_sqrt(16384), 128);
    EXPECT_EQ(gfx::table_sqrt(1), 1);
}

// The first argument is the sine part, the second the cosine part and the third their length. So
// (0, 5) is angle 0, (5, 0) a quarter turn of 64, and a negative second part half a turn.
TEST(Tables, PairAnglesOfTheAxesAndTheCubeCorners)
{
    EXPECT_EQ(gfx::pair_angle(0, 5, 5), 0);
    EXPECT_EQ(gfx::pair_angle(5, 0, 5), 64);
    EXPECT_EQ(gfx::pair_angle(0, -5, 5), 128);
    EXPECT_EQ(gfx::pair_angle(-5, 0, 5), 192);
    for (const gfx::CubeCorner& c : gfx::kBoundingCube) {
        EXPECT_EQ(gfx::table_sqrt(c.x * c.x + c.y * c.y), c.radius);
        // The corners' angles count from the x axis toward y (x = r cos,
        // y = r sin): the pair angle of (y, x), within a step of truncation.
        const int a = gfx::pair_angle(c.y, c.x, 71);
        EXPECT_LE(std::abs(a - c.angle), 1) << c.x << "," << c.y;
    }
}

// The order of the two ends doesn't matter, as the reversed examples show. A steep line leaves out
// the row of its lower end, so 10 to 20 lights rows 10 to 19, while flat lines, diagonals and the
// two-pixel line light both ends.
TEST(Line, Examples)
{
    struct Case {
        int16_t x1, y1, x2, y2;
        Pixels pixels; // in row order
    };
    Pixels row10;
    for (int x = 10; x <= 20; ++x)
        row10.emplace_back(x, 10);
    // One column of sideways movement over ten rows is split evenly: five rows in column 10, then
    // five in column 11.
    Pixels bent = column_pixels(10, 10, 14);
    for (auto p : column_pixels(11, 15, 19))
        bent.push_back(p);
    Pixels mirrored = column_pixels(11, 10, 14);
    for (auto p : column_pixels(10, 15, 19))
        mirrored.push_back(p);
    const Case cases[] = {
        {10, 10, 20, 10, row10},
        {20, 10, 10, 10, row10},
        {10, 20, 10, 10, column_pixels(10, 10, 19)},
        {10, 10, 10, 20, column_pixels(10, 10, 19)}, // no lean either way
        {10, 10, 11, 20, bent},
        {11, 10, 10, 20, mirrored},
        {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {0, 3, 3, 0, {{3, 0}, {2, 1}, {1, 2}, {0, 3}}},
        {5, 5, 5, 5, {{5, 5}}},
        {5, 5, 5, 6, {{5, 5}, {5, 6}}},
    };
    for (const Case& c : cases) {
        Rig r(false); // limits 0, 0, 320, 140: the line still reaches row 199
        r.g.LINE(c.x1, c.y1, c.x2, c.y2, 7);
        EXPECT_EQ(r.lit(), sorted(c.pixels)) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
    }
}

// The left limit of 5 and the top limit of 50 are the first pixels drawn, and the right limit of
// 100 is the first left out. The bottom of 60 is passed over, so row 150 is drawn.
TEST(Line, TakesTheBottomAs200AndKeepsTheOtherLimits)
{
    Rig r;
    r.g.SETLIMITS(5, 50, 100, 60);
    r.g.LINE(0, 150, 200, 150, 3);
    r.g.LINE(50, 0, 50, 199, 3);
    Pixels want;
    for (int x = 5; x < 100; ++x)
        want.emplace_back(x, 150);
    for (int y = 50; y < 199; ++y) // a steep line leaves out its lower end's row
        if (y != 150)
            want.emplace_back(50, y);
    EXPECT_EQ(r.lit(), sorted(want));
    // The 200 is used for the drawing only. The caller's bottom limit has to be back afterwards.
    EXPECT_EQ(r.g.BOTTOMLINE, 60);
}

// The corners are 10, 10 and 14, 10 at the top and 12, 14 at the bottom. Column 10 already has two
// rows because the edges have moved on a step by then. Column 14 keeps a single row, and the tip's
// own row 14 stays empty.
TEST(Triangle, ColumnsStartOneStepRightOfTheFirstCorner)
{
    Rig r;
    r.g.TRIANGLE(12, 14, 10, 10, 14, 10, 40, 0);
    std::map<int, std::vector<int>> cols;
    for (auto [x, y] : r.lit())
        cols[x].push_back(y);
    EXPECT_EQ(cols,
              (std::map<int, std::vector<int>>{
                  {10, range(10, 11)}, {11, range(10, 12)}, {12, range(10, 13)}, {13, range(10, 11)}, {14, {10}}}));
}

// A pixel whose x + y is odd gets the colour XORed with the dither byte, and the others get the
// plain colour. For 40 the second colour is 39 with 0Fh and 169 with 81h, while 0 gives a solid
// fill. None of these is 0, so lit() finds the whole triangle.
TEST(Triangle, SolidOrCheckerboard)
{
    for (int dither : {0, 0x0F, 0x81}) {
        Rig r;
        r.g.TRIANGLE(30, 20, 90, 35, 50, 80, 40, dither);
        EXPECT_EQ(r.g.dither_byte, dither);
        const Pixels lit = r.lit();
        // The corners enclose about 1650 pixels. Without this check an empty page would pass the
        // loop below.
        EXPECT_GT(lit.size(), 1000u);
        for (auto [x, y] : lit)
            ASSERT_EQ(r.at(x, y), (x + y) % 2 ? (40 ^ dither) : 40) << dither << " " << x << "," << y;
    }
}

// The two triangles share the edge between corners 2 and 3, the first adding corner 1 and the
// second corner 4. The cases include a full screen and corners far outside it, and the pages must
// match byte for byte.
TEST(Triangle, TrapezoidIsItsTwoTriangles)
{
    struct Case {
        int16_t v[8];
    };
    for (const Case& c : {Case{{10, 10, 60, 12, 15, 70, 70, 75}}, Case{{100, 5, 100, 90, 20, 40, 180, 50}},
                          Case{{0, 0, 319, 0, 0, 199, 319, 199}}, Case{{-40, 20, 50, -30, 60, 250, 400, 100}}}) {
        Rig a, b;
        a.g.TRAPEZOID(c.v[0], c.v[1], c.v[2], c.v[3], c.v[4], c.v[5], c.v[6], c.v[7], 90, 3);
        b.g.TRIANGLE(c.v[0], c.v[1], c.v[2], c.v[3], c.v[4], c.v[5], 90, 3);
        b.g.TRIANGLE(c.v[6], c.v[7], c.v[2], c.v[3], c.v[4], c.v[5], 90, 3);
        EXPECT_EQ(std::memcmp(a.g.draw_page(), b.g.draw_page(), kVgaPageBytes), 0) << c.v[0];
        // Two blank pages would be equal as well, so something must have been drawn.
        EXPECT_FALSE(a.lit().empty());
    }
}

// Left, right and top cut the triangle, but the bottom limit of 50 does not. In column 30 the left
// edge runs down to about 199 * 30 / 50 = 119, which is why a row past 100 is expected.
TEST(Triangle, ClippedByTheLimitsExceptTheBottom)
{
    Rig r;
    r.g.SETLIMITS(20, 30, 40, 50);
    r.g.TRIANGLE(0, 0, 100, 0, 50, 199, 5, 0);
    for (auto [x, y] : r.lit()) {
        ASSERT_GE(x, 20);
        ASSERT_LT(x, 40);
        ASSERT_GE(y, 30);
    }
    EXPECT_FALSE(r.column(30).empty());
    EXPECT_GT(r.column(30).back(), 100); // below the bottom limit of 50
}

// A disc covers rows centre - h to centre + h - 1, so radius 1 is two pixels high and one column
// wide, and radius 0 is nothing.
TEST(Circle, SmallDiscs)
{
    Rig r;
    r.g.CIRCLE(100, 100, 0, 5);
    EXPECT_TRUE(r.lit().empty());
    r.g.CIRCLE(160, 100, 1, 5);
    EXPECT_EQ(r.lit(), (Pixels{{160, 99}, {160, 100}}));
}

TEST(Circle, SpansFromTheRootAndEmptyOuterColumns)
{
    // 128 is the largest radius whose square, 16384, is still inside the range checked for
    // table_sqrt.
    for (int radius : {2, 5, 17, 60, 128}) {
        Rig r;
        r.g.CIRCLE(160, 100, radius, 5);
        EXPECT_TRUE(r.column(160 - radius).empty()) << radius;
        EXPECT_TRUE(r.column(160 + radius).empty()) << radius;
        EXPECT_FALSE(r.column(160 - radius + 1).empty()) << radius;
        for (int u = 160 - radius + 1; u < 160 + radius; ++u) {
            // With radius 5 and a column 3 from the centre, the root of 25 - 9 is 4, which gives
            // rows 96 to 103. The expected height comes from table_sqrt and not from an exact
            // root, because the two may differ by one.
            const int h = gfx::table_sqrt(radius * radius - (160 - u) * (160 - u));
            // The clamps are the limits set by Rig: row 1 is the first that may be drawn and 199
            // the last. They matter for radius 128, which is taller than the page.
            EXPECT_EQ(r.column(u), range(std::max(100 - h, 1), std::min(100 + h - 1, 199)))
                << radius << " column " << u;
        }
    }
}

// The centre sits in the upper left corner of the limits. Column 10 would span rows 5 to 34, and
// the top limit cuts it to 20 to 34.
TEST(Circle, CutByTheLimits)
{
    Rig r;
    r.g.SETLIMITS(10, 20, 30, 40);
    r.g.CIRCLE(10, 20, 15, 5);
    for (auto [x, y] : r.lit()) {
        ASSERT_GE(x, 10);
        ASSERT_LT(x, 30);
        ASSERT_GE(y, 20);
        ASSERT_LT(y, 40);
    }
    EXPECT_EQ(r.column(10), range(20, 34));
    EXPECT_TRUE(r.column(25).empty()); // 15 right of the centre: the empty edge
}

// The colour of each row of column x from row 1 down.
std::vector<int> rows_of(Rig& r, int x)
{
    // The index in the result is the screen row, from 0 to 199.
    std::vector<int> v;
    for (int y = 0; y < 200; ++y)
        v.push_back(r.at(x, y));
    return v;
}

// Writes each run out as one colour per row, so that the result can be compared with rows_of().
// The row counts of a column must add up to 200.
std::vector<int> bands(std::initializer_list<std::pair<int, int>> runs)
{ // (colour, rows)
    std::vector<int> v;
    for (auto [c, n] : runs)
        v.insert(v.end(), static_cast<size_t>(n), c);
    return v;
}

// Level flight shows colour g - 6, then six bands of 8 rows from g - 5 to g, then the solid colour
// s. A pitch of 5 moves the whole pattern down by 20 rows, so one unit is 4 rows. A roll of 128 is
// half a turn and reverses the order.
TEST(Horizon, LevelFlightAndUpsideDown)
{
    struct Case {
        int16_t pitch, roll;
        std::vector<int> column; // rows 0..199
    };
    const int s = 100, g = 60;
    const Case cases[] = {
        {0, 0,
         bands({{0, 1}, {g - 6, 52}, {g - 5, 8}, {g - 4, 8}, {g - 3, 8}, {g - 2, 8}, {g - 1, 8}, {g, 8}, {s, 99}})},
        {5, 0,
         bands({{0, 1}, {g - 6, 72}, {g - 5, 8}, {g - 4, 8}, {g - 3, 8}, {g - 2, 8}, {g - 1, 8}, {g, 8}, {s, 79}})},
        {0, 128,
         bands({{0, 1}, {s, 100}, {g, 8}, {g - 1, 8}, {g - 2, 8}, {g - 3, 8}, {g - 4, 8}, {g - 5, 8}, {g - 6, 51}})},
    };
    for (const Case& c : cases) {
        Rig r;
        r.g.HORIZONLINE(c.pitch, c.roll, s, g);
        for (int x = 1; x < 320; ++x)
            ASSERT_EQ(rows_of(r, x), c.column) << c.pitch << "/" << c.roll << " column " << x;
        // Column 0 lies outside the left limit of 1, and so stays black.
        EXPECT_EQ(rows_of(r, 0), std::vector<int>(200, 0));
    }
}

TEST(Horizon, ColoursWrapBelowZeroAndTheLineTilts)
{
    Rig r;
    r.g.HORIZONLINE(0, 0, 1, 3);
    EXPECT_EQ(r.at(10, 1), 253); // 3 - 6
    Rig t;
    t.g.HORIZONLINE(0, 16, 100, 60); // banked: the solid side's edge rises to one side
    // Counts down to the first row of the solid colour near either side of the screen. In level
    // flight both would be row 101.
    int first_left = 0, first_right = 0;
    while (t.at(20, first_left) != 100)
        ++first_left;
    while (t.at(300, first_right) != 100)
        ++first_right;
    EXPECT_NE(first_left, first_right);
}

// A 3-D object record from vertices (x, y, z), faces and order lists.
struct Object {
    std::vector<uint8_t> rec;
};

// Lays out a record: a 17-byte header, 16 bytes a vertex, 8 bytes a face, eight order lists of one
// byte a face, then the extra bytes. The header holds the two counts, the largest size and the
// offsets of the faces and lists. Bytes 8 to 16 stay 0, because OBJECT3D puts its angles, size and
// list number there.
Object make_object(const std::vector<std::array<int, 3>>& vertices, const std::vector<std::array<uint8_t, 8>>& faces,
                   const std::vector<std::vector<uint8_t>>& lists, int16_t largest = 1024,
                   const std::vector<uint8_t>& extra = {})
{
    const size_t n = faces.size();
    const size_t face_at = 17 + 16 * vertices.size();
    const size_t order_at = face_at + 8 * n;
    const size_t extra_at = order_at + 8 * n;
    Object o;
    o.rec = std::vector<uint8_t>(extra_at + extra.size(), 0);
    // Stores the low byte first. word() reads the same order back.
    auto w16 = [&](size_t at, int v) {
        o.rec[at] = static_cast<uint8_t>(v);
        o.rec[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    o.rec[0] = static_cast<uint8_t>(n);
    o.rec[1] = static_cast<uint8_t>(vertices.size());
    w16(2, largest);
    w16(4, static_cast<int>(face_at));
    w16(6, static_cast<int>(order_at));
    for (size_t i = 0; i < vertices.size(); ++i) {
        const auto [x, y, z] = vertices[i];
        const size_t at = 17 + 16 * i;
        w16(at, x);
        w16(at + 2, y);
        w16(at + 4, z);
        // The angle runs from the y axis toward the x axis, 256 steps to a turn, so a vertex at
        // 127, 0 gets 64. Adding 256 and masking brings a negative angle into 0 to 255: -64
        // becomes 192.
        const double turn = std::atan2(double(x), double(y)) * 256 / (2 * M_PI);
        w16(at + 6, static_cast<int>(std::lround(turn + 256)) & 0xFF);
        w16(at + 8, static_cast<int>(std::lround(std::hypot(x, y))));
    }
    for (size_t f = 0; f < n; ++f)
        for (int b = 0; b < 8; ++b)
            o.rec[face_at + 8 * f + b] = faces[f][b];
    for (size_t j = 0; j < 8; ++j)
        for (size_t k = 0; k < n; ++k)
            o.rec[order_at + n * j + k] = j < lists.size() && k < lists[j].size() ? lists[j][k] : 0xFF;
    for (size_t i = 0; i < extra.size(); ++i)
        o.rec[extra_at + i] = extra[i];
    return o;
}

int16_t word(const Object& o, size_t at)
{
    // The cast to a signed word matters for the screen offsets, which can be negative.
    return static_cast<int16_t>(o.rec[at] | (o.rec[at + 1] << 8));
}

// Uses one order for all eight lists, so a test doesn't depend on which list the view selects.
std::vector<std::vector<uint8_t>> all_lists(std::vector<uint8_t> l)
{
    return std::vector<std::vector<uint8_t>>(8, l);
}

TEST(Object3D, SizeZeroPlotsOnePixelAndLeavesTheRecord)
{
    Rig r;
    // The single pixel is plotted in colour 0 and would not show on a cleared page.
    r.g.BACKGROUND(9);
    Object o = make_object({{0, 0, 0}, {10, 0, 0}}, {{0, 5, 0, 0, 0, 0, 1, 0}}, all_lists({0}));
    const std::vector<uint8_t> before = o.rec;
    r.g.OBJECT3D(o.rec, 100, 50, 0, 1, 2, 3, 4, 5, 6, 7);
    EXPECT_EQ(o.rec, before);
    EXPECT_EQ(r.at(100, 50), 0);
    int changed = 0;
    for (int i = 0; i < kVgaPageBytes; ++i)
        changed += r.g.draw_page()[i] != 9;
    EXPECT_EQ(changed, 1);
}

// The call leaves its working values in the header: the angles in words 8, 10 and 12 and the size
// in word 14. The size of 1000 is cut to the record's largest, 300, and the first angle is 20 - 5.
TEST(Object3D, WritesItsAnglesAndTheCappedSize)
{
    Rig r;
    Object o = make_object({{0, 0, 0}}, {{0, 5, 0, 0, 0, 0, 0, 0}}, all_lists({0xFF}), 300);
    r.g.OBJECT3D(o.rec, 100, 50, 1000, 20, 30, 40, 0, 5, 0, 0);
    EXPECT_EQ(word(o, 8), 15); // a5 - a9
    EXPECT_EQ(word(o, 10), 30);
    EXPECT_EQ(word(o, 12), 40);
    EXPECT_EQ(word(o, 14), 300);
    EXPECT_TRUE(r.lit().empty()); // the list begins with FFh
}

// Byte 16 holds the number of the chosen list. Four corners share each side of the cube, so the
// test asks only for the right half of the numbers and not for an exact one.
TEST(Object3D, TheDeepestCubeCornerChoosesTheList)
{
    Rig r;
    Object o = make_object({{0, 0, 0}}, {{0, 5, 0, 0, 0, 0, 0, 0}}, all_lists({0xFF}));
    r.g.OBJECT3D(o.rec, 100, 50, 256, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_GE(o.rec[16], 4); // a corner with z = 50: list 7 - 0..3
    r.g.OBJECT3D(o.rec, 100, 50, 256, 0, 128, 0, 0, 0, 0, 0); // turned over
    EXPECT_LE(o.rec[16], 3);
}

// The third angle turns the vertex in the screen plane and size / 256 scales it. A quarter turn of
// 64 moves 127 from across to down, size 512 doubles it to 254, and size 128 at 192 gives -63.
TEST(Object3D, VerticesTurnAndScale)
{
    struct Case {
        int16_t size, p1;
        int h, v; // expected screen offsets, within 1 per 256 of size
    };
    // Radius 127, whose root the table finds exactly also with a stray unit
    // in the other component (the turns give a zero a length of 1).
    for (const Case& c : {Case{256, 0, 127, 0}, Case{256, 64, 0, 127}, Case{512, 0, 254, 0}, Case{256, 128, -127, 0},
                          Case{128, 192, 0, -63}}) {
        Rig r;
        Object o = make_object({{127, 0, 0}}, {{0, 5, 0, 0, 0, 0, 0, 0}}, all_lists({0xFF}));
        r.g.OBJECT3D(o.rec, 100, 50, c.size, 0, 0, c.p1, 0, 0, 0, 0);
        // The allowed error grows with the scale, as a unit lost in the turns is multiplied too: 3
        // at size 256, 4 at 512.
        const int slack = 2 + c.size / 256;
        // Words 10 and 12 of a vertex receive its horizontal and vertical offset from the object's
        // centre.
        EXPECT_NEAR(word(o, 17 + 10), c.h, slack) << c.size << " " << c.p1;
        EXPECT_NEAR(word(o, 17 + 12), c.v, slack) << c.size << " " << c.p1;
    }
}

// Two triangles side by side, in list order 0 then 1.
Object two_triangles(uint8_t colour0, uint8_t colour1, uint8_t repeat1, int z = 40)
{
    // A face here is its kind (1 for a triangle), the colour, an unused 0, the repeat flag, the
    // hidden byte and three vertex numbers. The triangles lie 45 to the left and right of the
    // centre, and z is the same for all corners, so both face the same way.
    return make_object({{-60, -10, z}, {-30, -10, z}, {-45, 20, z}, {30, -10, z}, {60, -10, z}, {45, 20, z}},
                       {{1, colour0, 0, 0, 0, 0, 1, 2}, {1, colour1, 0, repeat1, 0, 3, 4, 5}}, all_lists({0, 1}));
}

// A face turned toward the viewer gains 5 and then the default brightness of 1, so 40 becomes 46,
// while one turned away gains the brightness alone. Colours from 234 up, where the pulsing entries
// begin, are left as they are. FEh is above that too, but it is replaced by the colour argument
// first, so 100 becomes 106.
TEST(Object3D, TriangleColoursShadeAndRepeat)
{
    struct Case {
        uint8_t c0, c1, repeat1;
        int z;
        int colour_arg;
        int want0, want1;
    };
    for (const Case& c : {
             Case{40, 90, 0, 40, 0, 40 + 5 + 1, 90 + 5 + 1}, // facing us: every step, plus the brightness
             Case{40, 90, 1, 40, 0, 46, 46}, // the second repeats the first
             Case{240, 90, 1, 40, 0, 240, 240}, // 234 and up: neither shade nor brightness
             Case{0xFE, 0xFE, 0, 40, 100, 106, 106}, // FEh takes the colour argument
             Case{40, 90, 0, -40, 0, 41, 91}, // facing away: no step
         }) {
        Rig r;
        Object o = two_triangles(c.c0, c.c1, c.repeat1, c.z);
        r.g.OBJECT3D(o.rec, 160, 100, 256, 0, 0, 0, c.colour_arg, 0, 0, 0);
        // The centre is 160, 100, so x = 115 and x = 205 fall in the middle of the left and the
        // right triangle.
        EXPECT_EQ(r.at(115, 95), c.want0) << int(c.c0) << " " << c.z;
        EXPECT_EQ(r.at(205, 95), c.want1) << int(c.c1) << " " << c.z;
        EXPECT_EQ(r.g.last_face_colour, c.want1);
    }
}

TEST(Object3D, HiddenFacesAndEarlyListEnd)
{
    Rig r;
    Object o = two_triangles(40, 90, 0);
    // The faces start after the header and six vertices, and byte 4 of a face is its hidden mark.
    o.rec[17 + 16 * 6 + 4] = 0xFF; // face 0 hidden
    r.g.OBJECT3D(o.rec, 160, 100, 256, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(r.at(115, 95), 0);
    EXPECT_NE(r.at(205, 95), 0);
}

// Kind 0 is a line between two vertices and kind 2 a bitmap placed on one. The list order 0, 1
// draws the bitmap last, so the end of the line can't cover it.
TEST(Object3D, LineAndBitmapFaces)
{
    // A 2x2 bitmap of 70..73 stored behind the order lists.
    const std::vector<uint8_t> bm = {3, 70, 71, 3, 72, 73};
    // Header, two vertices, two faces and eight lists of two come to 81, the place where
    // make_object() puts the extra bytes. The face below stores it in a single byte, so it has to
    // stay under 256.
    const size_t bm_at = 17 + 16 * 2 + 8 * 2 + 8 * 2;
    Object o = make_object({{-40, 0, 0}, {40, 0, 0}},
                           {{0, 0xFE, 0, 0, 0, 0, 1, 0}, {2, 1, static_cast<uint8_t>(bm_at), 0, 0, 1, 2, 0}},
                           all_lists({0, 1}), 1024, bm);
    Rig r;
    r.g.SETBRIGHTNESS(2);
    r.g.OBJECT3D(o.rec, 160, 100, 256, 0, 0, 0, 20, 0, 0, 0);
    EXPECT_EQ(r.at(160, 100), 22); // the line, colour argument plus brightness
    // The bitmap at 512 (size + 256) centred on vertex 1, about (200, 100).
    int found = 0;
    for (int y = 90; y < 110; ++y)
        for (int x = 190; x < 210; ++x)
            found += r.at(x, y) == 70;
    // At twice the size, the one source pixel of colour 70 becomes a 2 by 2 block. Finding it as
    // 70 also shows that the brightness of 2 is not added to bitmaps.
    EXPECT_EQ(found, 4);
}

} // namespace
} // namespace lyrovane::test
