// The playing copy's status record: what the copy writes is what a reader
// gets, and a reader takes nothing it cannot trust.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "control/copy_status.h"

using namespace lyrovane;

namespace {

// Each text here must fit its field of the record whole, because the round-trip test compares
// complete strings; number fields differ from one another, so a mix-up between them shows.
CopyState sample()
{
    CopyState s;
    s.song = "/home/u/songs/DEMO.SYP";
    s.core = "woody";
    s.audio = "pulseaudio";
    s.bank = "./lyrovane.bank (./lyrovane.bank), 14 from VIBES.SBI";
    s.position_ticks = 123;
    s.length_ticks = 512;
    s.volume = 90;
    s.repeat = true;
    s.port = 0x240;
    return s;
}

TEST(CopyStatus, WhatIsPublishedIsRead)
{
    CopyStatus rec{};
    publish_copy_status(rec, sample());
    // The second call overwrites a record already filled. An even gen matters because the reader
    // refuses an odd one as still being rewritten.
    publish_copy_status(rec, sample()); // twice: gen stays even
    EXPECT_EQ(rec.gen % 2, 0u);
    CopyState got;
    std::string why;
    ASSERT_TRUE(read_copy_status(rec, got, why)) << why;
    const CopyState want = sample();
    EXPECT_EQ(got.song, want.song);
    EXPECT_EQ(got.core, want.core);
    EXPECT_EQ(got.audio, want.audio);
    EXPECT_EQ(got.bank, want.bank);
    EXPECT_EQ(got.position_ticks, 123u);
    EXPECT_EQ(got.length_ticks, 512u);
    EXPECT_EQ(got.volume, 90);
    EXPECT_TRUE(got.repeat);
    EXPECT_EQ(got.port, 0x240);
}

TEST(CopyStatus, ARecordNotToBeTrustedIsRefused)
{
    struct Case {
        const char* what;
        // A plain function pointer is enough, as the lambdas below capture nothing.
        void (*spoil)(CopyStatus&);
        const char* says;
    };
    const Case cases[] = {
        {"size 0", [](CopyStatus& r) { r.size = 0; }, "size 0"},
        {"size of another layout", [](CopyStatus& r) { r.size = 2048; }, "size 2048"},
        {"another version", [](CopyStatus& r) { r.version = 2; }, "version 2"},
        {"never left odd", [](CopyStatus& r) { r.gen |= 1; }, "being rewritten"},
        {"all zero: never published", [](CopyStatus& r) { std::memset(&r, 0, sizeof r); }, "size 0"},
    };
    for (const Case& c : cases) {
        // A fresh record per case keeps one case's damage out of the next; it is published first,
        // so the spoiling alone makes it unreadable.
        CopyStatus rec{};
        publish_copy_status(rec, sample());
        c.spoil(rec);
        CopyState got;
        std::string why;
        EXPECT_FALSE(read_copy_status(rec, got, why)) << c.what;
        // The reason must name the damage itself. In the all-zero case gen is 0, which is even, so
        // the size has to give the record away.
        EXPECT_NE(why.find(c.says), std::string::npos) << c.what << ": " << why;
    }
}

TEST(CopyStatus, StringsAreCutAtTheirFields)
{
    CopyStatus rec{};
    publish_copy_status(rec, sample());
    // Done after publishing, to overwrite the terminator too. The reader must stop at the field's
    // size, or the text would run on past core.
    std::memset(rec.core, 'x', sizeof rec.core); // no end inside the field
    CopyState got;
    std::string why;
    ASSERT_TRUE(read_copy_status(rec, got, why));
    EXPECT_EQ(got.core, std::string(sizeof rec.core, 'x'));
    EXPECT_EQ(got.audio, "pulseaudio");
}

TEST(CopyStatus, ALongNameKeepsItsEnd)
{
    char field[16];
    // A 16-byte field holds 15 characters and the terminator: three dots plus the last 12
    // characters, "ath/SONG.SYP".
    put_field(field, sizeof field, "/a/very/long/path/SONG.SYP");
    EXPECT_STREQ(field, "...ath/SONG.SYP");
    put_field(field, sizeof field, "short");
    EXPECT_STREQ(field, "short");
    // Exactly 15 characters still fit uncut; one more, below, brings the dots.
    put_field(field, sizeof field, std::string(15, 'y'));
    EXPECT_EQ(std::string(field), std::string(15, 'y'));
    put_field(field, sizeof field, std::string(16, 'y'));
    EXPECT_EQ(std::string(field), "..." + std::string(12, 'y'));
}

TEST(CopyStatus, MinutesAndSecondsFromTicks)
{
    struct Case {
        uint32_t ticks;
        const char* text;
    };
    // 1193182/65536 Hz: 18 ticks are 0.989 s, 19 are 1.044 s.
    const Case cases[] = {{0, "00:00"},
                          {18, "00:00"},
                          {19, "00:01"},
                          {512, "00:28"},
                          {1093, "01:00"},
                          {1092, "00:59"},
                          {0xFFFFFFFEu, "3931713:21"}};
    // Part seconds are dropped, not rounded: 1092 ticks are 59.98 s and give 00:59. Minutes run on
    // past 59 without hours, and the largest case times 65536 needs more than 32 bits.
    for (const Case& c : cases)
        EXPECT_EQ(ticks_mm_ss(c.ticks), c.text) << c.ticks;
}

} // namespace
