// Turns timestamped register writes into samples: each write reaches the core
// at the sample its emulated time falls on, so changes inside one audio buffer
// keep their timing. The core's own write delay is taken out, so every core
// shows a write's effect on the same sample.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include "host/opl_core.h"
#include "host/opl_write_sink.h"

namespace lyrovane {

class OplRenderer : public OplWriteSink {
public:
    OplRenderer(std::unique_ptr<OplCore> core, uint32_t rate);

    // Queue a write (fixed-size queue; when full, the oldest write is applied
    // at once rather than lost).
    void opl_write(uint64_t time_ns, uint8_t reg, uint8_t value) override;

    // The next n samples of output.
    void render(int16_t* out, size_t n);

    uint32_t rate() const;
    uint64_t position() const; // samples rendered so far
    // Emulated time at which sample s begins.
    uint64_t sample_time_ns(uint64_t s) const;
    OplCore& core();
};

} // namespace lyrovane
