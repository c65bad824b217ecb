// Turns timestamped register writes into samples: each write reaches the core
// at the sample its emulated time falls on, so changes inside one audio buffer
// keep their timing. Every core shows a write's effect kLatencySamples after
// the sample its time falls on: cores that react sooner than nuked are padded.
//
// The core is fed in calls cut only at the write samples and at every
// kBlock-th sample of its own clock, never where a caller's buffer ends: some
// cores (woody) sound different when the same samples come in other calls, so
// a live device period of any size and an offline render give the same
// output. Samples made past the end of a call wait for the next one.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include "host/card/opl_core.h"
#include "host/card/opl_write_sink.h"

namespace lyrovane {

class OplRenderer : public OplWriteSink {
public:
    OplRenderer(std::unique_ptr<OplCore> core, uint32_t rate);

    // Queue a write (fixed-size queue; when full, the oldest write is applied
    // at once rather than lost).
    void opl_write(uint64_t time_ns, uint8_t reg, uint8_t value) override;

    // The next n samples of output. With a horizon (the sample of the next
    // tick, before which no write can arrive), the core may be run on to it
    // inside its block, and what the caller did not ask for is kept.
    void render(int16_t* out, size_t n);
    void render(int16_t* out, size_t n, uint64_t horizon);

    // Consecutive samples, up to the last one handed out, whose level stays
    // below kQuietLevel (-60 dBFS): how long the output has been silent.
    uint64_t quiet_run() const { return quiet_run_; }
    static constexpr int kQuietLevel = 33; // 32768 / 1000

    uint32_t rate() const;
    uint64_t position() const; // samples rendered so far
    // Emulated time at which sample s begins.
    uint64_t sample_time_ns(uint64_t s) const;
    OplCore& core();

    // Samples between a write's time and its first effect, the same for every core.
    static constexpr unsigned kLatencySamples = 2;
    static constexpr size_t kQueueSize = 4096;
    static constexpr size_t kBlock = 1024;
    // The sample a write at time_ns is applied before: ceil(time_ns * rate / 1e9).
    uint64_t sample_at(uint64_t time_ns) const;
    // Hand every queued write to the core now, without audio (silent clock).
    void apply_pending();
    size_t pending() const { return count_; }

private:
    struct Write {
        uint64_t sample;
        uint8_t reg;
        uint8_t value;
    };
    void apply_oldest();
    // Makes samples from generated_ on into out (at most max, at least one),
    // up to the next write, block boundary or the horizon.
    size_t generate(int16_t* out, size_t max, uint64_t horizon);
    void note_level(const int16_t* out, size_t n);

    std::unique_ptr<OplCore> core_;
    uint32_t rate_;
    uint64_t position_ = 0; // samples handed out
    uint64_t generated_ = 0; // samples made; past position_ they wait in ahead_
    uint64_t quiet_run_ = 0;
    int16_t ahead_[kBlock];
    size_t ahead_at_ = 0; // index of sample position_ in ahead_
    uint64_t pad_ = 0; // leading silence that lines the core up with the others
    Write queue_[kQueueSize];
    size_t head_ = 0;
    size_t count_ = 0;
};

} // namespace lyrovane
