/*
 * Decodes port accesses into OPL2 registers with two timers and a DSP command interface, all on
 * one emulated time counter. A port read or write first moves the time on, then goes by its offset
 * from the base port to the FM or the DSP side. Timers are not stepped: overflows are worked out
 * from stored start times when the status is read or a timer register written. Register writes go
 * on to the sink stamped with that time, while DSP replies wait in a small ring.
 */
#include "host/card/emulated_card.h"

#include "host/card/opl_registers.h"

namespace lyrovane {

namespace {

constexpr uint64_t kTimerStepNs[2] = {80000, 320000};

// Parameter bytes that follow a DSP command, so they are not taken for commands.
uint8_t dsp_argument_count(uint8_t command)
{
    switch (command) {
    case 0x10:
    case 0x38:
    case 0x40:
    case 0xE0:
    case 0xE4: return 1;
    case 0x14:
    case 0x16:
    case 0x17:
    case 0x24:
    case 0x48:
    case 0x74:
    case 0x75:
    case 0x76:
    case 0x77:
    case 0x80: return 2;
    default: return 0;
    }
}

} // namespace

// With no card both halves are switched off here, so the decoding needs no test of present: reads
// give FFh and writes only cost time.
EmulatedCard::EmulatedCard(const CardConfig& config) : config_(config)
{
    if (!config_.present) {
        config_.fm = false;
        config_.dsp = false;
    }
}

void EmulatedCard::set_write_sink(OplWriteSink* sink)
{
    sink_ = sink;
}
uint64_t EmulatedCard::now_ns() const
{
    return now_;
}
const CardConfig& EmulatedCard::config() const
{
    return config_;
}

void EmulatedCard::advance_to(uint64_t time_ns)
{
    if (time_ns > now_)
        now_ = time_ns;
}

void EmulatedCard::bus_wait(uint32_t iterations)
{
    now_ += uint64_t(iterations) * kWaitIterationNs;
}

void EmulatedCard::port_read_discard(uint16_t port, uint32_t count)
{
    // Reading the data port takes bytes off the reply queue, so those reads are done one by one. A
    // port below the base wraps to a large offset and does not match.
    if (config_.dsp && uint16_t(port - config_.port) == 0x0A) {
        for (uint32_t i = 0; i < count; ++i)
            (void)port_read(port);
        return;
    }
    now_ += uint64_t(count) * kBusCycleNs;
}

uint8_t EmulatedCard::port_read(uint16_t port)
{
    tick_bus();
    const uint16_t off = static_cast<uint16_t>(port - config_.port);
    if (port < config_.port || off > 0x0F)
        return 0xFF;
    if (config_.fm && off == 0x08)
        return opl_status();
    if (config_.dsp) {
        switch (off) {
        case 0x0A: return dsp_read();
        case 0x0C: return 0x7F; // write buffer always free; low bits float high
        case 0x0E: return dsp_out_count_ ? 0xFF : 0x7F;
        default: break;
        }
    }
    return 0xFF;
}

void EmulatedCard::port_write(uint16_t port, uint8_t value)
{
    tick_bus();
    const uint16_t off = static_cast<uint16_t>(port - config_.port);
    if (port < config_.port || off > 0x0F)
        return;
    if (config_.fm) {
        if (off == 0x08) {
            latch_ = value;
            return;
        }
        if (off == 0x09) {
            opl_register(latch_, value);
            return;
        }
    }
    if (config_.dsp) {
        if (off == 0x06)
            dsp_reset_port(value);
        else if (off == 0x0C)
            dsp_write(value);
    }
}

// ---- OPL2 timers and status ------------------------------------------------

void EmulatedCard::update_timers()
{
    if (now_ < next_overflow_)
        return;
    for (int i = 0; i < 2; ++i) {
        if (!timer_running_[i])
            continue;
        // The counter runs up from the loaded value to 256: timer 1 loaded with 0 lasts 256 *
        // 80000 ns = 20.48 ms, with 255 one step.
        const uint64_t first = uint64_t(256 - timer_loaded_[i]) * kTimerStepNs[i];
        if (now_ < timer_start_[i] + first)
            continue;
        if (!timer_masked_[i])
            timer_flag_[i] = true;
        // Reload from the register; later periods use its value.
        timer_start_[i] += first;
        timer_loaded_[i] = timer_value_[i];
        const uint64_t period = uint64_t(256 - timer_loaded_[i]) * kTimerStepNs[i];
        // Skips whole periods missed since the last call. With timer 1 loaded and reloading at
        // 255, start 0 and time 250000, the first period ends at 80000, two more are skipped, and
        // the start becomes 240000.
        timer_start_[i] += (now_ - timer_start_[i]) / period * period;
    }
    timers_changed();
}

// Must follow a change to a timer's running state, start or loaded value, or update_timers would
// go by a stale deadline. With neither timer running the deadline is out of reach.
void EmulatedCard::timers_changed()
{
    next_overflow_ = UINT64_MAX;
    for (int i = 0; i < 2; ++i) {
        if (!timer_running_[i])
            continue;
        const uint64_t end = timer_start_[i] + uint64_t(256 - timer_loaded_[i]) * kTimerStepNs[i];
        if (end < next_overflow_)
            next_overflow_ = end;
    }
}

uint8_t EmulatedCard::opl_status()
{
    update_timers();
    uint8_t s = opl::kStatusLowBits;
    if (timer_flag_[0])
        s |= opl::kStatusTimer1;
    if (timer_flag_[1])
        s |= opl::kStatusTimer2;
    if (timer_flag_[0] || timer_flag_[1])
        s |= opl::kStatusIrq;
    return s;
}

void EmulatedCard::opl_register(uint8_t reg, uint8_t value)
{
    if (reg == opl::kTimer1 || reg == opl::kTimer2 || reg == opl::kTimerControl)
        update_timers(); // overflows up to now happen under the old settings
    if (reg == opl::kTimer1 || reg == opl::kTimer2) {
        // A running period keeps its loaded value; the new one counts from the next reload or
        // start.
        timer_value_[reg - opl::kTimer1] = value;
    } else if (reg == opl::kTimerControl) {
        // The other bits of a reset write are ignored, so running timers and masks stay as they
        // are.
        if (value & opl::kFlagsReset) {
            timer_flag_[0] = timer_flag_[1] = false;
        } else {
            const bool mask[2] = {(value & opl::kTimer1Mask) != 0, (value & opl::kTimer2Mask) != 0};
            const bool start[2] = {(value & opl::kTimer1Start) != 0, (value & opl::kTimer2Start) != 0};
            for (int i = 0; i < 2; ++i) {
                timer_masked_[i] = mask[i];
                if (mask[i])
                    timer_flag_[i] = false;
                // Setting the start bit on a running timer does not restart its period.
                if (start[i] && !timer_running_[i]) {
                    timer_loaded_[i] = timer_value_[i];
                    timer_start_[i] = now_;
                }
                timer_running_[i] = start[i];
            }
            timers_changed();
        }
    }
    if (sink_)
        sink_->opl_write(now_, reg, value);
}

// ---- DSP ---------------------------------------------------------------------

void EmulatedCard::dsp_answer(uint8_t value)
{
    if (dsp_out_count_ == sizeof dsp_out_)
        return; // a real DSP drops what the host does not read
    dsp_out_[(dsp_out_head_ + dsp_out_count_) % sizeof dsp_out_] = value;
    ++dsp_out_count_;
}

uint8_t EmulatedCard::dsp_read()
{
    if (dsp_out_count_ == 0)
        return dsp_last_read_; // the data latch keeps its last byte
    dsp_last_read_ = dsp_out_[dsp_out_head_];
    dsp_out_head_ = static_cast<uint8_t>((dsp_out_head_ + 1) % sizeof dsp_out_);
    --dsp_out_count_;
    return dsp_last_read_;
}

// Reset takes two steps: bit 0 set holds the DSP, and a later write with it clear empties the
// queue, forgets a half-received command and queues AAh. A clear bit without a prior set does
// nothing.
void EmulatedCard::dsp_reset_port(uint8_t value)
{
    if (value & 0x01) {
        dsp_in_reset_ = true;
        return;
    }
    if (!dsp_in_reset_)
        return;
    dsp_in_reset_ = false;
    dsp_out_head_ = dsp_out_count_ = 0;
    dsp_pending_command_ = 0;
    dsp_args_left_ = 0;
    dsp_answer(0xAA);
}

void EmulatedCard::dsp_write(uint8_t value)
{
    if (dsp_in_reset_)
        return;
    if (dsp_args_left_ > 0) {
        --dsp_args_left_;
        // E0h answers with its argument inverted, so AAh comes back as 55h.
        if (dsp_pending_command_ == 0xE0)
            dsp_answer(static_cast<uint8_t>(~value));
        else if (dsp_pending_command_ == 0xE4)
            dsp_test_register_ = value;
        return;
    }
    dsp_pending_command_ = value;
    dsp_args_left_ = dsp_argument_count(value);
    if (value == 0xE1) {
        dsp_answer(2);
        dsp_answer(1);
    } else if (value == 0xE8) {
        dsp_answer(dsp_test_register_);
    }
}

} // namespace lyrovane
