// The register map's channel layout: a wrong operator offset or an overlapping
// register range would send a voice's settings to another voice's operator.
#include <gtest/gtest.h>

#include <set>

#include "host/card/opl_registers.h"

namespace lyrovane {
namespace {

TEST(OplRegisters, EachChannelOwnsTwoOfTheEighteenOperatorSlots)
{
    std::set<int> used;
    for (int ch = 0; ch < opl::kChannels; ++ch) {
        SCOPED_TRACE(ch);
        const int m = opl::modulator(ch), c = opl::carrier(ch);
        // Operator slots come in three groups of six (00h-05h, 08h-0Dh,
        // 10h-15h); a channel's carrier sits three above its modulator in
        // the same group.
        EXPECT_LT(m, 0x16);
        EXPECT_LT(m % 8, 3);
        EXPECT_EQ(c / 8, m / 8);
        EXPECT_LT(c % 8, 6);
        EXPECT_TRUE(used.insert(m).second);
        EXPECT_TRUE(used.insert(c).second);
    }
    EXPECT_EQ(used.size(), 18u);
}

TEST(OplRegisters, RegisterRangesDoNotOverlap)
{
    // Highest operator slot 15h, highest channel 8: each range ends before
    // the next one starts.
    struct Range {
        uint8_t base;
        int last;
    };
    const Range ranges[] = {
        {opl::kCharacter, 0x15},
        {opl::kLevel, 0x15},
        {opl::kAttackDecay, 0x15},
        {opl::kSustainRelease, 0x15},
        {opl::kFnumLow, opl::kChannels - 1},
        {opl::kKeyBlock, opl::kChannels - 1},
        {opl::kRhythm, 0},
        {opl::kFeedback, opl::kChannels - 1},
        {opl::kWave, 0x15},
    };
    for (size_t i = 0; i + 1 < std::size(ranges); ++i)
        EXPECT_LT(ranges[i].base + ranges[i].last, ranges[i + 1].base) << "range " << i;
    EXPECT_LE(opl::kWave + 0x15, 0xFF);
    // The chip-wide registers lie below the operator registers.
    for (uint8_t r : {opl::kTest, opl::kTimer1, opl::kTimer2, opl::kTimerControl, opl::kCsmKeySplit})
        EXPECT_LT(r, opl::kCharacter) << int(r);
}

} // namespace
} // namespace lyrovane
