// The starfield: 50 single-pixel stars drifting out from the centre of the
// screen limits, behind the title pictures and the editor's dialogs.
// MOVESTARFIELD moves and draws each star once per frame; it never erases
// (the caller clears the page first and draws its pictures after).
#pragma once
#include <cstdint>
#include "gfx/gfx.h"

namespace lyrovane::title {

// The program's pseudo-random generator: values 0..32767 (a 32-bit linear
// congruential generator, its bits 16..30 taken). PANRANDOM draws on it too.
class Random {
public:
    void seed(uint32_t s) { state_ = s; }
    uint16_t next()
    {
        state_ = state_ * 214013u + 2531011u;
        return uint16_t((state_ >> 16) & 0x7FFF);
    }
    // (r * n) / 32768 in 32 bits, the fraction dropped: 0..n-1 for n > 0.
    int16_t rnd(int32_t n) { return int16_t((int32_t(next()) * n) / 32768); }

private:
    uint32_t state_ = 1;
};

struct Star {
    int16_t x, y, colour;
};

struct Starfield {
    static constexpr int kStars = 50;
    Star starfield[kStars] = {};
    Random random;
};

// Seeds the generator with the time in seconds and scatters all stars.
void INITSTARFIELD(Starfield& field, const gfx::Gfx& g);
void INITSTARFIELD(Starfield& field, const gfx::Gfx& g, uint32_t seconds);
void MOVESTARFIELD(Starfield& field, gfx::Gfx& g, int16_t speed, int16_t sv, int16_t sh, int16_t sr);

} // namespace lyrovane::title
