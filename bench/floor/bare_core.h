// One of libadplug's OPL emulator cores used bare: the register writes of a
// recorded stream applied at their samples, the core's own update() run in
// chunks between them into a memory buffer, nothing else (no level stage, no
// queue, no clock). The benchmarks measure the renderer against this floor.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include "host/card/opl_core.h"

class Copl;

namespace lyrovane {

struct BareWrite {
    uint64_t sample; // applied before this output sample is generated
    uint8_t reg;
    uint8_t value;
};

// The core (nuked in its native stereo, the others mono 16-bit, satoh as one
// OPL2 chip) and a write list whose samples do not decrease. ken keeps its
// state in globals: at most one ken core (bare or not) at a time.
class BareCore {
public:
    BareCore(OplCoreKind kind, uint32_t rate, const BareWrite* writes, size_t count);
    ~BareCore();
    BareCore(const BareCore&) = delete;
    BareCore& operator=(const BareCore&) = delete;

    // Generates up to sample `until`, applying the writes that fall before it.
    void render_to(uint64_t until);
    uint64_t position() const { return pos_; }
    // A checksum of every generated sample, so the work cannot be optimised away.
    uint64_t checksum() const { return sum_; }

private:
    std::unique_ptr<Copl> chip_;
    size_t channels_;
    const BareWrite* writes_;
    size_t count_;
    size_t next_ = 0;
    uint64_t pos_ = 0;
    uint64_t sum_ = 0;
    short buffer_[2 * 1024];
};

// A whole render of total_samples frames; returns the checksum.
uint64_t run_bare_core(OplCoreKind kind, uint32_t rate, const BareWrite* writes, size_t count, uint64_t total_samples);

} // namespace lyrovane
