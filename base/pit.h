// The PC's programmable interval timer: the clock every song's time is
// counted in. Its input runs at 1193182 Hz; the BIOS divides it by 65536, so
// a tick is 65536/1193182 s (about 18.2 a second). Time is converted in
// exact integers, so the tick grid never drifts from the sample grid.
#pragma once
#include <cstdint>

#include "base/mul_div.h"

namespace lyrovane {

inline constexpr uint32_t kPitHz = 1193182;
inline constexpr uint32_t kPitTickDivisor = 65536;

// The sample at rate on which tick k falls (rounded up: the tick's sound
// starts on the first sample at or after its time).
inline uint64_t pit_tick_sample(uint64_t k, uint64_t rate)
{
    return mul_div_ceil(k, kPitTickDivisor * rate, kPitHz);
}

// The time of tick k in nanoseconds, rounded down.
inline uint64_t pit_tick_ns(uint64_t k)
{
    return mul_div_floor(k, kPitTickDivisor * 1000000000ull, kPitHz);
}

// The ticks whole by ns nanoseconds (the full 64 bits of ns: a clock that has
// run for years counts on).
inline uint64_t pit_ticks_in_ns(uint64_t ns)
{
    return mul_div_floor(ns, kPitHz, kPitTickDivisor * 1000000000ull);
}

// The ticks that take us microseconds or more (rounded up).
inline uint64_t pit_ticks_for_us(uint64_t us)
{
    return mul_div_ceil(us, kPitHz, kPitTickDivisor * 1000000ull);
}

// The whole seconds of k ticks, rounded down.
inline uint64_t pit_tick_seconds(uint64_t k)
{
    return mul_div_floor(k, kPitTickDivisor, kPitHz);
}

} // namespace lyrovane
