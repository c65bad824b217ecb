// The lowest layer to the Sound Blaster: DSP reads and writes, FM register
// writes and the detection that puts them together. Every wait is counted in
// port reads or reported busy-wait iterations, never in time.
#pragma once
#include <cstdint>
#include "sound/card/sb_config.h"

namespace lyrovane {

// Bits of the detection result (0, 2, 4 or 6).
enum : uint16_t {
    SB_FM_FOUND = 2, // the FM chip's timer 1 overflowed as it should
    SB_DSP_FOUND = 4, // the DSP reset and identified itself
};

// Ports, as offsets from sb_port.
enum : uint16_t {
    SB_DSP_RESET = 0x06, // write
    SB_FM_STATUS = 0x08, // read
    SB_FM_REGISTER = 0x08, // write
    SB_FM_DATA = 0x09, // write
    SB_DSP_READ_DATA = 0x0A, // read
    SB_DSP_WRITE = 0x0C, // read: bit 7 busy; write: command or data
    SB_DSP_READ_STATUS = 0x0E // read: bit 7 set while a byte waits
};

// Up to 512 status reads for a waiting byte; the data port is read only
// when one shows. False when none came.
bool sb_dsp_read(uint8_t& byte);
// Up to 512 status reads for a free buffer; the byte is written only then.
bool sb_dsp_write(uint8_t byte);
// 0 when the DSP answered the reset with AAh within 32 reads, else 1.
uint16_t sb_dsp_reset();
// Register number, sb_fm_index_delay iterations, value, sb_fm_data_delay.
void sb_fm_write(uint8_t reg, uint8_t value);
// Up to 64 status reads until (status & E0h) == (expected & E0h).
bool sb_fm_wait(uint8_t expected);
// One of the six ports a card can be set to: 210h, 220h, ... 260h.
bool sb_port_valid(uint16_t port);
// DSP reset and identification, then the FM timer 1 test. At a port that is
// not valid (a SOUND.CFG of 0, FFFFh or garbage, which the player and the
// editor take as it is) nothing is touched and the result is 0. A failed FM test
// leaves timer 1 running; a passed one leaves both timers masked.
uint16_t sb_detect();

} // namespace lyrovane
