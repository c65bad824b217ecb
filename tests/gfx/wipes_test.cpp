// The wipes: their copy orders, the pages they leave, their pacing.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "tests/gfx/fakes.h"
#include "gfx/effects/wipes.h"

using namespace lyrovane;
using namespace lyrovane::title;
using lyrovane::test::Rig;

namespace {

// The coverage test walks this list, so a wipe that is not added here escapes it.
constexpr Wipe kAll[] = {
    Wipe::PANDOWN,  Wipe::PANUP,    Wipe::PANRIGHT, Wipe::PANLEFT,   Wipe::PANIN,     Wipe::PANOUT,    Wipe::PANSHUTH,
    Wipe::PANSHUTV, Wipe::PANOPENH, Wipe::PANOPENV, Wipe::PANSPLITH, Wipe::PANSPLITV, Wipe::PANBANDSH, Wipe::PANBANDSV,
};

// Returns at once instead of waiting, so the wipes run at full speed and only the number of frames
// is recorded.
struct CountingPacer : WipePacer {
    int shows = 0;
    void show() override { ++shows; }
};

TEST(Wipes, EachCopiesEveryPixelAndLeavesThePagesAlone)
{
    for (Wipe w : kAll) {
        Rig rig;
        uint8_t* draw = rig.g.draw_page();
        uint8_t* shown = rig.g.visible_page();
        for (int i = 0; i < kVgaPageBytes; ++i) {
            // Neighbouring pixels differ by 7 and neighbouring rows by 192 (320 * 7 modulo 256),
            // so a copy shifted by one pixel or one row is noticed. The 0xEE below marks pixels
            // not yet copied; the pattern holds that value itself once in 256 pixels, and the
            // count further down covers those.
            draw[i] = uint8_t(i * 7 + 3);
            shown[i] = 0xEE;
        }
        // A wipe copies into the visible page and must not swap the pages, so the flag has to come
        // out unchanged.
        const uint16_t flag = rig.g.page_flag;
        CountingPacer pacer;
        run_wipe(rig.g, w, &pacer);
        EXPECT_EQ(rig.g.page_flag, flag) << int(w);
        EXPECT_EQ(std::memcmp(draw, shown, kVgaPageBytes), 0) << int(w);
        EXPECT_EQ(pacer.shows, kWipeFrames) << int(w);

        std::vector<int> copies(kVgaPageBytes, 0);
        // Runs the bare order without any page memory, counting how often each pixel is visited.
        wipe_order(
            w, [&](int x, int y) { ++copies[y * 320 + x]; }, [] {});
        int twice = 0;
        for (int c : copies) {
            ASSERT_GE(c, 1) << int(w);
            ASSERT_LE(c, 2) << int(w);
            twice += c == 2;
        }
        // These two copy rectangular frames whose rows and columns share corners, so some pixels
        // come up twice. The other twelve must visit each pixel exactly once.
        if (w != Wipe::PANIN && w != Wipe::PANOUT) {
            EXPECT_EQ(twice, 0) << int(w);
        }
    }
}

std::vector<std::pair<int, int>> order(Wipe w)
{
    std::vector<std::pair<int, int>> out;
    wipe_order(
        w, [&](int x, int y) { out.emplace_back(x, y); }, [] {});
    return out;
}

TEST(Wipes, OrdersBeginWhereTheirPatternBegins)
{
    struct Case {
        Wipe w;
        std::pair<int, int> first, second, last;
    };
    // Only the first two pixels and the last are pinned. PANSHUTH, for example, takes column 0,
    // then column 319, and finishes at the foot of column 160, next to the middle.
    const Case cases[] = {
        {Wipe::PANDOWN, {0, 0}, {1, 0}, {319, 199}},      {Wipe::PANUP, {0, 199}, {1, 199}, {319, 0}},
        {Wipe::PANRIGHT, {0, 0}, {0, 1}, {319, 199}},     {Wipe::PANLEFT, {319, 0}, {319, 1}, {0, 199}},
        {Wipe::PANSHUTH, {0, 0}, {319, 0}, {160, 199}},   {Wipe::PANSHUTV, {0, 0}, {0, 199}, {319, 100}},
        {Wipe::PANOPENH, {159, 0}, {160, 0}, {319, 199}}, {Wipe::PANOPENV, {0, 99}, {0, 100}, {319, 199}},
        {Wipe::PANSPLITH, {0, 0}, {0, 1}, {0, 199}},      {Wipe::PANSPLITV, {0, 0}, {1, 0}, {319, 0}},
        {Wipe::PANBANDSH, {0, 0}, {1, 0}, {319, 199}},    {Wipe::PANBANDSV, {0, 0}, {0, 1}, {319, 199}},
        {Wipe::PANIN, {0, 0}, {0, 199}, {220, 100}},      {Wipe::PANOUT, {100, 100}, {100, 99}, {319, 199}},
    };
    for (const Case& c : cases) {
        const auto o = order(c.w);
        EXPECT_EQ(o[0], c.first) << int(c.w);
        EXPECT_EQ(o[1], c.second) << int(c.w);
        EXPECT_EQ(o.back(), c.last) << int(c.w);
    }
}

TEST(Wipes, PanoutStartsWithTheCentreStripAndEndsWithTheBorder)
{
    // Its first frame: rows 100 (top = 100) and 99 (bottom = 99) of columns
    // 100..219; no column copies, as top > bottom.
    std::vector<std::pair<int, int>> first, last;
    // Counts the end-of-frame calls made so far: 0 selects the pixels before the first call, 100
    // those after the hundredth.
    int frame = 0;
    wipe_order(
        Wipe::PANOUT,
        [&](int x, int y) {
            if (frame == 0)
                first.emplace_back(x, y);
            if (frame == 100)
                last.emplace_back(x, y);
        },
        [&] { ++frame; });
    // 120 columns times two rows. The pairs go column by column, row 100 before row 99, so entries
    // 238 and 239 belong to column 219.
    ASSERT_EQ(first.size(), 240u);
    for (size_t i = 0; i < first.size(); i += 2) {
        EXPECT_EQ(first[i], std::make_pair(100 + int(i / 2), 100));
        EXPECT_EQ(first[i + 1], std::make_pair(100 + int(i / 2), 99));
    }
    for (const auto& [x, y] : last)
        EXPECT_TRUE(x == 0 || x == 319 || y == 0 || y == 199) << x << "," << y;
    // This is 1040 copies for a border of 1036 pixels: the rows and the columns both include the
    // four corners.
    EXPECT_EQ(last.size(), 2u * 320 + 2u * 200);
}

TEST(Wipes, RandomPicksByTheValueModulo14)
{
    // 13, 27 and 41 all leave 13. The numbering is not the order of kAll, where index 13 is
    // PANBANDSV.
    EXPECT_EQ(random_wipe(13), Wipe::PANSPLITV);
    EXPECT_EQ(random_wipe(27), Wipe::PANSPLITV);
    EXPECT_EQ(random_wipe(41), Wipe::PANSPLITV);
    EXPECT_EQ(random_wipe(0), Wipe::PANRIGHT);
    EXPECT_EQ(random_wipe(9), Wipe::PANOUT);
    EXPECT_EQ(random_wipe(14 * 100 + 11), Wipe::PANBANDSH);
}

TEST(Wipes, AShowPageAfterAWipeShowsTheSamePicture)
{
    Rig rig;
    rig.g.BACKGROUND(0);
    rig.g.HLINE(10, 10, 50, 44);
    Random random;
    // Whichever wipe is drawn, the outcome must be the same. The null pacer means that no frame is
    // waited for.
    PANRANDOM(rig.g, random, nullptr);
    // A copy, taken before SHOWPAGE, because draw_page() may name the other page afterwards.
    const std::vector<uint8_t> drawn(rig.g.draw_page(), rig.g.draw_page() + kVgaPageBytes);
    rig.g.SHOWPAGE();
    EXPECT_EQ(std::memcmp(rig.g.visible_page(), drawn.data(), kVgaPageBytes), 0);
}

} // namespace
