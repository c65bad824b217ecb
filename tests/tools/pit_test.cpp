#include <gtest/gtest.h>

#include <cstdint>

#include "base/pit.h"

namespace lyrovane {
namespace {

TEST(Pit, TicksFallOnTheSampleGridWithoutDrift)
{
    const struct {
        uint64_t tick, rate, sample;
    } cases[] = {
        {0, 44100, 0},
        {1, 44100, 2423}, // 2422.26 rounded up
        {1, 49716, 2731}, // 2730.6
        {1193182, 44100, 65536ull * 44100}, // 65536 s exactly
        {1193182, 49716, 65536ull * 49716},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pit_tick_sample(c.tick, c.rate), c.sample) << c.tick << " at " << c.rate;
    EXPECT_EQ(pit_tick_ns(1), 54925401u); // 54925401.5 ns
    EXPECT_EQ(pit_tick_ns(1193182), 65536ull * 1000000000ull);
    EXPECT_EQ(pit_tick_seconds(18), 0u);
    EXPECT_EQ(pit_tick_seconds(19), 1u);
    EXPECT_EQ(pit_ticks_for_us(54925), 1u);
    EXPECT_EQ(pit_ticks_for_us(54926), 2u);
}

// A monotonic clock read after 200 days of uptime: the ticks go on counting,
// with no wrap in the middle of the product.
TEST(Pit, TicksOfALongRunningClockDoNotWrap)
{
    for (const uint64_t days : {1ull, 178ull, 179ull, 200ull, 10000ull}) {
        const uint64_t ns = days * 86400ull * 1000000000ull;
        const uint64_t exact = uint64_t(static_cast<unsigned __int128>(days * 86400ull) * kPitHz / kPitTickDivisor);
        EXPECT_EQ(pit_ticks_in_ns(ns), exact) << days << " days";
    }
    EXPECT_EQ(pit_ticks_in_ns(pit_tick_ns(123456789)), 123456788u) << "tick times are rounded down";
    EXPECT_EQ(pit_ticks_in_ns(pit_tick_ns(123456789) + 1), 123456789u);
}

} // namespace
} // namespace lyrovane
