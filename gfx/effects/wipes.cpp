/*
 * Copies the finished draw page to the visible page one pixel at a time, in the order wipe_order
 * gives for the chosen wipe. The named functions and PANRANDOM only choose a wipe and hand it to
 * run_wipe. With a pacer, run_wipe goes through the order twice: once to count its lines, then
 * again to copy and spread the showings over that count.
 */
#include "gfx/effects/wipes.h"

namespace lyrovane::title {

namespace {

// A dry run with an empty copy, so the count follows wipe_order when a loop there changes.
int lines_of(Wipe w)
{
    int n = 0;
    wipe_order(
        w, [](int, int) {}, [&] { ++n; });
    return n;
}

} // namespace

void run_wipe(gfx::Gfx& g, Wipe w, WipePacer* pacer)
{
    // Zero lines without a pacer is harmless: the callback returns before the division.
    const int lines = pacer ? lines_of(w) : 0;
    int done = 0, shown = 0;
    wipe_order(
        w, [&](int x, int y) { g.PUTPIXXYV(int16_t(x), int16_t(y), g.GETPIXXY(int16_t(x), int16_t(y))); },
        [&] {
            if (!pacer)
                return;
            ++done;
            // Spread kWipeFrames showings evenly over the lines.
            const int due = int(int64_t(done) * kWipeFrames / lines);
            for (; shown < due; ++shown)
                pacer->show();
        });
}

Wipe random_wipe(uint16_t value)
{
    // This order differs from the enum's, and it decides which wipe a value picks: 20 % 14 = 6 is
    // PANOPENV.
    static constexpr Wipe kTable[14] = {
        Wipe::PANRIGHT, Wipe::PANLEFT, Wipe::PANUP,  Wipe::PANDOWN,   Wipe::PANOPENH,  Wipe::PANSHUTH,  Wipe::PANOPENV,
        Wipe::PANSHUTV, Wipe::PANIN,   Wipe::PANOUT, Wipe::PANSPLITH, Wipe::PANBANDSH, Wipe::PANBANDSV, Wipe::PANSPLITV,
    };
    return kTable[value % 14];
}

void PANDOWN(gfx::Gfx& g, WipePacer* p)
{
    run_wipe(g, Wipe::PANDOWN, p);
}
void PANUP(gfx::Gfx& g, WipePacer* p)
{
    run_wipe(g, Wipe::PANUP, p);
}
void PANRIGHT(gfx::Gfx& g, WipePacer* p)
{
    run_wipe(g, Wipe::PANRIGHT, p);
}
void PANLEFT(gfx::Gfx& g, WipePacer* p)
{
    run_wipe(g, Wipe::PANLEFT, p);
}
void PANIN(gfx::Gfx& g, WipePacer* p)
{
    run_wipe(g, Wipe::PANIN, p);
}
void PANOUT(gfx::Gfx& g, WipePacer* p)
{
    run_wipe(g, Wipe::PANOUT, p);
}
void PANSHUTH(gfx::Gfx& g, WipePacer* p)
{
    run_wipe(g, Wipe::PANSHUTH, p);
}
void PANSHUTV(gfx::Gfx& g, WipePacer* p)
{
    run_wipe(g, Wipe::PANSHUTV, p);
}
void PANOPENH(gfx::Gfx& g, WipePacer* p)
{
    run_wipe(g, Wipe::PANOPENH, p);
}
void PANOPENV(gfx::Gfx& g, WipePacer* p)
{
    run_wipe(g, Wipe::PANOPENV, p);
}
void PANSPLITH(gfx::Gfx& g, WipePacer* p)
{
    run_wipe(g, Wipe::PANSPLITH, p);
}
void PANSPLITV(gfx::Gfx& g, WipePacer* p)
{
    run_wipe(g, Wipe::PANSPLITV, p);
}
void PANBANDSH(gfx::Gfx& g, WipePacer* p)
{
    run_wipe(g, Wipe::PANBANDSH, p);
}
void PANBANDSV(gfx::Gfx& g, WipePacer* p)
{
    run_wipe(g, Wipe::PANBANDSV, p);
}
void PANRANDOM(gfx::Gfx& g, Random& random, WipePacer* p)
{
    // Takes one value from the generator, so the caller's later random numbers move on by one.
    run_wipe(g, random_wipe(random.next()), p);
}

} // namespace lyrovane::title
