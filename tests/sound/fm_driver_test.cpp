/*
 * Runs the FM driver against a fake OPL2 port and checks both sides of each call: the registers
 * and write log that the chip would see, and the driver's own record of its voices. Most tests
 * share a fixture that initialises the driver, gives each channel its own program and then clears
 * the log, so that only the writes of the call under test are left. Time passes only when a test
 * advances the tick counter, which decides whether a released voice still rings. The last tests
 * check the pitch table by arithmetic alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "host/card/opl_registers.h"
#include "sound/fm/fm_bank.h"
#include "sound/fm/fm_driver.h"
#include "sound/fm/fm_tables.h"
#include "tests/sound/fake_opl_port.h"

namespace lyrovane {
namespace {

using test::FakeOplPort;
using test::RegWrite;

// Asks the chip's register image, whereas voice_of asks the driver's records; tests use both to
// show that the two agree.
bool keyed(const FakeOplPort& card, int v)
{
    return (card.regs[opl::kKeyBlock + v] & opl::kKeyOn) != 0;
}

int keyed_count(const FakeOplPort& card)
{
    int n = 0;
    for (int v = 0; v < 9; ++v)
        n += keyed(card, v);
    return n;
}

// The voice that sounds (ch, note), from the driver's own bookkeeping; -1 if none.
int voice_of(const FmDriver& d, uint8_t ch, uint8_t note)
{
    for (int v = 0; v < FmDriver::kVoices; ++v) {
        const auto& voice = d.state().voice[v];
        // Only a keyed voice counts, so a released note gives -1 even while its tail may still
        // ring.
        if (voice.keyed && voice.channel == ch && voice.note == note)
            return v;
    }
    return -1;
}

// The port attaches itself when constructed, so it is on the bus before SetUp makes the driver
// write anything.
struct Fixture : ::testing::Test {
    FakeOplPort card{0x228};
    FmDriver fm;
    uint64_t ticks = 0; // the machine clock, moved by hand
    void SetUp() override
    {
        // The driver gets the address of the counter, so a test moves time simply by adding to
        // ticks.
        fm.set_clock(&ticks);
        ASSERT_EQ(fm.fm_init(0x220), 0);
        for (uint8_t i = 0; i < 16; ++i)
            fm.fm_program_change(i, i);
        // Empties the log only; the register image keeps what init wrote, and later checks of
        // unchanged registers rely on that.
        card.clear();
    }
};

// --- ports and timing --------------------------------------------------------

struct PortCase {
    uint16_t base;
    uint16_t fm;
    // googletest finds this friend by argument lookup and uses it to show the case in hexadecimal
    // when a test fails.
    friend void PrintTo(const PortCase& c, std::ostream* os) { *os << std::hex << c.base << " -> " << c.fm; }
};

class PortTest : public ::testing::TestWithParam<PortCase> {};

// The fake listens only at the expected address pair and counts all other accesses as stray. A
// zero stray count together with a log that is not empty therefore shows that init wrote, and
// wrote to the right place.
TEST_P(PortTest, EightIsAddedToTheLowByteOnly)
{
    FakeOplPort card(GetParam().fm);
    FmDriver fm;
    ASSERT_EQ(fm.fm_init(GetParam().base), 0);
    EXPECT_EQ(card.stray_accesses, 0);
    EXPECT_FALSE(card.log.empty());
    EXPECT_EQ(fm.state().reg_port, GetParam().fm);
    EXPECT_EQ(fm.state().value_port, GetParam().fm + 1);
}

// In 0x2F8 the low byte F8 plus 8 wraps to 00 with no carry into the high byte, giving 0x200 and
// not 0x300. In the same way 0x3FC gives 0x304.
INSTANTIATE_TEST_SUITE_P(Ports, PortTest,
                         ::testing::Values(PortCase{0x220, 0x228}, PortCase{0x240, 0x248}, PortCase{0x2F8, 0x200},
                                           PortCase{0x3FC, 0x304}, PortCase{0x380, 0x388}));

TEST(FmTiming, StatusIsReadSixTimesAfterTheRegisterAndThirtyFiveAfterTheValue)
{
    FakeOplPort card(0x228);
    FmDriver fm;
    fm.fm_init(0x220);
    fm.fm_note_on(0, 60, 100);
    // The fake stores one read count for each port write. Register selects have even indexes and
    // values odd ones, so entry 1 holds the 6 reads after the first select and entry 2 the 35
    // after the first value.
    const auto& r = card.reads_before_write;
    ASSERT_GE(r.size(), 4u);
    EXPECT_EQ(r[0], 0); // nothing before the first access
    for (size_t i = 1; i < r.size(); ++i)
        EXPECT_EQ(r[i], (i % 2) ? 6 : 35) << "write " << i;
    // The reads after the last value are still in the running counter, because no later write has
    // moved them into the vector.
    EXPECT_EQ(card.reads_since_write, 35);
    EXPECT_EQ(card.waits, 0); // the reads are the wait
}

// --- init, reset, all notes off ----------------------------------------------

TEST_F(Fixture, InitSetsUpTheChipInMelodicMode)
{
    // This second fake takes over the bus from the fixture's card, so the writes of the new driver
    // land here.
    FakeOplPort fresh(0x228);
    FmDriver d;
    // Starting from a value other than zero makes the later check for 0x00 prove a write; an
    // untouched register would still read 0x3F.
    fresh.regs[opl::kRhythm] = 0x3F; // rhythm mode and drums on
    d.fm_init(0x220);
    EXPECT_EQ(fresh.regs[opl::kTest], opl::kWaveSelectEnable);
    EXPECT_EQ(fresh.regs[opl::kCsmKeySplit], 0x00);
    EXPECT_EQ(fresh.regs[opl::kRhythm], 0x00);
    // The log is asked here and not the image, since a write of zero would leave no trace in
    // registers that start at zero.
    EXPECT_FALSE(fresh.wrote(opl::kTimer1));
    EXPECT_FALSE(fresh.wrote(opl::kTimer2));
    EXPECT_FALSE(fresh.wrote(opl::kTimerControl));
    EXPECT_EQ(keyed_count(fresh), 0);
    // Every voice holds a sane instrument: the carrier is not left at TL 0
    // with rates of zero (which would never sound or never end).
    for (int v = 0; v < 9; ++v) {
        EXPECT_NE(fresh.regs[opl::kAttackDecay + opl::carrier(v)], 0) << v;
        EXPECT_EQ(fresh.regs[opl::kFeedback + v], kFmBank[0].feedback_connection) << v;
    }
}

TEST_F(Fixture, AllNotesOffKeysOffEveryVoiceAndKeepsTheFrequency)
{
    // Nine different notes, 48 to 72 in steps of three, spread over channels 0 to 2, so that every
    // voice is taken.
    for (uint8_t n = 0; n < 9; ++n)
        fm.fm_note_on(n % 3, static_cast<uint8_t>(48 + n * 3), 100);
    ASSERT_EQ(keyed_count(card), 9);
    uint8_t b0[9];
    for (int v = 0; v < 9; ++v)
        b0[v] = card.regs[opl::kKeyBlock + v];
    card.clear();
    EXPECT_EQ(fm.fm_all_notes_off(), 0);
    EXPECT_EQ(keyed_count(card), 0);
    // Block and the high frequency bits share this register with the key bit. They must survive
    // the key-off, or the note would jump in pitch during its release.
    for (int v = 0; v < 9; ++v)
        EXPECT_EQ(card.regs[opl::kKeyBlock + v], b0[v] & ~opl::kKeyOn) << v;
    for (const RegWrite& w : card.log)
        EXPECT_TRUE(w.reg >= opl::kKeyBlock && w.reg < opl::kKeyBlock + opl::kChannels) << int(w.reg);
}

TEST_F(Fixture, ResetKeysOffAndRestoresChannelProgramsAndMelodicMode)
{
    fm.fm_program_change(3, 9);
    fm.fm_note_on(3, 60, 100);
    // Rhythm mode is switched on behind the driver's back, so reset must write the register and
    // not trust what it wrote last.
    card.regs[opl::kRhythm] = 0x20;
    EXPECT_EQ(fm.fm_reset(), 0);
    EXPECT_EQ(keyed_count(card), 0);
    EXPECT_EQ(card.regs[opl::kRhythm], 0x00);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(fm.state().program[i], i);
}

// --- note on / off -----------------------------------------------------------

TEST_F(Fixture, NoteOnWritesPitchLevelAndKeyOfOneVoice)
{
    fm.fm_program_change(0, 0);
    card.clear();
    ASSERT_EQ(fm.fm_note_on(0, 69, 127), 0);
    const int v = voice_of(fm, 0, 69);
    ASSERT_GE(v, 0);
    // Note 69 has block 4 and fnum 580, which is 0x244. The low register gets 0x44 and the key
    // register 0x20 | 0x10 | 0x02 = 0x32; after the note-off it holds 0x12.
    const FmPitch p = kFmPitch.e[69];
    EXPECT_EQ(card.regs[opl::kFnumLow + v], p.fnum & 0xFF);
    EXPECT_EQ(card.regs[opl::kKeyBlock + v], opl::kKeyOn | (p.block << 2) | (p.fnum >> 8));
    EXPECT_EQ(card.regs[opl::kLevel + opl::carrier(v)], kFmBank[0].car.level); // full velocity: no extra TL
    // The key-on has to be the last write, so that pitch, level and instrument are in place when
    // the envelope starts.
    EXPECT_EQ(card.log.back(), (RegWrite{opl::reg(opl::kKeyBlock, v), card.regs[opl::kKeyBlock + v]}));
    EXPECT_EQ(keyed_count(card), 1);

    card.clear();
    ASSERT_EQ(fm.fm_note_off(0, 69, 64), 0);
    ASSERT_EQ(card.log.size(), 1u);
    EXPECT_EQ(card.log[0], (RegWrite{opl::reg(opl::kKeyBlock, v), uint8_t((p.block << 2) | (p.fnum >> 8))}));
    EXPECT_EQ(voice_of(fm, 0, 69), -1);
}

TEST_F(Fixture, NoteOffOfAnUnknownNoteWritesNothing)
{
    fm.fm_note_on(0, 60, 100);
    card.clear();
    // A note-off must match both parts: here first the note is wrong, then the channel.
    EXPECT_EQ(fm.fm_note_off(0, 61, 0), 0);
    EXPECT_EQ(fm.fm_note_off(1, 60, 0), 0);
    EXPECT_TRUE(card.log.empty());
    EXPECT_EQ(keyed_count(card), 1);
}

class ZeroVelocity : public Fixture, public ::testing::WithParamInterface<uint8_t> {};

// Velocity 128 has its low seven bits clear, so it counts as zero just as 0 does.
TEST_P(ZeroVelocity, ActsAsNoteOff)
{
    fm.fm_note_on(2, 64, 100);
    const int v = voice_of(fm, 2, 64);
    ASSERT_GE(v, 0);
    card.clear();
    EXPECT_EQ(fm.fm_note_on(2, 64, GetParam()), 0);
    EXPECT_FALSE(keyed(card, v));
    EXPECT_EQ(voice_of(fm, 2, 64), -1);
    // A single write also shows that the note was not started again after its key-off.
    EXPECT_EQ(card.log.size(), 1u); // only the key-off
    // And on a silent channel it starts nothing.
    card.clear();
    EXPECT_EQ(fm.fm_note_on(5, 70, GetParam()), 0);
    EXPECT_TRUE(card.log.empty());
}

INSTANTIATE_TEST_SUITE_P(Velocities, ZeroVelocity, ::testing::Values(0, 128));

struct VelocityCase {
    uint8_t velocity;
    // Attenuation steps to add to the bank's level. Velocity 64 gives 40 * log10(127 / 64) = 11.9
    // dB, or 16 steps of 0.75 dB; velocity 8 would need 64 steps and is held at 63.
    int extra_tl;
    friend void PrintTo(const VelocityCase& c, std::ostream* os) { *os << "velocity " << int(c.velocity); }
};

class VelocityLevel : public Fixture, public ::testing::WithParamInterface<VelocityCase> {};

TEST_P(VelocityLevel, LowSevenBitsAttenuateTheCarrierAndAdditiveModulator)
{
    const VelocityCase c = GetParam();
    // Piano (FM): carrier only.
    fm.fm_note_on(0, 60, c.velocity);
    int v = voice_of(fm, 0, 60);
    ASSERT_GE(v, 0);
    // Adds steps to the six attenuation bits and stops at 63, leaving the two key scaling bits
    // alone. Level 0x4A with 63 extra steps gives 73, held at 63, and so 0x7F.
    const auto tl = [](uint8_t level, int extra) {
        const int t = (level & opl::kTotalLevel) + extra;
        return uint8_t((level & ~opl::kTotalLevel) | (t > 63 ? 63 : t));
    };
    EXPECT_EQ(card.regs[opl::kLevel + opl::carrier(v)], tl(kFmBank[0].car.level, c.extra_tl));
    // In an FM voice the modulator's level shapes the timbre and not the loudness, so it must stay
    // as the bank has it.
    EXPECT_EQ(card.regs[opl::kLevel + opl::modulator(v)], kFmBank[0].mod.level);
    // Organ (additive): both operators.
    ASSERT_TRUE(fm_additive(kFmBank[2]));
    // Channel 2 plays instrument 2 from SetUp. In additive mode both operators are heard directly,
    // so both must be turned down by the same number of steps.
    fm.fm_note_on(2, 60, c.velocity);
    v = voice_of(fm, 2, 60);
    ASSERT_GE(v, 0);
    EXPECT_EQ(card.regs[opl::kLevel + opl::carrier(v)], tl(kFmBank[2].car.level, c.extra_tl));
    EXPECT_EQ(card.regs[opl::kLevel + opl::modulator(v)], tl(kFmBank[2].mod.level, c.extra_tl));
}

// 0.75 dB a step, amplitude (v/127)^2.
INSTANTIATE_TEST_SUITE_P(Velocities, VelocityLevel,
                         ::testing::Values(VelocityCase{127, 0}, VelocityCase{255, 0}, VelocityCase{100, 6},
                                           VelocityCase{64, 16}, VelocityCase{64 + 128, 16}, VelocityCase{32, 32},
                                           VelocityCase{8, 63}, VelocityCase{1, 63}));

TEST(FmVelocityTable, FallsMonotonicallyFromFullToSilent)
{
    EXPECT_EQ(kFmVelocityAtten.e[127], 0);
    EXPECT_EQ(kFmVelocityAtten.e[0], 63);
    // Equal neighbours are allowed, because the quietest velocities share the limit: both 1 and 8
    // give 63.
    for (int v = 1; v < 128; ++v)
        EXPECT_LE(kFmVelocityAtten.e[v], kFmVelocityAtten.e[v - 1]) << v;
}

TEST_F(Fixture, SameNoteOnTheSameChannelRetriggersItsVoice)
{
    fm.fm_note_on(1, 60, 100);
    const int v = voice_of(fm, 1, 60);
    fm.fm_note_on(1, 64, 100);
    card.clear();
    fm.fm_note_on(1, 60, 90);
    EXPECT_EQ(voice_of(fm, 1, 60), v);
    EXPECT_EQ(keyed_count(card), 2);
    // Key off first, then key on again, all on that voice.
    std::vector<RegWrite> keys;
    for (const RegWrite& w : card.log)
        if (w.reg >= opl::kKeyBlock && w.reg < opl::kKeyBlock + opl::kChannels)
            keys.push_back(w);
    // The chip starts an attack when the key bit goes from 0 to 1, so writing key-on over a key
    // that is already on would not retrigger the note. Hence exactly two writes, off and then on.
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].reg, opl::kKeyBlock + v);
    EXPECT_EQ(keys[0].value & opl::kKeyOn, 0);
    EXPECT_EQ(keys[1].reg, opl::kKeyBlock + v);
    EXPECT_EQ(keys[1].value & opl::kKeyOn, opl::kKeyOn);
    // The same note on another channel is a note of its own.
    fm.fm_note_on(2, 60, 100);
    EXPECT_NE(voice_of(fm, 2, 60), v);
    EXPECT_EQ(keyed_count(card), 3);
}

TEST_F(Fixture, ChannelIsMaskedToFourBits)
{
    // 0x13 and 0xF3 both leave channel 3 once the high four bits are dropped, so the note-off
    // finds the note.
    fm.fm_note_on(0x13, 60, 100);
    EXPECT_GE(voice_of(fm, 3, 60), 0);
    fm.fm_note_off(0xF3, 60, 0);
    EXPECT_EQ(voice_of(fm, 3, 60), -1);
    EXPECT_EQ(keyed_count(card), 0);
}

// --- program change ----------------------------------------------------------

struct ProgCase {
    uint8_t program;
    int instrument;
    friend void PrintTo(const ProgCase& c, std::ostream* os) { *os << "program " << int(c.program); }
};

class ProgramChange : public Fixture, public ::testing::WithParamInterface<ProgCase> {};

TEST_P(ProgramChange, LaterNotesUseTheInstrumentMaskedToTheBank)
{
    fm.fm_note_on(4, 50, 100); // sounding before the change: untouched
    const int before = voice_of(fm, 4, 50);
    const uint8_t old_c0 = card.regs[opl::kFeedback + before];
    EXPECT_EQ(fm.fm_program_change(4, GetParam().program), 0);
    // The program change must not touch a voice that is sounding; the new instrument is loaded
    // only when a later note needs it.
    EXPECT_EQ(card.regs[opl::kFeedback + before], old_c0);
    fm.fm_note_on(4, 52, 127);
    const int v = voice_of(fm, 4, 52);
    ASSERT_GE(v, 0);
    const FmInstrument& ins = kFmBank[GetParam().instrument];
    // The driver records the instrument after masking, so program 0x83 appears here as 3.
    EXPECT_EQ(fm.state().voice[v].loaded, GetParam().instrument);
    EXPECT_EQ(card.regs[opl::kCharacter + opl::modulator(v)], ins.mod.character);
    EXPECT_EQ(card.regs[opl::kAttackDecay + opl::modulator(v)], ins.mod.attack_decay);
    EXPECT_EQ(card.regs[opl::kSustainRelease + opl::carrier(v)], ins.car.sustain_release);
    EXPECT_EQ(card.regs[opl::kWave + opl::carrier(v)], ins.car.wave);
    EXPECT_EQ(card.regs[opl::kFeedback + v], ins.feedback_connection);
}

// The program is reduced to its low four bits: 16 becomes 0, 0x83 becomes 3 and 255 becomes 15.
INSTANTIATE_TEST_SUITE_P(Programs, ProgramChange,
                         ::testing::Values(ProgCase{0, 0}, ProgCase{7, 7}, ProgCase{15, 15}, ProgCase{16, 0},
                                           ProgCase{0x83, 3}, ProgCase{255, 15}));

// --- voice allocation --------------------------------------------------------

TEST_F(Fixture, TenthNoteStealsFromTheOlderChordNeverFromItsOwn)
{
    // Tick 1: a chord of five on channel 0.
    const uint8_t older[5] = {48, 52, 55, 60, 64};
    for (uint8_t n : older)
        fm.fm_note_on(0, n, 100);
    // Tick 2: a chord of five on channel 1 while the first still sounds.
    const uint8_t newer[5] = {67, 71, 74, 77, 81};
    for (int i = 0; i < 4; ++i)
        fm.fm_note_on(1, newer[i], 100);
    // All nine voices are busy now, five with the older chord and four with the newer. The tick
    // counter has not moved, so which note is older can only come from the order of the calls.
    ASSERT_EQ(keyed_count(card), 9);
    int newer_voices[4];
    for (int i = 0; i < 4; ++i)
        newer_voices[i] = voice_of(fm, 1, newer[i]);
    const int oldest = voice_of(fm, 0, older[0]);

    card.clear();
    fm.fm_note_on(1, newer[4], 100);
    // The first note of the older chord gives up its voice, and the loops below check that the
    // other eight notes stay where they were.
    EXPECT_EQ(voice_of(fm, 1, newer[4]), oldest);
    EXPECT_EQ(voice_of(fm, 0, older[0]), -1);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(voice_of(fm, 1, newer[i]), newer_voices[i]) << i;
    for (int i = 1; i < 5; ++i)
        EXPECT_GE(voice_of(fm, 0, older[i]), 0) << i;
    // The stolen note is keyed off before the voice is reprogrammed.
    ASSERT_FALSE(card.log.empty());
    // The value is compared with itself, so this line fixes only the register; the next one checks
    // the key bit.
    EXPECT_EQ(card.log.front(), (RegWrite{opl::reg(opl::kKeyBlock, oldest), uint8_t(card.log.front().value)}));
    EXPECT_EQ(card.log.front().value & opl::kKeyOn, 0);
    EXPECT_EQ(keyed_count(card), 9);
}

TEST_F(Fixture, AFullChordThenANewChordStealsInStartOrder)
{
    for (uint8_t i = 0; i < 9; ++i)
        fm.fm_note_on(0, static_cast<uint8_t>(40 + i), 100);
    // The voice numbers are taken before the steals, because voice_of no longer finds a note once
    // its voice has been given away.
    int v40 = voice_of(fm, 0, 40), v41 = voice_of(fm, 0, 41), v42 = voice_of(fm, 0, 42);
    fm.fm_note_on(1, 80, 100);
    fm.fm_note_on(1, 84, 100);
    fm.fm_note_on(1, 87, 100);
    EXPECT_EQ(voice_of(fm, 1, 80), v40);
    EXPECT_EQ(voice_of(fm, 1, 84), v41);
    EXPECT_EQ(voice_of(fm, 1, 87), v42);
    for (uint8_t i = 3; i < 9; ++i)
        EXPECT_GE(voice_of(fm, 0, static_cast<uint8_t>(40 + i)), 0);
}

TEST_F(Fixture, AFreeVoiceReleasedLongestAgoIsTakenFirst)
{
    for (uint8_t i = 0; i < 9; ++i)
        fm.fm_note_on(0, static_cast<uint8_t>(50 + i), 100);
    int voice[9];
    for (uint8_t i = 0; i < 9; ++i)
        voice[i] = voice_of(fm, 0, static_cast<uint8_t>(50 + i));
    // Nine notes on an idle chip fill the voices in index order, and the steps below depend on 57
    // being on voice 7 and 54 on voice 4.
    ASSERT_EQ(voice[7], 7);
    ASSERT_EQ(voice[4], 4);
    fm.fm_note_off(0, 57, 0);
    fm.fm_note_off(0, 52, 0);
    // Voices 7 and 2 are free, and the note is expected on voice 2. Note 54 is released only after
    // this note-on, so it must rank later than 57 although the clock stands still.
    fm.fm_note_on(2, 90, 100); // one of the two; 57's voice stays free
    ASSERT_NE(voice_of(fm, 2, 90), 7);
    fm.fm_note_off(0, 54, 0); // released later than 57
    // Free now: 57's voice (released first) and 54's (lower number, later).
    fm.fm_note_on(3, 30, 100);
    EXPECT_EQ(voice_of(fm, 3, 30), voice[7]);
    fm.fm_note_on(3, 31, 100);
    EXPECT_EQ(voice_of(fm, 3, 31), voice[4]);
}

TEST_F(Fixture, AmongVoicesReleasedTogetherOneHoldingTheInstrumentIsPreferred)
{
    fm.fm_program_change(0, 5); // flute
    fm.fm_program_change(1, 9); // marimba
    fm.fm_program_change(2, 2); // organ
    // The flute takes voices 0 to 2, the marimba 3 and 4 and the organ 5 to 8, which makes nine.
    // The marimba's voices are thus neither first nor last.
    for (uint8_t n : {60, 64, 67})
        fm.fm_note_on(0, n, 100);
    for (uint8_t n : {72, 76})
        fm.fm_note_on(1, n, 100);
    const int marimba = voice_of(fm, 1, 72);
    ASSERT_GT(marimba, 0); // not the lowest voice, so index order alone would miss it
    for (uint8_t n : {40, 41, 42, 43})
        fm.fm_note_on(2, n, 100);
    fm.fm_all_notes_off(); // all nine released at one moment
    card.clear();
    fm.fm_note_on(1, 79, 100);
    EXPECT_EQ(voice_of(fm, 1, 79), marimba);
    // The feedback register is written as part of loading an instrument, so its absence from the
    // log stands for no reload. Other tests below use the same sign.
    EXPECT_FALSE(card.wrote(opl::reg(opl::kFeedback, marimba))); // no reload needed
}

TEST_F(Fixture, AFreeVoiceHoldingTheInstrumentIsTakenBeforeOneReleasedEarlier)
{
    fm.fm_program_change(1, 9); // marimba
    for (uint8_t n : {60, 62, 64, 65, 67, 69, 71})
        fm.fm_note_on(0, n, 100);
    fm.fm_note_on(1, 72, 100);
    const int marimba = voice_of(fm, 1, 72);
    fm.fm_note_on(0, 74, 100);
    fm.fm_note_off(0, 60, 0); // released first, holds instrument 0
    // Note 60 was the first one started, so it had voice 0; once released it can no longer be
    // looked up by voice_of.
    const int piano = 0;
    ASSERT_EQ(voice_of(fm, 0, 60), -1);
    fm.fm_note_off(1, 72, 0); // released later, holds the marimba
    card.clear();
    fm.fm_note_on(1, 76, 100);
    EXPECT_EQ(voice_of(fm, 1, 76), marimba);
    EXPECT_FALSE(card.wrote(opl::reg(opl::kFeedback, marimba)));
    // Without such a voice, the one released longest ago, as before.
    fm.fm_note_on(2, 50, 100);
    EXPECT_EQ(voice_of(fm, 2, 50), piano);
}

// A note never restarts a voice whose last note still rings while another
// voice is free: the chip would restart the phase at a high envelope (a step
// in the output) and the release would be lost. Once the release is over,
// the voice that holds the instrument is taken again, with no reload.
struct RingCase {
    const char* what;
    // The case names fit a clock of about 18.2 ticks a second, the PC's timer rate: 10 ticks are
    // 0.55 s, 37 are 2.0 s and 55 are 3.0 s.
    uint64_t later; // ticks between the note-off and the next note-on
    uint8_t program;
    bool same_voice;
};

class ReleaseRings : public Fixture, public ::testing::WithParamInterface<RingCase> {};

TEST_P(ReleaseRings, AVoiceIsRestartedOnlyOnceItsReleaseIsOver)
{
    const RingCase& c = GetParam();
    fm.fm_program_change(0, c.program);
    fm.fm_note_on(0, 60, 127);
    const int v = voice_of(fm, 0, 60);
    ticks += 3;
    fm.fm_note_off(0, 60, 0);
    ticks += c.later;
    card.clear();
    // The same program plays again, so voice v would need no reload. Eight other voices are free,
    // and the driver should turn to one of them for as long as v still rings.
    fm.fm_note_on(0, 62, 127);
    const int w = voice_of(fm, 0, 62);
    ASSERT_GE(w, 0);
    EXPECT_EQ(w == v, c.same_voice) << "voice " << v << " then " << w;
    if (w == v) {
        EXPECT_FALSE(card.wrote(opl::reg(opl::kFeedback, w))); // the instrument stayed
    }
}

// Bass: release rate 8, about 0.2 s; marimba and harp rates 6 and 5.
INSTANTIATE_TEST_SUITE_P(Cases, ReleaseRings,
                         ::testing::Values(RingCase{"SameTick", 0, 7, false}, RingCase{"BassNextTick", 1, 7, false},
                                           RingCase{"BassAfterAHalfSecond", 10, 7, true},
                                           RingCase{"HarpAfterAHalfSecond", 10, 13, false},
                                           RingCase{"HarpAfterThreeSeconds", 55, 13, true},
                                           RingCase{"MarimbaAfterTwoSeconds", 37, 9, true}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(Fixture, WithEveryFreeVoiceRingingTheOneFadedFurthestIsTaken)
{
    fm.fm_program_change(0, 13); // harp: rings long
    fm.fm_program_change(1, 9); // marimba
    for (uint8_t i = 0; i < 9; ++i)
        fm.fm_note_on(0, static_cast<uint8_t>(50 + i), 127);
    // Note 53 is the fourth one started and so has voice 3. It is released 4 ticks before the
    // rest, which leaves it further into its release than the others when the new note comes.
    fm.fm_note_off(0, 53, 0);
    const int first = 3;
    // Checks the numbering through note 54, as 53 is already released and voice_of would give -1
    // for it.
    ASSERT_EQ(voice_of(fm, 0, 54), 4);
    ticks += 4;
    for (uint8_t i = 0; i < 9; ++i)
        if (i != 3)
            fm.fm_note_off(0, static_cast<uint8_t>(50 + i), 0);
    // All nine ring; the first released is furthest gone, even for another
    // instrument than the one it holds.
    fm.fm_note_on(1, 70, 127);
    EXPECT_EQ(voice_of(fm, 1, 70), first);
}

// Registers the chip already holds are not written again: what each note-on
// writes, by what the voice held before.
struct WriteCase {
    const char* what;
    uint8_t velocity_before; // 0: the voice never played on this channel
    uint8_t note_before;
    uint8_t velocity;
    uint8_t note;
    std::vector<uint8_t> regs; // kinds written, in order (A0h, B0h, 40h levels)
};

class NoteOnWrites : public Fixture, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(NoteOnWrites, OnlyWhatChanged)
{
    const WriteCase& c = GetParam();
    fm.fm_program_change(0, 5); // flute: not additive, one level
    // Loads the flute into a voice and leaves its pitch and level there, so that the second
    // note-on can be measured against known contents.
    fm.fm_note_on(0, c.note_before, c.velocity_before);
    fm.fm_note_off(0, c.note_before, 0);
    ticks += 100; // its release is over: the voice is taken again
    card.clear();
    fm.fm_note_on(0, c.note, c.velocity);
    const int v = voice_of(fm, 0, c.note);
    ASSERT_GE(v, 0);
    std::vector<uint8_t> kinds;
    // Folds each register to its group so that the result does not depend on the voice. Operator
    // registers spread over 0x16 addresses and need the wider mask: 0x53 & 0xE0 is 0x40, while a
    // channel register such as 0xB3 becomes 0xB0.
    for (const RegWrite& w : card.log)
        kinds.push_back(w.reg >= 0xA0 ? uint8_t(w.reg & 0xF0) : uint8_t(w.reg & 0xE0));
    EXPECT_EQ(kinds, c.regs);
    // And the chip holds the whole note as if everything had been written.
    const FmInstrument& ins = kFmBank[5];
    EXPECT_EQ(card.regs[opl::reg(opl::kCharacter, opl::carrier(v))], ins.car.character);
    EXPECT_EQ(card.regs[opl::reg(opl::kFeedback, v)], ins.feedback_connection);
    EXPECT_TRUE(keyed(card, v));
}

// The key register is in every list because each note needs its key-on. Notes 60, 61 and 62 all
// lie in block 3, with fnums of about 690, 731 and 774, so a new note changes the low byte at 0xA0
// as well.
INSTANTIATE_TEST_SUITE_P(Cases, NoteOnWrites,
                         ::testing::Values(WriteCase{"SameNoteAndVelocity", 100, 60, 100, 60, {0xB0}},
                                           WriteCase{"OtherVelocity", 100, 60, 50, 60, {0x40, 0xB0}},
                                           WriteCase{"OtherNoteSameBlock", 100, 60, 100, 61, {0xA0, 0xB0}},
                                           WriteCase{"OtherNoteAndVelocity", 100, 60, 64, 62, {0x40, 0xA0, 0xB0}}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(Fixture, ANewInstrumentIsLoadedWithoutItsLevelTwice)
{
    fm.fm_program_change(0, 5);
    card.clear();
    fm.fm_note_on(0, 60, 100);
    const int v = voice_of(fm, 0, 60);
    int level_writes = 0;
    // Counts writes to the carrier's level: a load that first wrote the bank's level and then the
    // one with velocity would give 2.
    for (const RegWrite& w : card.log)
        level_writes += w.reg == opl::reg(opl::kLevel, opl::carrier(v));
    EXPECT_EQ(level_writes, 1); // the velocity's level only
    // Shows that the instrument really was loaded, so the single level write does not come from a
    // skipped load.
    EXPECT_TRUE(card.wrote(opl::reg(opl::kAttackDecay, opl::carrier(v))));
}

TEST_F(Fixture, AllNotesOffWithNothingSoundingWritesNothing)
{
    fm.fm_note_on(0, 60, 100);
    fm.fm_all_notes_off();
    card.clear();
    fm.fm_all_notes_off();
    EXPECT_TRUE(card.log.empty());
}

TEST_F(Fixture, InitWritesEverythingAgainWhateverTheDriverWroteBefore)
{
    card.clear();
    // The fixture has already run init once, so the chip holds these values before both runs
    // compared here. Equal log sizes show that init does not skip registers it believes to be up
    // to date.
    fm.fm_init(0x220);
    const size_t first = card.log.size();
    card.clear();
    fm.fm_init(0x220);
    EXPECT_EQ(card.log.size(), first);
    EXPECT_TRUE(card.wrote(opl::kTest));
}

// --- busy flag and the two entries -------------------------------------------

TEST_F(Fixture, ACallArrivingInsideTheDriverIsRefusedAndDoesNothing)
{
    uint16_t nested = 0;
    int nested_calls = 0;
    // The fake calls this from inside port_write, while the driver is still busy with the outer
    // note. Only the first value written makes the nested call; later ones just raise the counter.
    card.on_value = [&](uint8_t, uint8_t) {
        if (nested_calls++ == 0)
            nested = fm.fm_note_on(5, 72, 100);
    };
    // The outer call must finish as usual: it returns 0, and its note is the only one keyed.
    EXPECT_EQ(fm.fm_note_on(0, 60, 100), 0);
    EXPECT_EQ(nested, FmDriver::kRefused);
    EXPECT_EQ(voice_of(fm, 5, 72), -1);
    EXPECT_EQ(keyed_count(card), 1);

    // Every entry refuses while another call is inside.
    const std::function<uint16_t()> calls[] = {
        [&] { return fm.fm_init(0x220); },          [&] { return fm.fm_reset(); },
        [&] { return fm.fm_all_notes_off(); },      [&] { return fm.fm_note_off(0, 60, 0); },
        [&] { return fm.fm_program_change(0, 3); }, [&] { return fm.fm_control(1, 0); },
        [&] { return fm.fm_midi(0xB0, 103, 1); },   [&] { return fm.fm_midi(0x90, 61, 100); },
    };
    for (const auto& call : calls) {
        nested_calls = 0;
        card.on_value = [&](uint8_t, uint8_t) {
            if (nested_calls++ == 0)
                nested = call();
        };
        fm.fm_all_notes_off();
        EXPECT_EQ(nested, FmDriver::kRefused);
    }
    // The callback holds a reference to the loop's call, which is gone after the loop, so it is
    // removed before the next note-on writes to the port.
    card.on_value = nullptr;
    EXPECT_EQ(fm.state().program[0], 0);
    EXPECT_EQ(fm.fm_note_on(0, 62, 100), 0); // free again afterwards
}

struct ControlCase {
    uint16_t code;
    uint16_t result;
    friend void PrintTo(const ControlCase& c, std::ostream* os) { *os << "code " << c.code; }
};

class Control : public Fixture, public ::testing::WithParamInterface<ControlCase> {};

TEST_P(Control, CodesAboveThreeAreRefused)
{
    // The second argument matters to code 0, which takes it as the base port; 0x220 leads to the
    // address pair that the fixture's card answers.
    EXPECT_EQ(fm.fm_control(GetParam().code, 0x220), GetParam().result);
}

// 3 is the last code accepted and 4 the first refused, so these two cases hold the boundary.
INSTANTIATE_TEST_SUITE_P(Codes, Control,
                         ::testing::Values(ControlCase{0, 0}, ControlCase{1, 0}, ControlCase{2, 0}, ControlCase{3, 0},
                                           ControlCase{4, 0xFFFF}, ControlCase{0xFFFF, 0xFFFF}));

TEST_F(Fixture, ControlCodesReachTheirOperations)
{
    fm.fm_note_on(0, 60, 100);
    // Code 2 silences all notes, code 3 resets the driver and code 0 initialises it at the port
    // given as argument.
    fm.fm_control(2, 0);
    EXPECT_EQ(keyed_count(card), 0);
    fm.fm_program_change(0, 7);
    fm.fm_control(3, 0);
    EXPECT_EQ(fm.state().program[0], 0);
    card.clear();
    fm.fm_control(1, 5); // bank select: accepted, nothing changes
    EXPECT_TRUE(card.log.empty());
    // A second fake at the new address takes the bus before code 0 runs, so that the init writes
    // have a chip to reach: base 0x240 plus 8 is 0x248.
    FakeOplPort other(0x248);
    fm.fm_control(0, 0x240);
    EXPECT_EQ(fm.state().reg_port, 0x248);
    EXPECT_EQ(other.regs[opl::kTest], opl::kWaveSelectEnable);
}

TEST_F(Fixture, MidiEntryDispatchesChannelMessages)
{
    // The status byte holds the message in its high four bits and the channel in its low four, so
    // 0xC3 is a program change on channel 3. That channel had program 3 from SetUp, so 9 is a real
    // change.
    EXPECT_EQ(fm.fm_midi(0xC3, 9, 0), 0);
    EXPECT_EQ(fm.state().program[3], 9);
    EXPECT_EQ(fm.fm_midi(0x93, 60, 100), 0);
    const int v = voice_of(fm, 3, 60);
    ASSERT_GE(v, 0);
    EXPECT_EQ(fm.state().voice[v].loaded, 9);
    card.clear();
    EXPECT_EQ(fm.fm_midi(0xB3, 103, 127), 0); // rhythm mode: accepted, ignored
    EXPECT_EQ(fm.fm_midi(0xE3, 0, 64), 0); // pitch bend: not handled
    EXPECT_TRUE(card.log.empty());
    EXPECT_EQ(fm.fm_midi(0x83, 60, 0), 0);
    EXPECT_EQ(voice_of(fm, 3, 60), -1);
    EXPECT_EQ(fm.fm_midi(0x93, 62, 80), 0);
    // A note-on with velocity 0 must end the note through this entry as well, as MIDI senders
    // commonly use it in place of a note-off.
    EXPECT_EQ(fm.fm_midi(0x93, 62, 0), 0);
    EXPECT_EQ(keyed_count(card), 0);
}

// --- pitch -------------------------------------------------------------------

TEST(FmPitchTable, WithinTwoCentsOfEqualTemperamentFrom24To108)
{
    for (int n = 24; n <= 108; ++n) {
        const FmPitch p = kFmPitch.e[n];
        const double want = 440.0 * std::pow(2.0, (n - 69) / 12.0);
        // A cent is a hundredth of a semitone. Rounding an fnum of 512 by half a step is an error
        // of about 1.7 cents, and larger fnums err less, so 2 cents leaves room for rounding and
        // little else.
        const double cents = 1200.0 * std::log2(fm_pitch_hz(p) / want);
        EXPECT_LT(std::fabs(cents), 2.0) << "note " << n;
    }
}

TEST(FmPitchTable, UsesTheSmallestBlockThatFits)
{
    for (int n = 0; n < 128; ++n) {
        const FmPitch p = kFmPitch.e[n];
        ASSERT_LE(p.fnum, 1023) << n;
        ASSERT_LE(p.block, 7) << n;
        if (p.block > 0 && !(p.block == 7 && p.fnum == 1023)) {
            // An fnum below 512 could be doubled and still fit one block lower, with finer pitch
            // steps. Note 69 stays in block 4 because block 3 would need 1160, above the limit of
            // 1023.
            EXPECT_GE(p.fnum, 512) << "note " << n << " fits a lower block";
        }
    }
    EXPECT_EQ(kFmPitch.e[69].block, 4);
    EXPECT_EQ(kFmPitch.e[69].fnum, 580); // 440 * 2^16 / 49716
}

TEST(FmPitchTable, RisesWithTheNoteAndClampsAtTheTop)
{
    for (int n = 1; n < 128; ++n)
        EXPECT_GE(fm_pitch_hz(kFmPitch.e[n]), fm_pitch_hz(kFmPitch.e[n - 1])) << n;
    // Note 127 is about 12544 Hz, but block 7 with fnum 1023 reaches only about 6208 Hz. The top
    // of the table therefore repeats this pair, which is why the loop above accepts equal
    // neighbours.
    EXPECT_EQ(kFmPitch.e[127].fnum, 1023);
    EXPECT_EQ(kFmPitch.e[127].block, 7);
}

} // namespace
} // namespace lyrovane
