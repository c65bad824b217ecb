#include "gfx/effects/starfield.h"

#include <ctime>

namespace lyrovane::title {

namespace {

// The star area: the screen limits and their centre.
struct Area {
    int32_t L, T, R, B, w, h, midx, midy;
    explicit Area(const gfx::Gfx& g)
        : L(g.LEFTLINE), T(g.TOPLINE), R(g.RIGHTLINE), B(g.BOTTOMLINE), w(R - L), h(B - T), midx(L + w / 2),
          midy(T + h / 2)
    {
    }
};

int32_t colour(Random& r)
{
    return 1 + r.rnd(35);
}

// A star's next position and colour, worked out in 32 bits.
struct Next {
    int32_t x, y, c;
};

// Inward speeds slow to a quarter; both directions have a limit.
int32_t clamp_speed(int16_t speed_in)
{
    int32_t speed = speed_in;
    if (speed < 0) {
        speed = speed / 4 - 1;
        if (speed < -175)
            speed = -175;
    } else if (speed > 500) {
        speed = 500;
    }
    return speed;
}

// Outward from the centre, now and then a pixel further; a star that leaves
// the area starts again anywhere.
void fly_out(const Star& s, Next& n, int32_t speed, const Area& a, Random& r)
{
    n.x = s.x + ((s.x - a.midx) * speed) / 512;
    n.y = s.y + ((s.y - a.midy) * speed) / 512;
    if (n.x < a.midx) {
        if (r.rnd(10) == 0)
            --n.x;
    } else if (r.rnd(10) == 0) {
        ++n.x;
    }
    if (n.y < a.midy) {
        if (r.rnd(5) == 0)
            --n.y;
    } else if (r.rnd(5) == 0) {
        ++n.y;
    }
    if (n.x <= a.L || n.x >= a.R || n.y <= a.T || n.y >= a.B) {
        n.x = a.L + r.rnd(a.w);
        n.y = a.T + r.rnd(a.h);
        n.c = colour(r);
    }
}

// Towards the centre; a star that no longer moves, and one in 30 at random,
// starts again in the outer quarter along one of the four edges.
void fly_in(const Star& s, Next& n, int32_t speed, const Area& a, Random& r)
{
    n.x = s.x + ((s.x - a.midx) * speed) / 256;
    n.y = s.y + ((s.y - a.midy) * speed) / 256;
    if (!((n.x == s.x && n.y == s.y) || r.rnd(30) == 0))
        return;
    switch (r.rnd(4)) {
    case 0:
        n.x = a.L + r.rnd(a.w);
        n.y = a.T + r.rnd(a.h / 4);
        break;
    case 1:
        n.x = a.L + r.rnd(a.w);
        n.y = a.B - 1 - r.rnd(a.h / 4);
        break;
    case 2:
        n.y = a.T + r.rnd(a.h);
        n.x = a.L + r.rnd(a.w / 4);
        break;
    default:
        n.y = a.T + r.rnd(a.h);
        n.x = a.R - 1 - r.rnd(a.w / 4);
        break;
    }
    n.c = colour(r);
}

// Down (sv > 0) or up, faster with the radial speed q; a star that passes
// the edge comes back in the quarter at the opposite edge.
void drift_vertical(Next& n, int32_t sv, int32_t q, const Area& a, Random& r)
{
    if (sv > 0) {
        n.y += sv + q;
        if (n.y >= a.B) {
            n.y = a.T + r.rnd(a.h / 4 + 1);
            n.x = a.L + r.rnd(a.w);
            n.c = colour(r);
        }
    } else if (sv < 0) {
        n.y += sv - q;
        if (n.y <= a.T) {
            n.y = a.B - 1 - r.rnd(a.h / 4 + 1);
            n.x = a.L + r.rnd(a.w);
            n.c = colour(r);
        }
    }
}

// Right (sh > 0) or left, the same way.
void drift_horizontal(Next& n, int32_t sh, int32_t q, const Area& a, Random& r)
{
    if (sh > 0) {
        n.x += sh + q;
        if (n.x >= a.R) {
            n.x = a.L + r.rnd(a.w / 4 + 1);
            n.y = a.T + r.rnd(a.h);
            n.c = colour(r);
        }
    } else if (sh < 0) {
        n.x += sh - q;
        if (n.x <= a.L) {
            n.x = a.R - 1 - r.rnd(a.w / 4 + 1);
            n.y = a.T + r.rnd(a.h);
            n.c = colour(r);
        }
    }
}

// A turn about the centre by sr; a star pushed past the top or bottom is
// mirrored across the middle, one past the sides kept just inside them.
void turn(Next& n, int32_t sr, const Area& a)
{
    if (n.y < a.midy)
        n.x -= ((a.midy - n.y) * sr) / 25;
    else
        n.x += ((n.y - a.midy) * sr) / 25;
    if (n.x < a.midx)
        n.y += ((a.midx - n.x) * sr) / 25;
    else
        n.y -= ((n.x - a.midx) * sr) / 25;
    if (n.y >= a.B) {
        n.y = a.B - 1;
        n.x = 2 * a.midx - n.x;
    } else if (n.y <= a.T) {
        n.y = a.T + 1;
        n.x = 2 * a.midx - n.x;
    }
    // Past the left or right limit: just inside it, on a row inside the field.
    if (n.x >= a.R || n.x <= a.L) {
        n.x = n.x >= a.R ? a.R - 1 : a.L + 1;
        if (n.y >= a.B)
            n.y = a.B - 1;
        if (n.y <= a.T)
            n.y = a.T + 1;
    }
}

} // namespace

void INITSTARFIELD(Starfield& field, const gfx::Gfx& g)
{
    INITSTARFIELD(field, g, uint32_t(std::time(nullptr)));
}

void INITSTARFIELD(Starfield& field, const gfx::Gfx& g, uint32_t seconds)
{
    field.random.seed(seconds);
    const Area a(g);
    for (Star& s : field.starfield) {
        s.x = int16_t(a.L + field.random.rnd(a.w));
        s.y = int16_t(a.T + field.random.rnd(a.h));
        s.colour = int16_t(colour(field.random));
    }
}

void MOVESTARFIELD(Starfield& field, gfx::Gfx& g, int16_t speed_in, int16_t sv, int16_t sh, int16_t sr)
{
    Random& r = field.random;
    const Area a(g);
    const int32_t speed = clamp_speed(speed_in);
    const int32_t q = (speed < 0 ? -speed : speed) / 4;

    // Each star: radial motion, then the drifts, then the turn, in this
    // order (the random draws depend on it).
    for (Star& s : field.starfield) {
        Next n{s.x, s.y, s.colour};
        if (speed > 5)
            fly_out(s, n, speed, a, r);
        else if (speed < -3)
            fly_in(s, n, speed, a, r);
        drift_vertical(n, sv, q, a, r);
        drift_horizontal(n, sh, q, a, r);
        if (sr != 0)
            turn(n, sr, a);

        s.x = int16_t(n.x);
        s.y = int16_t(n.y);
        s.colour = int16_t(n.c);
        g.PUTPIXXY(s.x, s.y, s.colour);
    }
}

} // namespace lyrovane::title
