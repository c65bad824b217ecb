/*
 * Checks how instrument bank descriptions and IBK files become a LoadedBank, and how the user's
 * bank is found. The parsing tests build SBI and IBK images in memory and serve them through
 * FakeFiles, so paths, sizes and read failures are under the test's control. A marker byte in the
 * modulator level travels from the made file to the loaded voice and shows which file or record
 * was taken. The UserBank tests use real files instead, in a scratch directory with its own
 * environment, because lookup depends on the current directory and on variables. Refused input
 * must leave built-in voices in place and give a message.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/scratch_dir.h"
#include <vector>

#include "sound/fm/bank_config.h"
#include "sound/fm/bank_files.h"
#include "sound/fm/fm_bank.h"

namespace lyrovane {
namespace {

using Bytes = std::vector<uint8_t>;

// A one-instrument file that the reader accepts by default. The marker is register byte 2, at
// offset 36 + 2 = 38, the modulator's level; mod_wave is register byte 8, at offset 44, and a
// value above 3 makes the file refused. The zero fill also ends the name with a NUL.
Bytes sbi(uint8_t marker, uint8_t mod_wave = 0)
{
    Bytes f(kSbiSize, 0);
    std::memcpy(f.data(), "SBI\x1A", 4);
    std::memcpy(f.data() + 4, "made here", 9);
    const uint8_t regs[11] = {0x01, 0x02, marker, 0x04, 0x55, 0x66, 0x07, 0x08, mod_wave, 0x01, 0x0C};
    std::memcpy(f.data() + 36, regs, 11);
    return f;
}

// Record k has modulator level k; record 9 an OPL3 modulator waveform.
Bytes ibk()
{
    // The layout is 4 bytes of magic, 128 records of 16 bytes, then 128 names of 9 bytes: 4 + 2048
    // + 1152 = 3204. Record k starts at 4 + k * 16 and its name at 2052 + k * 9.
    Bytes f(kIbkSize, 0);
    std::memcpy(f.data(), "IBK\x1A", 4);
    for (int k = 0; k < kIbkVoices; ++k) {
        f[4 + k * 16 + 2] = uint8_t(k);
        f[4 + k * 16 + 5] = 0xF2; // the carrier attacks
        // k < 128: "rec" and three digits at most, within the 9-byte name.
        const std::string name = "rec" + std::to_string(k);
        // The size + 1 copies the NUL too; "rec127" takes 7 of the 9 bytes.
        std::memcpy(f.data() + 4 + 2048 + k * 9, name.c_str(), name.size() + 1);
    }
    // Record 9 lies within the first sixteen, so a test that loads the whole file as a bank meets
    // it as well as one that names GM.IBK:9.
    f[4 + 9 * 16 + 8] = 5;
    return f;
}

// Taking the length from the string keeps a NUL inside the text, where a C string would stop.
Bytes text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

// Files in memory, as the checked reader would see them.
struct FakeFiles {
    std::map<std::string, Bytes> files;
    std::vector<std::string> dirs;
    // Each path requested, in order, including those that were not found, so a test can check how
    // a name was joined to its directory.
    std::vector<std::string> asked;

    // The reader holds a pointer to this object, so the FakeFiles must outlive it and stay where
    // it is.
    BankReader reader()
    {
        return [this](const std::string& path, uint8_t* buf, size_t cap, size_t& got) {
            asked.push_back(path);
            got = 0;
            for (const std::string& d : dirs)
                if (d == path)
                    return ReadStatus::is_directory;
            const auto it = files.find(path);
            if (it == files.end())
                return ReadStatus::not_found;
            // The full size is reported even when it exceeds cap, because the "too long" messages
            // quote it. The copy waits until after the cap check, so buf is not overrun.
            got = it->second.size();
            if (got > cap)
                return ReadStatus::too_large;
            std::memcpy(buf, it->second.data(), got);
            return ReadStatus::ok;
        };
    }
};

// Shared files under /b, the directory the line tests pass for relative names. Alongside the good
// ones there is one for each refusal: a bad waveform, 20 bytes, 5000 bytes, plain text and a
// directory. /abs/X.SBI lies outside /b to show that an absolute path is used as it is.
FakeFiles instrument_files()
{
    FakeFiles f;
    f.files["/b/VIBES.SBI"] = sbi(0x33);
    f.files["/abs/X.SBI"] = sbi(0x44);
    f.files["/b/GM.IBK"] = ibk();
    f.files["/b/BAD.SBI"] = sbi(0x33, 5);
    Bytes short_one = sbi(0x33);
    short_one.resize(20);
    f.files["/b/SHORT.SBI"] = short_one;
    Bytes big = sbi(0x33);
    big.resize(5000);
    f.files["/b/BIG.SBI"] = big;
    f.files["/b/TEXT.SBI"] = text("14 VIBES.SBI\n");
    f.dirs.push_back("/b/sub");
    return f;
}

struct LineCase {
    const char* what;
    std::string text;
    int slot; // the instrument that changes; -1 none
    int builtin; // its built-in voice, or -1 when from a file
    uint8_t mod_level; // from a file: the marker in its modulator level
    const char* message; // the one message, starting "x.bank:LINE: "; null none
};

// GoogleTest finds this by its name and prints a failing case by its label instead of dumping the
// struct's bytes.
void PrintTo(const LineCase& c, std::ostream* os)
{
    *os << c.what;
}

// GoogleTest allows only letters, digits and underscores in a parameter's name, so "bad line"
// becomes "bad_line". Two labels that differ only in punctuation would collide, and names within a
// suite must be unique.
std::string case_name(const char* what)
{
    std::string n;
    for (const char* p = what; *p; ++p)
        n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return n;
}

class BankLines : public testing::TestWithParam<LineCase> {};

// Each row is parsed into a fresh bank, then checked three ways: the messages, the instruments
// that must stay as they were, and the one that may change.
TEST_P(BankLines, TakeTheVoiceOrWarnOnce)
{
    const LineCase& c = GetParam();
    FakeFiles files = instrument_files();
    LoadedBank bank;
    parse_bank_description(c.text.data(), c.text.size(), "x.bank", "/b", files.reader(), bank);
    if (c.message) {
        ASSERT_EQ(bank.messages.size(), 1u) << c.what;
        EXPECT_NE(bank.messages[0].find(c.message), std::string::npos) << bank.messages[0];
        // Text from the description is quoted in messages, so a control byte in it must have been
        // replaced. The cast matters because iscntrl is undefined for negative char values.
        for (const char ch : bank.messages[0])
            EXPECT_FALSE(std::iscntrl(static_cast<unsigned char>(ch))) << "control byte in " << bank.messages[0];
    } else {
        // The streamed messages[0] is evaluated only when the check fails, that is when there is
        // at least one message.
        EXPECT_TRUE(bank.messages.empty()) << bank.messages[0];
    }
    // With slot -1 nothing is skipped, so a refused line must leave all the instruments built-in.
    for (int i = 0; i < kFmBankSize; ++i) {
        if (i == c.slot)
            continue;
        EXPECT_EQ(bank.builtin[i], i) << "instrument " << i << " changed";
        EXPECT_EQ(bank.voice[i].car.level, kFmBank[i].car.level) << i;
    }
    if (c.slot < 0)
        return;
    // A builtin of -1 marks a voice taken from a file; then the marker in the modulator level
    // tells which one.
    EXPECT_EQ(bank.builtin[c.slot], c.builtin);
    if (c.builtin >= 0) {
        EXPECT_EQ(bank.voice[c.slot].mod.level, kFmBank[c.builtin].mod.level);
    } else {
        EXPECT_EQ(bank.voice[c.slot].mod.level, c.mod_level);
    }
}

// Messages are matched as substrings, so a row gives only the part that matters to it. The NUL row
// passes its length, 6 + 1 + 6 = 13, since a plain literal would end at the NUL. The last two rows
// fix the rule for repeats: the first line that succeeds claims the instrument, and a line that
// failed claims nothing.
const LineCase kLineCases[] = {
    {"sbi", "14 VIBES.SBI\n", 14, -1, 0x33, nullptr},
    {"ibk record, blanks and a comment", "  3\tGM.IBK:5   # the fifth\n", 3, -1, 5, nullptr},
    {"builtin", "0 builtin:13", 0, 13, 0, nullptr},
    {"builtin in capitals", "7 BUILTIN:2", 7, 2, 0, nullptr},
    {"absolute path", "2 /abs/X.SBI", 2, -1, 0x44, nullptr},
    {"CRLF", "15 VIBES.SBI\r\n", 15, -1, 0x33, nullptr},
    {"leading zero", "014 VIBES.SBI", 14, -1, 0x33, nullptr},
    {"comments and blank lines only", "# nothing\n\n   \n\t# still nothing\n", -1, 0, 0, nullptr},
    {"out of range", "16 VIBES.SBI", -1, 0, 0, "x.bank:1: instrument 16 is not one of 0..15"},
    {"huge number", "99999999999999999999 VIBES.SBI", -1, 0, 0, "is not one of 0..15"},
    {"no number", "x VIBES.SBI", -1, 0, 0, "x.bank:1: expected"},
    {"negative", "-1 VIBES.SBI", -1, 0, 0, "expected"},
    {"number only", "\n14", -1, 0, 0, "x.bank:2: expected"},
    {"number only with a comment", "14 # VIBES.SBI", -1, 0, 0, "expected"},
    {"missing file", "14 MISSING.SBI", -1, 0, 0,
     "x.bank:1: MISSING.SBI: no such file; instrument 14 keeps its built-in voice"},
    {"directory", "14 sub", -1, 0, 0, "sub: is a directory"},
    {"short sbi", "14 SHORT.SBI", -1, 0, 0, "SHORT.SBI: too short for an SBI file (20 bytes"},
    {"bad waveform", "14 BAD.SBI", -1, 0, 0, "modulator waveform 5 is an OPL3 waveform"},
    {"huge file", "14 BIG.SBI", -1, 0, 0, "too long for an SBI or IBK file (5000 bytes)"},
    {"text file", "14 TEXT.SBI", -1, 0, 0, "TEXT.SBI: not an SBI file"},
    {"ibk without index", "14 GM.IBK", -1, 0, 0, "GM.IBK is a bank of 128 instruments: name one as GM.IBK:INDEX"},
    {"ibk index too big", "14 GM.IBK:128", -1, 0, 0, "index 128 is not one of 0..127"},
    {"bad ibk record", "14 GM.IBK:9", -1, 0, 0, "GM.IBK: instrument 9: modulator waveform 5"},
    {"index on an sbi", "14 VIBES.SBI:3", -1, 0, 0, "VIBES.SBI is one instrument (SBI)"},
    {"index on a text", "14 TEXT.SBI:3", -1, 0, 0, "TEXT.SBI: not an IBK file"},
    {"builtin out of range", "14 builtin:16", -1, 0, 0, "builtin:16 is not a built-in voice (0..15)"},
    {"builtin not a number", "14 builtin:x", -1, 0, 0, "builtin:x is not a built-in voice"},
    {"NUL in a line", std::string("14 VIB\0ES.SBI", 13), -1, 0, 0, "x.bank:1: the line holds a NUL byte"},
    {"escape codes in a name", "14 \x1b[31mred.SBI", -1, 0, 0, "?[31mred.SBI: no such file"},
    {"set twice: the first stays", "14 VIBES.SBI\n14 builtin:2", 14, -1, 0x33,
     "x.bank:2: instrument 14 is already set on line 1"},
    {"a bad line does not count as set", "14 MISSING.SBI\n14 builtin:2", 14, 2, 0, "x.bank:1: MISSING.SBI"},
};

INSTANTIATE_TEST_SUITE_P(Table, BankLines, testing::ValuesIn(kLineCases),
                         [](const testing::TestParamInfo<LineCase>& i) { return case_name(i.param.what); });

// Messages are capped but parsing is not: the good line comes after all 40 bad ones and must still
// take effect.
TEST(BankDescription, ManyBadLinesGiveABoundedNumberOfMessages)
{
    std::string t;
    for (int i = 0; i < 40; ++i)
        t += "junk\n";
    t += "14 VIBES.SBI\n";
    FakeFiles files = instrument_files();
    LoadedBank bank;
    parse_bank_description(t.data(), t.size(), "x.bank", "/b", files.reader(), bank);
    // The extra message is the summary. With 40 bad lines and 24 not shown, 16 are listed one by
    // one.
    ASSERT_EQ(bank.messages.size(), kMaxBankMessages + 1);
    EXPECT_EQ(bank.messages.back(), "x.bank: 24 more bad lines not shown");
    EXPECT_EQ(bank.builtin[14], -1) << "a good line after the bad ones still counts";
}

// A relative name is resolved against the description's own directory, while from keeps the name
// as it was written.
TEST(BankDescription, FileNamesAreTakenBesideTheDescription)
{
    FakeFiles files = instrument_files();
    files.files["/b/my.bank"] = text("14 VIBES.SBI\n");
    LoadedBank bank;
    ASSERT_TRUE(load_bank_file("/b/my.bank", bank, files.reader()));
    EXPECT_TRUE(bank.messages.empty());
    EXPECT_EQ(bank.builtin[14], -1);
    EXPECT_EQ(bank.from[14], "VIBES.SBI");
    EXPECT_EQ(bank.path, "/b/my.bank");
    // The first read is the description itself, the second the SBI it names.
    ASSERT_EQ(files.asked.size(), 2u);
    EXPECT_EQ(files.asked[1], "/b/VIBES.SBI");
}

// One whole file given as /b/my.bank. The failed flag separates a file refused outright from one
// that loads with a warning.
struct FileCase {
    const char* what;
    Bytes file; // empty with no entry: missing
    bool failed;
    const char* message;
};

void PrintTo(const FileCase& c, std::ostream* os)
{
    *os << c.what;
}

class BankFiles : public testing::TestWithParam<FileCase> {};

// Every row gives exactly one message. A refused file must also replace no voice at all, not even
// those read before the fault.
TEST_P(BankFiles, AFileThatCannotBeTakenChangesNothing)
{
    const FileCase& c = GetParam();
    FakeFiles files = instrument_files();
    if (!c.file.empty())
        files.files["/b/my.bank"] = c.file;
    LoadedBank bank;
    EXPECT_EQ(load_bank_file("/b/my.bank", bank, files.reader()), !c.failed);
    EXPECT_EQ(bank.failed, c.failed);
    ASSERT_EQ(bank.messages.size(), 1u);
    EXPECT_NE(bank.messages[0].find(c.message), std::string::npos) << bank.messages[0];
    if (c.failed) {
        EXPECT_EQ(bank.replaced(), 0);
    }
}

// One byte over the limit, 65536 + 1. The content is a single comment line, so its length is the
// only reason to refuse it.
Bytes huge_description()
{
    Bytes b(kMaxBankDescription + 1, '#');
    return b;
}

INSTANTIATE_TEST_SUITE_P(
    Table, BankFiles,
    testing::Values(FileCase{"missing", {}, true, "/b/my.bank: no such file"},
                    FileCase{"too large", huge_description(), true, "too large for a bank description (65537 bytes"},
                    FileCase{"an SBI for a bank", sbi(1), true, "an SBI file is one instrument"},
                    FileCase{"a damaged IBK",
                             [] {
                                 // The cut keeps the magic and the records and ends inside the
                                 // name table, so the file is still recognised as an IBK and
                                 // refused for its length.
                                 Bytes b = ibk();
                                 b.resize(3000);
                                 return b;
                             }(),
                             true, "too short for an IBK file"},
                    FileCase{"an IBK with one bad record in the sixteen", ibk(), false,
                             "/b/my.bank: instrument 9: modulator waveform 5 is an OPL3 waveform; the OPL2 has 0..3; "
                             "instrument 9 keeps its built-in voice"}),
    [](const testing::TestParamInfo<FileCase>& i) { return case_name(i.param.what); });

// Records 0 to 15 go to the instruments of the same number. Record 9 is bad, so that instrument
// stays built-in and 16 - 1 = 15 are replaced.
TEST(BankFiles, AnIbkGivenAsTheBankFillsTheSixteen)
{
    FakeFiles files;
    files.files["/b/GM.IBK"] = ibk();
    LoadedBank bank;
    ASSERT_TRUE(load_bank_file("/b/GM.IBK", bank, files.reader()));
    for (int i = 0; i < kFmBankSize; ++i) {
        if (i == 9) {
            EXPECT_EQ(bank.builtin[9], 9);
            continue;
        }
        EXPECT_EQ(bank.builtin[i], -1);
        EXPECT_EQ(bank.voice[i].mod.level, i);
        EXPECT_EQ(bank.from[i], "GM.IBK:" + std::to_string(i));
        EXPECT_EQ(std::string(bank.name[i]), "rec" + std::to_string(i));
    }
    EXPECT_EQ(bank.replaced(), 15);
}

// A scratch directory as the current one, with LYROVANE_BANK, HOME and
// XDG_CONFIG_HOME set as each case wants; all put back afterwards.
class UserBank : public testing::Test {
protected:
    // The variables are cleared so that a bank belonging to whoever runs the tests cannot be
    // found. An assertion that fails here skips the test body, but TearDown still runs.
    void SetUp() override
    {
        ASSERT_FALSE(scratch_.path().empty());
        dir_ = scratch_.path();
        char cwd[4096];
        ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
        old_cwd_ = cwd;
        for (const char* v : {"LYROVANE_BANK", "HOME", "XDG_CONFIG_HOME"}) {
            // The value is copied before unsetenv, which may invalidate the pointer. The optional
            // tells an unset variable from an empty one, so each is put back as it was.
            const char* s = std::getenv(v);
            saved_[v] = s ? std::optional<std::string>(s) : std::nullopt;
            ::unsetenv(v);
        }
        // The current directory is a subdirectory, so files that a test puts under HOME or XDG in
        // dir_ are not also in the current directory.
        ASSERT_EQ(::mkdir((dir_ + "/work").c_str(), 0700), 0);
        ASSERT_EQ(::chdir((dir_ + "/work").c_str()), 0);
    }
    // Runs before the members are destroyed, so the process has left the scratch directory by the
    // time scratch_ goes.
    void TearDown() override
    {
        if (::chdir(old_cwd_.c_str()) != 0)
            ADD_FAILURE() << "cannot go back to " << old_cwd_;
        for (const auto& [k, v] : saved_) {
            if (v)
                ::setenv(k.c_str(), v->c_str(), 1);
            else
                ::unsetenv(k.c_str());
        }
    }
    // The temporary stream is closed at the end of the statement, so the content is on disk when
    // this returns. A relative path lands in the work directory.
    void write(const std::string& path, const std::string& content)
    {
        std::ofstream(path, std::ios::binary) << content;
    }
    // A failed assertion leaves only this helper; the calling test goes on.
    void make_dirs(const std::string& path) { ASSERT_EQ(std::system(("mkdir -p '" + path + "'").c_str()), 0); }

    lyrovane::test::ScratchDir scratch_{"lyrovane_bank"};
    std::string dir_, old_cwd_;
    std::map<std::string, std::optional<std::string>> saved_;
};

// Places are added from the lowest priority to the highest and the earlier ones stay, so each step
// shows that the new place wins over those before it. The order is LYROVANE_BANK, the current
// directory, XDG_CONFIG_HOME, then HOME/.config. Empty files are enough, as nothing is loaded
// here.
TEST_F(UserBank, LookedUpInItsOrder)
{
    EXPECT_TRUE(find_user_bank().path.empty()) << "nothing anywhere";

    ::setenv("HOME", dir_.c_str(), 1);
    make_dirs(dir_ + "/.config/lyrovane");
    write(dir_ + "/.config/lyrovane/lyrovane.bank", "");
    EXPECT_EQ(find_user_bank().path, dir_ + "/.config/lyrovane/lyrovane.bank") << "HOME/.config without XDG";

    ::setenv("XDG_CONFIG_HOME", "relative/dir", 1);
    EXPECT_EQ(find_user_bank().path, dir_ + "/.config/lyrovane/lyrovane.bank") << "a relative XDG is ignored";

    make_dirs(dir_ + "/xdg/lyrovane");
    write(dir_ + "/xdg/lyrovane/lyrovane.bank", "");
    ::setenv("XDG_CONFIG_HOME", (dir_ + "/xdg").c_str(), 1);
    EXPECT_EQ(find_user_bank().path, dir_ + "/xdg/lyrovane/lyrovane.bank");
    EXPECT_EQ(find_user_bank().origin, "$XDG_CONFIG_HOME/lyrovane");

    write("lyrovane.bank", "");
    EXPECT_EQ(find_user_bank().path, "lyrovane.bank") << "the current directory before XDG";

    ::setenv("LYROVANE_BANK", "", 1);
    EXPECT_EQ(find_user_bank().path, "lyrovane.bank") << "an empty LYROVANE_BANK counts as unset";

    ::setenv("LYROVANE_BANK", "/no/such.bank", 1);
    // A path set by the variable is returned without falling back to lyrovane.bank, which still
    // exists here. The next test shows the load then reporting it.
    EXPECT_EQ(find_user_bank().path, "/no/such.bank") << "LYROVANE_BANK first, even when missing";
    EXPECT_EQ(find_user_bank().origin, "LYROVANE_BANK");
}

TEST_F(UserBank, ABankThatCannotBeReadPlaysTheBuiltInOneAndSaysSo)
{
    ::setenv("LYROVANE_BANK", "/no/such.bank", 1);
    const LoadedBank bank = load_program_bank();
    EXPECT_TRUE(bank.failed);
    EXPECT_EQ(bank.replaced(), 0);
    ASSERT_EQ(bank.messages.size(), 1u);
    EXPECT_EQ(bank.messages[0], "LYROVANE_BANK=/no/such.bank: no such file; the built-in bank plays");
    EXPECT_NE(describe_bank(bank).find("the built-in one"), std::string::npos) << describe_bank(bank);

    ::unsetenv("LYROVANE_BANK");
    // A directory with the bank's name is still picked by the lookup and reported, not passed over
    // as if nothing were there.
    make_dirs("lyrovane.bank");
    const LoadedBank in_dir = load_program_bank();
    ASSERT_EQ(in_dir.messages.size(), 1u);
    EXPECT_EQ(in_dir.messages[0], "lyrovane.bank: is a directory; the built-in bank plays");
}

TEST_F(UserBank, TheCurrentDirectorysBankWithItsFiles)
{
    const Bytes v = sbi(0x33);
    write("vibes.sbi", std::string(v.begin(), v.end()));
    write("lyrovane.bank", "# mine\n14 VIBES.SBI\n3 builtin:5\n");
    const LoadedBank bank = load_program_bank();
    EXPECT_TRUE(bank.messages.empty()) << bank.messages[0];
    EXPECT_EQ(bank.voice[14].mod.level, 0x33) << "VIBES.SBI found as vibes.sbi";
    EXPECT_EQ(bank.builtin[3], 5);
    // Instruments are listed by number, not in the order of the description's lines, where 14
    // comes first.
    EXPECT_EQ(describe_bank(bank),
              "Bank in use: lyrovane.bank (the current directory): 3 from builtin:5, 14 from VIBES.SBI");
}

// A round trip through real files: SBI and description in, IBK out, IBK in again. No messages on
// the second load means that all sixteen written voices passed the reader's checks.
TEST_F(UserBank, DumpWritesAnIbkThatLoadsBackTheSame)
{
    LoadedBank bank;
    const Bytes v = sbi(0x33);
    write("v.sbi", std::string(v.begin(), v.end()));
    write("x.bank", "14 v.sbi\n");
    ASSERT_TRUE(load_bank_file("x.bank", bank));
    std::string why;
    ASSERT_TRUE(dump_bank_ibk(bank, "out.ibk", why)) << why;
    LoadedBank back;
    ASSERT_TRUE(load_bank_file("out.ibk", back));
    EXPECT_TRUE(back.messages.empty()) << back.messages[0];
    for (int i = 0; i < kFmBankSize; ++i) {
        // The operators and the feedback byte are compared one by one because FmInstrument also
        // holds a name pointer, which need not match between two banks.
        const FmInstrument &a = bank.voice[i], &b = back.voice[i];
        EXPECT_EQ(std::memcmp(&a.mod, &b.mod, sizeof a.mod), 0) << i;
        EXPECT_EQ(std::memcmp(&a.car, &b.car, sizeof a.car), 0) << i;
        EXPECT_EQ(a.feedback_connection, b.feedback_connection) << i;
    }
    EXPECT_STREQ(back.name[0], "piano");
    EXPECT_STREQ(back.name[14], "made her") << "the file's name, cut to 8";

    // A directory already at the target path makes the write fail.
    make_dirs("taken.ibk");
    EXPECT_FALSE(dump_bank_ibk(bank, "taken.ibk", why));
    EXPECT_NE(why.find("cannot write"), std::string::npos) << why;
}

} // namespace
} // namespace lyrovane
