// A song's streams as score parts: what each stream plays up to the song's
// end, cut into 4/4 bars with ties over the bar lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "music/song_score.h"

using namespace lyrovane;
using namespace lyrovane::music;

namespace {

// (pitches, duration) of each item; "r" for a rest, "~" after a tied one.
std::string items_text(const std::vector<ExportItem>& items)
{
    // Appends: GCC 12 at -O3 warns of a false overlap on + chains here.
    std::string s;
    for (const ExportItem& it : items) {
        if (!s.empty())
            s.append(1, ' ');
        if (it.rest)
            s.append(1, 'r');
        for (size_t i = 0; i < it.pitches.size(); ++i) {
            if (i)
                s.append(1, ',');
            s.append(std::to_string(it.pitches[i]));
        }
        s.append(1, ':').append(std::to_string(it.duration));
        if (it.tie_next)
            s.append(1, '~');
    }
    return s;
}

} // namespace

TEST(SongScore, AStreamPlaysAgainWhenItRunsOutAndStopsAtTheSongsEnd)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> stream;
        uint64_t end;
        const char* items;
    };
    const Case cases[] = {
        {"as written", {60, 64, CHORD_END, 8, CHORD_END, 4, STREAM_END}, 12, "60,64:8 r:4"},
        {"cut at the end", {60, CHORD_END, 8, STREAM_END}, 5, "60:5"},
        {"again from its start", {60, CHORD_END, 8, 62, CHORD_END, 4, STREAM_END}, 20, "60:8 62:4 60:8"},
        {"a duration 0 plays one tick", {60, CHORD_END, 0, STREAM_END}, 2, "60:1 60:1"},
        {"nothing to play: a rest", {STREAM_END}, 8, "r:8"},
    };
    for (const Case& c : cases) {
        const SongBody body{c.stream.data(), uint32_t(c.stream.size())};
        EXPECT_EQ(items_text(stream_items(body, 0, c.end)), c.items) << c.name;
    }
}

TEST(SongScore, BarsOfFourQuartersWithChordsTiedOverTheBarLines)
{
    const std::vector<ExportItem> items = {{false, {60}, 24}, {false, {64, 67}, 40}, {true, {}, 40}};
    const std::vector<ExportMeasure> m = song_measures(items);
    ASSERT_EQ(m.size(), 4u);
    EXPECT_EQ(items_text(m[0].items), "60:24 64,67:8~");
    EXPECT_EQ(items_text(m[1].items), "64,67:32");
    EXPECT_TRUE(m[1].tied_in);
    // A rest over a bar line is two rests, not tied.
    EXPECT_EQ(items_text(m[2].items), "r:32");
    EXPECT_FALSE(m[2].tied_in);
    EXPECT_EQ(items_text(m[3].items), "r:8");
}

TEST(SongScore, OnePartPerStreamNamedAfterItsChannelsInstrument)
{
    // Two streams: channel 9 (GM's drums) and channel 3.
    const std::vector<uint8_t> body = {18, 0, 9, 0, 100, 0,  22,        0, 3,          0,  90,        0, 0,
                                       0,  0, 0, 0, 0,   60, CHORD_END, 8, STREAM_END, 48, CHORD_END, 8, STREAM_END};
    const std::vector<ExportPart> parts = song_parts({body.data(), uint32_t(body.size())}, 8);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].name, "marimba");
    EXPECT_EQ(parts[0].channel, 15); // a free channel, not the drums'
    EXPECT_EQ(parts[1].name, "strings");
    EXPECT_EQ(parts[1].channel, 3);
    EXPECT_EQ(items_text(parts[1].measures[0].items), "48:8");
}
