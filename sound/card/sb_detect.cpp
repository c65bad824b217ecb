/*
 * Turns the configured base port into single port accesses and builds the card test from them. The
 * base is looked up again at each access, so a change of sb_port takes effect at once. The DSP
 * reset depends on the polled read; detection depends on both DSP directions and on the FM write
 * and wait. Polls give up after a fixed count, so a port where nothing answers gives a failure,
 * not a hang.
 */
#include "sound/card/sb_detect.h"

#include "host/card/opl_registers.h"
#include "host/card/port_bus.h"

namespace lyrovane {

namespace {

constexpr int kDspStatusReads = 512;
constexpr int kResetTries = 32;
constexpr uint32_t kResetPulse = 256;
constexpr int kFmStatusReads = 64;

uint16_t port(uint16_t offset)
{
    return uint16_t(sb_settings().sb_port + offset);
}

} // namespace

bool sb_dsp_read(uint8_t& byte)
{
    for (int i = 0; i < kDspStatusReads; ++i) {
        if (port_in(port(SB_DSP_READ_STATUS)) & 0x80) {
            byte = port_in(port(SB_DSP_READ_DATA));
            return true;
        }
    }
    return false;
}

bool sb_dsp_write(uint8_t byte)
{
    for (int i = 0; i < kDspStatusReads; ++i) {
        if (!(port_in(port(SB_DSP_WRITE)) & 0x80)) {
            port_out(port(SB_DSP_WRITE), byte);
            return true;
        }
    }
    return false;
}

uint16_t sb_dsp_reset()
{
    port_out(port(SB_DSP_RESET), 0x01);
    port_wait(kResetPulse);
    port_out(port(SB_DSP_RESET), 0x00);
    // A byte other than AAh is dropped and the next try reads on. On a silent port this costs 32
    // times 512, or 16384, status reads before giving up.
    for (int i = 0; i < kResetTries; ++i) {
        uint8_t b = 0;
        if (sb_dsp_read(b) && b == 0xAA)
            return 0;
    }
    return 1;
}

void sb_fm_write(uint8_t reg, uint8_t value)
{
    port_out(port(SB_FM_REGISTER), reg);
    port_wait(sb_settings().sb_fm_index_delay);
    port_out(port(SB_FM_DATA), value);
    port_wait(sb_settings().sb_fm_data_delay);
}

bool sb_fm_wait(uint8_t expected)
{
    for (int i = 0; i < kFmStatusReads; ++i)
        if ((port_in(port(SB_FM_STATUS)) & opl::kStatusFlags) == (expected & opl::kStatusFlags))
            return true;
    return false;
}

bool sb_port_valid(uint16_t port)
{
    return (port & 0x0F) == 0 && port >= 0x210 && port <= 0x260;
}

uint16_t sb_detect()
{
    if (!sb_port_valid(sb_settings().sb_port))
        return 0; // no card can sit there; another device might
    uint16_t result = 0;
    if (sb_dsp_reset() == 0) {
        // C6h with its bits inverted is 39h, so a bus that only echoes the argument fails.
        uint8_t id = 0;
        // E0h answers its argument with every bit inverted.
        if (sb_dsp_write(0xE0) && sb_dsp_write(0xC6) && sb_dsp_read(id) && id == 0x39)
            result |= SB_DSP_FOUND;
    }
    // The FM test runs whatever the DSP did.
    constexpr uint8_t kBothMasked = opl::kTimer1Mask | opl::kTimer2Mask;
    sb_fm_write(opl::kTest, 0x00);
    sb_fm_write(opl::kTimerControl, kBothMasked);
    // Old overflow flags must go first, or they would pass for the new one. A bus that reads FFh
    // stops at the wait below, as its flag bits never read 0.
    sb_fm_write(opl::kTimerControl, opl::kFlagsReset);
    if (!sb_fm_wait(0x00))
        return result;
    sb_fm_write(opl::kTimer1, 0xFF); // one 80 us step
    sb_fm_write(opl::kTimerControl, opl::kTimer1Start | opl::kTimer2Mask);
    // The write's own busy-wait is the time the timer gets to overflow.
    if (!sb_fm_wait(opl::kStatusIrq | opl::kStatusTimer1))
        return result; // no further write: timer 1 stays running
    sb_fm_write(opl::kTimerControl, kBothMasked);
    sb_fm_write(opl::kTimerControl, opl::kFlagsReset);
    return uint16_t(result | SB_FM_FOUND);
}

} // namespace lyrovane
