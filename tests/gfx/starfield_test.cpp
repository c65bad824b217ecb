// The starfield's rules on the programs' limits (1, 1, 320, 200).
#include <gtest/gtest.h>

#include "tests/gfx/fakes.h"
#include "gfx/effects/starfield.h"

using namespace lyrovane;
using namespace lyrovane::title;
using lyrovane::test::Rig;

namespace {

// One star alone (the other 49 parked where nothing reaches them: speed 0).
struct Field {
    Rig rig;
    Starfield f;
    // The fixed seed gives each Field the same stars and the same generator state, so two Fields
    // can be compared star by star after different moves.
    Field() { INITSTARFIELD(f, rig.g, 12345); }
    Star& star() { return f.starfield[0]; }
};

TEST(Starfield, InitScattersInsideTheLimits)
{
    for (uint32_t seed : {0u, 1u, 99u, 1766372400u}) {
        Rig rig;
        Starfield f;
        INITSTARFIELD(f, rig.g, seed);
        // The low limit is inclusive and the high one exclusive: with 1, 1, 320, 200 a star lies
        // in 1..319 by 1..199, so row 0 and column 0 stay empty.
        for (const Star& s : f.starfield) {
            EXPECT_GE(s.x, 1);
            EXPECT_LE(s.x, 319);
            EXPECT_GE(s.y, 1);
            EXPECT_LE(s.y, 199);
            EXPECT_GE(s.colour, 1);
            EXPECT_LE(s.colour, 35);
        }
    }
}

TEST(Starfield, RndIsScaledToItsRange)
{
    Random r;
    r.seed(7);
    for (int i = 0; i < 5000; ++i) {
        const int v = r.rnd(10);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 10);
    }
    // Both generators start from the same seed, so b scales the very value that a returned raw. A
    // raw 16384 gives 16384 * 35 / 32768 = 17, and the largest, 32767, gives 34, so the range
    // itself is never reached.
    Random a, b;
    a.seed(3);
    b.seed(3);
    const uint16_t raw = a.next();
    EXPECT_LE(raw, 32767);
    EXPECT_EQ(b.rnd(35), (raw * 35) / 32768);
}

// The outward step from (x, y) at speed 10, with the nudges the generator gives.
TEST(Starfield, OutwardStepAndNudges)
{
    struct Case {
        int16_t x, y, base_x, base_y;
    };
    // The base position is the one after the radial step but before the nudge. Division truncates
    // towards zero: -1400 / 512 is -2, where a right shift would give -3. At 50 pixels from the
    // centre, 500 / 512 is still 0.
    const Case cases[] = {
        {300, 100, 302, 100}, // (140 * 10) / 512 = 2 to the right
        {160, 100, 160, 100}, // the centre: only the nudges
        {20, 20, 18, 19}, // (-140 * 10) / 512 = -2, (-80 * 10) / 512 = -1
        {210, 150, 210, 150}, // within 51 pixels of both centre lines
    };
    for (const Case& c : cases) {
        for (uint32_t seed = 0; seed < 40; ++seed) {
            Field fld;
            // Seeding comes after the Field is built, because its set-up may already have drawn
            // numbers. The replay then predicts the nudges, provided star 0 is moved first and
            // draws for x before y.
            fld.f.random.seed(seed);
            Random replay;
            replay.seed(seed);
            fld.star() = {c.x, c.y, 7};
            MOVESTARFIELD(fld.f, fld.rig.g, 10, 0, 0, 0);
            // Both draws are made whatever the first one gives, x one time in ten and y one time
            // in five. Swapping them would put the replay out of step.
            const bool nx = replay.rnd(10) == 0, ny = replay.rnd(5) == 0;
            // A nudge points away from the centre as seen from the stepped position, and the
            // centre line itself counts as right or down: 160 becomes 161, while 18 becomes 17.
            const int want_x = c.base_x + (nx ? (c.base_x < 160 ? -1 : 1) : 0);
            const int want_y = c.base_y + (ny ? (c.base_y < 100 ? -1 : 1) : 0);
            EXPECT_EQ(fld.star().x, want_x) << c.x << "," << c.y << " seed " << seed;
            EXPECT_EQ(fld.star().y, want_y) << c.x << "," << c.y << " seed " << seed;
            EXPECT_EQ(fld.star().colour, 7);
            EXPECT_EQ(fld.rig.at(want_x, want_y), 7) << "drawn into the draw page";
        }
    }
}

TEST(Starfield, AStarReachingTheBorderIsBornAgainAnywhere)
{
    Field fld;
    fld.star() = {318, 100, 5};
    bool reborn = false;
    // From 318 the first step is (158 * 10) / 512 = 3, which passes the limit of 320. The new
    // place is random and may again be at 300 or beyond, hence several tries. Outward motion only
    // raises x here, so a value below 300 proves a rebirth.
    for (int step = 0; step < 5 && !reborn; ++step) {
        MOVESTARFIELD(fld.f, fld.rig.g, 10, 0, 0, 0);
        reborn = fld.star().x < 300;
    }
    EXPECT_TRUE(reborn);
    EXPECT_GE(fld.star().x, 1);
    EXPECT_LT(fld.star().x, 320);
}

