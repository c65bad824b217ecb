// The driver's replaceable bank: init, reset and program changes take the
// table the program set, and velocity scales its levels.
#include <gtest/gtest.h>

#include "sound/fm/fm_bank.h"
#include "sound/fm/fm_driver.h"
#include "tests/sound/fake_opl_port.h"

namespace lyrovane {
namespace {

using test::FakeOplPort;

// Register offset of each voice's modulator; its carrier sits 3 higher. Voice 4 has its modulator
// at 0x09 and its carrier at 0x0C.
constexpr uint8_t kMod[9] = {0x00, 0x01, 0x02, 0x08, 0x09, 0x0A, 0x10, 0x11, 0x12};

// The built-in bank with instruments 0 and 5 swapped for voices of our own.
struct OtherBank {
    FmInstrument ins[kFmBankSize];
    OtherBank()
    {
        for (int i = 0; i < kFmBankSize; ++i)
            ins[i] = kFmBank[i];
        ins[0] = {nullptr, {0x2A, 0x11, 0xE3, 0x45, 0x01}, {0x3B, 0x09, 0xD4, 0x56, 0x02}, 0x0D};
        ins[5] = {nullptr, {0x25, 0x15, 0xC5, 0x67, 0x03}, {0x36, 0x0A, 0xB6, 0x78, 0x01}, 0x07};
    }
};

// Compares the register image with an instrument for voice v. The level registers at 0x40 are left
// out because velocity may have changed them, so the tests check those themselves.
void expect_loaded(const FakeOplPort& p, int v, const FmInstrument& ins)
{
    const uint8_t m = kMod[v], c = uint8_t(kMod[v] + 3);
    EXPECT_EQ(p.regs[0x20 + m], ins.mod.character) << v;
    EXPECT_EQ(p.regs[0x60 + m], ins.mod.attack_decay) << v;
    EXPECT_EQ(p.regs[0x80 + m], ins.mod.sustain_release) << v;
    EXPECT_EQ(p.regs[0xE0 + m], ins.mod.wave) << v;
    EXPECT_EQ(p.regs[0x20 + c], ins.car.character) << v;
    EXPECT_EQ(p.regs[0x60 + c], ins.car.attack_decay) << v;
    EXPECT_EQ(p.regs[0x80 + c], ins.car.sustain_release) << v;
    EXPECT_EQ(p.regs[0xE0 + c], ins.car.wave) << v;
    EXPECT_EQ(p.regs[0xC0 + v], ins.feedback_connection) << v;
}

TEST(FmDriverBank, InitAndResetLoadInstrumentZeroOfTheBankSet)
{
    const OtherBank bank;
    FakeOplPort port(0x228);
    FmDriver d;
    // The bank is set before fm_init, because init already loads instrument 0 into all the voices.
    // It is declared before the driver and so outlives it.
    d.set_bank(bank.ins);
    d.fm_init(0x220);
    for (int v = 0; v < FmDriver::kVoices; ++v) {
        expect_loaded(port, v, bank.ins[0]);
        EXPECT_EQ(port.regs[0x40 + kMod[v] + 3], bank.ins[0].car.level) << v;
    }
    d.fm_note_on(0, 60, 127);
    // Spoils voice 0's modulator in the chip image behind the driver's back, so the check below
    // passes only if reset really writes the register again.
    port.regs[0x20] = 0;
    d.fm_reset();
    for (int v = 0; v < FmDriver::kVoices; ++v)
        expect_loaded(port, v, bank.ins[0]);
}

TEST(FmDriverBank, ProgramChangesPickFromTheBankSetWithVelocityOnItsLevels)
{
    const OtherBank bank;
    FakeOplPort port(0x228);
    FmDriver d;
    d.set_bank(bank.ins);
    d.fm_init(0x220);
    d.fm_program_change(3, 5 + 16); // masked into the bank
    d.fm_note_on(3, 60, 127);
    expect_loaded(port, 0, bank.ins[5]);
    EXPECT_EQ(port.regs[0x43], bank.ins[5].car.level) << "full velocity adds nothing";
    // The first note still sounds on voice 0, so this one goes to voice 1, whose carrier level is
    // register 0x44.
    d.fm_note_on(3, 64, 40);
    expect_loaded(port, 1, bank.ins[5]);
    // The low six bits attenuate, so a larger number is quieter; the top two bits hold key scaling
    // and must not take part in the sum.
    EXPECT_GT(port.regs[0x44] & 0x3F, bank.ins[5].car.level & 0x3F) << "a softer note sits lower";
    EXPECT_EQ(port.regs[0x44] & 0xC0, bank.ins[5].car.level & 0xC0) << "key scaling kept";
    // Channel 1 still plays the built-in instrument 1.
    d.fm_note_on(1, 50, 127);
    // Channel 1 starts on program 1, which OtherBank copied unchanged, and voices 0 and 1 are
    // busy.
    expect_loaded(port, 2, kFmBank[1]);
}

} // namespace
} // namespace lyrovane
