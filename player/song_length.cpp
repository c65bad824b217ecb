/*
 * Measures a song by playing it into a driver that discards every call, with ticks issued by a
 * loop instead of a timer. The sequencer puts its handler into HandTicks, and song_length_ticks()
 * calls it until seq_ended is set.
 */
#include "player/song_length.h"

#include "engine/sequencer.h"

namespace lyrovane {

namespace {

class SilentDriver : public MusicDriver {
public:
    uint16_t fm_init(uint16_t) override { return 0; }
    uint16_t fm_all_notes_off() override { return 0; }
    uint16_t fm_reset() override { return 0; }
    uint16_t fm_note_on(uint8_t, uint8_t, uint8_t) override { return 0; }
    uint16_t fm_note_off(uint8_t, uint8_t, uint8_t) override { return 0; }
    uint16_t fm_program_change(uint8_t, uint8_t) override { return 0; }
};

class HandTicks : public TickSource {
public:
    // Empty until the sequencer sets it, so the tick loop may only run after seq_init() and
    // seq_start().
    TickHandler handler{};
    TickHandler tick_handler() const override { return handler; }
    void set_tick_handler(TickHandler h) override { handler = h; }
    void lock_tick() override {}
    void unlock_tick() override {}
};

} // namespace

uint32_t song_length_ticks(const uint8_t* body, size_t size)
{
    SilentDriver driver;
    HandTicks ticks;
    PlayerSequencer seq(driver, ticks, nullptr);
    seq.seq_init(0x220);
    seq.seq_start(SongBody{body, uint32_t(size)}, 255, 0);
    for (uint32_t k = 1; k <= kSongLengthCap; ++k) {
        ticks.handler.fn(ticks.handler.ctx);
        // If tick 97 sets seq_ended, the result is 96.
        if (seq.seq_ended)
            return k - 1;
    }
    return kSongLengthUnknown;
}

} // namespace lyrovane
