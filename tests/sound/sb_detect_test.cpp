/*
 * Checks Sound Blaster detection by putting a fake device on the port bus, calling the detection
 * functions and comparing the result with the port traffic the device saw. Most tests use a card
 * scripted with one DSP and one FM behaviour, which logs reads, writes and busy-waits in order, so
 * poll limits and write sequences can be checked exactly. Others run against the emulated card,
 * where the timer depends on the reported waits. The attached device and the sound settings are
 * global, so the fixture restores both around each test, and a card must be attached before
 * detection runs.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "host/card/card_config.h"
#include "host/card/emulated_card.h"
#include "host/card/opl_registers.h"
#include "host/card/port_bus.h"
#include "sound/card/sb_detect.h"

namespace lyrovane {
namespace {

// One log entry. The defaulted equality lets a test compare a whole log with an expected list, so
// order, port and value must all match. Waits carry port 0.
struct Access {
    char kind; // 'i' port_in, 'o' port_out, 'w' port_wait
    uint16_t port;
    uint32_t value; // byte read or written, or iterations
    bool operator==(const Access&) const = default;
};

// The timer control values detection writes, and the status it waits for.
constexpr uint8_t kBothMasked = opl::kTimer1Mask | opl::kTimer2Mask;
// The scripted timer starts on exactly this byte; another value in the timer control register does
// not start it.
constexpr uint8_t kTimer1Alone = opl::kTimer1Start | opl::kTimer2Mask;
// 80h for the interrupt flag plus 40h for timer 1 gives C0h.
constexpr uint8_t kTimer1Flags = opl::kStatusIrq | opl::kStatusTimer1;

// A completed register write: the value from the data port paired with the register number latched
// before it. An address write alone adds no entry.
struct FmWrite {
    uint8_t reg, value;
    bool operator==(const FmWrite&) const = default;
};

enum class Dsp {
    absent, // nothing answers: every read gives FFh
    silent, // never shows a waiting byte
    answers, // AAh after a reset, E0h gives its argument inverted
    wrong_id, // AAh after a reset, E0h gives its argument unchanged
    busy, // resets, but its write buffer is never free
};

enum class Fm {
    absent, // FFh
    timer, // flags clear until timer 1 is started, then C0h after timer_reads reads
    never_c0, // 00h for ever
    stuck, // E0h for ever: the first wait fails
};

// A card scripted port by port, logging every access in order.
class ScriptedCard : public PortDevice {
public:
    // The base is fixed here and ports are decoded relative to it, so a test that changes sb_port
    // must pass the same base to be found.
    ScriptedCard(Dsp dsp, Fm fm, uint16_t base = 0x220) : dsp_(dsp), fm_(fm), base_(base) {}

    uint8_t port_read(uint16_t port) override
    {
        // The subtraction wraps in 16 bits: with base 220h, port 21Eh becomes offset FFFEh,
        // matches no register and reads as FFh.
        const uint8_t v = read(uint16_t(port - base_));
        log.push_back({'i', port, v});
        return v;
    }

    void port_write(uint16_t port, uint8_t value) override
    {
        log.push_back({'o', port, value});
        write(uint16_t(port - base_), value);
    }

    // A wait is logged but moves no clock. The scripted timer counts status reads instead, which
    // makes the outcome exact.
    void bus_wait(uint32_t iterations) override { log.push_back({'w', 0, iterations}); }

    int reads_of(uint16_t port) const
    {
        int n = 0;
        for (const Access& a : log)
            n += a.kind == 'i' && a.port == port;
        return n;
    }
    int writes_to(uint16_t port) const
    {
        int n = 0;
        for (const Access& a : log)
            n += a.kind == 'o' && a.port == port;
        return n;
    }

    // Public so that a test can clear it between steps. Clearing drops the counts but leaves the
    // queue, latch and timer state as they were.
    std::vector<Access> log;
    std::vector<FmWrite> fm_writes;
    int timer_reads = 3; // status reads after timer 1 starts before C0h shows
    int byte_after_reads = 1; // read-status reads before a queued byte shows
    int busy_reads = 0; // write-status reads that show busy before free

private:
    uint8_t read(uint16_t off)
    {
        // FM status is answered before the check for an absent DSP, so a card with FM alone still
        // responds here.
        if (off == 0x08)
            return fm_status();
        if (dsp_ == Dsp::absent)
            return 0xFF;
        switch (off) {
        case 0x0E:
            // Bit 7 set means a byte waits. The count rises only while a byte is queued: with
            // byte_after_reads at 2, the first read gives 7Fh and the second FFh.
            if (dsp_ == Dsp::silent || out_.empty())
                return 0x7F;
            return ++status_reads_ >= byte_after_reads ? 0xFF : 0x7F;
        case 0x0A: {
            if (out_.empty())
                return 0xFF;
            const uint8_t b = out_.front();
            out_.pop_front();
            // Taking a byte restarts the count, so the next one is held back for the full
            // byte_after_reads again.
            status_reads_ = 0;
            return b;
        }
        case 0x0C:
            if (dsp_ == Dsp::busy)
                return 0xFF;
            // Bit 7 set means busy. The decrement follows the comparison, so busy_reads at 1 gives
            // FFh once and then 7Fh.
            return busy_left_-- > 0 ? 0xFF : 0x7F;
        default: return 0xFF;
        }
    }

    void write(uint16_t off, uint8_t value)
    {
        if (off == 0x08) {
            latch_ = value;
        } else if (off == 0x09) {
            fm_writes.push_back({latch_, value});
            // Starting again also restarts the read count, so timer_reads is measured from the
            // latest start.
            if (latch_ == opl::kTimerControl && value == kTimer1Alone)
                timer_started_ = true, since_start_ = 0;
            if (latch_ == opl::kTimerControl && (value & opl::kFlagsReset))
                flags_ = false;
        } else if (off == 0x06 && dsp_ != Dsp::absent) {
            // A reset takes a 1 followed by a 0; a lone 0 does nothing. The queue is emptied first
            // so that no old byte comes out ahead of AAh.
            if (value == 1)
                in_reset_ = true;
            else if (value == 0 && in_reset_) {
                in_reset_ = false;
                out_.clear();
                out_.push_back(0xAA);
            }
        } else if (off == 0x0C && dsp_ != Dsp::absent) {
            // Each write rearms the busy count for the status reads that follow it.
            busy_left_ = busy_reads;
            // The pending argument is tested before the command, so an argument that is itself E0h
            // is answered, not taken as a new command. Argument 3Ch gives C3h, or 3Ch again from a
            // wrong_id card.
            if (expect_argument_) {
                expect_argument_ = false;
                out_.push_back(dsp_ == Dsp::wrong_id ? value : uint8_t(~value));
            } else if (value == 0xE0) {
                expect_argument_ = true;
            }
        }
    }

    uint8_t fm_status()
    {
        switch (fm_) {
        case Fm::absent: return 0xFF;
        case Fm::never_c0: return 0x00;
        case Fm::stuck: return opl::kStatusFlags;
        case Fm::timer:
            // With timer_reads at 3, two reads show no flags and the third does. The flags then
            // stay up until a write with the flags-reset bit.
            if (timer_started_ && ++since_start_ >= timer_reads)
                flags_ = true;
            return flags_ ? kTimer1Flags : opl::kStatusLowBits;
        }
        return 0xFF;
    }

    Dsp dsp_;
    Fm fm_;
    uint16_t base_;
    std::deque<uint8_t> out_;
    bool in_reset_ = false;
    bool expect_argument_ = false;
    int status_reads_ = 0;
    int busy_left_ = 0;
    uint8_t latch_ = 0;
    bool timer_started_ = false;
    bool flags_ = false;
    int since_start_ = 0;
};

class SbDetect : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saved before a test attaches its own card. The settings reset gives each test the
        // default port, which the tests on 220h rely on.
        saved_ = port_bus_device();
        sb_settings_reset();
    }
    void TearDown() override
    {
        // The test's card is a local that no longer exists by now, so the bus must be given back
        // its earlier device before anything touches a port.
        port_bus_attach(saved_);
        sb_settings_reset();
    }
    PortDevice* saved_ = nullptr;
};

// These three lists are growing prefixes of one sequence, and the one that matches shows where the
// FM test stopped. This one ends at the first wait, for the flags to clear.
const std::vector<FmWrite> kFmInit = {
    {opl::kTest, 0x00}, {opl::kTimerControl, kBothMasked}, {opl::kTimerControl, opl::kFlagsReset}};
// The flags cleared, so timer 1 was loaded with FFh, one step short of overflow, and started; the
// sequence ends because the overflow was not seen.
const std::vector<FmWrite> kFmStart = {{opl::kTest, 0x00},
                                       {opl::kTimerControl, kBothMasked},
                                       {opl::kTimerControl, opl::kFlagsReset},
                                       {opl::kTimer1, 0xFF},
                                       {opl::kTimerControl, kTimer1Alone}};
// The overflow was seen, so the timers are masked and the flags reset again: seven writes in all.
const std::vector<FmWrite> kFmAll = {{opl::kTest, 0x00},
                                     {opl::kTimerControl, kBothMasked},
                                     {opl::kTimerControl, opl::kFlagsReset},
                                     {opl::kTimer1, 0xFF},
                                     {opl::kTimerControl, kTimer1Alone},
                                     {opl::kTimerControl, kBothMasked},
                                     {opl::kTimerControl, opl::kFlagsReset}};

struct DetectCase {
    const char* name;
    Dsp dsp;
    Fm fm;
    uint16_t result;
    const std::vector<FmWrite>* fm_writes;
};

TEST_F(SbDetect, ResultAgainstScriptedCards)
{
    // The two result bits are independent: every DSP failure here still leaves the full FM
    // sequence, and both FM failures still report the DSP. With nothing there, FFh keeps the top
    // bits set, so the FM test ends at its first wait.
    const DetectCase cases[] = {
        {"both answer", Dsp::answers, Fm::timer, SB_FM_FOUND | SB_DSP_FOUND, &kFmAll},
        {"FM only", Dsp::absent, Fm::timer, SB_FM_FOUND, &kFmAll},
        {"DSP never shows a byte", Dsp::silent, Fm::timer, SB_FM_FOUND, &kFmAll},
        {"wrong identification byte", Dsp::wrong_id, Fm::timer, SB_FM_FOUND, &kFmAll},
        {"DSP write buffer never free", Dsp::busy, Fm::timer, SB_FM_FOUND, &kFmAll},
        {"timer never overflows", Dsp::answers, Fm::never_c0, SB_DSP_FOUND, &kFmStart},
        {"flags never clear", Dsp::answers, Fm::stuck, SB_DSP_FOUND, &kFmInit},
        {"nothing there", Dsp::absent, Fm::absent, 0, &kFmInit},
    };
    for (const DetectCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedCard card(c.dsp, c.fm);
        port_bus_attach(&card);
        EXPECT_EQ(sb_detect(), c.result);
        EXPECT_EQ(card.fm_writes, *c.fm_writes);
        for (const Access& a : card.log) {
            // Waits are logged with port 0 and would fail the range check. The others must stay
            // within the card's sixteen ports.
            if (a.kind != 'w') {
                ASSERT_TRUE(a.port >= 0x220 && a.port <= 0x22F) << std::hex << a.port;
            }
        }
    }
}

TEST_F(SbDetect, PortsFollowTheConfiguredBase)
{
    sb_settings().sb_port = 0x240;
    ScriptedCard card(Dsp::answers, Fm::timer, 0x240);
    port_bus_attach(&card);
    EXPECT_EQ(sb_detect(), SB_FM_FOUND | SB_DSP_FOUND);
    // The 1 and the 0 of a single reset pulse.
    EXPECT_EQ(card.writes_to(0x246), 2);
    EXPECT_GT(card.reads_of(0x24E), 0);
    EXPECT_EQ(card.reads_of(0x24A), 2) << "the reset answer and the identification";
    // The E0h command and its argument.
    EXPECT_EQ(card.writes_to(0x24C), 2);
    // One address write for each of the seven entries of kFmAll, with as many data writes on the
    // next port.
    EXPECT_EQ(card.writes_to(0x248), 7);
    EXPECT_EQ(card.writes_to(0x249), 7);
}

TEST_F(SbDetect, ATimerThatNeverOverflowsIsLeftRunning)
{
    ScriptedCard card(Dsp::absent, Fm::never_c0);
    port_bus_attach(&card);
    EXPECT_EQ(sb_detect(), 0);
    ASSERT_EQ(card.fm_writes.back(), (FmWrite{opl::kTimerControl, kTimer1Alone}));
    // After the write that starts timer 1 and its busy-wait: the 64 status reads, nothing else.
    size_t last_out = 0;
    // Finds the last port write in the log; what follows it shows that nothing masked the timer or
    // reset its flags afterwards.
    for (size_t i = 0; i < card.log.size(); ++i)
        if (card.log[i].kind == 'o')
            last_out = i;
    const std::vector<Access> tail(card.log.begin() + long(last_out) + 1, card.log.end());
    ASSERT_EQ(tail.size(), 1u + 64u);
    EXPECT_EQ(tail[0], (Access{'w', 0, 600}));
    for (size_t i = 1; i < tail.size(); ++i)
        EXPECT_EQ(tail[i], (Access{'i', 0x228, 0x00}));
}

TEST_F(SbDetect, ASilentDspCostsThirtyTwoTimesFiveHundredTwelveReads)
{
    ScriptedCard card(Dsp::silent, Fm::timer);
    port_bus_attach(&card);
    // This function returns 0 for success and 1 for failure, the opposite sense to the bool
    // results of sb_dsp_read and sb_dsp_write.
    EXPECT_EQ(sb_dsp_reset(), 1);
    EXPECT_EQ(card.reads_of(0x22E), 32 * 512);
    EXPECT_EQ(card.reads_of(0x22A), 0) << "the data port is read only when a byte waits";
    // The 3 are the two reset writes and the wait between them, so one pulse serves all 32 rounds
    // of polling: 3 + 16384 entries.
    EXPECT_EQ(card.log.size(), 3u + 32u * 512u);

    card.log.clear();
    EXPECT_EQ(sb_detect(), SB_FM_FOUND) << "the FM test follows all the same";
    EXPECT_EQ(card.reads_of(0x22E), 32 * 512);
    EXPECT_EQ(card.writes_to(0x22C), 0) << "no identification without a reset";
}

TEST_F(SbDetect, TheResetPulsesThePortAroundAnEmptyLoop)
{
    ScriptedCard card(Dsp::answers, Fm::absent);
    port_bus_attach(&card);
    EXPECT_EQ(sb_dsp_reset(), 0);
    const std::vector<Access> expected = {
        {'o', 0x226, 0x01}, {'w', 0, 256}, {'o', 0x226, 0x00}, {'i', 0x22E, 0xFF}, {'i', 0x22A, 0xAA},
    };
    EXPECT_EQ(card.log, expected);
}

TEST_F(SbDetect, AnFmRegisterWriteIsFollowedByBothDelays)
{
    for (uint16_t base : {uint16_t(0x220), uint16_t(0x260)}) {
        SCOPED_TRACE(base);
        sb_settings().sb_port = base;
        ScriptedCard card(Dsp::absent, Fm::absent, base);
        port_bus_attach(&card);
        const uint8_t reg = opl::reg(opl::kKeyBlock, 3);
        sb_fm_write(reg, 0x2A);
        // The chip needs a short pause after the address and a longer one after the data, so the
        // position of each wait matters as much as its length. The second base shows that the
        // ports follow the setting at each call.
        const std::vector<Access> expected = {
            {'o', uint16_t(base + 8), reg}, {'w', 0, 100}, {'o', uint16_t(base + 9), 0x2A}, {'w', 0, 600}};
        EXPECT_EQ(card.log, expected);
    }
}

struct ReadCase {
    int byte_after_reads; // status reads until the byte shows
    bool ok;
    int status_reads;
};

TEST_F(SbDetect, DspReadPollsAtMost512Times)
{
    // The limit counts status reads, so a byte that shows at the 512th is still taken, while one
    // due at the 513th is given up after 512.
    const ReadCase cases[] = {{1, true, 1}, {2, true, 2}, {512, true, 512}, {513, false, 512}};
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.byte_after_reads);
        ScriptedCard card(Dsp::answers, Fm::absent);
        card.byte_after_reads = c.byte_after_reads;
        port_bus_attach(&card);
        sb_dsp_reset(); // queues AAh; let the test count from here
        card.log.clear();
        // Queue one more byte through a reset, then read it.
        card.port_write(0x226, 1);
        card.port_write(0x226, 0);
        // Removes the two direct reset writes, leaving just the traffic of the read under test.
        card.log.clear();
        uint8_t b = 0;
        EXPECT_EQ(sb_dsp_read(b), c.ok);
        EXPECT_EQ(card.reads_of(0x22E), c.status_reads);
        EXPECT_EQ(card.reads_of(0x22A), c.ok ? 1 : 0);
        if (c.ok) {
            EXPECT_EQ(b, 0xAA);
        }
    }
}

struct WriteCase {
    int busy_reads;
    bool ok;
    int status_reads;
};

TEST_F(SbDetect, DspWritePollsAtMost512Times)
{
    // The free status takes one read beyond the busy ones: 511 busy reads succeed on the 512th,
    // and 512 use up the limit.
    const WriteCase cases[] = {{0, true, 1}, {1, true, 2}, {511, true, 512}, {512, false, 512}};
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.busy_reads);
        ScriptedCard card(Dsp::answers, Fm::absent);
        card.busy_reads = c.busy_reads;
        port_bus_attach(&card);
        // The card loads its busy count on a write to this port, so one has to come first. The
        // value is not E0h, so the next byte is not taken as an argument.
        card.port_write(0x22C, 0xD1); // arms the busy count
        card.log.clear();
        EXPECT_EQ(sb_dsp_write(0x10), c.ok);
        EXPECT_EQ(card.reads_of(0x22C), c.status_reads);
        EXPECT_EQ(card.writes_to(0x22C), c.ok ? 1 : 0) << "the byte goes only to a free buffer";
    }
}

struct FmWaitCase {
    const char* name;
    Fm fm;
    int timer_reads;
    uint8_t expected;
    bool ok;
    int status_reads;
};

TEST_F(SbDetect, FmWaitComparesTheTopThreeBitsWithin64Reads)
{
    // Only bits 7 to 5 count: 1Fh masked with E0h is 0 and matches a status of 00h, while E0h and
    // C0h differ in bit 5. The timer_reads of 0 is unused by the rows without a scripted timer.
    const FmWaitCase cases[] = {
        {"flags at the first read", Fm::timer, 1, kTimer1Flags, true, 1},
        {"flags at the 64th read", Fm::timer, 64, kTimer1Flags, true, 64},
        {"flags at the 65th read", Fm::timer, 65, kTimer1Flags, false, 64},
        {"low bits of expected ignored", Fm::never_c0, 0, 0x1F, true, 1},
        {"E0h never equals C0h", Fm::stuck, 0, kTimer1Flags, false, 64},
        {"E0h matches FFh's top bits", Fm::absent, 0, opl::kStatusFlags, true, 1},
    };
    for (const FmWaitCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedCard card(Dsp::absent, c.fm);
        card.timer_reads = c.timer_reads;
        port_bus_attach(&card);
        // Written straight to the card, so the timer starts without the delays or polling of the
        // code under test.
        card.port_write(0x228, opl::kTimerControl);
        card.port_write(0x229, kTimer1Alone); // starts the scripted timer
        card.log.clear();
        EXPECT_EQ(sb_fm_wait(c.expected), c.ok);
        EXPECT_EQ(card.reads_of(0x228), c.status_reads);
        // The log holds the status reads and nothing else, so the wait polls without busy-waits
        // between reads.
        EXPECT_EQ(card.log.size(), size_t(c.status_reads));
    }
}

// ---- against the emulated card -------------------------------------------------------

struct EmulatedCase {
    const char* card;
    uint16_t sb_port;
    uint16_t result;
};

TEST_F(SbDetect, ResultAgainstTheEmulatedCard)
{
    // The rows with a card at 240h or 210h and sb_port at 220h show that detection looks at the
    // configured port and does not search for a card elsewhere.
    const EmulatedCase cases[] = {
        {"220", 0x220, SB_FM_FOUND | SB_DSP_FOUND},
        {"220:fm", 0x220, SB_FM_FOUND},
        {"220:dsp", 0x220, SB_DSP_FOUND},
        {"none", 0x220, 0},
        {"240", 0x220, 0},
        {"240", 0x240, SB_FM_FOUND | SB_DSP_FOUND},
        {"260:fm", 0x260, SB_FM_FOUND},
        {"210", 0x220, 0},
    };
    for (const EmulatedCase& c : cases) {
        SCOPED_TRACE(std::string(c.card) + " at sb_port " + std::to_string(c.sb_port));
        CardConfig config;
        ASSERT_TRUE(parse_card_config(c.card, config));
        EmulatedCard card(config);
        port_bus_attach(&card);
        sb_settings().sb_port = c.sb_port;
        EXPECT_EQ(sb_detect(), c.result);
        // Checked where FM was found, since that path ends by masking the timers and resetting the
        // flags.
        if (c.result & SB_FM_FOUND) {
            EXPECT_EQ(port_in(uint16_t(c.sb_port + 8)) & opl::kStatusFlags, 0) << "timers masked, flags reset";
        }
    }
}

// A card that answers at whatever base it is given: only the six ports a
// card can sit at are ever asked; at any other (SOUND.CFG's 0 for "no card",
// FFFFh, garbage) not one port is read or written.
TEST_F(SbDetect, RunsOnlyAtTheSixCardPorts)
{
    struct PortCase {
        uint16_t port;
        bool valid;
    };
    // The false rows cover the edges of the range, ports between multiples of 10h, and values such
    // as 1220h and 8220h, whose low bits equal 220h and would pass if the high bits were ignored.
    const PortCase cases[] = {
        {0x210, true},  {0x220, true},   {0x230, true},   {0x240, true},   {0x250, true},
        {0x260, true},  {0x0000, false}, {0xFFFF, false}, {0x200, false},  {0x20F, false},
        {0x215, false}, {0x21A, false},  {0x26F, false},  {0x270, false},  {0x280, false},
        {0x2A5, false}, {0x388, false},  {0x1220, false}, {0x8220, false}, {0x0220 | 0x4000, false},
    };
    for (const PortCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "port " << c.port);
        EXPECT_EQ(sb_port_valid(c.port), c.valid);
        // The card sits at the very port being tried, so a result of 0 comes from the port check
        // and not from a card that failed to answer.
        ScriptedCard card(Dsp::answers, Fm::timer, c.port);
        port_bus_attach(&card);
        sb_settings().sb_port = c.port;
        EXPECT_EQ(sb_detect(), c.valid ? (SB_FM_FOUND | SB_DSP_FOUND) : 0);
        if (!c.valid) {
            // Waits are logged too, so an empty log also rules out a delay before the port is
            // rejected.
            EXPECT_TRUE(card.log.empty()) << card.log.size() << " port accesses";
        }
    }
}

// The emulated timer overflows only within the time the reported busy-waits
// stand for: a bus that drops them leaves too little time for one 80 us step.
class WaitDroppingCard : public PortDevice {
public:
    explicit WaitDroppingCard(const CardConfig& c) : card_(c) {}
    uint8_t port_read(uint16_t port) override { return card_.port_read(port); }
    void port_write(uint16_t port, uint8_t value) override { card_.port_write(port, value); }
    void bus_wait(uint32_t) override {}

private:
    EmulatedCard card_;
};

TEST_F(SbDetect, TheFmTestNeedsTheBusyWaitsReported)
{
    CardConfig config;
    ASSERT_TRUE(parse_card_config("220:fm", config));
    WaitDroppingCard card(config);
    port_bus_attach(&card);
    // The same "220:fm" card is found when attached directly, so the dropped waits are what
    // changes the result.
    EXPECT_EQ(sb_detect(), 0);
}

} // namespace
} // namespace lyrovane
