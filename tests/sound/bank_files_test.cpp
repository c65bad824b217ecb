/*
 * Checks the byte-level readers and writers for SBI files, IBK banks and single 16-byte voice
 * records. Most cases start from a valid image, made by sbi() or builtin_ibk(), and spoil it with
 * with() or resized(), so that a refusal has one known cause. An IBK is read in two steps:
 * read_ibk checks the file's frame and names, then ibk_voice checks a record when it is taken. A
 * refusal must give a reason, and the tables also check that the caller's output is left as it
 * was.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "sound/fm/bank_files.h"
#include "sound/fm/fm_bank.h"

namespace lyrovane {
namespace {

// The 11 register bytes in file order, each one distinct so a byte that
// lands in the wrong register shows.
const uint8_t kRegs[11] = {0x21, 0x31, 0x4E, 0x04, 0xF4, 0xF2, 0xA5, 0xF6, 0x01, 0x02, 0x06};

// Offsets are 0 for the magic, 4 for the 32-byte name, and 36 to 46 for the registers. A size
// below 47 therefore cuts into the registers, and 47 to 51 only shortens the reserved tail.
std::vector<uint8_t> sbi(const char* name = "test voice", const uint8_t* regs = kRegs, size_t size = kSbiSize)
{
    // Made at its full length first and only ever cut: GCC 12 at -O3 falsely
    // reads a growing resize here as a copy out of bounds.
    std::vector<uint8_t> f(std::max(size, kSbiSize), 0xEE); // reserved bytes, when longer, are not looked at
    std::fill(f.begin(), f.begin() + kSbiSize, 0);
    std::memcpy(f.data(), "SBI\x1A", 4);
    // The name is copied without its NUL; the zero fill supplies it for names shorter than the
    // field.
    std::memcpy(f.data() + 4, name, std::min<size_t>(std::strlen(name), kSbiNameSize));
    std::memcpy(f.data() + 36, regs, 11);
    f.resize(size);
    return f;
}

// Works on a copy, so calls can be nested to change several bytes. The offset must lie inside the
// file.
std::vector<uint8_t> with(std::vector<uint8_t> f, size_t at, uint8_t v)
{
    f[at] = v;
    return f;
}

// The file interleaves the operators, modulator first: 0x21 and 0x31 are the two character bytes,
// 0x4E and 0x04 the two levels, and so on, with the feedback and connection byte last.
TEST(SbiReader, PutsEachByteInItsRegister)
{
    const std::vector<uint8_t> f = sbi();
    FileVoice v;
    std::string why;
    ASSERT_TRUE(read_sbi(f.data(), f.size(), v, why)) << why;
    EXPECT_STREQ(v.name, "test voice");
    const FmOperator mod{0x21, 0x4E, 0xF4, 0xA5, 0x01}, car{0x31, 0x04, 0xF2, 0xF6, 0x02};
    EXPECT_EQ(v.ins.mod.character, mod.character);
    EXPECT_EQ(v.ins.mod.level, mod.level);
    EXPECT_EQ(v.ins.mod.attack_decay, mod.attack_decay);
    EXPECT_EQ(v.ins.mod.sustain_release, mod.sustain_release);
    EXPECT_EQ(v.ins.mod.wave, mod.wave);
    EXPECT_EQ(v.ins.car.character, car.character);
    EXPECT_EQ(v.ins.car.level, car.level);
    EXPECT_EQ(v.ins.car.attack_decay, car.attack_decay);
    EXPECT_EQ(v.ins.car.sustain_release, car.sustain_release);
    EXPECT_EQ(v.ins.car.wave, car.wave);
    EXPECT_EQ(v.ins.feedback_connection, 0x06);
    // The name read from the file is kept in v.name, and the pointer inside the instrument stays
    // null.
    EXPECT_EQ(v.ins.name, nullptr);
}

struct SbiCase {
    const char* what;
    std::vector<uint8_t> file;
    const char* why; // null: accepted
};

void PrintTo(const SbiCase& c, std::ostream* os)
{
    *os << c.what;
}

std::string case_name(const char* what)
{
    std::string n;
    for (const char* p = what; *p; ++p)
        n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return n;
}

class SbiCases : public testing::TestWithParam<SbiCase> {};

TEST_P(SbiCases, AcceptsOrRefusesWithOneLine)
{
    const SbiCase& c = GetParam();
    FileVoice v;
    // A sentinel: a refused file must leave the voice as it was, so this text has to survive.
    std::strcpy(v.name, "untouched");
    std::string why;
    const bool ok = read_sbi(c.file.data(), c.file.size(), v, why);
    if (!c.why) {
        EXPECT_TRUE(ok) << why;
        return;
    }
    EXPECT_FALSE(ok);
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
    EXPECT_EQ(why.find('\n'), std::string::npos);
    EXPECT_STREQ(v.name, "untouched") << "a refused file changed the voice";
}

// Exactly 32 characters before the literal's own NUL, so copying 32 bytes fills the name field and
// leaves no terminator in it.
const uint8_t kFullName[] = "0123456789abcdef0123456789abcdef";

// Offsets 40 and 41 hold attack and decay for modulator and carrier, 44 and 45 the waveforms, 46
// the C0h byte. The attack rate is the high four bits, so 0x0F and 0x02 both mean attack 0. With
// bit 0 of C0h clear only the carrier is heard and it must attack; with it set both are heard, so
// one attacking operator is enough.
INSTANTIATE_TEST_SUITE_P(
    Table, SbiCases,
    testing::Values(SbiCase{"whole", sbi(), nullptr},
                    SbiCase{"reserved bytes cut to none", sbi("a", kRegs, kSbiShortestSize), nullptr},
                    SbiCase{"one reserved byte missing", sbi("a", kRegs, 51), nullptr},
                    SbiCase{"empty name", sbi(""), nullptr},
                    SbiCase{"OPL3 output bits in C0h", with(sbi(), 46, 0x3E), nullptr},
                    SbiCase{"empty file", {}, "not an SBI file"},
                    SbiCase{"IBK magic", with(sbi(), 0, 'I'), "not an SBI file"},
                    SbiCase{"1Dh for 1Ah", with(sbi(), 3, 0x1D), "not an SBI file"},
                    SbiCase{"magic only", sbi("a", kRegs, 4), "too short"},
                    SbiCase{"a register byte missing", sbi("a", kRegs, kSbiShortestSize - 1), "too short"},
                    SbiCase{"a byte too many", sbi("a", kRegs, kSbiSize + 1), "too long"},
                    SbiCase{"name without its NUL",
                            [] {
                                auto f = sbi();
                                std::memcpy(f.data() + 4, kFullName, 32);
                                return f;
                            }(),
                            "not NUL-ended"},
                    SbiCase{"OPL3 modulator waveform", with(sbi(), 44, 4), "modulator waveform 4 is an OPL3"},
                    SbiCase{"carrier waveform past any chip", with(sbi(), 45, 0x09), "carrier waveform 9 is not"},
                    SbiCase{"additive, only the modulator attacks", with(with(sbi(), 41, 0x02), 46, 0x01), nullptr},
                    SbiCase{"all registers zero", sbi("empty", std::vector<uint8_t>(11, 0).data()),
                            "the carrier's attack rate is 0"},
                    SbiCase{"carrier never attacks", with(sbi(), 41, 0x0F), "the carrier's attack rate is 0"},
                    SbiCase{"additive, neither attacks", with(with(with(sbi(), 41, 0x02), 40, 0x0F), 46, 0x01),
                            "both operators' attack rates are 0"},
                    SbiCase{"C0h bit 6", with(sbi(), 46, 0x41), "bits 6-7"},
                    SbiCase{"C0h bit 7", with(sbi(), 46, 0x80), "bits 6-7"}),
    [](const testing::TestParamInfo<SbiCase>& i) { return case_name(i.param.what); });

// Bits 4 and 5 are accepted but dropped: 0x3B is stored as 0x0B.
TEST(SbiReader, KeepsTheLowFourBitsOfC0h)
{
    const std::vector<uint8_t> f = with(sbi(), 46, 0x3B);
    FileVoice v;
    std::string why;
    ASSERT_TRUE(read_sbi(f.data(), f.size(), v, why));
    EXPECT_EQ(v.ins.feedback_connection, 0x0B);
}

TEST(SbiReader, ShortFileReadsNoReservedByteFromBeyondIt)
{
    // 47 bytes in a buffer of exactly 47: ASan sees any read past the end.
    const std::vector<uint8_t> whole = sbi("short", kRegs, kSbiShortestSize);
    // sbi() cuts a longer vector, which keeps its larger allocation. Copying the range allocates
    // afresh for 47 bytes, so that a read of byte 47 is out of bounds.
    std::vector<uint8_t> f(whole.begin(), whole.end());
    f.shrink_to_fit();
    FileVoice v;
    std::string why;
    ASSERT_TRUE(read_sbi(f.data(), f.size(), v, why)) << why;
    EXPECT_EQ(v.ins.feedback_connection, 0x06);
}

// A valid bank image with the sixteen built-in voices at the front; the tests below compare it or
// damage it.
std::vector<uint8_t> builtin_ibk()
{
    const char* names[kFmBankSize];
    for (int i = 0; i < kFmBankSize; ++i)
        names[i] = kFmBank[i].name;
    uint8_t out[kIbkSize];
    write_ibk(kFmBank, names, out);
    // Two pointers in the braces select the iterator-range constructor, so the whole array is
    // copied into the vector.
    return {out, out + kIbkSize};
}

// Leaves the name out, since a decoded voice and a built-in one can differ there while sounding
// the same.
bool same_registers(const FmInstrument& a, const FmInstrument& b)
{
    auto op = [](const FmOperator& x, const FmOperator& y) {
        return x.character == y.character && x.level == y.level && x.attack_decay == y.attack_decay
            && x.sustain_release == y.sustain_release && x.wave == y.wave;
    };
    return op(a.mod, b.mod) && op(a.car, b.car) && a.feedback_connection == b.feedback_connection;
}

TEST(IbkFile, BuiltInBankWrittenAndReadBackIsTheSame)
{
    const std::vector<uint8_t> f = builtin_ibk();
    // 4 + 128 * 16 + 128 * 9 = 3204.
    ASSERT_EQ(f.size(), 3204u);
    EXPECT_EQ(std::memcmp(f.data(), "IBK\x1A", 4), 0);
    IbkBank bank;
    std::string why;
    ASSERT_TRUE(read_ibk(f.data(), f.size(), bank, why)) << why;
    for (int i = 0; i < kFmBankSize; ++i) {
        FileVoice v;
        ASSERT_TRUE(ibk_voice(bank, i, v, why)) << why;
        EXPECT_TRUE(same_registers(v.ins, kFmBank[i])) << i;
        // Names are cut to the format's 8 characters.
        EXPECT_EQ(std::string(v.name), std::string(kFmBank[i].name).substr(0, 8)) << i;
    }
    // The records past the sixteen are empty, as are their names.
    for (size_t at = 4 + 16 * kVoiceRecordSize; at < 4 + 128 * kVoiceRecordSize; ++at)
        ASSERT_EQ(f[at], 0) << at;
    // Names start at 4 + 2048 = 2052 and the sixteen used ones take 144 bytes, so zeros are
    // expected from 2196 to the end.
    for (size_t at = 4 + 128 * kVoiceRecordSize + 16 * kIbkNameSize; at < f.size(); ++at)
        ASSERT_EQ(f[at], 0) << at;
}

struct IbkCase {
    const char* what;
    std::vector<uint8_t> file;
    const char* why;
};

void PrintTo(const IbkCase& c, std::ostream* os)
{
    *os << c.what;
}

class IbkCases : public testing::TestWithParam<IbkCase> {};

// The first name byte is set beforehand; it must still be there after the refusal, so the bank is
// not filled before the file has passed.
TEST_P(IbkCases, RefusesWithOneLine)
{
    const IbkCase& c = GetParam();
    IbkBank bank;
    bank.name[0][0] = 'u';
    std::string why;
    EXPECT_FALSE(read_ibk(c.file.data(), c.file.size(), bank, why));
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
    EXPECT_EQ(bank.name[0][0], 'u');
}

// Cuts the file, or lengthens it with zero bytes.
std::vector<uint8_t> resized(std::vector<uint8_t> f, size_t n)
{
    f.resize(n);
    return f;
}

INSTANTIATE_TEST_SUITE_P(
    Table, IbkCases,
    testing::Values(IbkCase{"empty", {}, "not an IBK file"},
                    IbkCase{"SBI magic", with(builtin_ibk(), 0, 'S'), "not an IBK file"},
                    IbkCase{"cut short", resized(builtin_ibk(), 3203), "too short for an IBK file (3203 bytes"},
                    IbkCase{"names missing", resized(builtin_ibk(), 4 + 2048), "too short"},
                    IbkCase{"a byte too many", resized(builtin_ibk(), 3205), "too long for an IBK file"},
                    IbkCase{"name 77 without its NUL",
                            [] {
                                auto f = builtin_ibk();
                                // Overwrites just the 9 bytes of name 77, from offset 2745 to
                                // 2753, leaving its neighbours valid, so the message must name the
                                // right instrument.
                                std::memset(f.data() + 4 + 2048 + 77 * 9, 'x', 9);
                                return f;
                            }(),
                            "name of instrument 77"}),
    [](const testing::TestParamInfo<IbkCase>& i) { return case_name(i.param.what); });

// One bad record does not spoil the file: read_ibk succeeds, record 2 can be taken and record 3 is
// refused. Indexes outside 0 to 127 are refused as well.
TEST(IbkFile, ARecordIsCheckedWhenTaken)
{
    std::vector<uint8_t> f = builtin_ibk();
    f[4 + 3 * kVoiceRecordSize + 9] = 6; // record 3: an OPL3 carrier waveform
    IbkBank bank;
    std::string why;
    ASSERT_TRUE(read_ibk(f.data(), f.size(), bank, why)) << why;
    FileVoice v;
    EXPECT_TRUE(ibk_voice(bank, 2, v, why));
    EXPECT_FALSE(ibk_voice(bank, 3, v, why));
    EXPECT_NE(why.find("instrument 3: carrier waveform 6"), std::string::npos) << why;
    EXPECT_FALSE(ibk_voice(bank, 16, v, why)) << "an empty record would play silence";
    EXPECT_NE(why.find("instrument 16: the carrier's attack rate is 0"), std::string::npos) << why;
    EXPECT_FALSE(ibk_voice(bank, 128, v, why));
    EXPECT_NE(why.find("0..127"), std::string::npos) << why;
    EXPECT_FALSE(ibk_voice(bank, -1, v, why));
}

// Tests the record coding alone, without the file around it. The target starts zeroed, so a
// register that decoding skipped would differ wherever the built-in value is not 0.
TEST(VoiceRecord, EncodeThenDecodeKeepsEveryRegister)
{
    for (int i = 0; i < kFmBankSize; ++i) {
        uint8_t r[kVoiceRecordSize];
        encode_voice_record(kFmBank[i], r);
        FmInstrument back{};
        std::string why;
        ASSERT_TRUE(decode_voice_record(r, back, why)) << why;
        EXPECT_TRUE(same_registers(back, kFmBank[i])) << i;
    }
}

} // namespace
} // namespace lyrovane
