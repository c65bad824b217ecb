// The FM music driver: MIDI channel messages to OPL2 register writes on the
// card's ports (base + 8 register number, base + 9 value), nine melodic voices,
// a built-in bank of 16 instruments.
//
// Threading: both entries share one busy flag; a call that finds the driver
// busy does nothing and returns FFFFh (the sequencer's tick may meet the main
// line inside the driver).
#pragma once
#include <atomic>
#include <cstdint>
#include "engine/seq_ports.h"
#include "sound/fm/fm_bank.h"

namespace lyrovane {

class FmTrace;

class FmDriver : public MusicDriver {
public:
    static constexpr uint16_t kRefused = 0xFFFF;

    FmDriver();

    uint16_t fm_init(uint16_t port) override; // control code 0
    uint16_t fm_all_notes_off() override; // control code 2
    uint16_t fm_reset() override; // control code 3
    uint16_t fm_note_on(uint8_t channel, uint8_t note, uint8_t velocity) override;
    uint16_t fm_note_off(uint8_t channel, uint8_t note, uint8_t velocity) override;
    uint16_t fm_program_change(uint8_t channel, uint8_t program) override;

    // The driver's two entries: control (by code) and MIDI (by status byte).
    uint16_t fm_control(uint16_t code, uint16_t arg);
    uint16_t fm_midi(uint8_t status, uint8_t data1, uint8_t data2);

    // Every call is logged to the trace, if one is set.
    void set_trace(FmTrace* trace);

    // The sixteen instruments the driver plays: the built-in bank until a
    // program replaces them, before fm_init (or with the tick locked out).
    // The driver keeps its own copy and never reads the names.
    void set_bank(const FmInstrument (&bank)[kFmBankSize]);

    // The machine clock's tick count (ticks of 65536/1193182 s), read on
    // every note-on and note-off, so only where the tick cannot run (inside
    // it, or with it locked out). It tells how long ago a voice was released;
    // without it every release counts as still ringing.
    void set_clock(const uint64_t* ticks);

    // One OPL2 voice as the driver sees it.
    struct Voice {
        bool keyed = false; // KEY-ON set
        uint8_t channel = 0;
        uint8_t note = 0;
        uint8_t loaded = 0xFF; // instrument in the operators; FFh none
        uint8_t b0 = 0; // last B0h value (block, F-number high, key)
        uint32_t started = 0; // start stamp of the note
        uint32_t released = 0; // start counter when it was keyed off
        uint16_t ring = 1; // ticks the note's release is heard, once keyed off
        uint8_t level = 0; // the note's loudest heard level, 0.75 dB steps below full
        uint64_t off_tick = 0; // clock tick when it was keyed off
        uint64_t quiet_tick = 0; // from this tick on its release is over
    };

    static constexpr int kVoices = 9;

    struct State {
        uint16_t reg_port = 0x228;
        uint16_t value_port = 0x229;
        uint32_t starts = 0; // counts note-ons; never goes back
        uint8_t program[16] = {};
        Voice voice[kVoices] = {};
    };

    // For tests and tools: a read-only view of the driver's state.
    const State& state() const { return state_; }

private:
    void write_reg(uint8_t reg, uint8_t value);
    void forget_chip();
    void load_instrument(int v, uint8_t program, bool levels_follow);
    void set_levels(int v, uint8_t program, uint8_t velocity);
    void key_off(int v);
    uint16_t ring_ticks(uint8_t program, uint8_t velocity) const;
    uint8_t heard_level(uint8_t program, uint8_t velocity) const;
    int faded(const Voice& c, uint64_t t) const;
    uint64_t now() const { return clock_ ? *clock_ : 0; }
    void reset_voices();
    int pick_voice(uint8_t program) const;
    void note_off_locked(uint8_t channel, uint8_t note);
    bool enter(const char* op);
    void leave();

    std::atomic_flag busy_; // clear on construction (C++20)
    FmTrace* trace_ = nullptr;
    const uint64_t* clock_ = nullptr;
    FmInstrument bank_[kFmBankSize];
    State state_;
    // What each chip register holds, as far as this driver wrote it since
    // fm_init; kUnknown before.
    static constexpr uint16_t kUnknown = 0x100;
    uint16_t chip_[256];
};

} // namespace lyrovane
