// The machine clock: the PC timer tick at 1193182/65536 Hz, scheduled in
// audio-sample time, so live output equals an offline render sample for sample.
#pragma once
#include <cstddef>
#include <cstdint>
#include "base/pit.h"
#include "host/card/emulated_card.h"
#include "host/card/opl_renderer.h"

namespace lyrovane {

class MachineClock {
public:
    using Handler = void (*)(void* ctx);
    static constexpr uint32_t kPitHz = ::lyrovane::kPitHz;
    static constexpr uint32_t kTickDivisor = kPitTickDivisor;

    MachineClock(EmulatedCard& card, OplRenderer& renderer);

    // The tick vector (INT 1Ch). Initially a handler that does nothing.
    void set_handler(Handler fn, void* ctx);
    Handler handler() const;
    void* handler_ctx() const;

    // Render n samples into out, firing every tick whose sample falls inside:
    // audio up to the tick's sample, the card's time moved to that sample,
    // then the handler. Tick k (k >= 1) falls on sample ceil(k * 65536 * rate / 1193182).
    void run(int16_t* out, size_t n);

    // Fire one tick now, without audio (silent clock, tests).
    void fire_tick();

    uint64_t ticks() const; // ticks fired so far
    // The same count where it lives, for a reader that holds the tick lock
    // (the FM driver's voice choice).
    const uint64_t* tick_count() const { return &ticks_; }

    // Sample on which tick k falls at the renderer's rate; emulated time of tick k.
    uint64_t tick_sample(uint64_t k) const;
    static uint64_t tick_time_ns(uint64_t k);

    // The next tick without audio: the card's time moves to that tick's time,
    // the handler runs, and the writes it made go to the core unrendered.
    void silent_tick();

    EmulatedCard& card() { return card_; }
    OplRenderer& renderer() { return renderer_; }

private:
    EmulatedCard& card_;
    OplRenderer& renderer_;
    Handler fn_;
    void* ctx_ = nullptr;
    uint64_t ticks_ = 0;
};

} // namespace lyrovane
