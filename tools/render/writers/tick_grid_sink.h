// The register stream on the timer's own grid. A render fires each tick at
// the first sample at or after it, so the writes' times move with the sample
// rate; the register files must not. This sink gives each write its time
// from the tick it belongs to (plus the bus time since the tick's start) and
// hands it on to every file.
#pragma once
#include <cstdint>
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
    void opl_write(uint64_t time_ns, uint8_t reg, uint8_t value) override
    {
        const uint64_t k = clock_.ticks();
        const uint64_t start = renderer_.sample_time_ns(clock_.tick_sample(k));
        const uint64_t t = MachineClock::tick_time_ns(k) + (time_ns > start ? time_ns - start : 0);
        for (OplWriteSink* s : sinks_)
            s->opl_write(t, reg, value);
    }

private:
    const MachineClock& clock_;
    const OplRenderer& renderer_;
    std::vector<OplWriteSink*> sinks_;
};

} // namespace lyrovane
