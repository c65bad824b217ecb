#include "host/card/machine_clock.h"
#include "base/pit.h"

namespace lyrovane {

namespace {
void no_tick(void*) {}
} // namespace

MachineClock::MachineClock(EmulatedCard& card, OplRenderer& renderer) : card_(card), renderer_(renderer), fn_(&no_tick)
{
}

void MachineClock::set_handler(Handler fn, void* ctx)
{
    fn_ = fn ? fn : &no_tick;
    ctx_ = ctx;
}

MachineClock::Handler MachineClock::handler() const
{
    return fn_;
}
void* MachineClock::handler_ctx() const
{
    return ctx_;
}
uint64_t MachineClock::ticks() const
{
    return ticks_;
}

// Exact integers: the tick grid never drifts from the sample grid.
uint64_t MachineClock::tick_sample(uint64_t k) const
{
    return pit_tick_sample(k, renderer_.rate());
}

uint64_t MachineClock::tick_time_ns(uint64_t k)
{
    return pit_tick_ns(k);
}

void MachineClock::fire_tick()
{
    ++ticks_;
    fn_(ctx_);
}

void MachineClock::run(int16_t* out, size_t n)
{
    while (n > 0) {
        const uint64_t at = tick_sample(ticks_ + 1);
        const uint64_t pos = renderer_.position();
        // No write comes before the tick's sample: the renderer may run the
        // core on to it, so the device's buffer size never cuts its calls.
        if (at >= pos + n) {
            renderer_.render(out, n, at);
            return;
        }
        if (at > pos) {
            const size_t k = static_cast<size_t>(at - pos);
            renderer_.render(out, k, at);
            out += k;
            n -= k;
        }
        card_.advance_to(renderer_.sample_time_ns(at));
        fire_tick();
    }
}

void MachineClock::silent_tick()
{
    card_.advance_to(tick_time_ns(ticks_ + 1));
    fire_tick();
    renderer_.apply_pending();
}

} // namespace lyrovane
