/*
 * Joins the card, renderer, clock and FM driver into one machine. The card sits on the port bus
 * and hands its OPL writes to opl_write, which feeds the renderer first and then the extra sink.
 * Rendering and tick handlers go straight to the clock.
 */
#include "sound/machine/music_machine.h"

#include <cstdlib>

namespace lyrovane {

MusicMachine::MusicMachine(const MusicSystemOptions& options)
    : rate_(options.rate), card_(options.card), renderer_(make_opl_core(options.core, options.rate), options.rate),
      clock_(card_, renderer_)
{
    card_.set_write_sink(this);
    driver_.set_clock(clock_.tick_count());
    previous_device_ = port_bus_device();
    port_bus_attach(&card_);
    // Only a null trace_path falls back to the environment; an empty one means no trace, unless
    // trace_fd is given.
    const char* trace = options.trace_path ? options.trace_path : std::getenv("LYROVANE_TRACE");
    if (options.trace_fd >= 0) {
        trace_.use_fd(options.trace_fd);
        driver_.set_trace(&trace_);
    } else if (trace && *trace && trace_.open(trace)) {
        driver_.set_trace(&trace_);
    }
    if (options.bank) {
        driver_.set_bank(options.bank->voice);
    } else {
        const LoadedBank bank = load_program_bank();
        if (!options.quiet)
            print_bank_messages(bank, options.program);
        driver_.set_bank(bank.voice);
    }
}

MusicMachine::~MusicMachine()
{
    // trace_ is declared after driver_ and so destroyed first; the driver must not keep its
    // pointer.
    driver_.set_trace(nullptr);
    // A device attached after this card stays on the bus.
    if (port_bus_device() == &card_)
        port_bus_attach(previous_device_);
}

void MusicMachine::end_trace()
{
    driver_.set_trace(nullptr);
    // This also zeroes the stored error, so trace_error() must be read before end_trace().
    trace_.close();
}

void MusicMachine::set_extra_sink(OplWriteSink* sink)
{
    extra_ = sink;
}
void MusicMachine::set_tick_counter(const uint32_t* ticks)
{
    trace_.set_tick_counter(ticks);
}

void MusicMachine::opl_write(uint64_t time_ns, uint8_t reg, uint8_t value)
{
    renderer_.opl_write(time_ns, reg, value);
    if (extra_)
        extra_->opl_write(time_ns, reg, value);
}

void MusicMachine::render(int16_t* out, size_t n)
{
    clock_.run(out, n);
}

uint64_t MusicMachine::tick_sample(uint64_t k) const
{
    return clock_.tick_sample(k);
}

TickHandler MusicMachine::tick_handler() const
{
    return {clock_.handler(), clock_.handler_ctx()};
}
void MusicMachine::set_tick_handler(TickHandler handler)
{
    clock_.set_handler(handler.fn, handler.ctx);
}

} // namespace lyrovane