TEST(Starfield, SpeedAdjustment)
{
    // 0 and -10 (becomes -3): no radial step at all, stars redrawn in place.
    for (int16_t speed : {0, -10, 3, 5}) {
        Field fld;
        Star before[Starfield::kStars];
        std::copy(std::begin(fld.f.starfield), std::end(fld.f.starfield), before);
        MOVESTARFIELD(fld.f, fld.rig.g, speed, 0, 0, 0);
        // Exact equality rules out the random nudges too, for 3 and 5 as much as for 0 and -10.
        for (int i = 0; i < Starfield::kStars; ++i) {
            EXPECT_EQ(fld.f.starfield[i].x, before[i].x) << speed;
            EXPECT_EQ(fld.f.starfield[i].y, before[i].y) << speed;
            EXPECT_EQ(fld.rig.at(before[i].x, before[i].y), before[i].colour);
        }
    }
    // -12 becomes -4: inward, (300 - 160) * -4 / 256 = -2.
    {
        Field fld;
        fld.star() = {300, 100, 9};
        // Copied before the move, so that it repeats the first draw the move will make.
        Random replay = fld.f.random;
        MOVESTARFIELD(fld.f, fld.rig.g, -12, 0, 0, 0);
        // One draw in thirty is zero, and for that case no position is claimed.
        if (replay.rnd(30) != 0) {
            EXPECT_EQ(fld.star().x, 298);
            EXPECT_EQ(fld.star().y, 100);
        }
    }
    // 600 moves exactly as 500.
    Field a, b;
    MOVESTARFIELD(a.f, a.rig.g, 600, 0, 0, 0);
    MOVESTARFIELD(b.f, b.rig.g, 500, 0, 0, 0);
    for (int i = 0; i < Starfield::kStars; ++i) {
        EXPECT_EQ(a.f.starfield[i].x, b.f.starfield[i].x);
        EXPECT_EQ(a.f.starfield[i].y, b.f.starfield[i].y);
    }
}

TEST(Starfield, InwardStarThatStandsStillReentersAtAnEdge)
{
    Field fld;
    fld.star() = {160, 100, 4}; // the centre: an inward step does not move it
    MOVESTARFIELD(fld.f, fld.rig.g, -100, 0, 0, 0);
    const Star s = fld.star();
    // 319 / 4 is 79 and 199 / 4 is 49, so the bands are x up to 80 or from 240, and y up to 50 or
    // from 150. The starting point (160, 100) lies in none of them, so a star left standing fails.
    const bool edge = s.y <= 1 + 199 / 4 || s.y >= 200 - 1 - 199 / 4 || s.x <= 1 + 319 / 4 || s.x >= 320 - 1 - 319 / 4;
    EXPECT_TRUE(edge) << s.x << "," << s.y;
}

TEST(Starfield, VerticalDriftAndReentryAtTheTop)
{
    Field fld;
    fld.star() = {160, 100, 4};
    // sv 2 at speed 10: down 2 + 10 / 4 = 4 a frame, besides the nudges.
    MOVESTARFIELD(fld.f, fld.rig.g, 10, 2, 0, 0);
    // The one pixel of slack is the downward nudge, which is not replayed here.
    EXPECT_GE(fld.star().y, 104);
    EXPECT_LE(fld.star().y, 105);
    // The drift alone takes 197 to 201, past the limit of 200. The star must then come back in
    // rows 1 to 50.
    fld.star() = {160, 197, 4};
    MOVESTARFIELD(fld.f, fld.rig.g, 10, 2, 0, 0);
    EXPECT_GE(fld.star().y, 1);
    EXPECT_LE(fld.star().y, 1 + 199 / 4) << "re-enters in the top quarter";
}

TEST(Starfield, SwirlKeepsEveryStarInsideTheField)
{
    for (int16_t sr : {-40, -7, 7, 40}) {
        Field fld;
        // The moves build on each other, so an error that creeps outward slowly has 200 steps to
        // show. Both signs of sr are run, each from a fresh field.
        for (int step = 0; step < 200; ++step) {
            MOVESTARFIELD(fld.f, fld.rig.g, 10, 0, 0, sr);
            for (const Star& s : fld.f.starfield) {
                ASSERT_GT(s.x, 0) << sr;
                ASSERT_LT(s.x, 320) << sr;
                ASSERT_GT(s.y, 0) << sr;
                ASSERT_LT(s.y, 200) << sr;
            }
        }
        EXPECT_TRUE(fld.rig.video.guards_intact());
    }
}

} // namespace
