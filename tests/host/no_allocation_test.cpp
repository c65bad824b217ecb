// The render and tick paths must never allocate: counted through the global
// operator new of this test program.
#include <gtest/gtest.h>

#include <vector>

#include "host/card/machine_clock.h"
#include "tests/host/opl_voices.h"
#include "tests/support/allocation_count.h"

namespace lyrovane {
namespace {

using test::allocations;
using test::kRate;

// The handler context is this object's own address, so a Machine must stay where it was built: a
// copy's clock would still point at the first one.
struct Machine {
    explicit Machine(OplCoreKind kind)
        : card(CardConfig{}), renderer(make_opl_core(kind, kRate), kRate), clock(card, renderer)
    {
        card.set_write_sink(&renderer);
        clock.set_handler(&Machine::on_tick, this);
    }
    static void on_tick(void* self)
    {
        auto* m = static_cast<Machine*>(self);
        const uint64_t k = m->clock.ticks();
        // Walks a voice built before counting starts, by reference. Building or copying the vector
        // here would allocate and be counted against the tick path.
        for (const auto& w : m->voices[k % 9]) {
            m->card.port_write(0x228, w.reg);
            m->card.port_write(0x229, w.value);
            m->card.bus_wait(35);
        }
    }
    EmulatedCard card;
    OplRenderer renderer;
    MachineClock clock;
    std::vector<test::RegWrite> voices[9];
};

class NoAllocation : public ::testing::TestWithParam<OplCoreKind> {};

TEST_P(NoAllocation, InRunRenderOrTick)
{
    Machine m(GetParam());
    for (int ch = 0; ch < 9; ++ch)
        m.voices[ch] = test::sine_voice(ch, 100.0 * (ch + 1), 0);
    std::vector<int16_t> buf(8192);
    // The voices and the buffer are allocated above this point, so only the rendering and the
    // ticks fall between the two counts.
    const long before = allocations();
    for (size_t n : {8192, 1, 1023, 1024, 1025, 4000})
        m.clock.run(buf.data(), n);
    m.clock.silent_tick();
    m.renderer.render(buf.data(), 3000);
    EXPECT_EQ(allocations() - before, 0) << opl_core_name(GetParam());
    // Guards against an empty pass: the 15265 samples given to run() hold 5 ticks and
    // silent_tick() adds one, so the handler really ran while allocations were counted.
    EXPECT_GT(m.clock.ticks(), 3u);
}

INSTANTIATE_TEST_SUITE_P(All, NoAllocation,
                         ::testing::Values(OplCoreKind::nuked, OplCoreKind::woody, OplCoreKind::satoh,
                                           OplCoreKind::ken),
                         [](const auto& info) { return std::string(opl_core_name(info.param)); });

} // namespace
} // namespace lyrovane
