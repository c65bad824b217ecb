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

    // One OPL2 voice as the driver sees it.
    struct Voice {
        bool keyed = false; // KEY-ON set
        uint8_t channel = 0;
        uint8_t note = 0;
        uint8_t loaded = 0xFF; // instrument in the operators; FFh none
        uint8_t b0 = 0; // last B0h value (block, F-number high, key)
        uint32_t started = 0; // start stamp of the note
        uint32_t released = 0; // start counter when it was keyed off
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
    void reset_voices();
    int pick_voice(uint8_t program) const;
    void note_off_locked(uint8_t channel, uint8_t note);
    bool enter(const char* op);
    void leave();

    std::atomic_flag busy_; // clear on construction (C++20)
    FmTrace* trace_ = nullptr;
    FmInstrument bank_[kFmBankSize];
    State state_;
    // What each chip register holds, as far as this driver wrote it since
    // fm_init; kUnknown before.
    static constexpr uint16_t kUnknown = 0x100;
    uint16_t chip_[256];
};

} // namespace lyrovane
