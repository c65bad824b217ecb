// Song files as every program reads them: one cap, the header and the
// largest body a song buffer holds.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "control/song_file.h"

using namespace lyrovane;

namespace {

// Every call truncates and rewrites the same path, so a caller must finish with one file before it
// asks for the next. The bytes are zero except for the magic at the front.
std::string write_song(size_t length)
{
    // The process id keeps test processes that run at the same time off each other's file.
    const std::string path = "/tmp/song_file_test-" + std::to_string(getpid()) + ".syp";
    std::vector<char> bytes(length, 0);
    for (size_t i = 0; i < 3 && i < length; ++i)
        bytes[i] = "LVS"[i];
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(length));
    return path;
}

} // namespace

TEST(SongFile, TheCapIsTheHeaderAndTheLargestSongBuffer)
{
    static_assert(kMaxSongFile == 84 + 60000);
    struct Case {
        size_t length;
        ReadStatus status;
    };
    // The lengths sit around the limits: 3 is the magic without a full header, 84 a header with an
    // empty body, 60084 exactly the cap and 60085 the first length refused.
    for (const Case c : {Case{3, ReadStatus::ok}, Case{84, ReadStatus::ok}, Case{84 + 60000, ReadStatus::ok},
                         Case{84 + 60001, ReadStatus::too_large}, Case{84 + 0xFFFF, ReadStatus::too_large}}) {
        const std::string path = write_song(c.length);
        const SongFile f = read_song_file(path);
        EXPECT_EQ(f.status, c.status) << c.length;
        // The length is known either way: a reader names it in its message.
        EXPECT_EQ(f.length, c.length) << c.length;
        EXPECT_EQ(f.data != nullptr, c.status == ReadStatus::ok) << c.length;
        if (c.status == ReadStatus::ok) {
            EXPECT_TRUE(f.has_magic()) << c.length;
            // Without this guard the unsigned subtraction would wrap for the 3-byte file.
            if (c.length >= 84) {
                EXPECT_EQ(f.body_length(), c.length - 84) << c.length;
            }
        }
        std::remove(path.c_str());
    }
}

TEST(SongFile, AFileNotThereIsNotOpened)
{
    const SongFile f = read_song_file("/nonexistent/dir/song.syp");
    EXPECT_EQ(f.status, ReadStatus::not_found);
    EXPECT_FALSE(f.opened());
    EXPECT_EQ(f.length, 0u);
}
