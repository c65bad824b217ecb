/*
 * Checks how the sound card settings are taken from the BLASTER variable and from SOUND.CFG, and
 * how setup writes that file. The readers store into one shared object, sb_settings(), so a test
 * usually fills it with sentinels, prepares the variable or the file, makes the call and then
 * compares all four fields. BLASTER is looked up in a block built from the process environment,
 * which has to be rebuilt after each change to the variable. File tests use relative names and
 * depend on the fixture having moved into an empty directory. A second fixture adds the per-user
 * file and the variables that locate it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "sound/card/sb_config.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/unprivileged.h"

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace lyrovane {
namespace {

// Settings no reader would produce, so "unchanged" is visible.
constexpr uint16_t kPort = 0x123, kIrq = 0x0B0B, kDma = 0x0D0D, kType = 0x7777;

// Call this after anything that resets the settings and right before the reader under test. The
// two FM delays are left as they are.
void set_sentinels()
{
    SbSettings& s = sb_settings();
    s.sb_port = kPort;
    s.sb_irq = kIrq;
    s.sb_dma = kDma;
    s.sb_card_type = kType;
}

// Builds the form sb_find_env searches: each entry ends in a zero byte and one more zero ends the
// block. {"A=1", "B=2"} gives A=1, 0, B=2, 0, 0, and an empty list gives a single zero.
std::string env_block(const std::vector<std::string>& entries)
{
    std::string b;
    for (const std::string& e : entries) {
        b += e;
        b += '\0';
    }
    b += '\0';
    return b;
}

// A block placed at the very end of a readable page, followed by a page that
// cannot be read: a read past the block's end faults.
class GuardedBlock {
public:
    explicit GuardedBlock(const std::string& bytes)
    {
        page_ = size_t(::sysconf(_SC_PAGESIZE));
        // Rounds the text up to whole pages and adds one for the guard. With pages of 4096 bytes,
        // 20 bytes need 4096 + 4096 = 8192.
        size_ = (bytes.size() + page_ - 1) / page_ * page_ + page_;
        void* m = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED) {
            // data_ stays null as well, which is what the tests check before they use the block.
            base_ = nullptr;
            return;
        }
        base_ = static_cast<char*>(m);
        ::mprotect(base_ + size_ - page_, page_, PROT_NONE);
        // Puts the last byte right against the guard page: with 20 bytes and a size of 8192 the
        // text starts at 8192 - 4096 - 20 = 4076. The distance is counted from the end because a
        // block at the page's start would leave readable bytes behind it.
        data_ = base_ + size_ - page_ - bytes.size();
        std::memcpy(data_, bytes.data(), bytes.size());
    }
    ~GuardedBlock()
    {
        if (base_)
            ::munmap(base_, size_);
    }
    // A copy would unmap the same pages a second time.
    GuardedBlock(const GuardedBlock&) = delete;
    GuardedBlock& operator=(const GuardedBlock&) = delete;
    const char* data() const { return data_; }
    // Tells whether a pointer lies inside the block, given its length. The final zero bytes count
    // as inside, so a pointer to an empty value passes.
    bool contains(const char* p, size_t len) const { return p >= data_ && p < data_ + len; }

private:
    char* base_ = nullptr;
    char* data_ = nullptr;
    size_t size_ = 0;
    size_t page_ = 0;
};

// Every test runs in a fresh temporary directory with no BLASTER variable.
class SbConfig : public ::testing::Test {
protected:
    void SetUp() override
    {
        char cwd[4096];
        ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
        old_cwd_ = cwd;
        dir_ = scratch_.path();
        // Gives the directory a known mode. Tests that take write permission away put this same
        // mode back.
        ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
        ASSERT_EQ(::chdir(dir_.c_str()), 0);
        // Must come before the variable is removed below. The optional keeps "not set" apart from
        // "set to nothing", so TearDown can restore either.
        if (const char* b = std::getenv("BLASTER"))
            old_blaster_ = b;
        set_blaster(nullptr);
        sb_settings_reset();
    }

    void TearDown() override
    {
        ::chmod(dir_.c_str(), 0755);
        // The process leaves the directory here, before scratch_ is destroyed along with the
        // fixture.
        EXPECT_EQ(::chdir(old_cwd_.c_str()), 0);
        set_blaster(old_blaster_ ? old_blaster_->c_str() : nullptr);
        sb_settings_reset();
    }

    // Null removes the variable, while "" sets it to an empty value.
    static void set_blaster(const char* value)
    {
        if (value)
            ::setenv("BLASTER", value, 1);
        else
            ::unsetenv("BLASTER");
        // Without this the readers would go on searching the block made from the former
        // environment.
        sb_env_block_rebuild();
    }

    // Replaces the content of a file that exists but keeps its mode. The stream closes on return,
    // so the code under test sees all the bytes.
    static void write_file(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        std::ofstream out(name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    static std::vector<uint8_t> read_file(const std::string& name)
    {
        std::ifstream in(name, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    // Lists the current directory, which shows both the spelling of a name and any temporary file
    // left behind. A directory that cannot be opened gives an empty list.
    static std::vector<std::string> entries()
    {
        std::vector<std::string> names;
        DIR* d = ::opendir(".");
        while (dirent* e = d ? ::readdir(d) : nullptr)
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names.push_back(e->d_name);
        if (d)
            ::closedir(d);
        // readdir gives names in no fixed order, and the tests compare whole lists.
        std::sort(names.begin(), names.end());
        return names;
    }

    // A mismatch is reported at these lines and not at the caller's, so tests that loop over cases
    // add a SCOPED_TRACE with the case's name.
    static void expect_settings(uint16_t port, uint16_t irq, uint16_t dma, uint16_t type)
    {
        const SbSettings& s = sb_settings();
        EXPECT_EQ(s.sb_port, port);
        EXPECT_EQ(s.sb_irq, irq);
        EXPECT_EQ(s.sb_dma, dma);
        EXPECT_EQ(s.sb_card_type, type);
    }

    ::lyrovane::test::ScratchDir scratch_{"lyrovane_sbcfg"};
    std::string dir_, old_cwd_;
    std::optional<std::string> old_blaster_;
};

// The fixture has just reset the settings, so these are the values a program starts from when no
// source supplies any.
TEST_F(SbConfig, InitialSettings)
{
    const SbSettings& s = sb_settings();
    EXPECT_EQ(s.sb_port, 0x220);
    EXPECT_EQ(s.sb_irq, 0);
    EXPECT_EQ(s.sb_dma, 1);
    EXPECT_EQ(s.sb_card_type, 1);
    EXPECT_EQ(s.sb_fm_index_delay, 100);
    EXPECT_EQ(s.sb_fm_data_delay, 600);
}

// ---- environment lookup ---------------------------------------------------------

struct EnvCase {
    const char* name;
    std::vector<std::string> entries;
    const char* value; // nullptr: not found
};

// A name matches only in full and in upper case, with nothing but blanks before the equals sign.
// The value starts right after that sign, so "BLASTER==A" gives "=A". Of two entries the first
// counts.
TEST_F(SbConfig, FindsVariablesInAnEnvironmentBlock)
{
    const EnvCase cases[] = {
        {"plain", {"BLASTER=A220 I5 D1"}, "A220 I5 D1"},
        {"blank before =", {"BLASTER =A220 I5 D1"}, "A220 I5 D1"},
        {"several blanks before =", {"BLASTER   =x"}, "x"},
        {"longer name", {"BLASTERX=A220 I5 D1"}, nullptr},
        {"lower case", {"blaster=A220 I5 D1"}, nullptr},
        {"mixed case", {"Blaster=A220"}, nullptr},
        {"shorter name", {"BLASTE=A220"}, nullptr},
        {"name inside another", {"XBLASTER=A220"}, nullptr},
        {"no equals sign", {"BLASTER"}, nullptr},
        {"blank then other text", {"BLASTER X=1"}, nullptr},
        {"empty value", {"BLASTER="}, ""},
        {"value with =", {"BLASTER==A"}, "=A"},
        {"after other entries", {"PATH=/bin", "BLAS", "BLASTERX=1", "blaster=2", "BLASTER=A240"}, "A240"},
        {"first of two", {"BLASTER=A220", "BLASTER=A240"}, "A220"},
        {"empty block", {}, nullptr},
        {"block ends after a prefix of the name", {"BLAS"}, nullptr},
        {"block ends after the name", {"BLASTER"}, nullptr},
        {"block ends after the blanks", {"BLASTER  "}, nullptr},
    };
    for (const EnvCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = env_block(c.entries);
        GuardedBlock block(bytes);
        ASSERT_NE(block.data(), nullptr);
        const char* got = sb_find_env(block.data(), "BLASTER");
        if (!c.value) {
            EXPECT_EQ(got, nullptr);
        } else {
            // Has to stop the test here, since the string comparison below needs a pointer that is
            // not null.
            ASSERT_NE(got, nullptr);
            // The result must point into the block itself and not to a copy.
            EXPECT_TRUE(block.contains(got, bytes.size()));
            EXPECT_STREQ(got, c.value);
        }
    }
}

// A missing block, a missing name and an empty name each give "not found".
TEST_F(SbConfig, LookupRefusesNothingToSearch)
{
    const std::string b = env_block({"BLASTER=A220"});
    EXPECT_EQ(sb_find_env(nullptr, "BLASTER"), nullptr);
    EXPECT_EQ(sb_find_env(b.c_str(), nullptr), nullptr);
    EXPECT_EQ(sb_find_env(b.c_str(), ""), nullptr);
}

TEST_F(SbConfig, TheProcessEnvironmentBlockHoldsEveryEntryInOrder)
{
    ::setenv("LV_SB_PROBE", "x y=z", 1);
    sb_env_block_rebuild();
    const char* block = sb_env_block();
    ASSERT_NE(block, nullptr);
    EXPECT_STREQ(sb_find_env(block, "LV_SB_PROBE"), "x y=z");
    // Walks the block and environ in step, so an entry that is lost, added or moved makes the next
    // comparison fail.
    const char* p = block;
    for (char** e = environ; *e; ++e) {
        // An empty string inside the block would read as its end, so such entries are expected to
        // be left out.
        if (**e == '\0')
            continue;
        ASSERT_STREQ(p, *e);
        // Steps over the entry and its ending zero to the start of the next one.
        p += std::strlen(p) + 1;
    }
    EXPECT_EQ(*p, '\0') << "an empty entry ends the block";
    ::unsetenv("LV_SB_PROBE");
    // Removing the variable does not change a block already built, so it is built again before the
    // lookup.
    sb_env_block_rebuild();
    EXPECT_EQ(sb_find_env(sb_env_block(), "LV_SB_PROBE"), nullptr);
}

// ---- BLASTER ---------------------------------------------------------------------

struct BlasterCase {
    const char* value;
    // 0 means accepted, 2 the port was refused, 3 the interrupt, 4 the DMA channel. The fields are
    // taken in that order: one refused leaves itself and those after it unchanged, but what was
    // stored before it stays.
    uint16_t result;
    uint16_t port, irq, dma, type;
};

// The port is hex cut to 16 bits with its last digit dropped, and must then lie from 210h to 260h:
// A10220 and A22F both give 220h, while A20F becomes 200h and is refused. The other numbers are
// decimal, also kept to 16 bits: 65541 - 65536 = 5. A number must end at a blank or at the end of
// the value. The type is optional, and a bad one neither fails the call nor changes the field.
TEST_F(SbConfig, ReadsTheBlasterVariable)
{
    const BlasterCase cases[] = {
        {"A220 I5 D1 T3", 0, 0x220, 5, 1, 3},
        {"a220 i5 d1", 0, 0x220, 5, 1, kType},
        {"A22F I5 D1", 0, 0x220, 5, 1, kType},
        {"A22f I5 D1", 0, 0x220, 5, 1, kType},
        {"A10220 I5 D1", 0, 0x220, 5, 1, kType},
        {"A0220 I5 D1", 0, 0x220, 5, 1, kType},
        {"A210 I5 D1", 0, 0x210, 5, 1, kType},
        {"A26F I5 D1", 0, 0x260, 5, 1, kType},
        {"A280 I5 D1", 2, kPort, kIrq, kDma, kType},
        {"A330 I5 D1", 2, kPort, kIrq, kDma, kType},
        {"A200 I5 D1", 2, kPort, kIrq, kDma, kType},
        {"A270 I5 D1", 2, kPort, kIrq, kDma, kType},
        {"A20F I5 D1", 2, kPort, kIrq, kDma, kType},
        {"A220 I0 D1", 3, 0x220, kIrq, kDma, kType},
        {"A220 I16 D1", 3, 0x220, kIrq, kDma, kType},
        {"A220 I2 D0", 0, 0x220, 2, 0, kType},
        {"A220 I15 D3", 0, 0x220, 15, 3, kType},
        {"A220 I5 D4", 4, 0x220, 5, kDma, kType},
        {"A220 I5", 4, 0x220, 5, kDma, kType},
        {"A220 I5 D1x", 4, 0x220, 5, kDma, kType},
        {"A220I5D1", 2, kPort, kIrq, kDma, kType},
        {"A220 I5 D1 T0", 0, 0x220, 5, 1, kType},
        {"A220 I5 D1 T6", 0, 0x220, 5, 1, 6},
        {"A220 I5 D1 T", 0, 0x220, 5, 1, kType},
        {"A220 I5 D1 TX", 0, 0x220, 5, 1, kType},
        {"A220 I5 D1 T\xFF", 0, 0x220, 5, 1, kType},
        {"A220 I5 D1 T65537", 0, 0x220, 5, 1, 1},
        {"A 220 I5 D1", 2, kPort, kIrq, kDma, kType},
        {"A", 2, kPort, kIrq, kDma, kType},
        {"", 2, kPort, kIrq, kDma, kType},
        {"I5 D1", 2, kPort, kIrq, kDma, kType},
        {"A220 I 5 D1", 3, 0x220, kIrq, kDma, kType},
        {"A220\tI5 D1", 2, kPort, kIrq, kDma, kType},
        {"A220  I5  D1 ", 0, 0x220, 5, 1, kType},
        {"A220 I65541 D1", 0, 0x220, 5, 1, kType}, // decimal kept to 16 bits
        {"H5 P330 D1 A220 I5 T4 E620", 0, 0x220, 5, 1, 4}, // order and other letters do not matter
        {"XA220 I5 D1", 0, 0x220, 5, 1, kType}, // a letter anywhere, not only a word's start
        {"A999 A220 I5 D1", 2, kPort, kIrq, kDma, kType}, // only the first A counts
        {"A22D I5 D1", 4, 0x220, 5, kDma, kType}, // D is first found inside the port
        {"a22d i5 d1", 4, 0x220, 5, kDma, kType},
    };
    for (const BlasterCase& c : cases) {
        SCOPED_TRACE(std::string("BLASTER=") + c.value);
        set_sentinels();
        // Another entry comes first, so the reader has to get past it to find BLASTER.
        const std::string bytes = env_block({"PATH=/bin", std::string("BLASTER=") + c.value});
        GuardedBlock block(bytes);
        ASSERT_NE(block.data(), nullptr);
        EXPECT_EQ(sb_read_blaster_in(block.data()), c.result);
        expect_settings(c.port, c.irq, c.dma, c.type);
    }
}

// No variable, no block and a name in the wrong case all give the same code and store nothing.
TEST_F(SbConfig, NoBlasterVariableGivesOne)
{
    set_sentinels();
    EXPECT_EQ(sb_read_blaster(), SB_BLASTER_MISSING);
    EXPECT_EQ(sb_read_blaster_in(nullptr), SB_BLASTER_MISSING);
    // The temporary string lives until the end of the statement, so the pointer is valid
    // throughout the call.
    EXPECT_EQ(sb_read_blaster_in(env_block({"blaster=A220 I5 D1"}).c_str()), SB_BLASTER_MISSING);
    expect_settings(kPort, kIrq, kDma, kType);
}

TEST_F(SbConfig, ReadsTheProcessEnvironment)
{
    // Sets the real variable and rebuilds the block, so this goes through the reader that takes no
    // block as argument.
    set_blaster("A240 I7 D3 T2");
    set_sentinels();
    EXPECT_EQ(sb_read_blaster(), SB_BLASTER_OK);
    expect_settings(0x240, 7, 3, 2);
}

TEST_F(SbConfig, BlasterValuesOfAnyLengthAreReadSafely)
{
    struct Case {
        const char* name;
        std::string value;
        uint16_t result;
    };
    // Holds each byte value from 1 to 255. Zero is left out because it would end the entry.
    std::string junk;
    for (int i = 1; i < 256; ++i)
        junk += char(i);
    // Numbers of any length keep their low 16 bits, so 100000 digits before "0220" still give port
    // 220h. In the string of every byte the first A is followed by BCDEFG, which does not end at a
    // blank, hence result 2.
    const Case cases[] = {
        {"long tail", "A220 I5 D1 " + std::string(1 << 20, 'Z'), 0},
        {"long number", "A" + std::string(100000, '0') + "220 I5 D1", 0},
        {"long number, high digits lost", "A" + std::string(100000, 'F') + "0220 I5 D1", 0},
        {"every byte value", junk, 2},
        {"blanks only", std::string(70000, ' '), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = env_block({"BLASTER=" + c.value});
        GuardedBlock block(bytes);
        ASSERT_NE(block.data(), nullptr);
        EXPECT_EQ(sb_read_blaster_in(block.data()), c.result);
    }
}

// ---- the player's and the editor's loading -------------------------------------------

const std::vector<uint8_t> kCfgBytes = {0x40, 0x02, 0x05, 0x00, 0x03, 0x00, 0x02, 0x00, 0xAA, 0xBB, 0xCC, 0xDD};

// The first eight bytes are the words 0240h, 5, 3 and 2, and the last four are surplus. A word
// counts only when both its bytes are there: three bytes give the port alone, and four give the
// interrupt too. Twelve bytes give the same as eight.
TEST_F(SbConfig, LoadTakesTheWholeWordsAFileHolds)
{
    struct Case {
        size_t size;
        uint16_t port, irq, dma, type;
    };
    const Case cases[] = {
        {0, kPort, kIrq, kDma, kType}, {1, kPort, kIrq, kDma, kType}, {2, 0x240, kIrq, kDma, kType},
        {3, 0x240, kIrq, kDma, kType}, {4, 0x240, 5, kDma, kType},    {5, 0x240, 5, kDma, kType},
        {6, 0x240, 5, 3, kType},       {7, 0x240, 5, 3, kType},       {8, 0x240, 5, 3, 2},
        {9, 0x240, 5, 3, 2},           {12, 0x240, 5, 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("file of " + std::to_string(c.size) + " bytes");
        write_file("sound.cfg", std::vector<uint8_t>(kCfgBytes.begin(), kCfgBytes.begin() + long(c.size)));
        set_sentinels();
        int runs = 0;
        // Stands in for running setup: it counts the calls and returns 0.
        sb_load_config("Title", true, [&](const std::vector<std::string>&) { return ++runs, 0; });
        EXPECT_EQ(runs, 0) << "the file is there: setup is not run";
        expect_settings(c.port, c.irq, c.dma, c.type);
    }
}

// Loading stores whatever words the file holds, even port FFFFh or interrupt 0. Bringing them into
// range is done only by setup's reader.
TEST_F(SbConfig, LoadTakesTheWordsWithoutATest)
{
    write_file("SOUND.CFG", {0xFF, 0xFF, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00});
    set_sentinels();
    sb_load_config(nullptr, false);
    expect_settings(0xFFFF, 0, 9, 0);
}

TEST_F(SbConfig, LoadFindsTheFileWhateverItsCase)
{
    for (const char* name : {"sound.cfg", "SOUND.CFG", "Sound.Cfg"}) {
        SCOPED_TRACE(name);
        // One spelling exists at a time, since each file is removed before the next is made.
        // Otherwise an earlier one could be the file that was found.
        write_file(name, kCfgBytes);
        set_sentinels();
        sb_load_config(nullptr, false);
        expect_settings(0x240, 5, 3, 2);
        ::unlink(name);
    }
}

// The file holds other values in all four fields, so reading it would show. Setup must not run
// either.
TEST_F(SbConfig, AnAcceptedBlasterMeansTheFileIsNotRead)
{
    write_file("sound.cfg", kCfgBytes);
    set_blaster("A220 I5 D1 T3");
    set_sentinels();
    int runs = 0;
    sb_load_config("x", true, [&](const std::vector<std::string>&) { return ++runs, 0; });
    expect_settings(0x220, 5, 1, 3);
    EXPECT_EQ(runs, 0);
}

TEST_F(SbConfig, ABadBlasterKeepsWhatItAcceptedUntilTheFileReplacesIt)
{
    // The port is accepted and stored, then interrupt 0 is refused, so only 260h gets in before
    // the file is tried.
    set_blaster("A260 I0 D1");
    set_sentinels();
    sb_load_config(nullptr, false);
    {
        SCOPED_TRACE("no file");
        expect_settings(0x260, kIrq, kDma, kType);
    }

    // Three bytes: the word 0230h and half of another. The interrupt therefore stays at its
    // sentinel.
    write_file("sound.cfg", {0x30, 0x02, 0x0A});
    set_sentinels();
    sb_load_config(nullptr, false);
    SCOPED_TRACE("the file's one whole word replaces the port");
    expect_settings(0x230, kIrq, kDma, kType);
}

struct SetupRunCase {
    const char* name;
    const char* title;
    bool may_run_setup;
    bool setup_writes_file;
    // One inner list of arguments for each expected run. A run without arguments is an empty inner
    // list, while no run at all is an empty outer list.
    std::vector<std::vector<std::string>> expected_runs;
    bool settings_from_file;
};

// When no file is found and running is allowed, setup is called once and the file is looked for
// again. If setup saved nothing there is no second run, and the settings stay as they were.
TEST_F(SbConfig, AMissingFileRunsSetupAndIsReadAgain)
{
    const SetupRunCase cases[] = {
        {"title passed alone", "My Song: \"Live\"; take 2", true, true, {{"My Song: \"Live\"; take 2"}}, true},
        {"no title", nullptr, true, true, {{}}, true},
        {"empty title", "", true, true, {{}}, true},
        {"setup saves nothing", "t", true, false, {{"t"}}, false},
        {"run not allowed", "t", false, true, {}, false},
    };
    for (const SetupRunCase& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink("SOUND.CFG");
        set_sentinels();
        std::vector<std::vector<std::string>> runs;
        // The file is written during the call, so its values can only show up if loading looks
        // again after setup returns.
        sb_load_config(c.title, c.may_run_setup, [&](const std::vector<std::string>& args) {
            // The title must arrive as one argument with its quotes and semicolon unchanged. No
            // title and an empty one both give an empty list.
            runs.push_back(args);
            if (c.setup_writes_file)
                write_file("SOUND.CFG", kCfgBytes);
            return 0;
        });
        EXPECT_EQ(runs, c.expected_runs);
        if (c.settings_from_file)
            expect_settings(0x240, 5, 3, 2);
        else
            expect_settings(kPort, kIrq, kDma, kType);
    }
}

// The name exists but is not a file with bytes to read, so loading behaves as if it were absent:
// it runs setup when allowed and leaves the settings alone.
TEST_F(SbConfig, WhatCannotBeReadCountsAsMissing)
{
    ASSERT_EQ(::mkdir("sound.cfg", 0755), 0);
    set_sentinels();
    int runs = 0;
    sb_load_config(nullptr, true, [&](const std::vector<std::string>&) { return ++runs, 0; });
    EXPECT_EQ(runs, 1) << "a directory of that name";
    expect_settings(kPort, kIrq, kDma, kType);
    ::rmdir("sound.cfg");

    // Opening a FIFO for reading normally waits for a writer, so a plain open would hang the test
    // here.
    ASSERT_EQ(::mkfifo("sound.cfg", 0644), 0);
    sb_load_config(nullptr, false); // must not wait for a writer
    expect_settings(kPort, kIrq, kDma, kType);
    ::unlink("sound.cfg");
}

TEST_F(SbConfig, AFileWithoutReadPermissionCountsAsMissing)
{
    // Root reads files whatever their mode, so this can only be checked without its privileges.
    test::run_unprivileged({dir_}, [&] {
        write_file("sound.cfg", kCfgBytes);
        ::chmod("sound.cfg", 0);
        set_sentinels();
        int runs = 0;
        sb_load_config(nullptr, true, [&](const std::vector<std::string>&) { return ++runs, 0; });
        EXPECT_EQ(runs, 1) << "a file without read permission";
        expect_settings(kPort, kIrq, kDma, kType);
    });
}

// ---- setup's reading -------------------------------------------------------------------

struct SetupReadCase {
    const char* name;
    std::vector<uint8_t> file;
    uint16_t port, irq, dma, type;
    // The reader's return value: whether a card counts as chosen.
    bool chosen;
};

// A port from 210h to 26Fh loses its last digit, so 215h becomes 210h, and any other except 0
// becomes 220h. Type 0 becomes 1 and types above 3 become 3, FFFFh included. Port 0 means no card
// and gives the defaults 220h, 7, 1 and 1. Missing bytes count as zero: 40 02 09 gives interrupt
// 9, DMA 0 and, from type 0, type 1.
TEST_F(SbConfig, SetupBringsTheFilesWordsIntoRange)
{
    const SetupReadCase cases[] = {
        {"port 0: no card", {0x00, 0x00, 0x05, 0x00, 0x03, 0x00, 0x02, 0x00}, 0x220, 7, 1, 1, false},
        {"empty file", {}, 0x220, 7, 1, 1, false},
        {"215h", {0x15, 0x02, 0x05, 0x00, 0x01, 0x00, 0x02, 0x00}, 0x210, 5, 1, 2, true},
        {"210h", {0x10, 0x02, 0x05, 0x00, 0x01, 0x00, 0x02, 0x00}, 0x210, 5, 1, 2, true},
        {"26Fh", {0x6F, 0x02, 0x05, 0x00, 0x01, 0x00, 0x02, 0x00}, 0x260, 5, 1, 2, true},
        {"270h", {0x70, 0x02, 0x05, 0x00, 0x01, 0x00, 0x02, 0x00}, 0x220, 5, 1, 2, true},
        {"2A5h", {0xA5, 0x02, 0x05, 0x00, 0x01, 0x00, 0x02, 0x00}, 0x220, 5, 1, 2, true},
        {"20Fh", {0x0F, 0x02, 0x05, 0x00, 0x01, 0x00, 0x02, 0x00}, 0x220, 5, 1, 2, true},
        {"FFFFh (negative)", {0xFF, 0xFF, 0x05, 0x00, 0x01, 0x00, 0x02, 0x00}, 0x220, 5, 1, 2, true},
        {"8000h (negative)", {0x00, 0x80, 0x05, 0x00, 0x01, 0x00, 0x02, 0x00}, 0x220, 5, 1, 2, true},
        {"7FFFh", {0xFF, 0x7F, 0x05, 0x00, 0x01, 0x00, 0x02, 0x00}, 0x220, 5, 1, 2, true},
        {"type 5", {0x40, 0x02, 0x05, 0x00, 0x01, 0x00, 0x05, 0x00}, 0x240, 5, 1, 3, true},
        {"type FFFFh", {0x40, 0x02, 0x05, 0x00, 0x01, 0x00, 0xFF, 0xFF}, 0x240, 5, 1, 3, true},
        {"type 0", {0x40, 0x02, 0x05, 0x00, 0x01, 0x00, 0x00, 0x00}, 0x240, 5, 1, 1, true},
        {"type 3", {0x40, 0x02, 0x05, 0x00, 0x01, 0x00, 0x03, 0x00}, 0x240, 5, 1, 3, true},
        {"irq and dma untested", {0x40, 0x02, 0xFF, 0xFF, 0x34, 0x12, 0x01, 0x00}, 0x240, 0xFFFF, 0x1234, 1, true},
        {"three bytes: a partial word counts", {0x40, 0x02, 0x09}, 0x240, 9, 0, 1, true},
        {"one byte", {0x30}, 0x220, 0, 0, 1, true},
        {"longer than 8 bytes", {0x30, 0x02, 0x05, 0x00, 0x01, 0x00, 0x02, 0x00, 0x99, 0x99}, 0x230, 5, 1, 2, true},
    };
    for (const SetupReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        write_file("SOUND.CFG", c.file);
        set_sentinels();
        EXPECT_EQ(setup_read_config(), c.chosen);
        expect_settings(c.port, c.irq, c.dma, c.type);
        // Values brought into range stay in memory, and the file keeps its own bytes until setup
        // saves.
        EXPECT_EQ(read_file("SOUND.CFG"), c.file) << "reading leaves the file alone";
    }
}

// Four zero words have port 0, so the new file reads as "no card chosen" the next time too.
TEST_F(SbConfig, SetupCreatesAMissingFileWithFourZeroWords)
{
    set_sentinels();
    EXPECT_FALSE(setup_read_config());
    expect_settings(0x220, 7, 1, 1);
    EXPECT_EQ(entries(), std::vector<std::string>{"SOUND.CFG"});
    EXPECT_EQ(read_file("SOUND.CFG"), std::vector<uint8_t>(8, 0));
}

TEST_F(SbConfig, SetupTakesAnAcceptedBlasterAndLeavesTheFileAlone)
{
    set_blaster("A220 I5 D1 T6");
    set_sentinels();
    EXPECT_TRUE(setup_read_config());
    // Type 6 comes back as 3: setup limits the type from BLASTER as it does the one from the file,
    // while the plain reader keeps 6.
    expect_settings(0x220, 5, 1, 3);
    EXPECT_TRUE(entries().empty()) << "no file is created";

    set_blaster("A240 I0 D1");
    write_file("sound.cfg", {0x50, 0x02, 0x05, 0x00, 0x01, 0x00, 0x02, 0x00});
    // Interrupt 0 makes BLASTER unacceptable, so even the port 240h it had stored gives way to the
    // file's 250h.
    EXPECT_TRUE(setup_read_config()) << "a bad BLASTER sends setup to the file";
    expect_settings(0x250, 5, 1, 2);
}

// A directory of that name gives the defaults, as a missing file does, but nothing is created or
// replaced.
TEST_F(SbConfig, SetupLeavesAnEntryItCannotReadAlone)
{
    ASSERT_EQ(::mkdir("SOUND.CFG", 0755), 0);
    set_sentinels();
    EXPECT_FALSE(setup_read_config());
    expect_settings(0x220, 7, 1, 1);
    struct stat st;
    ASSERT_EQ(::stat("SOUND.CFG", &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(entries(), std::vector<std::string>{"SOUND.CFG"});
}

TEST_F(SbConfig, SetupCreatesNothingWhereItCannotWrite)
{
    // Root could write despite the mode set below, so the check needs an ordinary user.
    test::run_unprivileged({dir_}, [&] {
        ::chmod(dir_.c_str(), 0555);
        EXPECT_FALSE(setup_read_config());
        // The defaults apply even though the file could not be created.
        expect_settings(0x220, 7, 1, 1);
        ::chmod(dir_.c_str(), 0755);
        EXPECT_TRUE(entries().empty());
    });
}

// ---- setup's saving ----------------------------------------------------------------------

TEST_F(SbConfig, SaveWritesFourLittleEndianWords)
{
    struct Case {
        const char* name;
        bool chosen;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"card chosen", true, {0x40, 0x02, 0x0F, 0x00, 0x03, 0x00, 0x02, 0x01}},
        {"no card", false, std::vector<uint8_t>(8, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The values are set again for each case. Type 102h fills both bytes of its word and must
        // come out as 02 01, which shows the byte order. Without a card all eight bytes are zero,
        // whatever the settings hold.
        SbSettings& s = sb_settings();
        s.sb_port = 0x240;
        s.sb_irq = 15;
        s.sb_dma = 3;
        s.sb_card_type = 0x102;
        ASSERT_TRUE(setup_save_config(c.chosen));
        EXPECT_EQ(read_file("SOUND.CFG"), c.bytes);
        EXPECT_EQ(entries(), std::vector<std::string>{"SOUND.CFG"}) << "no temporary file is left";
    }
}

// The 20 old bytes shrink to 8, so nothing of the longer file remains. The name stays in lower
// case and the mode stays 0640.
TEST_F(SbConfig, SaveReplacesALongerFileAndKeepsItsSpellingAndMode)
{
    write_file("sound.cfg", std::vector<uint8_t>(20, 0x55));
    ::chmod("sound.cfg", 0640);
    sb_settings().sb_port = 0x230;
    ASSERT_TRUE(setup_save_config(true));
    EXPECT_EQ(entries(), std::vector<std::string>{"sound.cfg"});
    // Only the port was changed. The other words are the values after a reset: interrupt 0, DMA 1
    // and type 1.
    EXPECT_EQ(read_file("sound.cfg"), (std::vector<uint8_t>{0x30, 0x02, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00}));
    struct stat st;
    ASSERT_EQ(::stat("sound.cfg", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// The link must still be a link afterwards and the file it points to must hold the new bytes.
// Putting a new file in the link's place would break this.
TEST_F(SbConfig, SaveWritesThroughASymbolicLink)
{
    write_file("real.cfg", std::vector<uint8_t>(8, 0x11));
    ASSERT_EQ(::symlink("real.cfg", "SOUND.CFG"), 0);
    ASSERT_TRUE(setup_save_config(false));
    struct stat st;
    // lstat looks at the link itself, where stat would follow it to the file.
    ASSERT_EQ(::lstat("SOUND.CFG", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(read_file("real.cfg"), std::vector<uint8_t>(8, 0));
}

// A SOUND.CFG of mode 0 is one its owner made read-only: it is not saved
// over (as cp would not), and stays as it was.
TEST_F(SbConfig, SaveOverAFileOfModeZeroIsRefusedAsReadOnly)
{
    write_file("SOUND.CFG", kCfgBytes);
    ::chmod("SOUND.CFG", 0);
    std::string why;
    // This also runs for root, whom the mode would not stop from writing, so the refusal has to
    // come from looking at the mode itself.
    EXPECT_FALSE(setup_save_config(false, &why));
    EXPECT_EQ(why, "cannot write SOUND.CFG: read-only file");
    struct stat st;
    ASSERT_EQ(::stat("SOUND.CFG", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0u);
    ::chmod("SOUND.CFG", 0600);
    // The mode was given back first, because an ordinary user could not read the file at mode 0.
    EXPECT_EQ(read_file("SOUND.CFG"), kCfgBytes);
    EXPECT_EQ(entries(), std::vector<std::string>{"SOUND.CFG"});
}

// Something of that name that is no file stays what it is, at once.
TEST_F(SbConfig, SaveAndCreateLeaveAFifoOfThatNameAlone)
{
    ASSERT_EQ(::mkfifo("SOUND.CFG", 0644), 0);
    ::alarm(10);
    // If either call waited on the FIFO, the alarm would end the process after ten seconds. It is
    // cancelled once both have returned.
    EXPECT_FALSE(setup_read_config()) << "counts as no card chosen";
    std::string why;
    EXPECT_FALSE(setup_save_config(true, &why));
    ::alarm(0);
    EXPECT_EQ(why, "cannot write SOUND.CFG: not a regular file");
    struct stat st;
    ASSERT_EQ(::lstat("SOUND.CFG", &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(entries(), std::vector<std::string>{"SOUND.CFG"}) << "no temporary file left";
}

// Writes values that lie within setup's range, so both setup's reader and the plain loader must
// return them unchanged. The sentinels are set before each, so that neither passes on values left
// in memory.
TEST_F(SbConfig, SavedSettingsReadBack)
{
    SbSettings& s = sb_settings();
    s.sb_port = 0x250;
    s.sb_irq = 10;
    s.sb_dma = 0;
    s.sb_card_type = 2;
    ASSERT_TRUE(setup_save_config(true));
    set_sentinels();
    EXPECT_TRUE(setup_read_config());
    expect_settings(0x250, 10, 0, 2);
    set_sentinels();
    sb_load_config(nullptr, false);
    expect_settings(0x250, 10, 0, 2);
}

TEST_F(SbConfig, AFailedSaveLeavesTheOldFileWhole)
{
    const std::vector<uint8_t> old = {0x20, 0x02, 0x07, 0x00, 0x01, 0x00, 0x01, 0x00};
    write_file("SOUND.CFG", old);
    sb_settings().sb_port = 0x260;

    // Files may not grow past 4 bytes: the temporary file is cut short.
    struct rlimit saved;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going over the limit sends this signal, which ends the process by default. Ignored, it
    // leaves the write to fail with an error that the save can report.
    void (*old_handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered, because an ordinary process can raise it again up to the
    // hard one.
    small.rlim_cur = 4;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked later, once the limit and the signal handler are back, so a
    // failing check cannot leave them changed for the tests after this one.
    const bool saved_ok = setup_save_config(true);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_FALSE(saved_ok);
    // Not even the four bytes the limit allows may have reached the real file.
    EXPECT_EQ(read_file("SOUND.CFG"), old);
    EXPECT_EQ(entries(), std::vector<std::string>{"SOUND.CFG"}) << "the temporary file is removed";
}

// The directory must survive, and the reason has to name it in its own spelling instead of the
// default SOUND.CFG.
TEST_F(SbConfig, SaveFailsOnADirectoryOfThatName)
{
    ASSERT_EQ(::mkdir("Sound.cfg", 0755), 0);
    std::string why;
    EXPECT_FALSE(setup_save_config(true, &why));
    EXPECT_EQ(why, "cannot write Sound.cfg: is a directory") << "the name as the directory spells it";
    struct stat st;
    ASSERT_EQ(::stat("Sound.cfg", &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(entries(), std::vector<std::string>{"Sound.cfg"});
}

TEST_F(SbConfig, SaveFailsInADirectoryThatCannotBeWritten)
{
    // Run without root's privileges, since root could write here anyway. The old file's own mode
    // still lets its owner write; what is missing is permission to create entries in the
    // directory.
    test::run_unprivileged({dir_}, [&] {
        const std::vector<uint8_t> old(8, 0x42);
        write_file("SOUND.CFG", old);
        ::chmod(dir_.c_str(), 0555);
        std::string why;
        EXPECT_FALSE(setup_save_config(true, &why));
        EXPECT_EQ(why, "cannot write SOUND.CFG: Permission denied");
        ::chmod(dir_.c_str(), 0755);
        EXPECT_EQ(read_file("SOUND.CFG"), old);
        EXPECT_EQ(entries(), std::vector<std::string>{"SOUND.CFG"});
    });
}

TEST_F(SbConfig, TheFileNameKeepsAnExistingSpelling)
{
    // With no file of that name in any case, the upper-case name is used for the one to be
    // created.
    EXPECT_EQ(sb_config_file_name(), "SOUND.CFG");
    write_file("sound.Cfg", {});
    EXPECT_EQ(sb_config_file_name(), "sound.Cfg");
}

// ---- the per-user file -------------------------------------------------------------------

// As SbConfig, with XDG_CONFIG_HOME in a directory of its own beside the
// current one, and setup not told to save per user; all put back afterwards.
class SbUserConfig : public SbConfig {
protected:
    void SetUp() override
    {
        // Must run first, because it sets dir_, from which the paths below are built.
        SbConfig::SetUp();
        for (const char* v : kVars) {
            const char* old = std::getenv(v);
            // Taken before any of the variables is changed. An empty optional stands for one that
            // was not set.
            saved_.emplace_back(v, old ? std::optional<std::string>(old) : std::nullopt);
        }
        // Beside the current directory and not inside it, so it never appears in what entries()
        // lists.
        config_ = dir_ + "_config";
        // Clears what an earlier run may have left. The directory is not made again, so tests can
        // check that saving creates it.
        std::system(("rm -rf '" + config_ + "'").c_str());
        ::setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
        ::unsetenv(kSetupPerUserVariable);
        user_file_ = config_ + "/lyrovane/SOUND.CFG";
    }
    void TearDown() override
    {
        std::system(("rm -rf '" + config_ + "'").c_str());
        for (const auto& [name, value] : saved_)
            value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
        // Comes last, since the path removed above is outside the scratch directory and the base
        // class would not clean it up.
        SbConfig::TearDown();
    }
    // Makes both directory levels first. A level that already exists is no problem, as the results
    // of mkdir are not looked at.
    void write_user_file(const std::vector<uint8_t>& bytes)
    {
        ::mkdir(config_.c_str(), 0700);
        ::mkdir((config_ + "/lyrovane").c_str(), 0700);
        write_file(user_file_, bytes);
    }

    static constexpr const char* kVars[] = {"XDG_CONFIG_HOME", "HOME", kSetupPerUserVariable};
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
    std::string config_, user_file_;
};

// The two files differ in all four words, so the settings show which one was read.
const std::vector<uint8_t> kHereBytes = {0x40, 0x02, 0x05, 0x00, 0x01, 0x00, 0x02, 0x00};
const std::vector<uint8_t> kUserBytes = {0x30, 0x02, 0x07, 0x00, 0x03, 0x00, 0x03, 0x00};

// XDG_CONFIG_HOME counts only when it holds an absolute path. Unset, empty or relative, it gives
// way to .config under HOME, so "conf" with HOME at /h leads to /h/.config.
TEST_F(SbUserConfig, TheFileIsUnderTheConfigurationHome)
{
    struct Case {
        const char* name;
        const char* xdg; // nullptr: unset
        const char* home;
        std::string expected;
    };
    const Case cases[] = {
        {"XDG_CONFIG_HOME", "/x/conf", "/h", "/x/conf/lyrovane/SOUND.CFG"},
        {"unset: ~/.config", nullptr, "/h", "/h/.config/lyrovane/SOUND.CFG"},
        {"empty: ~/.config", "", "/h", "/h/.config/lyrovane/SOUND.CFG"},
        {"relative: ignored", "conf", "/h", "/h/.config/lyrovane/SOUND.CFG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.xdg ? ::setenv("XDG_CONFIG_HOME", c.xdg, 1) : ::unsetenv("XDG_CONFIG_HOME");
        ::setenv("HOME", c.home, 1);
        EXPECT_EQ(sb_user_config_file_name(), c.expected);
    }
    // Without HOME: the account's home, still an absolute path.
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("HOME");
    const std::string name = sb_user_config_file_name();
    // An empty name is accepted too, for an account whose home cannot be found.
    if (!name.empty()) {
        EXPECT_EQ(name.front(), '/');
        const std::string tail = "/.config/lyrovane/SOUND.CFG";
        // Something must stand before the tail, and this also keeps the subtraction below from
        // wrapping around.
        ASSERT_GT(name.size(), tail.size());
        EXPECT_EQ(name.substr(name.size() - tail.size()), tail);
    }
}

// A file in the current directory wins over the user's, and setup runs only when both are missing.
TEST_F(SbUserConfig, LoadTakesTheUserFileWhenTheDirectoryHasNone)
{
    struct Case {
        const char* name;
        bool here, user;
        uint16_t port, irq, dma, type;
        bool setup_runs;
    };
    const Case cases[] = {
        {"user file alone", false, true, 0x230, 7, 3, 3, false},
        {"the directory's wins", true, true, 0x240, 5, 1, 2, false},
        {"the directory's alone", true, false, 0x240, 5, 1, 2, false},
        {"neither: setup, which saves per user", false, false, 0x230, 7, 3, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink("SOUND.CFG");
        ::unlink(user_file_.c_str());
        if (c.here)
            write_file("SOUND.CFG", kHereBytes);
        if (c.user)
            write_user_file(kUserBytes);
        set_sentinels();
        int runs = 0;
        // Stands in for a setup that saves per user, so the last case can get its values only if
        // loading looks at the user's file again afterwards.
        sb_load_config(nullptr, true, [&](const std::vector<std::string>&) {
            ++runs;
            write_user_file(kUserBytes);
            return 0;
        });
        EXPECT_EQ(runs, c.setup_runs ? 1 : 0);
        expect_settings(c.port, c.irq, c.dma, c.type);
    }
}

TEST_F(SbUserConfig, SetupToldSoReadsCreatesAndSavesTheUserFile)
{
    ::setenv(kSetupPerUserVariable, "1", 1);
    write_file("SOUND.CFG", kHereBytes); // not setup's file now: left alone
    set_sentinels();
    // A card is set in the current directory's file, so false shows that setup did not read it.
    // The user's file did not exist and is created with zero words.
    EXPECT_FALSE(setup_read_config());
    expect_settings(0x220, 7, 1, 1);
    EXPECT_EQ(read_file(user_file_), std::vector<uint8_t>(8, 0)) << "created empty, with its directories";
    struct stat st;
    ASSERT_EQ(::stat((config_ + "/lyrovane").c_str(), &st), 0);
    // The new directory is open to its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    write_user_file(kUserBytes);
    EXPECT_TRUE(setup_read_config());
    expect_settings(0x230, 7, 3, 3);
    sb_settings().sb_port = 0x250;
    ASSERT_TRUE(setup_save_config(true));
    // Only the first word differs from what was read: the port set above goes out with the
    // interrupt, DMA and type that came from the user's file.
    EXPECT_EQ(read_file(user_file_), (std::vector<uint8_t>{0x50, 0x02, 0x07, 0x00, 0x03, 0x00, 0x03, 0x00}));
    EXPECT_EQ(read_file("SOUND.CFG"), kHereBytes);
    EXPECT_EQ(entries(), std::vector<std::string>{"SOUND.CFG"});

    // Saved with the directory gone since: made again.
    std::system(("rm -rf '" + config_ + "'").c_str());
    ASSERT_TRUE(setup_save_config(false));
    // No card was chosen, so the file made anew holds zeros although the settings still have a
    // port.
    EXPECT_EQ(read_file(user_file_), std::vector<uint8_t>(8, 0));
}

// Without the variable, setup neither reads nor changes the user's file, though that is the only
// one there at the start.
TEST_F(SbUserConfig, SetupNotToldKeepsToTheCurrentDirectory)
{
    write_user_file(kUserBytes);
    set_sentinels();
    EXPECT_FALSE(setup_read_config()) << "the user file is not setup's";
    EXPECT_EQ(read_file("SOUND.CFG"), std::vector<uint8_t>(8, 0));
    sb_settings().sb_port = 0x210;
    ASSERT_TRUE(setup_save_config(true));
    // The read above found no card and left the defaults, so interrupt 7, DMA 1 and type 1 are
    // saved with the new port.
    EXPECT_EQ(read_file("SOUND.CFG"), (std::vector<uint8_t>{0x10, 0x02, 0x07, 0x00, 0x01, 0x00, 0x01, 0x00}));
    EXPECT_EQ(read_file(user_file_), kUserBytes);
}

TEST_F(SbUserConfig, ASaveThatCannotMakeTheDirectorySaysWhere)
{
    // A plain file where a directory is needed, so nothing can be created below it.
    write_file("blocker", {1});
    ::setenv("XDG_CONFIG_HOME", (dir_ + "/blocker").c_str(), 1);
    ::setenv(kSetupPerUserVariable, "1", 1);
    std::string why;
    EXPECT_FALSE(setup_save_config(true, &why));
    // Searching backwards from position 0 can match only at the start, so this tests how the
    // message begins. The reason after the colon is left open.
    EXPECT_EQ(why.rfind("cannot write " + dir_ + "/blocker/lyrovane/SOUND.CFG: ", 0), 0u) << why;
}

} // namespace
} // namespace lyrovane
