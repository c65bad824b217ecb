// The player's command line: how switches, names and /S texts are taken
// apart, the song file name rule and the buffer size rules.
#include <gtest/gtest.h>

#include "player/front/player_args.h"

using namespace lyrovane;

namespace {

PlayerArgs parse(std::vector<std::string> args)
{
    return parse_player_args(args);
}

TEST(PlayerArgs, SwitchLettersIgnoreCase)
{
    const PlayerArgs a = parse({"/m", "/r", "song"});
    EXPECT_TRUE(a.quiet);
    EXPECT_TRUE(a.repeat);
    EXPECT_TRUE(a.name_given);
    EXPECT_EQ(a.name, "song");
    EXPECT_EQ(song_file_name(a.name), "SONG.SYP");
}

TEST(PlayerArgs, EverySwitchAndUnknownOnesIgnored)
{
    const PlayerArgs a = parse({"/?", "/q", "/F", "/a", "/x", "/", "/V:7", "/B:99"});
    EXPECT_TRUE(a.help);
    EXPECT_TRUE(a.quit);
    EXPECT_TRUE(a.finish);
    EXPECT_TRUE(a.application);
    EXPECT_TRUE(a.volume_given);
    EXPECT_EQ(a.volume, 7);
    EXPECT_TRUE(a.buffer_given);
    EXPECT_EQ(a.buffer, 99);
    EXPECT_FALSE(a.name_given);
    EXPECT_FALSE(a.repeat);
}

TEST(PlayerArgs, ValueStartsAtTheFourthCharacter)
{
    // The third character is not looked at.
    EXPECT_EQ(parse({"/V=100"}).volume, 100);
    EXPECT_EQ(parse({"/V100"}).volume, 0); // "00"
    EXPECT_EQ(parse({"/V"}).volume, 0);
    EXPECT_TRUE(parse({"/V"}).volume_given);
}

TEST(PlayerArgs, FirstNameWinsLaterOnesIgnored)
{
    const PlayerArgs a = parse({"one", "/R", "two"});
    EXPECT_EQ(a.name, "one");
}

struct SetupCase {
    std::vector<std::string> args;
    std::string text;
    std::string name; // empty: none
};

TEST(PlayerArgs, SetupTextCollection)
{
    const std::string s32 = "abcdefghijklmnopqrstuvwxyz012345";
    const SetupCase cases[] = {
        {{"/S:ABC", "DEF", "SONG"}, "ABC DEF SONG", ""},
        {{"SONG", "/S:ABC", "DEF"}, "ABC DEF", "SONG"},
        {{"/S:ABC", "/R", "SONG"}, "ABC", "SONG"}, // a switch ends it
        {{"/S:ABC", "/S:XYZ", "SONG"}, "ABC", "SONG"}, // a second /S is ignored
        {{"/S:" + s32 + "XY", "SONG"}, s32, "SONG"}, // cut at 32, collecting stops
        {{"/S:" + s32.substr(0, 30), "QQ", "SONG"}, s32.substr(0, 30) + " Q", "SONG"},
        {{"/S"}, "", ""},
    };
    for (const SetupCase& c : cases) {
        const PlayerArgs a = parse(c.args);
        EXPECT_TRUE(a.setup_given);
        EXPECT_EQ(a.setup_text, c.text) << c.args[0];
        EXPECT_EQ(a.name_given ? a.name : std::string(), c.name) << c.args[0];
    }
}

TEST(PlayerArgs, NumbersAreSixteenBitsWithASign)
{
    const std::pair<const char*, uint16_t> cases[] = {
        {"255", 255}, {"+12", 12}, {"-1", 0xFFFF}, {"70000", 4464}, {"12abc", 12}, {"abc", 0}, {"", 0}, {"-", 0},
    };
    for (const auto& [text, want] : cases)
        EXPECT_EQ(parse_word(text), want) << text;
    EXPECT_EQ(parse({"/V:300"}).volume, 300);
    EXPECT_EQ(parse({"/V:-1"}).volume, -1);
    EXPECT_EQ(parse({"/B:-1"}).buffer, 0xFFFF);
}

TEST(SongFileName, UpToTheFirstDotInUpperCase)
{
    const std::pair<const char*, const char*> cases[] = {
        {"song", "SONG.SYP"},
        {"song.mus", "SONG.SYP"},
        {"Title.syp", "TITLE.SYP"},
        {"..\\SONGS\\A", ".SYP"},
        {"./demo", ".SYP"},
        {"dir/a.b.c", "DIR/A.SYP"},
        {"", ".SYP"},
    };
    for (const auto& [name, want] : cases)
        EXPECT_EQ(song_file_name(name), want) << name;
}

struct SizeCase {
    uint16_t body;
    bool given;
    uint16_t b;
    uint16_t want;
};

TEST(SongBufferSize, Rules)
{
    const SizeCase cases[] = {
        {1000, false, 0, 1500}, // body and half again
        {1000, true, 50, 1500}, // /B below the body is ignored
        {1000, true, 1000, 1000}, // /B at the body stays
        {1000, true, 5000, 5000},  {10, false, 0, 100}, // at least 100
        {0, false, 0, 100},        {10, true, 20, 100}, {40001, false, 0, 60000}, // at most 60000
        {60000, false, 0, 60000}, // fits exactly
        {60001, false, 0, 60000}, // below the body: does not fit
        {65535, false, 0, 60000}, // no overflow in body + body/2
        {100, true, 65535, 60000},
    };
    for (const SizeCase& c : cases)
        EXPECT_EQ(song_buffer_size(c.body, c.given, c.b), c.want) << c.body << " /B " << c.given << ":" << c.b;
}

TEST(SongBufferSize, ApplicationRaisesOnlyAGivenBuffer)
{
    const uint16_t free = application_free_memory();
    // The modelled data segment: 65536 - 1024 (stack) - 4096 (data, heap) - 544.
    EXPECT_EQ(free, 59872);
    EXPECT_EQ(free % 16, 0);
    EXPECT_EQ(song_buffer_size(1000, true, std::max<uint16_t>(2000, free)), 59872);
    EXPECT_EQ(song_buffer_size(1000, false, std::max<uint16_t>(0, free)), 1500);
}

} // namespace
