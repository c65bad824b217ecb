// The wiring every program shares: a MusicSystem loads the user's bank and
// the chip's register writes carry the chosen voice.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "host/card/opl_write_sink.h"
#include "sound/fm/bank_files.h"
#include "sound/live/music_system.h"
#include "tests/support/scratch_dir.h"

namespace lyrovane {
namespace {

struct Recorder : OplWriteSink {
    // Keeps the last value written to each register, so a check sees the chip's state at the end
    // and not the order of writes.
    std::map<uint8_t, uint8_t> regs;
    void opl_write(uint64_t, uint8_t reg, uint8_t value) override { regs[reg] = value; }
};

// Distinct bytes, none of them a built-in voice's.
const uint8_t kMine[11] = {0x2A, 0x33, 0x15, 0x07, 0xC3, 0xB4, 0x57, 0x68, 0x01, 0x02, 0x0D};

class BankWiring : public testing::Test {
protected:
    void SetUp() override
    {
        dir_ = scratch_.path();
        ASSERT_FALSE(dir_.empty());
        // Layout used here: a four-byte signature, the name from byte 4, and the eleven voice
        // bytes from byte 36. The zero fill ends the name.
        std::vector<uint8_t> f(kSbiSize, 0);
        std::memcpy(f.data(), "SBI\x1A", 4);
        std::memcpy(f.data() + 4, "mine", 4);
        std::memcpy(f.data() + 36, kMine, 11);
        // The unnamed stream is closed at the end of the statement, so the file is complete before
        // a test reads it. Its upper-case name differs from the "mine.sbi" in the bank text, so
        // the lookup has to ignore case.
        std::ofstream(dir_ + "/MINE.SBI", std::ios::binary).write(reinterpret_cast<const char*>(f.data()), f.size());
    }
    void TearDown() override { ::unsetenv("LYROVANE_BANK"); }
    void use_bank(const std::string& text)
    {
        // Closed at the end of this statement too, before the variable points at the file. The
        // voice files named in the text lie in the same directory.
        std::ofstream(dir_ + "/test.bank") << text;
        ::setenv("LYROVANE_BANK", (dir_ + "/test.bank").c_str(), 1);
    }
    // The registers after one note on channel 14 of a fresh system.
    Recorder play_channel_14(MusicSystemOptions mo)
    {
        // Declared before the system that gets its address, so it is destroyed after it.
        Recorder rec;
        MusicSystem sys(mo);
        sys.set_extra_sink(&rec);
        sys.driver().fm_init(0x220);
        sys.driver().fm_note_on(14, 60, 127);
        int16_t out[64];
        sys.render(out, 64);
        return rec;
    }
    ::lyrovane::test::ScratchDir scratch_{"lyrovane_wiring"};
    std::string dir_;
};

// Voice 0 takes the first note: modulator slot 0, carrier slot 3.
void expect_voice(const Recorder& r, const FmInstrument& ins)
{
    // A modulator register plus 3 is the carrier's: 0x20 and 0x23, 0x40 and 0x43. 0xC0 serves the
    // whole voice and so stands alone.
    const std::pair<uint8_t, uint8_t> want[] = {{0x20, ins.mod.character},
                                                {0x40, ins.mod.level},
                                                {0x60, ins.mod.attack_decay},
                                                {0x80, ins.mod.sustain_release},
                                                {0xE0, ins.mod.wave},
                                                {0x23, ins.car.character},
                                                {0x43, ins.car.level},
                                                {0x63, ins.car.attack_decay},
                                                {0x83, ins.car.sustain_release},
                                                {0xE3, ins.car.wave},
                                                {0xC0, ins.feedback_connection}};
    for (const auto& [reg, value] : want) {
        // Stops at a register never written. Otherwise at() below would throw and the message
        // would not name the register.
        ASSERT_TRUE(r.regs.count(reg)) << std::hex << int(reg);
        EXPECT_EQ(r.regs.at(reg), value) << "register " << std::hex << int(reg);
    }
}

TEST_F(BankWiring, TheUsersSbiReplacesInstrument14InTheRegisterWrites)
{
    use_bank("# mine for the composer's voice\n14 mine.sbi\n");
    testing::internal::CaptureStderr();
    const Recorder r = play_channel_14({});
    // A bank that loads without trouble must print nothing.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    FmInstrument mine{};
    // The file's bytes alternate between the two operators, even indexes for the modulator and odd
    // ones for the carrier: 0x2A goes to register 0x20 and 0x33 to 0x23. The eleventh byte is the
    // feedback and connection.
    mine.mod = {kMine[0], kMine[2], kMine[4], kMine[6], kMine[8]};
    mine.car = {kMine[1], kMine[3], kMine[5], kMine[7], kMine[9]};
    mine.feedback_connection = kMine[10];
    expect_voice(r, mine);
}

TEST_F(BankWiring, WithoutABankTheBuiltInVoicePlays)
{
    const Recorder r = play_channel_14({});
    expect_voice(r, kFmBank[14]);
}

TEST_F(BankWiring, ABadLineWarnsOnceUnderTheProgramsNameAndKeepsTheBuiltInVoice)
{
    // No file of that name was made in the directory. It is the bank's first line, hence the ":1:"
    // in the message.
    use_bank("14 missing.sbi\n");
    MusicSystemOptions mo;
    mo.program = "lyrovane-composer";
    testing::internal::CaptureStderr();
    const Recorder r = play_channel_14(mo);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "lyrovane-composer: " + dir_
                  + "/test.bank:1: missing.sbi: no such file; instrument 14 keeps its built-in voice\n");
    expect_voice(r, kFmBank[14]);

    // The same bank line is still bad, so the silence comes from the option alone.
    mo.quiet = true;
    testing::internal::CaptureStderr();
    play_channel_14(mo);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "quiet";
}

TEST_F(BankWiring, ABankGivenIsPlayedAsItIs)
{
    use_bank("14 mine.sbi\n"); // not looked at
    LoadedBank given;
    // Instrument 14 gets built-in voice 2, so the result differs from what either the user's file
    // or the default bank would give.
    given.voice[14] = kFmBank[2];
    MusicSystemOptions mo;
    // The system is handed a pointer, and given outlives the playing inside play_channel_14.
    mo.bank = &given;
    const Recorder r = play_channel_14(mo);
    expect_voice(r, kFmBank[2]);
}

} // namespace
} // namespace lyrovane
