#include <gtest/gtest.h>

#include <vector>

#include "host/emulated_card.h"
#include "host/port_bus.h"

namespace lyrovane {
namespace {

struct Recorded {
    uint64_t time;
    uint8_t reg;
    uint8_t value;
    bool operator==(const Recorded&) const = default;
};

struct Recorder : OplWriteSink {
    std::vector<Recorded> writes;
    void opl_write(uint64_t t, uint8_t r, uint8_t v) override { writes.push_back({t, r, v}); }
};

CardConfig card(const char* text)
{
    CardConfig c;
    EXPECT_TRUE(parse_card_config(text, c));
    return c;
}

// The card on the port bus, driven the way the sound layer drives it.
class CardTest : public ::testing::Test {
protected:
    explicit CardTest(const char* where = "220") : card_(card(where)) { port_bus_attach(&card_); }
    ~CardTest() override { port_bus_attach(nullptr); }

    void opl(uint8_t reg, uint8_t value, uint16_t base = 0x220)
    {
        port_out(uint16_t(base + 8), reg);
        port_out(uint16_t(base + 9), value);
    }
    uint8_t status(uint16_t base = 0x220) { return port_in(uint16_t(base + 8)); }
    void dsp(uint8_t b) { port_out(0x22C, b); }
    void dsp_reset()
    {
        port_out(0x226, 1);
        port_wait(10);
        port_out(0x226, 0);
    }
    // Stop both timers, clear both flags.
    void quiet_timers()
    {
        opl(0x04, 0x60);
        opl(0x04, 0x80);
    }

