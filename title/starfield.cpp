/*
 * Scatters stars over the screen limits, then moves and plots them one step per call.
 * INITSTARFIELD must come first, since MOVESTARFIELD continues from the stored positions and the
 * field's random generator. Each star goes through zoom, vertical drift, horizontal drift and
 * rotation in that order, each stage working on the result of the one before. Old pixels are not
 * erased here.
 */
#include "title/starfield.h"

#include <ctime>

namespace lyrovane::title {

namespace {

// The star area: the screen limits and their centre.
struct Area {
    // Members are initialised in this order, which matters because midx and midy need w and h, and
    // those need the limits.
    int32_t L, T, R, B, w, h, midx, midy;
    explicit Area(const gfx::Gfx& g)
        : L(g.LEFTLINE), T(g.TOPLINE), R(g.RIGHTLINE), B(g.BOTTOMLINE), w(R - L), h(B - T), midx(L + w / 2),
          midy(T + h / 2)
    {
    }
};

int32_t colour(Random& r) { return 1 + r.rnd(35); }

} // namespace

// The seed has a resolution of one second, so two calls within the same second give the same stars
// for equal limits.
void INITSTARFIELD(Starfield& field, const gfx::Gfx& g) { INITSTARFIELD(field, g, uint32_t(std::time(nullptr))); }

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
    int32_t speed = speed_in;
    // Negative speeds are scaled down: -100 becomes -26. With the thresholds below, inputs from
    // -11 to 5 cause no zoom. The caps keep the step under the star's distance from the centre
    // (175/256 inward, 500/512 outward), so an inward star cannot cross it.
    if (speed < 0) {
        speed = speed / 4 - 1;
        if (speed < -175)
            speed = -175;
    } else if (speed > 500) {
        speed = 500;
    }
    // Zoom also strengthens any drift: speed 100 adds 25 pixels in the direction of sv and sh, but
    // nothing when they are 0.
    const int32_t q = (speed < 0 ? -speed : speed) / 4;

    for (Star& s : field.starfield) {
        int32_t nx = s.x, ny = s.y, nc = s.colour;
        auto random_star = [&] {
            nx = a.L + r.rnd(a.w);
            ny = a.T + r.rnd(a.h);
            nc = colour(r);
        };

        if (speed > 5) {
            // The step grows with distance from the centre: at speed 100, an offset of 40 moves 7
            // pixels, but an offset of 5 truncates to 0. The random one-pixel nudges below push
            // such stuck stars outward.
            nx = s.x + ((s.x - a.midx) * speed) / 512;
            ny = s.y + ((s.y - a.midy) * speed) / 512;
            if (nx < a.midx) {
                if (r.rnd(10) == 0)
                    --nx;
            } else if (r.rnd(10) == 0) {
                ++nx;
            }
            if (ny < a.midy) {
                if (r.rnd(5) == 0)
                    --ny;
            } else if (r.rnd(5) == 0) {
                ++ny;
            }
            if (nx <= a.L || nx >= a.R || ny <= a.T || ny >= a.B)
                random_star();
        } else if (speed < -3) {
            nx = s.x + ((s.x - a.midx) * speed) / 256;
            ny = s.y + ((s.y - a.midy) * speed) / 256;
            // An inward star whose step truncates to 0 would stay near the centre for good, so it
            // restarts in the outer quarter along one of the four sides. The random test also
            // recycles some stars that are still moving.
            if ((nx == s.x && ny == s.y) || r.rnd(30) == 0) {
                switch (r.rnd(4)) {
                case 0:
                    nx = a.L + r.rnd(a.w);
                    ny = a.T + r.rnd(a.h / 4);
                    break;
                case 1:
                    nx = a.L + r.rnd(a.w);
                    ny = a.B - 1 - r.rnd(a.h / 4);
                    break;
                case 2:
                    ny = a.T + r.rnd(a.h);
                    nx = a.L + r.rnd(a.w / 4);
                    break;
                default:
                    ny = a.T + r.rnd(a.h);
                    nx = a.R - 1 - r.rnd(a.w / 4);
                    break;
                }
                nc = colour(r);
            }
        }

        if (sv > 0) {
            ny += sv + q;
            if (ny >= a.B) {
                // A star leaving the bottom re-enters in the top quarter at a new column. The + 1
                // keeps the argument above 0 even for an area less than 4 high.
                ny = a.T + r.rnd(a.h / 4 + 1);
                nx = a.L + r.rnd(a.w);
                nc = colour(r);
            }
        } else if (sv < 0) {
            ny += sv - q;
            if (ny <= a.T) {
                ny = a.B - 1 - r.rnd(a.h / 4 + 1);
                nx = a.L + r.rnd(a.w);
                nc = colour(r);
            }
        }

        if (sh > 0) {
            nx += sh + q;
            if (nx >= a.R) {
                nx = a.L + r.rnd(a.w / 4 + 1);
                ny = a.T + r.rnd(a.h);
                nc = colour(r);
            }
        } else if (sh < 0) {
            nx += sh - q;
            if (nx <= a.L) {
                nx = a.R - 1 - r.rnd(a.w / 4 + 1);
                ny = a.T + r.rnd(a.h);
                nc = colour(r);
            }
        }

        // Approximates a turn with two shears, the second using the nx just changed. Positive sr
        // turns anticlockwise: with midy 100, ny 50 and sr 2, the star moves 4 pixels left.
        if (sr != 0) {
            if (ny < a.midy)
                nx -= ((a.midy - ny) * sr) / 25;
            else
                nx += ((ny - a.midy) * sr) / 25;
            if (nx < a.midx)
                ny += ((a.midx - nx) * sr) / 25;
            else
                ny -= ((nx - a.midx) * sr) / 25;
            if (ny >= a.B) {
                ny = a.B - 1;
                // Mirrors the column about the centre: with midx 160, 200 becomes 120. The result
                // may still lie outside the limits, so the side check has to follow.
                nx = 2 * a.midx - nx;
            } else if (ny <= a.T) {
                ny = a.T + 1;
                nx = 2 * a.midx - nx;
            }
            // Past the left or right limit: just inside it, on a row inside
            // the field.
            if (nx >= a.R || nx <= a.L) {
                nx = nx >= a.R ? a.R - 1 : a.L + 1;
                if (ny >= a.B)
                    ny = a.B - 1;
                if (ny <= a.T)
                    ny = a.T + 1;
            }
        }

        s.x = int16_t(nx);
        s.y = int16_t(ny);
        s.colour = int16_t(nc);
        g.PUTPIXXY(s.x, s.y, s.colour);
    }
}

} // namespace lyrovane::title
