// The emulated Sound Blaster: DSP and OPL2 port decoding, the OPL2 status
// register and both timers. Time is emulated and passed in, never read from
// the wall clock: every port access costs one ISA bus cycle, every reported
// busy-wait iteration a few hundred nanoseconds.
#pragma once
#include <cstdint>
#include "host/card/card_config.h"
#include "host/card/opl_write_sink.h"
#include "host/card/port_bus.h"

namespace lyrovane {

class EmulatedCard final : public PortDevice {
public:
    static constexpr uint64_t kBusCycleNs = 1000;
    static constexpr uint64_t kWaitIterationNs = 300;

    explicit EmulatedCard(const CardConfig& config);

    uint8_t port_read(uint16_t port) override;
    void port_write(uint16_t port, uint8_t value) override;
    void bus_wait(uint32_t iterations) override;
    // Only the DSP's data port changes anything when read: every other read
    // is one bus cycle (the timers are worked out when the status is read).
    void port_read_discard(uint16_t port, uint32_t count) override;

    // Register writes go to the sink (the renderer, a recorder); may be null.
    void set_write_sink(OplWriteSink* sink);
    uint64_t now_ns() const;
    // Time never goes back: earlier times are ignored.
    void advance_to(uint64_t time_ns);

    const CardConfig& config() const;

private:
    void tick_bus() { now_ += kBusCycleNs; }
    // Bring both timers up to now_: overflows set flags and reload. Nothing
    // to do before next_overflow_, so a status read is a compare then.
    void update_timers();
    void timers_changed();
    uint8_t opl_status();
    void opl_register(uint8_t reg, uint8_t value);
    void dsp_write(uint8_t value);
    void dsp_reset_port(uint8_t value);
    void dsp_answer(uint8_t value);
    uint8_t dsp_read();

    CardConfig config_;
    OplWriteSink* sink_ = nullptr;
    uint64_t now_ = 0;
    // OPL
    uint8_t latch_ = 0;
    uint8_t timer_value_[2] = {0, 0}; // registers 02h, 03h (opl::kTimer1, kTimer2)
    uint8_t timer_loaded_[2] = {0, 0}; // value the running period counts from
    bool timer_running_[2] = {false, false};
    bool timer_masked_[2] = {false, false};
    bool timer_flag_[2] = {false, false};
    uint64_t timer_start_[2] = {0, 0}; // start of the current period
    uint64_t next_overflow_ = UINT64_MAX; // earliest end of a running period
    // DSP
    bool dsp_in_reset_ = false;
    uint8_t dsp_out_[4] = {0, 0, 0, 0};
    uint8_t dsp_out_head_ = 0;
    uint8_t dsp_out_count_ = 0;
    uint8_t dsp_last_read_ = 0xFF;
    uint8_t dsp_pending_command_ = 0;
    uint8_t dsp_args_left_ = 0;
    uint8_t dsp_test_register_ = 0;
};

} // namespace lyrovane
