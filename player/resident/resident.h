// The resident copy: a detached process that owns the segment, plays the
// song from the clock and removes itself at its first idle moment after the
// song has ended.
#pragma once
#include <cstdint>
#include "control/resident_segment.h"
#include "control/shared_commands.h"

namespace lyrovane {

struct ResidentStart {
    int16_t volume = 255;
    uint8_t repeat = 0;
    bool quiet = false;
    int report_fd = -1; // one byte: 'K' playing, 'F' no FM chip or no sequencer
};

// Runs in the detached process, which owns seg. Never returns.
[[noreturn]] void run_resident(ResidentSegment& seg, const ResidentStart& start);

} // namespace lyrovane
