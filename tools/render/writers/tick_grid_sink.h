// The register stream on the timer's own grid. A render fires each tick at
// the first sample at or after it, so the writes' times move with the sample
// rate; the register files must not. This sink gives each write its time
// from the tick it belongs to (plus the bus time since the tick's start) and
// hands it on to every file. A repeating render's files end at a pass
// boundary: from the tick given to stop_at_tick() on, no write goes on, and
// release_all() keys off every voice still keyed, so that a player looping
// to the pass's start finds the chip as the song's start did.
#pragma once
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>
#include "host/card/machine_clock.h"
#include "host/card/opl_renderer.h"
#include "host/card/opl_write_sink.h"

namespace lyrovane {

class TickGridSink : public OplWriteSink {
public:
    TickGridSink(const MachineClock& clock, const OplRenderer& renderer) : clock_(clock), renderer_(renderer) {}
    void add(OplWriteSink* sink)
    {
        if (sink)
            sinks_.push_back(sink);
    }
    bool empty() const { return sinks_.empty(); }
    void stop_at_tick(uint64_t k) { stop_tick_ = k; }
    void release_all(uint64_t time_ns)
    {
        for (int c = 0; c < 9; ++c)
            if (key_[c] & kKeyOn)
                for (OplWriteSink* s : sinks_)
                    s->opl_write(time_ns, uint8_t(kKeyReg + c), uint8_t(key_[c] & ~kKeyOn));
        std::fill(std::begin(key_), std::end(key_), uint8_t(0));
    }
    void opl_write(uint64_t time_ns, uint8_t reg, uint8_t value) override
    {
        const uint64_t k = clock_.ticks();
        if (stop_tick_ && k >= stop_tick_)
            return;
        if (reg >= kKeyReg && reg < kKeyReg + 9)
            key_[reg - kKeyReg] = value;
        const uint64_t start = renderer_.sample_time_ns(clock_.tick_sample(k));
        const uint64_t t = MachineClock::tick_time_ns(k) + (time_ns > start ? time_ns - start : 0);
        for (OplWriteSink* s : sinks_)
            s->opl_write(t, reg, value);
    }

private:
    static constexpr uint8_t kKeyReg = 0xB0, kKeyOn = 0x20;
    uint64_t stop_tick_ = 0;
    uint8_t key_[9] = {};
    const MachineClock& clock_;
    const OplRenderer& renderer_;
    std::vector<OplWriteSink*> sinks_;
};

} // namespace lyrovane
