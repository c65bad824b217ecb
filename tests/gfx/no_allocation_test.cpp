// Drawing never allocates: counted through this program's global operator new.
#include "tests/gfx/fakes.h"
#include "tests/gfx/font_fixture.h"
#include "tests/support/allocation_count.h"

#include <gtest/gtest.h>

namespace lyrovane::test {
namespace {

// Everything that may allocate is done before the first count: the fakes, the vectors, the font
// and the first use of the tables. FakeVideo reserves room for its write log, so recording the
// palette calls adds nothing.
TEST(NoAllocation, AFrameOfEveryRoutine)
{
    Rig r;
    const std::vector<uint8_t> font = tiny_font();
    const std::vector<uint8_t> bm = {3, 70, 71, 3, 72, 73};
    const std::vector<uint8_t> fs = {1, 0, 1, 0, 1, 0, 1, 0, 5, 6, 7, 8};
    std::vector<uint8_t> obj(17 + 16, 0);
    // Byte 1 is the vertex count. The record is a header of 17 bytes and one vertex of 16, with no
    // faces.
    obj[1] = 1;
    std::vector<uint8_t> input(10);
    r.g.INITFONT(font);
    r.g.INITFONTINPUT(input, 10, 10, 8, 0);
    r.g.INITINTERFACE();
    (void)gfx::tables();
    const long before = allocations();
    r.g.BACKGROUND(3);
    r.g.BITMAPFS(fs, 100);
    r.g.BITMAP(bm, 50, 50, 384, 2);
    r.g.HLINE(0, 5, 100, 2);
    r.g.VLINE(5, 0, 100, 2);
    r.g.CFONTPRINT("ab", 20, 20, 18);
    r.g.FONTINPUT();
    r.g.LINE(0, 0, 100, 60, 4);
    r.g.TRAPEZOID(10, 10, 60, 12, 15, 70, 70, 75, 9, 1);
    r.g.CIRCLE(100, 100, 40, 5);
    r.g.HORIZONLINE(3, 20, 5, 60);
    r.g.OBJECT3D(obj, 100, 100, 256, 1, 2, 3, 4, 5, 6, 7);
    r.g.PULSECOLOR();
    r.g.GOBLACK(10);
    r.g.GETINTERFACE();
    r.g.SHOWPAGE();
    // The difference is taken because the count already includes the setup above.
    EXPECT_EQ(allocations() - before, 0);
}

} // namespace
} // namespace lyrovane::test
