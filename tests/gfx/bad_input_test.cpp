// Arguments and data outside what the routines are meant for: they must
// stay on the pages and inside the data they are given, and always end.
#include "tests/gfx/fakes.h"
#include "tests/gfx/font_fixture.h"
#include "tests/support/fenced_bytes.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <random>

namespace lyrovane::test {
namespace {

// Half the values fall in 0..329, on a 320x200 page or just past its edge, a quarter in -240..559,
// and the rest anywhere in int16_t, so extreme values mix with ones that do draw.
int16_t wild(std::mt19937& rng)
{
    switch (rng() % 4) {
    case 0: return static_cast<int16_t>(rng()); // anything
    case 1: return static_cast<int16_t>(static_cast<int>(rng() % 800) - 240);
    default: return static_cast<int16_t>(rng() % 330);
    }
}

TEST(BadInput, DrawingStaysOnThePages)
{
    // A fixed seed repeats the run, so the round named in a failure message can be reached again.
    std::mt19937 rng(1234);
    Rig r;
    const std::vector<uint8_t> font = tiny_font();
    r.g.INITFONT(font);
    std::vector<uint8_t> data(600);
    for (int round = 0; round < 3000; ++round) {
        for (auto& b : data)
            b = static_cast<uint8_t>(rng() % 4 ? rng() : 0xFF);
        if (round % 10 == 0)
            r.g.SETLIMITS(wild(rng), wild(rng), wild(rng), wild(rng));
        const int16_t a = wild(rng), b = wild(rng), c = wild(rng), d = wild(rng), e = wild(rng), f = wild(rng);
        switch (rng() % 14) {
        case 0: r.g.PUTPIXXY(a, b, c); break;
        case 1: r.g.PUTPIXXYV(a, b, c); break;
        case 2: r.g.GETPIXXY(a, b); break;
        case 3: r.g.VLINE(a, b, c, d); break;
        case 4: r.g.HLINE(a, b, c, d); break;
        case 5: r.g.BITMAP(std::span(data).first(rng() % data.size()), a, b, static_cast<uint16_t>(rng()), c); break;
        case 6: r.g.BITMAPFS(data, a); break;
        case 7: r.g.LINE(a, b, c, d, e); break;
        case 8: r.g.TRIANGLE(a, b, c, d, e, f, 3, 5); break;
        case 9: r.g.CIRCLE(a, b, c, d); break;
        case 10: r.g.HORIZONLINE(a, b, c, d); break;
        case 11: r.g.OBJECT3D(data, a, b, c, d, e, f, 1, 2, a, b); break;
        case 12: r.g.CFONTPRINT("ab\xF8z\xFF", a, b, c); break;
        case 13: r.g.BACKGROUND(a); break;
        }
        // Stops at the first bad round, since a damaged guard byte stays damaged and would blame
        // every later call.
        ASSERT_TRUE(r.video.guards_intact()) << "round " << round;
    }
}

TEST(BadInput, DataIsReadOnlyInsideItsSpan)
{
    std::mt19937 rng(99);
    for (int round = 0; round < 400; ++round) {
        // 1..300 bytes is less than the 512-byte offset table make_font writes, so INITFONT is
        // given a font cut short.
        const size_t n = 1 + rng() % 300;
        for (bool at_start : {false, true}) {
            FencedBytes fenced(n, at_start);
            std::span<uint8_t> d = fenced.span();
            for (auto& b : d)
                b = static_cast<uint8_t>(rng() % 3 ? rng() % 64 : 0xFF);
            // Made after fenced and so destroyed before it: whatever font the library keeps does
            // not outlive its bytes.
            Rig r;
            r.g.BITMAP(d, 160, 100, static_cast<uint16_t>(rng() % 1024), static_cast<int16_t>(1 + rng() % 40));
            r.g.BITMAPFS(d, static_cast<int16_t>(rng() % 200));
            r.g.OBJECT3D(d, 160, 100, 256, 1, 2, 3, 4, 5, 6, 7);
            r.g.INITFONT(d);
            // In make_font's layout code c has its offset at bytes 2c and 2c + 1: code 1 looks at
            // 2 and 3, but 0xFF at 510, past the longest span.
            r.g.FONTPRINT("abc\x01\xFF", 10, 10);
            r.g.FONTLENGTH("xyz");
            r.g.SETPALETTE(d);
        }
    }
}

TEST(BadInput, LengthsBelowOneDrawNothing)
{
    Rig r;
    // -32768 is the lowest int16_t; its negation does not fit in the type.
    for (int16_t n : {0, -1, -32768}) {
        r.g.VLINE(10, 10, n, 5);
        r.g.HLINE(10, 10, n, 5);
        r.g.BITMAP(std::vector<uint8_t>{2, 7}, 50, 50, 256, n);
        r.g.CIRCLE(50, 50, n, 5);
    }
    EXPECT_TRUE(r.lit().empty());
}

TEST(BadInput, ATextInputBufferTooSmallForItsCursorIsFinished)
{
    Rig r;
    // A value that is neither 0 nor the typed key, so clearing the byte or storing the key would
    // show.
    std::vector<uint8_t> one(1, 0x55);
    r.g.INITFONTINPUT(one, 0, 0, 5, 0);
    r.keys.type("x");
    EXPECT_EQ(r.g.FONTINPUT(), -1);
    EXPECT_EQ(one[0], 0x55);
}

} // namespace
} // namespace lyrovane::test
