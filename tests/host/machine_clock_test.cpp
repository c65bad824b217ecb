/*
 * Drives the machine clock with an emulated card and an OPL core, and checks on which output
 * sample and at which card time each tick fires. Blocks passed to run() advance the renderer and
 * call the tick handler inside the block, while silent_tick() moves the card on without rendering.
 * Handlers record what they see or play notes, whose register writes reach the renderer through
 * the card's write sink.
 */
#include <gtest/gtest.h>

#include <vector>

#include "host/card/machine_clock.h"
#include "host/card/port_bus.h"
#include "tests/host/opl_voices.h"

namespace lyrovane {
namespace {

using test::kRate;

// The clock is constructed from the card and the renderer, and members are built in declaration
// order, so both must stay declared above it. Without the sink the handlers' notes would never
// reach the renderer.
struct Machine {
    explicit Machine(OplCoreKind kind = OplCoreKind::nuked, uint32_t rate = kRate)
        : card(CardConfig{}), renderer(make_opl_core(kind, rate), rate), clock(card, renderer)
    {
        card.set_write_sink(&renderer);
    }
    EmulatedCard card;
    OplRenderer renderer;
    MachineClock clock;
};

TEST(MachineClock, TickSamplesAreExactCeilings)
{
    for (uint32_t rate : {49716u, 44100u, 48000u, 8000u}) {
        Machine m(OplCoreKind::nuked, rate);
        // Smallest s with s * 1193182 >= k * 65536 * rate, also a month in.
        for (uint64_t k : {1ull, 2ull, 3ull, 1000ull, 1193182ull, 47189279ull, 47189280ull}) {
            const unsigned __int128 need = static_cast<unsigned __int128>(k) * 65536 * rate;
            const uint64_t s = m.clock.tick_sample(k);
            EXPECT_GE(static_cast<unsigned __int128>(s) * 1193182, need) << rate << " " << k;
            // One sample less must fall short, which proves s is the smallest. With k at least 1,
            // a correct s is never 0 and s - 1 cannot wrap.
            EXPECT_LT(static_cast<unsigned __int128>(s - 1) * 1193182, need) << rate << " " << k;
        }
    }
    Machine m;
    // 65536 * 49716 / 1193182 is about 2730.67, rounded up to 2731. With k = 1193182 the divisor
    // cancels and nothing is rounded.
    EXPECT_EQ(m.clock.tick_sample(1), 2731u);
    EXPECT_EQ(m.clock.tick_sample(1193182), 65536ull * 49716);
}

struct Seen {
    uint64_t tick;
    uint64_t position;
    uint64_t card_ns;
};

struct Watcher {
    Machine* m;
    std::vector<Seen> seen;
    static void on_tick(void* self)
    {
        auto* w = static_cast<Watcher*>(self);
        w->seen.push_back({w->m->clock.ticks(), w->m->renderer.position(), w->m->card.now_ns()});
    }
};

TEST(MachineClock, TicksFireOnTheirSamplesWhateverTheBlockSize)
{
    Machine m;
    Watcher w{&m, {}};
    m.clock.set_handler(&Watcher::on_tick, &w);
    EXPECT_EQ(m.clock.handler_ctx(), &w);
    std::vector<int16_t> buf(5000);
    size_t total = 0;
    // Tick 1 falls on sample 2731, counted from 0, so the blocks 2730, 1, 1 leave it alone in the
    // third. The 12609 samples hold four ticks, the last on sample 10923.
    for (size_t n : {2730, 1, 1, 4096, 1, 777, 5000, 3}) {
        m.clock.run(buf.data(), n);
        total += n;
    }
    ASSERT_EQ(m.renderer.position(), total);
    size_t expect = 0;
    while (m.clock.tick_sample(expect + 1) < total)
        ++expect;
    ASSERT_EQ(w.seen.size(), expect);
    EXPECT_EQ(m.clock.ticks(), expect);
    for (size_t i = 0; i < w.seen.size(); ++i) {
        EXPECT_EQ(w.seen[i].tick, i + 1);
        EXPECT_EQ(w.seen[i].position, m.clock.tick_sample(i + 1));
        EXPECT_EQ(w.seen[i].card_ns, m.renderer.sample_time_ns(m.clock.tick_sample(i + 1)));
    }
}

TEST(MachineClock, TickOnTheFirstSampleOfTheNextBlockWaitsForIt)
{
    Machine m;
    std::vector<int16_t> buf(2731);
    m.clock.run(buf.data(), 2731); // tick 1 is sample 2731: not inside
    EXPECT_EQ(m.clock.ticks(), 0u);
    m.clock.run(buf.data(), 1);
    EXPECT_EQ(m.clock.ticks(), 1u);
}

TEST(MachineClock, DefaultHandlerDoesNothingAndNullRestoresIt)
{
    Machine m;
    ASSERT_NE(m.clock.handler(), nullptr);
    m.clock.fire_tick();
    EXPECT_EQ(m.clock.ticks(), 1u);
    m.clock.set_handler(nullptr, nullptr);
    ASSERT_NE(m.clock.handler(), nullptr);
    m.clock.fire_tick();
    EXPECT_EQ(m.clock.ticks(), 2u);
}

// A tick handler that plays like a driver: notes through the port bus.
struct Player {
    Machine* m;
    static void on_tick(void* self)
    {
        auto* p = static_cast<Player*>(self);
        const uint64_t k = p->m->clock.ticks();
        // The bus is shared by the whole program, so the card is attached only while the handler
        // plays and is detached before its Machine goes away.
        port_bus_attach(&p->m->card);
        const int ch = int(k % 9);
        for (const auto& w : test::sine_voice(ch, 110.0 * double(1 + k % 7), uint8_t(k % 30))) {
            port_out(0x228, w.reg);
            port_wait(6);
            port_out(0x229, w.value);
            port_wait(35);
        }
        port_bus_attach(nullptr);
    }
};

std::vector<int16_t> play(OplCoreKind kind, std::initializer_list<size_t> blocks)
{
    Machine m(kind);
    Player p{&m};
    m.clock.set_handler(&Player::on_tick, &p);
    std::vector<int16_t> out;
    for (size_t n : blocks) {
        std::vector<int16_t> b(n);
        m.clock.run(b.data(), n);
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

TEST(MachineClock, SameWritesGiveIdenticalOutput)
{
    for (OplCoreKind kind : {OplCoreKind::nuked, OplCoreKind::woody}) {
        const auto one = play(kind, {60000});
        // These sizes also add up to 60000, but the 21 ticks lie at other offsets within their
        // blocks, so timing writes from the block start would change the output.
        const auto many = play(kind, {512, 512, 1, 20000, 4093, 34882});
        ASSERT_EQ(one.size(), many.size());
        EXPECT_TRUE(one == many) << opl_core_name(kind);
        int16_t peak = 0;
        for (int16_t s : one)
            peak = std::max<int16_t>(peak, s);
        EXPECT_GT(peak, 1000); // the notes really played
    }
}

TEST(MachineClock, SilentTickMovesCardTimeAndConsumesWrites)
{
    Machine m;
    Player p{&m};
    m.clock.set_handler(&Player::on_tick, &p);
    m.clock.silent_tick();
    m.clock.silent_tick();
    EXPECT_EQ(m.clock.ticks(), 2u);
    // The handler's writes push card time past the tick itself. Each takes two bus cycles and 41
    // wait iterations, 14.3 us, little against the 54.9 ms between ticks.
    EXPECT_GE(m.card.now_ns(), MachineClock::tick_time_ns(2));
    EXPECT_LT(m.card.now_ns(), MachineClock::tick_time_ns(3));
    EXPECT_EQ(m.renderer.pending(), 0u);
    EXPECT_EQ(m.renderer.position(), 0u);
    EXPECT_EQ(MachineClock::tick_time_ns(1193182), 65536ull * 1000000000);
}

} // namespace
} // namespace lyrovane
