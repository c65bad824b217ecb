#include <gtest/gtest.h>

#include <vector>

#include "host/card/emulated_card.h"
#include "host/card/opl_registers.h"
#include "host/card/port_bus.h"

namespace lyrovane {
namespace {

using opl::kFlagsReset;
using opl::kStatusFlags;
using opl::kTimer1;
using opl::kTimer1Start;
using opl::kTimer2;
using opl::kTimer2Start;
using opl::kTimerControl;

constexpr uint8_t kBothMasked = opl::kTimer1Mask | opl::kTimer2Mask;
constexpr uint8_t kBothStart = kTimer1Start | kTimer2Start;
// What the status reads when one timer's flag is set.
constexpr uint8_t kTimer1Flags = opl::kStatusIrq | opl::kStatusTimer1;
constexpr uint8_t kTimer2Flags = opl::kStatusIrq | opl::kStatusTimer2;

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
        opl(kTimerControl, kBothMasked);
        opl(kTimerControl, kFlagsReset);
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
    w(opl::kTest, 0x00);
    w(kTimerControl, kBothMasked);
    w(kTimerControl, kFlagsReset);
    if ((port_in(0x228) & kStatusFlags) != 0x00)
        return false;
    w(kTimer1, timer1);
    w(kTimerControl, kTimer1Start | opl::kTimer2Mask);
    port_wait(wait_iterations);
    bool found = false;
    for (int i = 0; i < 64 && !found; ++i)
        found = (port_in(0x228) & kStatusFlags) == kTimer1Flags;
    w(kTimerControl, kBothMasked);
    w(kTimerControl, kFlagsReset);
    return found;
}

TEST_F(CardTest, DetectionPassesBecauseTimerOneOverflows)
{
    EXPECT_TRUE(detect(600));
    // And the card is left as detection leaves a real chip: flags clear.
    EXPECT_EQ(status() & kStatusFlags, 0x00);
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
    uint8_t reg; // kTimer1 or kTimer2
    uint8_t value; // timer count
    uint8_t control; // kTimerControl value that starts it
    uint8_t flags; // status bits when it overflows
    uint64_t period_ns;
};

class TimerPeriod : public CardTest, public ::testing::WithParamInterface<PeriodCase> {};

TEST_P(TimerPeriod, OverflowsAfterExactlyItsSteps)
{
    const PeriodCase& p = GetParam();
    quiet_timers();
    opl(p.reg, p.value);
    opl(kTimerControl, p.control);
    const uint64_t t0 = card_.now_ns(); // the start write
    // A status read costs one bus cycle before it samples the flags.
    card_.advance_to(t0 + p.period_ns - EmulatedCard::kBusCycleNs - 1);
    EXPECT_EQ(status(), opl::kStatusLowBits);
    EXPECT_EQ(status(), opl::kStatusLowBits | p.flags);
    // Auto-reload: after a reset of the flags it overflows again one period later.
    opl(kTimerControl, kFlagsReset);
    EXPECT_EQ(status() & kStatusFlags, 0);
    card_.advance_to(t0 + 2 * p.period_ns - EmulatedCard::kBusCycleNs - 1);
    EXPECT_EQ(status() & kStatusFlags, 0);
    EXPECT_EQ(status() & kStatusFlags, p.flags);
}

INSTANTIATE_TEST_SUITE_P(Table, TimerPeriod,
                         ::testing::Values(PeriodCase{kTimer1, 0xFF, kTimer1Start, kTimer1Flags, 80000},
                                           PeriodCase{kTimer1, 0xF0, kTimer1Start, kTimer1Flags, 16 * 80000},
                                           PeriodCase{kTimer1, 0x00, kTimer1Start, kTimer1Flags, 256 * 80000},
                                           PeriodCase{kTimer2, 0xFF, kTimer2Start, kTimer2Flags, 320000},
                                           PeriodCase{kTimer2, 0xFE, kTimer2Start, kTimer2Flags, 2 * 320000},
                                           PeriodCase{kTimer2, 0x00, kTimer2Start, kTimer2Flags, 256 * 320000}));

TEST_F(CardTest, BothTimersSetBothFlags)
{
    quiet_timers();
    opl(kTimer1, 0xFF);
    opl(kTimer2, 0xFF);
    opl(kTimerControl, kBothStart);
    port_wait(2000);
    EXPECT_EQ(status(), kStatusFlags | opl::kStatusLowBits);
}

TEST_F(CardTest, MaskedTimerNeverSetsItsFlag)
{
    quiet_timers();
    opl(kTimer1, 0xFF);
    opl(kTimer2, 0xFF);
    opl(kTimerControl, opl::kTimer1Mask | kBothStart); // both run, timer 1 masked
    port_wait(10000);
    EXPECT_EQ(status() & kStatusFlags, kTimer2Flags);
    // Unmasking later does not report the overflows that happened masked.
    opl(kTimerControl, kFlagsReset);
    opl(kTimerControl, kBothStart);
    EXPECT_EQ(status() & kStatusFlags, 0x00);
    port_wait(1100); // past one period of each
    EXPECT_EQ(status() & kStatusFlags, kTimer1Flags | kTimer2Flags);
}

TEST_F(CardTest, ResetClearsFlagsAndIgnoresTheRestOfTheByte)
{
    quiet_timers();
    opl(kTimer1, 0xFF);
    opl(kTimerControl, kTimer1Start);
    port_wait(300);
    ASSERT_EQ(status() & kStatusFlags, kTimer1Flags);
    opl(kTimerControl, 0x00); // stop: the flag stays
    EXPECT_EQ(status() & kStatusFlags, kTimer1Flags);
    opl(kTimerControl, kFlagsReset | kBothStart); // reset; the start bits in the same byte do nothing
    EXPECT_EQ(status() & kStatusFlags, 0x00);
    port_wait(100000);
    EXPECT_EQ(status() & kStatusFlags, 0x00);
}

TEST_F(CardTest, NewCountTakesEffectAtTheNextReload)
{
    quiet_timers();
    opl(kTimer1, 0xFF);
    opl(kTimerControl, kTimer1Start);
    const uint64_t t0 = card_.now_ns();
    opl(kTimer1, 0xFE); // running period keeps its 80 us
    card_.advance_to(t0 + 80000);
    opl(kTimerControl, kFlagsReset);
    // Next period is two steps: overflow at t0 + 240 us, not t0 + 160 us.
    card_.advance_to(t0 + 240000 - EmulatedCard::kBusCycleNs - 1);
    EXPECT_EQ(status() & kStatusFlags, 0x00);
    EXPECT_EQ(status() & kStatusFlags, kTimer1Flags);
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

// Reads whose values are thrown away (the FM driver's write delays) taken in
// one call leave the card exactly as that many single reads: the same time,
// the same timer flags, the same DSP bytes, also across a timer overflow.
struct DiscardCase {
    const char* what;
    uint16_t port;
    uint8_t timer1; // count, started before the reads
    uint32_t reads;
};

class DiscardTest : public ::testing::TestWithParam<DiscardCase> {};

TEST_P(DiscardTest, TakesTheCardWhereThatManyReadsTake)
{
    const DiscardCase& c = GetParam();
    EmulatedCard cards[2] = {EmulatedCard(card("220")), EmulatedCard(card("220"))};
    std::vector<uint8_t> seen[2];
    uint64_t time[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
        port_bus_attach(&cards[k]);
        port_out(0x226, 1); // a DSP answer waits: AAh
        port_out(0x226, 0);
        port_out(0x22C, 0xE1); // and two more
        port_out(0x228, kTimer1);
        port_out(0x229, c.timer1);
        port_out(0x228, kTimerControl);
        port_out(0x229, kTimer1Start | opl::kTimer2Mask);
        if (k == 0)
            for (uint32_t i = 0; i < c.reads; ++i)
                (void)port_in(c.port);
        else
            port_in_discard(c.port, c.reads);
        seen[k] = {port_in(0x228), port_in(0x22E), port_in(0x22A)};
        time[k] = cards[k].now_ns();
    }
    port_bus_attach(nullptr);
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(time[0], time[1]);
}

INSTANTIATE_TEST_SUITE_P(Reads, DiscardTest,
                         ::testing::Values(DiscardCase{"StatusBeforeOverflow", 0x228, 0xFF, 41},
                                           DiscardCase{"StatusAcrossOverflow", 0x228, 0xFF, 120},
                                           DiscardCase{"StatusAcrossManyPeriods", 0x228, 0xFE, 2000},
                                           DiscardCase{"DspDataPopsItsBytes", 0x22A, 0xFF, 2},
                                           DiscardCase{"DspDataPastItsBytes", 0x22A, 0xFF, 9},
                                           DiscardCase{"NoPortOfOurs", 0x300, 0xFF, 100},
                                           DiscardCase{"None", 0x228, 0xFF, 0}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(CardTest, RegisterWritesReachTheSinkWithTheirTime)
{
    Recorder rec;
    card_.set_write_sink(&rec);
    card_.advance_to(5000000);
    opl(opl::kCharacter, 0x01);
    port_wait(100);
    opl(kTimerControl, kFlagsReset); // timer registers too: the sink sees everything
    port_out(0x229, 0x33); // data again: same latched register
    const std::vector<Recorded> want = {
        {5002000, opl::kCharacter, 0x01}, {5034000, kTimerControl, kFlagsReset}, {5035000, kTimerControl, 0x33}};
    EXPECT_EQ(rec.writes, want);
    card_.set_write_sink(nullptr);
    opl(opl::kCharacter, 0x02);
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
