#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>

#include "base/clock.h"

namespace lyrovane {
namespace {

uint64_t clock_monotonic_ns()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}

// The helper reads the kernel's monotonic clock itself (not a clock of its
// own origin): a reading lies between two readings of CLOCK_MONOTONIC.
TEST(MonotonicClock, IsTheKernelsMonotonicClock)
{
    for (int i = 0; i < 100; ++i) {
        const uint64_t before = clock_monotonic_ns();
        const uint64_t ours = monotonic_ns();
        const uint64_t ms = monotonic_ms();
        const uint64_t after = clock_monotonic_ns();
        EXPECT_LE(before, ours);
        EXPECT_LE(ours, after);
        EXPECT_LE(before / 1000000, ms);
        EXPECT_LE(ms, after / 1000000);
    }
}

} // namespace
} // namespace lyrovane
