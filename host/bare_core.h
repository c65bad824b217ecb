// One of libadplug's OPL emulator cores used bare: the register writes of a
// recorded stream applied at their samples, the core's own update() run in
// chunks between them into a memory buffer, nothing else (no level stage, no
// queue, no clock). The benchmarks measure the renderer against this floor.
#pragma once
#include <cstddef>
#include <cstdint>
#include "host/opl_core.h"

namespace lyrovane {

struct BareWrite {
    uint64_t sample; // applied before this output sample is generated
    uint8_t reg;
    uint8_t value;
};

// Renders total_samples frames with the given core (nuked in its native
// stereo, the others mono 16-bit, satoh as one OPL2 chip), applying writes
// in order (their samples must not decrease). Returns a checksum of every
// generated sample, so the work cannot be optimised away.
uint64_t run_bare_core(OplCoreKind kind, uint32_t rate, const BareWrite* writes, size_t count,
                       uint64_t total_samples);

} // namespace lyrovane
