// Screen wipes: each brings the picture drawn into the draw page onto the
// screen pixel by pixel (GETPIXXY from the draw page, PUTPIXXYV into the
// visible page) in its own order, on the full 320x200 screen whatever the
// limits. The page state is left as it was.
//
// On a modern machine the copies alone take a millisecond, so a wipe is
// paced: after each row or column of copies (a frame of PANIN and PANOUT) it
// may show the screen, so that the whole wipe takes kWipeFrames refreshes.
// The order of the copies is the wipe; pacing only looks at it.
#pragma once
#include <cstdint>
#include "gfx/gfx.h"
#include "gfx/effects/starfield.h"

namespace lyrovane::title {

enum class Wipe : uint8_t {
    PANDOWN,
    PANUP,
    PANRIGHT,
    PANLEFT,
    PANIN,
    PANOUT,
    PANSHUTH,
    PANSHUTV,
    PANOPENH,
    PANOPENV,
    PANSPLITH,
    PANSPLITV,
    PANBANDSH,
    PANBANDSV,
};

// Shows the visible page (the display's retrace, 70 a second).
class WipePacer {
public:
    virtual ~WipePacer() = default;
    virtual void show() = 0;
};

// About 0.65 s at 70 refreshes a second.
inline constexpr int kWipeFrames = 45;

// The order of a wipe: copy(x, y) for each copy, line_end() after each row
// or column of copies.
template <class Copy, class LineEnd>
void wipe_order(Wipe w, Copy copy, LineEnd line_end)
{
    switch (w) {
    case Wipe::PANDOWN:
        for (int y = 0; y <= 199; ++y) {
            for (int x = 0; x <= 319; ++x)
                copy(x, y);
            line_end();
        }
        break;
    case Wipe::PANUP:
        for (int y = 199; y >= 0; --y) {
            for (int x = 0; x <= 319; ++x)
                copy(x, y);
            line_end();
        }
        break;
    case Wipe::PANRIGHT:
        for (int x = 0; x <= 319; ++x) {
            for (int y = 0; y <= 199; ++y)
                copy(x, y);
            line_end();
        }
        break;
    case Wipe::PANLEFT:
        for (int x = 319; x >= 0; --x) {
            for (int y = 0; y <= 199; ++y)
                copy(x, y);
            line_end();
        }
        break;
    case Wipe::PANSHUTH:
        for (int x = 0; x <= 159; ++x) {
            for (int y = 0; y <= 199; ++y) {
                copy(x, y);
                copy(319 - x, y);
            }
            line_end();
        }
        break;
    case Wipe::PANSHUTV:
        for (int y = 0; y <= 99; ++y) {
            for (int x = 0; x <= 319; ++x) {
                copy(x, y);
                copy(x, 199 - y);
            }
            line_end();
        }
        break;
    case Wipe::PANOPENH:
        for (int x = 159; x >= 0; --x) {
            for (int y = 0; y <= 199; ++y) {
                copy(x, y);
                copy(319 - x, y);
            }
            line_end();
        }
        break;
    case Wipe::PANOPENV:
        for (int y = 99; y >= 0; --y) {
            for (int x = 0; x <= 319; ++x) {
                copy(x, y);
                copy(x, 199 - y);
            }
            line_end();
        }
        break;
    case Wipe::PANSPLITH:
        for (int x = 0; x <= 319; ++x) {
            for (int y = 0; y <= 99; ++y)
                copy(x, y);
            for (int y = 100; y <= 199; ++y)
                copy(319 - x, y);
            line_end();
        }
        break;
    case Wipe::PANSPLITV:
        for (int y = 0; y <= 199; ++y) {
            for (int x = 0; x <= 159; ++x)
                copy(x, y);
            for (int x = 160; x <= 319; ++x)
                copy(x, 199 - y);
            line_end();
        }
        break;
    case Wipe::PANBANDSH:
        for (int k = 0; k <= 19; ++k)
            for (int b = 0; b <= 180; b += 20) {
                for (int x = 0; x <= 319; ++x)
                    copy(x, b + k);
                line_end();
            }
        break;
    case Wipe::PANBANDSV:
        for (int k = 0; k <= 19; ++k)
            for (int b = 0; b <= 300; b += 20) {
                for (int y = 0; y <= 199; ++y)
                    copy(b + k, y);
                line_end();
            }
        break;
    case Wipe::PANIN:
        for (int r = 0; r <= 99; ++r) {
            for (int x = r; x <= 319 - r; ++x) {
                copy(x, r);
                copy(x, 199 - r);
            }
            for (int y = r; y <= 199 - r; ++y) {
                copy(r, y);
                copy(319 - r, y);
            }
            line_end();
        }
        break;
    case Wipe::PANOUT:
        for (int k = 0; k <= 100; ++k) {
            const int top = 100 - k, bottom = 99 + k, left = 100 - k, right = 219 + k;
            for (int x = left; x <= right; ++x) {
                copy(x, top);
                copy(x, bottom);
            }
            for (int y = top; y <= bottom; ++y) {
                copy(left, y);
                copy(right, y);
            }
            line_end();
        }
        break;
    }
}

// Runs a wipe; pacer may be null (no pacing: the copies alone).
void run_wipe(gfx::Gfx& g, Wipe w, WipePacer* pacer);

// The wipe PANRANDOM picks for a generator value.
Wipe random_wipe(uint16_t value);

void PANDOWN(gfx::Gfx& g, WipePacer* pacer = nullptr);
void PANUP(gfx::Gfx& g, WipePacer* pacer = nullptr);
void PANRIGHT(gfx::Gfx& g, WipePacer* pacer = nullptr);
void PANLEFT(gfx::Gfx& g, WipePacer* pacer = nullptr);
void PANIN(gfx::Gfx& g, WipePacer* pacer = nullptr);
void PANOUT(gfx::Gfx& g, WipePacer* pacer = nullptr);
void PANSHUTH(gfx::Gfx& g, WipePacer* pacer = nullptr);
void PANSHUTV(gfx::Gfx& g, WipePacer* pacer = nullptr);
void PANOPENH(gfx::Gfx& g, WipePacer* pacer = nullptr);
void PANOPENV(gfx::Gfx& g, WipePacer* pacer = nullptr);
void PANSPLITH(gfx::Gfx& g, WipePacer* pacer = nullptr);
void PANSPLITV(gfx::Gfx& g, WipePacer* pacer = nullptr);
void PANBANDSH(gfx::Gfx& g, WipePacer* pacer = nullptr);
void PANBANDSV(gfx::Gfx& g, WipePacer* pacer = nullptr);
void PANRANDOM(gfx::Gfx& g, Random& random, WipePacer* pacer = nullptr);

} // namespace lyrovane::title
