// The length the status shows: the sequencer's own end, dry run.
#include <gtest/gtest.h>

#include <vector>

#include "engine/song_body.h"
#include "player/resident/song_length.h"

using namespace lyrovane;

namespace {

// A body of tracks, each a list of chords {pitch, ticks}.
std::vector<uint8_t> body(const std::vector<std::vector<std::pair<uint8_t, uint8_t>>>& tracks)
{
    const size_t table = (tracks.size() < size_t(kMaxTracks) ? tracks.size() + 1 : tracks.size()) * kTrackEntrySize;
    std::vector<uint8_t> b(table, 0), streams;
    for (size_t i = 0; i < tracks.size(); ++i) {
        const size_t at = table + streams.size();
        b[i * 6] = uint8_t(at & 0xFF);
        b[i * 6 + 1] = uint8_t(at >> 8);
        b[i * 6 + 4] = 127;
        for (auto [pitch, ticks] : tracks[i]) {
            streams.push_back(pitch);
            streams.push_back(CHORD_END);
            streams.push_back(ticks);
        }
        streams.push_back(STREAM_END);
    }
    b.insert(b.end(), streams.begin(), streams.end());
    return b;
}

TEST(SongLength, TheFirstTrackToEndEndsTheSong)
{
    struct Case {
        const char* what;
        std::vector<std::vector<std::pair<uint8_t, uint8_t>>> tracks;
        uint32_t ticks;
    };
    const Case cases[] = {
        {"one chord", {{{60, 8}}}, 8},
        {"a scale", {{{60, 8}, {62, 8}, {64, 8}, {65, 8}}}, 32},
        {"the shorter of two tracks", {{{60, 100}, {62, 100}}, {{48, 16}, {50, 16}}}, 32},
        {"the shorter one listed first", {{{48, 16}}, {{60, 100}}}, 16},
        {"duration 0 lasts a tick", {{{60, 0}, {62, 3}}}, 4},
        {"a duration above 127", {{{60, 200}}}, 200},
        {"an empty stream ends at once", {{}}, 0},
        {"an empty stream beside a long one", {{{60, 50}}, {}}, 0},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> b = body(c.tracks);
        EXPECT_EQ(song_length_ticks(b.data(), b.size()), c.ticks) << c.what;
    }
}

// No track: the copy plays nothing until stopped, so the length is unknown.
TEST(SongLength, ABodyWithNoTrackNeverEnds)
{
    const uint8_t none[6] = {0, 0, 0, 0, 0, 0};
    EXPECT_EQ(song_length_ticks(none, sizeof none), kSongLengthUnknown);
    EXPECT_EQ(song_length_ticks(none, 0), kSongLengthUnknown);
}

TEST(SongLength, TheLongestBodyIsFoundWithinTheCap)
{
    // 60000 bytes of 3-byte chords of 255 ticks: the longest song a buffer holds.
    std::vector<std::pair<uint8_t, uint8_t>> chords((kMaxSongBuffer - 13) / 3, {60, 255});
    const std::vector<uint8_t> b = body({chords});
    ASSERT_LE(b.size(), kMaxSongBuffer);
    EXPECT_EQ(song_length_ticks(b.data(), b.size()), uint32_t(chords.size()) * 255);
}

} // namespace
