// The sequencer's ports for running a song with no card and no clock: a
// driver that only counts its note-ons and a tick source cranked by hand.
// What a song's length and content are found with, ahead of playing it.
#pragma once
#include <cstdint>
#include "engine/seq_ports.h"

namespace lyrovane {

class CountingDriver : public MusicDriver {
public:
    uint64_t notes = 0;
    uint16_t fm_init(uint16_t) override { return 0; }
    uint16_t fm_all_notes_off() override { return 0; }
    uint16_t fm_reset() override { return 0; }
    uint16_t fm_note_on(uint8_t, uint8_t, uint8_t) override
    {
        ++notes;
        return 0;
    }
    uint16_t fm_note_off(uint8_t, uint8_t, uint8_t) override { return 0; }
    uint16_t fm_program_change(uint8_t, uint8_t) override { return 0; }
};

class HandTicks : public TickSource {
public:
    TickHandler handler{};
    TickHandler tick_handler() const override { return handler; }
    void set_tick_handler(TickHandler h) override { handler = h; }
    void lock_tick() override {}
    void unlock_tick() override {}
};

} // namespace lyrovane
