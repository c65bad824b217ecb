// a * b / c in exact integers, with a 128-bit product: how the tick grid, the
// sample grid and nanoseconds are converted into one another without drift.
#pragma once
#include <cstdint>

namespace lyrovane {

inline uint64_t mul_div_floor(uint64_t a, uint64_t b, uint64_t c)
{
    return uint64_t(static_cast<unsigned __int128>(a) * b / c);
}

inline uint64_t mul_div_ceil(uint64_t a, uint64_t b, uint64_t c)
{
    return uint64_t((static_cast<unsigned __int128>(a) * b + (c - 1)) / c);
}

inline uint64_t mul_div_round(uint64_t a, uint64_t b, uint64_t c)
{
    return uint64_t((static_cast<unsigned __int128>(a) * b + c / 2) / c);
}

} // namespace lyrovane
