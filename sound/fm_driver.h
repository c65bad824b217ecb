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

namespace lyrovane {

class FmTrace;

class FmDriver : public MusicDriver {
public:
    static constexpr uint16_t kRefused = 0xFFFF;

    FmDriver();

    uint16_t fm_init(uint16_t port) override;          // control code 0
    uint16_t fm_all_notes_off() override;              // control code 2
    uint16_t fm_reset() override;                      // control code 3
    uint16_t fm_note_on(uint8_t channel, uint8_t note, uint8_t velocity) override;
    uint16_t fm_note_off(uint8_t channel, uint8_t note, uint8_t velocity) override;
    uint16_t fm_program_change(uint8_t channel, uint8_t program) override;

    // The two entries as the original driver exposes them.
    uint16_t fm_control(uint16_t code, uint16_t arg);
    uint16_t fm_midi(uint8_t status, uint8_t data1, uint8_t data2);

    // Every call is logged to the trace, if one is set.
    void set_trace(FmTrace* trace);
};

} // namespace lyrovane
