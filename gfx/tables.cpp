// The constant tables: trigonometry in 1/256 turns, squares, the bounding
// cube, and the table square root and pair angle built on them.
#include "gfx/gfx.h"

#include <cmath>

namespace lyrovane::gfx {

namespace {

// Truncation toward zero; the nudge keeps exact values (tan 45 degrees) from
// falling one short through rounding.
int16_t trunc16(long double v)
{
    const long double nudge = v >= 0 ? 1e-9L : -1e-9L;
    return static_cast<int16_t>(std::trunc(v + nudge));
}

Tables build()
{
    Tables t{};
    const long double turn = 2.0L * 3.14159265358979323846264338327950288L / 256.0L;
    for (int i = 0; i < 256; ++i) {
        const long double a = turn * i;
        t.sine[i] = trunc16(256.0L * std::sin(a));
        t.cosine[i] = trunc16(256.0L * std::cos(a));
        t.squares[i] = static_cast<uint16_t>(i * i);
        if (i == 64 || i == 192) {
            // Never read: the horizon avoids the vertical.
            t.tangent[i] = 0;
            t.secant[i] = 0;
        } else {
            t.tangent[i] = trunc16(256.0L * std::tan(a));
            t.secant[i] = trunc16(8.0L / std::cos(a));
        }
        if (i < 255) {
            const long double asn = std::asin((i + 1) / 256.0L) / turn;
            t.arcsine[i] = static_cast<uint8_t>(std::trunc(asn + 1e-9L));
        } else {
            t.arcsine[i] = 63;
        }
    }
    return t;
}

} // namespace

const Tables& tables()
{
    static const Tables t = build();
    return t;
}

const CubeCorner kBoundingCube[8] = {
    {-50, -50, 50, 160, 71},  {-50, 50, 50, 96, 71},  {50, -50, 50, 224, 71},  {50, 50, 50, 32, 71},
    {-50, -50, -50, 160, 71}, {-50, 50, -50, 96, 71}, {50, -50, -50, 224, 71}, {50, 50, -50, 32, 71},
};

int16_t table_sqrt(uint16_t q)
{
    const Tables& t = tables();
    int g = 128;
    int step = 64;
    const auto target = static_cast<int16_t>(q);
    for (;;) {
        const auto sq = static_cast<int16_t>(t.squares[g]);
        if (sq == target)
            return static_cast<int16_t>(g);
        g += sq < target ? step : -step;
        step >>= 1;
        if (step == 0)
            return static_cast<int16_t>(g);
    }
}

uint8_t pair_angle(int16_t a, int16_t b, uint16_t r)
{
    if (b == 0)
        return a >= 0 ? 64 : 192;
    if (a == 0)
        return b > 0 ? 0 : 128;
    const uint32_t mag = static_cast<uint32_t>(a < 0 ? -a : a);
    const uint32_t div = r == 0 ? 1 : r;
    // The index is kept on the table: a root one short of the radius, or a
    // tiny a, would otherwise step off either end.
    long idx = static_cast<long>((mag * 256u) / div) - 1;
    if (idx < 0)
        idx = 0;
    if (idx > 255)
        idx = 255;
    const int t = tables().arcsine[idx];
    int phi;
    if (a > 0)
        phi = b > 0 ? t : 128 - t;
    else
        phi = b > 0 ? 256 - t : t + 128;
    return static_cast<uint8_t>(phi & 0xFF);
}

} // namespace lyrovane::gfx
