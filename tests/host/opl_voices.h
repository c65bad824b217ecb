// Register programs shared by the host tests.
#pragma once
#include <cmath>
#include <cstdint>
#include <vector>

#include "host/card/opl_core.h"
#include "host/card/opl_registers.h"

namespace lyrovane::test {

inline constexpr uint32_t kRate = 49716;

struct RegWrite {
    uint8_t reg;
    uint8_t value;
};

// A sustained sine on channel ch: silent modulator, carrier at total level tl.
inline std::vector<RegWrite> sine_voice(int ch, double hz, uint8_t tl, uint8_t wave = 0)
{
    int block = 0;
    int fnum = 0;
    // The tone's frequency is fnum * kRate / 2^(20 - block), and fnum has ten bits. The lowest
    // block whose fnum fits below 1024 gives the finest pitch steps. At 440 Hz, blocks 0 to 3 give
    // 9280, 4640, 2320 and 1160, so block 4 with 580 is taken.
    for (block = 0; block < 8; ++block) {
        fnum = static_cast<int>(std::lround(hz * (1 << (20 - block)) / kRate));
        if (fnum < 1024)
            break;
    }
    using opl::reg;
    const uint8_t m = opl::modulator(ch);
    const uint8_t c = opl::carrier(ch);
    // The key-on write comes last, so the note starts with its other settings in place. An fnum of
    // 580 is split into 68 for the low register and 2 here.
    return {
        {reg(opl::kCharacter, m), 0x21},
        {reg(opl::kCharacter, c), 0x21},
        {reg(opl::kLevel, m), 0x3F},
        {reg(opl::kLevel, c), tl},
        {reg(opl::kAttackDecay, m), 0x00},
        {reg(opl::kAttackDecay, c), 0xF0},
        {reg(opl::kSustainRelease, m), 0x0F},
        {reg(opl::kSustainRelease, c), 0x0F},
        {reg(opl::kWave, m), 0},
        {reg(opl::kWave, c), wave},
        {reg(opl::kFeedback, ch), 0},
        {reg(opl::kFnumLow, ch), uint8_t(fnum & 0xFF)},
        {reg(opl::kKeyBlock, ch), uint8_t(opl::kKeyOn | (block << 2) | (fnum >> 8))},
    };
}

inline void apply(OplCore& core, const std::vector<RegWrite>& w)
{
    for (const RegWrite& x : w)
        core.write(x.reg, x.value);
}

// from must be below s.size(), since the sum is divided by the number of samples left.
inline double rms(const std::vector<int16_t>& s, size_t from)
{
    double sum = 0;
    for (size_t i = from; i < s.size(); ++i)
        sum += double(s[i]) * s[i];
    return std::sqrt(sum / double(s.size() - from));
}

} // namespace lyrovane::test
