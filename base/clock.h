// The one clock the programs measure time by: the monotonic clock, which
// no one sets back and no time zone moves. On Linux std::chrono's
// steady_clock reads CLOCK_MONOTONIC, so waits on it (sleep_until,
// wait_until) and the numbers below keep one time.
#pragma once
#include <chrono>
#include <cstdint>

namespace lyrovane {

using MonotonicClock = std::chrono::steady_clock;

inline uint64_t monotonic_ns()
{
    return uint64_t(
        std::chrono::duration_cast<std::chrono::nanoseconds>(MonotonicClock::now().time_since_epoch()).count());
}

inline uint64_t monotonic_ms()
{
    return monotonic_ns() / 1000000;
}

} // namespace lyrovane
