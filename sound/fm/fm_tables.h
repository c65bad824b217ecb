// Pitch and loudness tables of the FM driver, computed at compile time.
#pragma once
#include <cstdint>

namespace lyrovane {

constexpr double kOplRate = 49716.0; // the chip's sample rate (3.579545 MHz / 72)

struct FmPitch {
    uint16_t fnum; // 10 bits
    uint8_t block; // 3 bits
};

namespace fm_detail {

constexpr double ln(double x)
{
    // ln x = k ln 2 + 2 atanh((m-1)/(m+1)), m in [1, 2)
    int k = 0;
    while (x >= 2.0) {
        x /= 2.0;
        ++k;
    }
    while (x < 1.0) {
        x *= 2.0;
        --k;
    }
    const double y = (x - 1.0) / (x + 1.0);
    const double y2 = y * y;
    double term = y, sum = 0.0;
    for (int i = 1; i < 80; i += 2) {
        sum += term / i;
        term *= y2;
    }
    return 2.0 * sum + k * 0.69314718055994531;
}

constexpr double note_hz(int note)
{
    constexpr double semitone = 1.0594630943592953; // 2^(1/12)
    int s = note - 69;
    int octave = 0;
    while (s < 0) {
        s += 12;
        --octave;
    }
    while (s >= 12) {
        s -= 12;
        ++octave;
    }
    double f = 440.0;
    for (int i = 0; i < s; ++i)
        f *= semitone;
    for (; octave > 0; --octave)
        f *= 2.0;
    for (; octave < 0; ++octave)
        f /= 2.0;
    return f;
}

// f = fnum * rate / 2^(20 - block); the smallest block that fits keeps the
// most F-number bits, so the best tuning.
constexpr FmPitch pitch_for(double hz)
{
    for (int block = 0; block < 8; ++block) {
        const double fnum = hz * static_cast<double>(1u << (20 - block)) / kOplRate;
        const long rounded = static_cast<long>(fnum + 0.5);
        if (rounded <= 1023)
            return {static_cast<uint16_t>(rounded), static_cast<uint8_t>(block)};
    }
    return {1023, 7}; // above the chip's top: the highest pitch it has
}

struct PitchTable {
    FmPitch e[128];
};

constexpr PitchTable make_pitch_table()
{
    PitchTable t{};
    for (int n = 0; n < 128; ++n)
        t.e[n] = pitch_for(note_hz(n));
    return t;
}

// Loudness follows velocity squared (amplitude), as many MIDI synths do; one
// total-level step is 0.75 dB.
struct VelocityTable {
    uint8_t e[128];
};

constexpr VelocityTable make_velocity_table()
{
    VelocityTable t{};
    t.e[0] = 63;
    for (int v = 1; v < 128; ++v) {
        const double db = 40.0 * ln(127.0 / v) / ln(10.0);
        const int steps = static_cast<int>(db / 0.75 + 0.5);
        t.e[v] = static_cast<uint8_t>(steps > 63 ? 63 : steps);
    }
    return t;
}

} // namespace fm_detail

inline constexpr fm_detail::PitchTable kFmPitch = fm_detail::make_pitch_table();
inline constexpr fm_detail::VelocityTable kFmVelocityAtten = fm_detail::make_velocity_table();

// The frequency the chip makes from an entry.
constexpr double fm_pitch_hz(FmPitch p)
{
    return p.fnum * kOplRate / static_cast<double>(1u << (20 - p.block));
}

} // namespace lyrovane
