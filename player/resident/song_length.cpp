/*
 * Starts the sequencer on a driver and tick source made here, then calls the tick handler in a
 * plain loop until seq_ended is set or kSongLengthCap runs out.
 */
#include "player/resident/song_length.h"

#include "engine/sequencer.h"
#include "engine/offline_ports.h"

namespace lyrovane {

uint32_t song_length_ticks(const uint8_t* body, size_t size)
{
    CountingDriver driver;
    HandTicks ticks;
    PlayerSequencer seq(driver, ticks, nullptr);
    seq.seq_init(0x220);
    seq.seq_start(SongBody{body, uint32_t(size)}, 255, 0);
    for (uint32_t k = 1; k <= kSongLengthCap; ++k) {
        ticks.handler.fn(ticks.handler.ctx);
        if (seq.seq_ended)
            return k - 1;
    }
    return kSongLengthUnknown;
}

} // namespace lyrovane