    EmulatedCard card_;
};

// The usual OPL2 detection, step for step. It passes only if timer 1 really
// overflows within the 600-iteration wait.
bool detect(uint32_t wait_iterations, uint8_t timer1 = 0xFF)
{
    auto w = [](uint8_t r, uint8_t v) {
        port_out(0x228, r);
        port_out(0x229, v);
    };
    w(0x01, 0x00);
    w(0x04, 0x60);
    w(0x04, 0x80);
    if ((port_in(0x228) & 0xE0) != 0x00)
        return false;
    w(0x02, timer1);
    w(0x04, 0x21);
    port_wait(wait_iterations);
    bool found = false;
    for (int i = 0; i < 64 && !found; ++i)
        found = (port_in(0x228) & 0xE0) == 0xC0;
    w(0x04, 0x60);
    w(0x04, 0x80);
    return found;
}

TEST_F(CardTest, DetectionPassesBecauseTimerOneOverflows)
{
    EXPECT_TRUE(detect(600));
    // And the card is left as detection leaves a real chip: flags clear.
    EXPECT_EQ(status() & 0xE0, 0x00);
}

TEST_F(CardTest, DetectionFailsWithoutTheWait)
{
    // 64 status reads take 64 us, short of one 80 us step.
    EXPECT_FALSE(detect(0));
}

TEST_F(CardTest, DetectionFailsWhenTheTimerIsTooLong)
{
    // 256 steps of 80 us: 20 ms, far beyond the wait.
    EXPECT_FALSE(detect(600, 0x00));
}

TEST(CardNoDevice, DetectionFailsOnAnEmptyBus)
{
    port_bus_attach(nullptr);
    EXPECT_FALSE(detect(600));
    EmulatedCard none(card("none"));
    port_bus_attach(&none);
    EXPECT_FALSE(detect(600));
    port_bus_attach(nullptr);
}

struct PeriodCase {
    uint8_t reg;     // 02h or 03h
    uint8_t value;   // timer count
    uint8_t control; // 04h value that starts it
    uint8_t flags;   // status bits when it overflows
    uint64_t period_ns;
};

class TimerPeriod : public CardTest, public ::testing::WithParamInterface<PeriodCase> {};

TEST_P(TimerPeriod, OverflowsAfterExactlyItsSteps)
{
    const PeriodCase& p = GetParam();
    quiet_timers();
    opl(p.reg, p.value);
    opl(0x04, p.control);
    const uint64_t t0 = card_.now_ns(); // the start write
    // A status read costs one bus cycle before it samples the flags.
    card_.advance_to(t0 + p.period_ns - EmulatedCard::kBusCycleNs - 1);
    EXPECT_EQ(status(), 0x06);
    EXPECT_EQ(status(), 0x06 | p.flags);
    // Auto-reload: after a reset of the flags it overflows again one period later.
    opl(0x04, 0x80);
    EXPECT_EQ(status() & 0xE0, 0);
    card_.advance_to(t0 + 2 * p.period_ns - EmulatedCard::kBusCycleNs - 1);
    EXPECT_EQ(status() & 0xE0, 0);
    EXPECT_EQ(status() & 0xE0, p.flags);
}

INSTANTIATE_TEST_SUITE_P(Table, TimerPeriod,
                         ::testing::Values(PeriodCase{0x02, 0xFF, 0x01, 0xC0, 80000},
                                           PeriodCase{0x02, 0xF0, 0x01, 0xC0, 16 * 80000},
                                           PeriodCase{0x02, 0x00, 0x01, 0xC0, 256 * 80000},
                                           PeriodCase{0x03, 0xFF, 0x02, 0xA0, 320000},
                                           PeriodCase{0x03, 0xFE, 0x02, 0xA0, 2 * 320000},
                                           PeriodCase{0x03, 0x00, 0x02, 0xA0, 256 * 320000}));

TEST_F(CardTest, BothTimersSetBothFlags)
{
    quiet_timers();
    opl(0x02, 0xFF);
    opl(0x03, 0xFF);
    opl(0x04, 0x03);
    port_wait(2000);
    EXPECT_EQ(status(), 0xE6);
}

TEST_F(CardTest, MaskedTimerNeverSetsItsFlag)
{
    quiet_timers();
    opl(0x02, 0xFF);
    opl(0x03, 0xFF);
    opl(0x04, 0x43); // both run, timer 1 masked
    port_wait(10000);
    EXPECT_EQ(status() & 0xE0, 0xA0);
    // Unmasking later does not report the overflows that happened masked.
    opl(0x04, 0x80);
    opl(0x04, 0x03);
    EXPECT_EQ(status() & 0xE0, 0x00);
    port_wait(1100); // past one period of each
    EXPECT_EQ(status() & 0xE0, 0xC0 | 0xA0);
}

TEST_F(CardTest, ResetClearsFlagsAndIgnoresTheRestOfTheByte)
{
    quiet_timers();
    opl(0x02, 0xFF);
    opl(0x04, 0x01);
    port_wait(300);
    ASSERT_EQ(status() & 0xE0, 0xC0);
    opl(0x04, 0x00); // stop: the flag stays
    EXPECT_EQ(status() & 0xE0, 0xC0);
    opl(0x04, 0x83); // reset; the start bits in the same byte do nothing
    EXPECT_EQ(status() & 0xE0, 0x00);
    port_wait(100000);
    EXPECT_EQ(status() & 0xE0, 0x00);
}

TEST_F(CardTest, NewCountTakesEffectAtTheNextReload)
{
    quiet_timers();
    opl(0x02, 0xFF);
    opl(0x04, 0x01);
    const uint64_t t0 = card_.now_ns();
    opl(0x02, 0xFE); // running period keeps its 80 us
    card_.advance_to(t0 + 80000);
    opl(0x04, 0x80);
    // Next period is two steps: overflow at t0 + 240 us, not t0 + 160 us.
    card_.advance_to(t0 + 240000 - EmulatedCard::kBusCycleNs - 1);
    EXPECT_EQ(status() & 0xE0, 0x00);
    EXPECT_EQ(status() & 0xE0, 0xC0);
}

TEST_F(CardTest, EveryAccessAndWaitCostsEmulatedTime)
{
    const uint64_t t0 = card_.now_ns();
    port_in(0x228);
    port_out(0x228, 0x20);
    port_in(0x300); // not ours, still a bus cycle
    port_wait(10);
    EXPECT_EQ(card_.now_ns() - t0, 3 * EmulatedCard::kBusCycleNs + 10 * EmulatedCard::kWaitIterationNs);
    card_.advance_to(t0); // never back
    EXPECT_EQ(card_.now_ns(), t0 + 6000);
}

TEST_F(CardTest, RegisterWritesReachTheSinkWithTheirTime)
{
    Recorder rec;
    card_.set_write_sink(&rec);
    card_.advance_to(5000000);
    opl(0x20, 0x01);
    port_wait(100);
    opl(0x04, 0x80); // timer registers too: the sink sees everything
    port_out(0x229, 0x33); // data again: same latched register
    const std::vector<Recorded> want = {{5002000, 0x20, 0x01}, {5034000, 0x04, 0x80}, {5035000, 0x04, 0x33}};
    EXPECT_EQ(rec.writes, want);
    card_.set_write_sink(nullptr);
    opl(0x20, 0x02);
    EXPECT_EQ(rec.writes.size(), 3u);
}

TEST_F(CardTest, DspResetAnswersAA)
{
    EXPECT_EQ(port_in(0x22E) & 0x80, 0); // nothing waiting yet
    dsp_reset();
    EXPECT_EQ(port_in(0x22E) & 0x80, 0x80);
    EXPECT_EQ(port_in(0x22A), 0xAA);
    EXPECT_EQ(port_in(0x22E) & 0x80, 0);
    EXPECT_EQ(port_in(0x22C) & 0x80, 0); // ready for a command
}

TEST_F(CardTest, DspZeroWithoutOneIsNoReset)
{
    port_out(0x226, 0);
    EXPECT_EQ(port_in(0x22E) & 0x80, 0);
}

TEST_F(CardTest, DspAnswers)
{
    dsp_reset();
    port_in(0x22A);
    dsp(0xE0);
    dsp(0x5A);
    EXPECT_EQ(port_in(0x22A), 0xA5);
    dsp(0xE1);
    EXPECT_EQ(port_in(0x22A), 2);
    EXPECT_EQ(port_in(0x22A), 1);
    // A command's parameter is not a command: 40h takes one byte.
    dsp(0x40);
    dsp(0xE1);
    EXPECT_EQ(port_in(0x22E) & 0x80, 0);
    // Unknown commands are ignored and take no parameter.
    dsp(0xD1);
    dsp(0xE0);
    dsp(0x0F);
    EXPECT_EQ(port_in(0x22A), 0xF0);
    EXPECT_EQ(port_in(0x22E) & 0x80, 0);
}

TEST_F(CardTest, ResetDropsPendingAnswersAndCommands)
{
    dsp(0xE1);
    dsp(0xE0); // waiting for its data byte
    dsp_reset();
    dsp(0x11); // a fresh command, not E0h's data
    EXPECT_EQ(port_in(0x22A), 0xAA);
    EXPECT_EQ(port_in(0x22E) & 0x80, 0);
}

struct DecodeCase {
    const char* where;
    bool fm;
    bool dsp;
};

class Decode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Decode, OnlyEnabledPartsAnswer)
{
    const DecodeCase& c = GetParam();
    EmulatedCard k(card(c.where));
    Recorder rec;
    k.set_write_sink(&rec);
    const uint16_t base = k.config().present ? k.config().port : 0x220;
    // FM: status low bits, and writes reach the sink.
    EXPECT_EQ(k.port_read(base + 8), c.fm ? 0x06 : 0xFF);
    k.port_write(base + 8, 0x20);
    k.port_write(base + 9, 0x01);
    EXPECT_EQ(rec.writes.size(), c.fm ? 1u : 0u);
    // DSP: reset answers.
    k.port_write(base + 6, 1);
    k.port_write(base + 6, 0);
    EXPECT_EQ(k.port_read(base + 0xA), c.dsp ? 0xAA : 0xFF);
    EXPECT_EQ(k.port_read(base + 0xC), c.dsp ? 0x7F : 0xFF);
    // Ports the card does not decode read as an empty bus.
    for (uint16_t off : {0x0, 0x4, 0x7, 0x9, 0xB, 0xD, 0xF, 0x10})
        EXPECT_EQ(k.port_read(base + off), 0xFF) << off;
    for (uint16_t p : {0x388, 0x210, 0x1FF}) {
        EXPECT_EQ(k.port_read(p), 0xFF) << p;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Decode,
                         ::testing::Values(DecodeCase{"220", true, true}, DecodeCase{"240", true, true},
                                           DecodeCase{"260:fm", true, false}, DecodeCase{"230:dsp", false, true},
                                           DecodeCase{"none", false, false}));

TEST(CardPorts, AnotherBaseLeaves220Empty)
{
    EmulatedCard k(card("240"));
    EXPECT_EQ(k.port_read(0x228), 0xFF);
    EXPECT_EQ(k.port_read(0x248), 0x06);
}

} // namespace
} // namespace lyrovane
