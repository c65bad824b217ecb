/*
 * Checks the file-reading helpers against real files in a scratch directory: finding a name
 * whatever its case, reading a whole file or just its start, and telling the kinds of refusal
 * apart. The first fixture builds a small fixed tree in SetUp, and its tests compare returned
 * paths, bytes and lengths with it. The second group makes its own entries in each test, among
 * them FIFOs, sockets, links and a file without permissions. There the same path goes through
 * several readers, which must agree on one ReadStatus.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "files/checked_file.h"
#include "files/dos_names.h"
#include "tests/files/files_fixture.h"

namespace lyrovane {
namespace {

class CheckedFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = scratch_.path();
        ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
        ::mkdir((dir_ + "/Songs").c_str(), 0755);
        // The nine bytes "LVS-title" are the measure for the caps and lengths in the tests below.
        // The upper-case name in a mixed-case directory gives the lookups something to match.
        std::ofstream(dir_ + "/Songs/TITLE.SYP") << "LVS-title";
        std::ofstream(dir_ + "/sound.cfg") << "cfg";
    }
    ::lyrovane::test::ScratchDir scratch_{"lyrovane_files"};
    std::string dir_;
};

TEST_F(CheckedFile, NamesMatchPerComponentWithoutRegardToCase)
{
    EXPECT_EQ(resolve_dos_path(dir_ + "/SOUND.CFG"), dir_ + "/sound.cfg");
    EXPECT_EQ(resolve_dos_path(dir_ + "/songs/title.syp"), dir_ + "/Songs/TITLE.SYP");
    EXPECT_EQ(resolve_dos_path(dir_ + "/Songs/TITLE.SYP"), dir_ + "/Songs/TITLE.SYP") << "exact name first";
    // When the last component is not found the path comes back as it was given: even "songs" stays
    // in lower case, although the directory Songs exists.
    EXPECT_EQ(resolve_dos_path(dir_ + "/songs/missing.syp"), dir_ + "/songs/missing.syp");
}

TEST_F(CheckedFile, DataFilesFallBackToTheDataDirectory)
{
    EXPECT_EQ(find_data_file("title.syp", dir_ + "/Songs"), dir_ + "/Songs/TITLE.SYP");
    // A name found in neither place is returned unchanged, without the data directory in front.
    EXPECT_EQ(find_data_file("nowhere.syp", dir_ + "/Songs"), "nowhere.syp");
    EXPECT_EQ(find_data_file("./title.syp", dir_ + "/Songs"), "./title.syp") << "a directory was named";
}

TEST_F(CheckedFile, ReadsWholeFilesAndRefusesWhatDoesNotFit)
{
    uint8_t buf[16];
    size_t got = 0;
    EXPECT_EQ(read_whole_file(dir_ + "/Songs/TITLE.SYP", buf, sizeof buf, got), ReadStatus::ok);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), got), "LVS-title");
    // The file's nine bytes do not fit a cap of 4, so the call fails, yet got holds 9 and not the
    // 4 that would fit.
    EXPECT_EQ(read_whole_file(dir_ + "/Songs/TITLE.SYP", buf, 4, got), ReadStatus::too_large);
    EXPECT_EQ(got, 9u) << "the full length is reported";
    EXPECT_EQ(read_whole_file(dir_ + "/none", buf, sizeof buf, got), ReadStatus::not_found);
    EXPECT_EQ(read_whole_file(dir_ + "/Songs", buf, sizeof buf, got), ReadStatus::is_directory);
    // Here sound.cfg is a regular file used as a directory, which must count as not found rather
    // than as some other error.
    EXPECT_EQ(read_whole_file(dir_ + "/sound.cfg/x", buf, sizeof buf, got), ReadStatus::not_found);
}

TEST_F(CheckedFile, ReadsTheStartOfALongerFile)
{
    struct Case {
        size_t cap;
        const char* text;
        bool more;
    };
    // A cap of 9 is the edge: the buffer is filled exactly, but nothing follows, so more must be
    // false. Only the cap of 4 leaves bytes behind.
    for (const Case& c : {Case{4, "LVS-", true}, Case{9, "LVS-title", false}, Case{16, "LVS-title", false}}) {
        uint8_t buf[16] = {};
        size_t got = 99;
        // Starts as the opposite of the expected answer, so a call that left it unset would fail
        // the check.
        bool more = !c.more;
        EXPECT_EQ(read_file_start(dir_ + "/Songs/TITLE.SYP", buf, c.cap, got, more), ReadStatus::ok);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), got), c.text) << "cap " << c.cap;
        EXPECT_EQ(more, c.more) << "cap " << c.cap;
    }
    uint8_t buf[4];
    size_t got = 0;
    bool more = false;
    EXPECT_EQ(read_file_start(dir_ + "/none", buf, sizeof buf, got, more), ReadStatus::not_found);
    EXPECT_EQ(read_file_start(dir_ + "/Songs", buf, sizeof buf, got, more), ReadStatus::is_directory);
}

} // namespace
} // namespace lyrovane

namespace lyrovane::test {
namespace {

class CheckedReader : public FilesScratch {};

// Every kind of name the reader may be given. A FIFO or a device must be
// refused at once: the alarm ends the test program if a read blocks.
TEST_F(CheckedReader, RefusesWhatIsNoRegularFileAtOnce)
{
    put("song.syp", "LVS-song");
    fifo("fifo.syp");
    socket_at("socket.syp");
    ::mkdir(at("dir.syp").c_str(), 0755);
    link_to("link.syp", "song.syp");
    link_to("dangling.syp", "nowhere.syp");
    link_to("fifolink.syp", at("fifo.syp"));
    struct Case {
        const char* what;
        std::string path;
        ReadStatus want;
        const char* text;
    };
    const Case cases[] = {
        {"regular file", at("song.syp"), ReadStatus::ok, "ok"},
        {"FIFO", at("fifo.syp"), ReadStatus::not_regular, "not a regular file"},
        {"socket", at("socket.syp"), ReadStatus::not_regular, "not a regular file"},
        {"device /dev/null", "/dev/null", ReadStatus::not_regular, "not a regular file"},
        {"device /dev/zero", "/dev/zero", ReadStatus::not_regular, "not a regular file"},
        {"directory", at("dir.syp"), ReadStatus::is_directory, "is a directory"},
        {"symlink to a file", at("link.syp"), ReadStatus::ok, "ok"},
        {"dangling symlink", at("dangling.syp"), ReadStatus::not_found, "no such file"},
        {"symlink to a FIFO", at("fifolink.syp"), ReadStatus::not_regular, "not a regular file"},
        {"missing", at("none.syp"), ReadStatus::not_found, "no such file"},
    };
    ::alarm(10);
    for (const Case& c : cases) {
        uint8_t buf[64];
        size_t got = 0;
        bool more = true;
        std::vector<uint8_t> v;
        EXPECT_EQ(read_whole_file(c.path, buf, sizeof buf, got), c.want) << c.what;
        // Four of the eight bytes of "LVS-song" are read, hence more is true below. This call also
        // overwrites got, so the later check for 0 sees its result and not that of the whole read.
        EXPECT_EQ(read_file_start(c.path, buf, 4, got, more), c.want) << c.what;
        EXPECT_EQ(read_whole_file(c.path, v, 64), c.want) << c.what;
        EXPECT_EQ(probe_file(c.path), c.want) << c.what;
        EXPECT_STREQ(read_status_text(c.want), c.text) << c.what;
        if (c.want == ReadStatus::ok) {
            EXPECT_EQ(std::string(v.begin(), v.end()), "LVS-song") << c.what;
            EXPECT_TRUE(more) << c.what;
        } else {
            EXPECT_EQ(got, 0u) << c.what;
            EXPECT_TRUE(v.empty()) << c.what;
        }
    }
    ::alarm(0);
}

TEST_F(CheckedReader, NamesThePermissionItCannotGet)
{
    // Mode 0000 does not stop root from reading, so the read has to run unprivileged to be
    // refused.
    put("locked.syp", "LVS", 0000);
    const std::string path = at("locked.syp");
    const std::string seen = unprivileged(dir_, [&] {
        uint8_t buf[8];
        size_t got = 0;
        const ReadStatus st = read_whole_file(path, buf, sizeof buf, got);
        // Saved at once, because the probe in the next statement may change errno before the text
        // is made.
        const int e = errno;
        return std::string(read_status_text(st, e)) + "|" + (probe_file(path) == ReadStatus::ok ? "there" : "gone");
    });
    EXPECT_EQ(seen, std::string(std::strerror(EACCES)) + "|there")
        << "a file it may not read is unreadable, and says why; it is still a file of that name";
}

TEST_F(CheckedReader, VectorReadGrowsToTheFileAndStopsAtItsCap)
{
    const std::string big(10000, 'x');
    put("big", big);
    put("empty", "");
    std::vector<uint8_t> v;
    EXPECT_EQ(read_whole_file(at("big"), v, 10000), ReadStatus::ok);
    EXPECT_EQ(v.size(), 10000u);
    // One byte below the file's size is refused, where a cap of exactly 10000 was accepted. The
    // vector still holds the earlier read at this point, so the check that follows shows that a
    // refusal empties it.
    EXPECT_EQ(read_whole_file(at("big"), v, 9999), ReadStatus::too_large);
    EXPECT_TRUE(v.empty());
    // An empty file is a successful read of no bytes, so an empty vector alone does not mean
    // failure; the status tells the two apart.
    EXPECT_EQ(read_whole_file(at("empty"), v, 100), ReadStatus::ok);
    EXPECT_TRUE(v.empty());
}

} // namespace
} // namespace lyrovane::test
