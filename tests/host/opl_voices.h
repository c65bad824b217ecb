// Register programs shared by the host tests.
#pragma once
#include <cmath>
#include <cstdint>
#include <vector>

#include "host/opl_core.h"

namespace lyrovane::test {

inline constexpr uint32_t kRate = 49716;
inline constexpr uint8_t kModulator[9] = {0, 1, 2, 8, 9, 10, 16, 17, 18};

struct RegWrite {
    uint8_t reg;
    uint8_t value;
};

// A sustained sine on channel ch: silent modulator, carrier at total level tl.
inline std::vector<RegWrite> sine_voice(int ch, double hz, uint8_t tl, uint8_t wave = 0)
{
    int block = 0;
    int fnum = 0;
    for (block = 0; block < 8; ++block) {
        fnum = static_cast<int>(std::lround(hz * (1 << (20 - block)) / kRate));
        if (fnum < 1024)
            break;
    }
    const uint8_t m = kModulator[ch];
    const uint8_t c = static_cast<uint8_t>(m + 3);
    return {
        {uint8_t(0x20 + m), 0x21}, {uint8_t(0x20 + c), 0x21}, {uint8_t(0x40 + m), 0x3F},
        {uint8_t(0x40 + c), tl},   {uint8_t(0x60 + m), 0x00}, {uint8_t(0x60 + c), 0xF0},
        {uint8_t(0x80 + m), 0x0F}, {uint8_t(0x80 + c), 0x0F}, {uint8_t(0xE0 + m), 0},
        {uint8_t(0xE0 + c), wave}, {uint8_t(0xC0 + ch), 0},   {uint8_t(0xA0 + ch), uint8_t(fnum & 0xFF)},
        {uint8_t(0xB0 + ch), uint8_t(0x20 | (block << 2) | (fnum >> 8))},
    };
}

inline void apply(OplCore& core, const std::vector<RegWrite>& w)
{
    for (const RegWrite& x : w)
        core.write(x.reg, x.value);
}

inline double rms(const std::vector<int16_t>& s, size_t from)
{
    double sum = 0;
    for (size_t i = from; i < s.size(); ++i)
        sum += double(s[i]) * s[i];
    return std::sqrt(sum / double(s.size() - from));
}

} // namespace lyrovane::test
