// One emulated sound machine, wired the way every program that plays music
// needs it: the card on the port bus, its OPL writes timestamped into the
// renderer (and any extra recorders), the machine clock as the tick vector,
// the FM driver with its optional trace. Offline renders call render();
// MusicSystem (sound/live/music_system.h) adds live play on the same clock. Here
// nothing is live, so no tick can meet the main line: the lock is empty.
#pragma once
#include <cstddef>
#include <cstdint>
#include "engine/seq_ports.h"
#include "host/card/emulated_card.h"
#include "host/card/machine_clock.h"
#include "host/card/opl_renderer.h"
#include "sound/fm/bank_config.h"
#include "sound/fm/fm_driver.h"
#include "sound/fm/fm_trace.h"

namespace lyrovane {

struct MusicSystemOptions {
    uint32_t rate = 49716; // the chip's own rate
    OplCoreKind core = OplCoreKind::nuked;
    CardConfig card;
    // Trace file; null: LYROVANE_TRACE, so every program with the driver traces.
    const char* trace_path = nullptr;
    // A trace file the caller has open (the render tool's, written through
    // the atomic writer); used in place of the two above, never closed here.
    int trace_fd = -1;
    // The instruments: null loads the user's bank (LYROVANE_BANK,
    // ./lyrovane.bank, $XDG_CONFIG_HOME/lyrovane/), its messages on stderr
    // under the program's name unless quiet; a bank given is played as it is.
    const LoadedBank* bank = nullptr;
    const char* program = "lyrovane";
    bool quiet = false;
};

class MusicMachine : public TickSource, private OplWriteSink {
public:
    explicit MusicMachine(const MusicSystemOptions& options);
    ~MusicMachine() override;

    // A second recorder of every register write (the VGM export); may be null.
    void set_extra_sink(OplWriteSink* sink);
    // The sequencer's tick count, for the trace's T.
    void set_tick_counter(const uint32_t* ticks);
    // 0, or the errno of the first trace line that could not be written.
    int trace_error() const { return trace_.error(); }
    // No more trace lines (before the caller closes its trace_fd).
    void end_trace();

    // Offline: the next n samples, ticks fired on their samples.
    void render(int16_t* out, size_t n);

    // Sample on which tick k (k >= 1) falls.
    uint64_t tick_sample(uint64_t k) const;

    TickHandler tick_handler() const override;
    void set_tick_handler(TickHandler handler) override;
    void lock_tick() override {}
    void unlock_tick() override {}

    FmDriver& driver() { return driver_; }
    EmulatedCard& card() { return card_; }
    OplRenderer& renderer() { return renderer_; }
    MachineClock& clock() { return clock_; }
    uint32_t rate() const { return rate_; }

private:
    void opl_write(uint64_t time_ns, uint8_t reg, uint8_t value) override;

    uint32_t rate_;
    EmulatedCard card_;
    OplRenderer renderer_;
    MachineClock clock_;
    FmDriver driver_;
    FmTrace trace_;
    OplWriteSink* extra_ = nullptr;
    PortDevice* previous_device_ = nullptr;
};

} // namespace lyrovane
