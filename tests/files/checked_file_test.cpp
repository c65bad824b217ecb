#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "files/checked_file.h"
#include "files/dos_names.h"

namespace lyrovane {
namespace {

class CheckedFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = testing::TempDir() + "lyrovane_files_" + std::to_string(getpid());
        ::mkdir(dir_.c_str(), 0755);
        ::mkdir((dir_ + "/Songs").c_str(), 0755);
        std::ofstream(dir_ + "/Songs/TITLE.SYP") << "LVS-title";
        std::ofstream(dir_ + "/sound.cfg") << "cfg";
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
    std::string dir_;
};

TEST_F(CheckedFile, NamesMatchPerComponentWithoutRegardToCase)
{
    EXPECT_EQ(resolve_dos_path(dir_ + "/SOUND.CFG"), dir_ + "/sound.cfg");
    EXPECT_EQ(resolve_dos_path(dir_ + "/songs/title.syp"), dir_ + "/Songs/TITLE.SYP");
    EXPECT_EQ(resolve_dos_path(dir_ + "/Songs/TITLE.SYP"), dir_ + "/Songs/TITLE.SYP") << "exact name first";
    EXPECT_EQ(resolve_dos_path(dir_ + "/songs/missing.syp"), dir_ + "/songs/missing.syp");
}

TEST_F(CheckedFile, DataFilesFallBackToTheDataDirectory)
{
    EXPECT_EQ(find_data_file("title.syp", dir_ + "/Songs"), dir_ + "/Songs/TITLE.SYP");
    EXPECT_EQ(find_data_file("nowhere.syp", dir_ + "/Songs"), "nowhere.syp");
    EXPECT_EQ(find_data_file("./title.syp", dir_ + "/Songs"), "./title.syp") << "a directory was named";
}

TEST_F(CheckedFile, ReadsWholeFilesAndRefusesWhatDoesNotFit)
{
    uint8_t buf[16];
    size_t got = 0;
    EXPECT_EQ(read_whole_file(dir_ + "/Songs/TITLE.SYP", buf, sizeof buf, got), ReadStatus::ok);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), got), "LVS-title");
    EXPECT_EQ(read_whole_file(dir_ + "/Songs/TITLE.SYP", buf, 4, got), ReadStatus::too_large);
    EXPECT_EQ(got, 9u) << "the full length is reported";
    EXPECT_EQ(read_whole_file(dir_ + "/none", buf, sizeof buf, got), ReadStatus::not_found);
    EXPECT_EQ(read_whole_file(dir_ + "/Songs", buf, sizeof buf, got), ReadStatus::is_directory);
    EXPECT_EQ(read_whole_file(dir_ + "/sound.cfg/x", buf, sizeof buf, got), ReadStatus::not_found);
}

TEST_F(CheckedFile, ReadsTheStartOfALongerFile)
{
    struct Case {
        size_t cap;
        const char* text;
        bool more;
    };
    for (const Case& c : {Case{4, "LVS-", true}, Case{9, "LVS-title", false}, Case{16, "LVS-title", false}}) {
        uint8_t buf[16] = {};
        size_t got = 99;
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
