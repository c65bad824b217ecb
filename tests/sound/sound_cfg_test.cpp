/*
 * Writes small files into a fresh temporary directory and checks what read_sound_cfg makes of
 * them: the byte count, the whole words and the word values, or a false return with the old
 * contents cleared.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "sound/cfg/sound_cfg.h"

namespace lyrovane {
namespace {

class SoundCfgFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/lyrovane-soundcfg-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { (void)std::system(("rm -rf '" + dir_ + "'").c_str()); }
    std::string dir_;
};

// The first 8 bytes, whatever the file's length; what it lacks reads as 0.
TEST_F(SoundCfgFile, ReadsTheFirstEightBytes)
{
    // Words are little-endian, so 20 02 reads as 0x220. Three bytes hold one whole word, yet word
    // 1 still gives 7: its low byte with a zero above.
    const struct {
        std::string bytes;
        size_t got, whole;
        uint16_t w0, w1, w3;
    } cases[] = {
        {std::string("\x20\x02\x07\x00\x01\x00\x03\x00", 8), 8, 4, 0x220, 7, 3},
        {std::string("\x20\x02\x07\x00\x01\x00\x03\x00trailing", 16), 8, 4, 0x220, 7, 3},
        {std::string("\x20\x02\x07", 3), 3, 1, 0x220, 7, 0},
        {"", 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const std::string path = dir_ + "/SOUND.CFG";
        // The unnamed stream closes at the end of the statement, so the bytes are on file before
        // the read.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
        SoundCfg cfg;
        ASSERT_TRUE(read_sound_cfg(path, cfg)) << c.bytes.size();
        EXPECT_EQ(cfg.got, c.got);
        EXPECT_EQ(cfg.whole_words(), c.whole);
        EXPECT_EQ(cfg.word(0), c.w0);
        EXPECT_EQ(cfg.word(1), c.w1);
        EXPECT_EQ(cfg.word(3), c.w3);
    }
}

// No file, a directory or a FIFO of the name counts as missing, and leaves
// nothing of an earlier read behind.
TEST_F(SoundCfgFile, WhatIsNoRegularFileCountsAsMissing)
{
    ASSERT_EQ(::mkdir((dir_ + "/dir").c_str(), 0700), 0);
    // A plain blocking open of a FIFO without a writer would hang here.
    ASSERT_EQ(::mkfifo((dir_ + "/fifo").c_str(), 0600), 0);
    for (const std::string name : {"none", "dir", "fifo", ""}) {
        SoundCfg cfg;
        cfg.got = 8;
        cfg.bytes[0] = 0x20;
        // The empty name goes in bare; joined to dir_ it would name the directory.
        EXPECT_FALSE(read_sound_cfg(name.empty() ? name : dir_ + "/" + name, cfg)) << name;
        EXPECT_EQ(cfg.got, 0u) << name;
        EXPECT_EQ(cfg.word(0), 0u) << name;
    }
}

} // namespace
} // namespace lyrovane
