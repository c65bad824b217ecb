// The MIDI importer's stages on their own: the notes quantized per voice,
// the chord streams, the merge, the choice and the length that fits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/song_body.h"
#include "music/gm_map.h"
#include "music/midi_import_stages.h"

using namespace lyrovane;
using namespace lyrovane::music;

namespace {

// A song whose MIDI ticks are engine ticks exactly.
MidiSong engine_time_song(const std::vector<MidiNote>& notes)
{
    // 1193182 / 65536 is about 18.2 ticks a second, the engine's own rate, so a note at tick 10 is
    // expected at engine tick 10 and the tests can compare whole numbers.
    MidiSong song;
    song.smpte = true;
    song.smpte_num = 1193182;
    song.smpte_den = 65536;
    song.tempos = {{0, 500000}};
    song.notes = notes;
    return song;
}

// Velocity, volume and expression are all at 127, so the loudness worked out from them is the full
// 127 that the first test expects.
MidiNote note(uint64_t on, uint64_t off, uint8_t pitch, uint8_t channel = 0, uint8_t program = 0)
{
    MidiNote n;
    n.on = on;
    n.off = off;
    n.pitch = pitch;
    n.channel = channel;
    n.program = program;
    n.velocity = 127;
    n.volume = 127;
    n.expression = 127;
    return n;
}

// Counts notes and pitch_sum from the chords so that the totals agree with them: one chord of 60
// and 55 gives 2 notes and a sum of 115.
ImportStream stream(int bank, std::vector<ImportChord> chords)
{
    ImportStream s{0, bank, 0, 1, std::move(chords)};
    for (const ImportChord& c : s.chords)
        for (uint8_t p : c.pitches)
            ++s.notes, s.pitch_sum += p;
    return s;
}

} // namespace

// Seven notes go in and each takes a different path. One is percussion, one is too low and one too
// late, which leaves three on the first channel and one on the second. Of those three, the note
// from 5 to 300 is cut to 127 ticks and ends at 132, and the note without length gets one tick and
// ends at 11.
TEST(MidiImportStages, NotesAreLeftOutCountedShortenedOrPutOnTheirInstrument)
{
    const MidiSong song = engine_time_song({
        note(0, 10, 60), note(5, 300, 62), // longer than a duration byte
        note(10, 10, 64), // no length: one tick
        note(0, 10, 36, 9), // percussion
        note(0, 10, 5), // below pitch 11
        note(uint64_t(kMaxSongBuffer / 2) * 127, uint64_t(kMaxSongBuffer / 2) * 127 + 5, 60), // past any song
        note(0, 10, 60, 1, 40), // another channel and program
    });
    ImportOptions o;
    NoteCounts n;
    const VoiceNotes v = quantize_notes(song, o, n);
    EXPECT_EQ(n.read, 7u);
    EXPECT_EQ(n.drums, 1u);
    EXPECT_EQ(n.out_of_range, 1u);
    EXPECT_EQ(n.too_late, 1u);
    EXPECT_EQ(n.shortened, 1u);
    EXPECT_EQ(n.outside, 0u);
    // Song ticks and engine ticks agree here, so rounding moves no start; the bound leaves room
    // for floating-point noise.
    EXPECT_LT(n.worst, 1e-9L);
    ASSERT_EQ(v.notes.size(), 2u);
    // Voices are keyed by channel and bank, so the same instrument on another channel would be a
    // voice of its own.
    const auto& piano = v.notes.at({0, gm_to_bank(0)});
    ASSERT_EQ(piano.size(), 3u);
    EXPECT_EQ(piano[0].end, 10u);
    EXPECT_EQ(piano[1].end, 5u + 127);
    EXPECT_EQ(piano[2].end, 11u);
    EXPECT_NEAR(piano[0].loudness, 127.0, 1e-9);
    EXPECT_EQ(v.program.at({1, gm_to_bank(40)}), 40);
}

TEST(MidiImportStages, StartsRoundToTheGridInTheWindowAndOptionsChooseTheInstrument)
{
    // One second is 18.2 engine ticks.
    const MidiSong song = engine_time_song({note(10, 20, 60), note(24, 40, 62), note(25, 40, 64, 9), note(90, 99, 65)});
    // The window runs from 9.1 to 63.7 ticks, and starts count from its beginning. Tick 10 becomes
    // 0.9 and goes to 0, and tick 24 becomes 14.9 and goes to 16 on the grid of 4. Its end, 40,
    // becomes 30.9 and is rounded to 31, a whole tick but not a grid step.
    ImportOptions o;
    o.quantize = 4;
    o.start = 0.5; // 9.1 ticks
    o.length = 3; // to 63.7
    o.transpose = 2;
    // Giving drums a bank keeps the percussion note on channel 9, under the key {9, 5}; in the
    // test above, with the default options, such a note was left out.
    o.drums = 5;
    o.map[0] = 3;
    NoteCounts n;
    const VoiceNotes v = quantize_notes(song, o, n);
    EXPECT_EQ(n.outside, 1u); // the one at 90
    const auto& mapped = v.notes.at({0, 3});
    ASSERT_EQ(mapped.size(), 2u);
    EXPECT_EQ(mapped[0].start, 0u); // 0.9 rounds to 0
    EXPECT_EQ(mapped[0].pitch, 62);
    EXPECT_EQ(mapped[1].start, 16u); // 14.9 to 16
    EXPECT_EQ(mapped[1].end, 31u); // the end is not on the grid
    ASSERT_EQ(v.notes.at({9, 5}).size(), 1u);
    // worst is the largest distance a start was moved, in ticks: 16 - 14.9 is about 1.1, more than
    // the 0.9 of the first note.
    EXPECT_NEAR(double(n.worst), 16 - (24 - 0.5 * 1193182 / 65536), 1e-6); // 14.9 to 16 is the most
}

TEST(MidiImportStages, OverlappingChordsGoToAnotherStreamAndComeBackWhenItIsFree)
{
    VoiceNotes v;
    // Each entry is start, end, pitch and loudness. The two notes at 0 share start and end and
    // form one chord. The note at 4 overlaps it and opens a second stream. The note at 8 finds the
    // first stream free again, and the one at 12 finds it busy until 16 and goes to the second,
    // free since 12.
    v.notes[{0, 2}] = {{0, 8, 60, 1}, {0, 8, 64, 1}, {4, 12, 55, 1}, {8, 16, 67, 1}, {12, 16, 50, 1}};
    v.program[{0, 2}] = 7;
    const std::vector<ImportStream> s = chord_streams(v);
    ASSERT_EQ(s.size(), 2u);
    ASSERT_EQ(s[0].chords.size(), 2u);
    EXPECT_EQ(s[0].chords[0].pitches, (std::vector<uint8_t>{64, 60})); // highest first
    EXPECT_EQ(s[0].chords[1].start, 8u);
    EXPECT_EQ(s[1].voice, 2);
    ASSERT_EQ(s[1].chords.size(), 2u);
    EXPECT_EQ(s[1].chords[0].start, 4u);
    EXPECT_EQ(s[1].chords[1].start, 12u);
    EXPECT_EQ(s[0].program, 7);
    EXPECT_EQ(s[0].notes, 3u);
}

TEST(MidiImportStages, OnlyStreamsOfOneInstrumentThatFitTogetherMergeAndOnlyOverTheLimit)
{
    auto make = [] {
        return std::vector<ImportStream>{
            stream(1, {{0, 8, {60}}, {8, 16, {62}}}), stream(1, {{0, 8, {55}}}), // fits the first
            stream(2, {{0, 8, {48}}}), // another instrument
            stream(1, {{4, 12, {50}}}), // overlaps without matching
        };
    };
    std::vector<std::string> lines;
    std::vector<ImportStream> s = make();
    // Four streams are within the limit of 4, so nothing is merged even though two of them would
    // fit.
    merge_streams(s, 4, lines);
    EXPECT_EQ(s.size(), 4u);
    EXPECT_TRUE(lines.empty());
    // With a limit of 1, merging still stops at three streams: it joins what fits together and
    // drops nothing to reach the limit. The second stream's 55 joins the first stream's 60, as
    // both last from 0 to 8.
    merge_streams(s, 1, lines);
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].chords[0].pitches, (std::vector<uint8_t>{60, 55}));
    ASSERT_EQ(lines.size(), 1u);
    // rfind with position 0 tests just the start of the text, so the rest of the wording is free
    // to change.
    EXPECT_EQ(lines[0].rfind("merged  channel 1 voice 1", 0), 0u) << lines[0];
}

TEST(MidiImportStages, TheHighestVoiceWithARealShareIsKeptFirst)
{
    // Ten chords of one low note each, from 0 to 80, make this the busiest stream by far.
    std::vector<ImportChord> many;
    for (uint64_t t = 0; t < 80; t += 8)
        many.push_back({t, t + 8, {48}});
    std::vector<ImportStream> s = {
        stream(0, many), // 10 notes, low
        stream(1, {{0, 8, {90}}}), // highest, but 1 note of 10: no real share
        stream(2, {{0, 8, {70}}, {8, 16, {70}}, {16, 24, {70}}}), // 3 notes: a share
    };
    const std::vector<ImportStream> all = s;
    std::vector<std::string> lines;
    uint32_t dropped_notes = 0, dropped = 0;
    // With room for one, the stream at 70 wins over the busier one at 48 and the single note at
    // 90. The two that go take 10 + 1 = 11 notes with them.
    const std::vector<ImportStream> one = keep_streams(s, 1, lines, dropped_notes, dropped);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].bank, 2);
    EXPECT_EQ(dropped, 2u);
    EXPECT_EQ(dropped_notes, 11u);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("dropped channel 1 voice 1", 0), 0u) << lines[0];
    // All kept: the highest voice first in the table.
    s = all;
    const std::vector<ImportStream> three = keep_streams(s, 3, lines, dropped_notes, dropped);
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(three[0].bank, 1);
    EXPECT_EQ(three[1].bank, 2);
    EXPECT_EQ(three[2].bank, 0);
}

TEST(MidiImportStages, ALengthThatFitsIsKeptWhole)
{
    std::string cut;
    const std::vector<ImportStream> kept = {stream(0, {{0, 8, {60}}, {100, 120, {62}}})};
    // The length is the end of the last chord, and an empty cut means nothing had to be left off.
    EXPECT_EQ(fitting_length(kept, cut), 120u);
    EXPECT_EQ(cut, "");
    ImportResult r;
    std::vector<std::string> lines = {"merged"};
    write_body(kept, 120, r, lines);
    EXPECT_EQ(r.tracks, 1u);
    EXPECT_EQ(r.notes_kept, 2u);
    ASSERT_EQ(lines.size(), 2u);
    // The line on the kept track goes in front of the one that was already there.
    EXPECT_EQ(lines[0].rfind("kept    track 1: ", 0), 0u);
    // Table (two entries: the track and the end), chord, rest to 100, chord, end.
    const std::vector<uint8_t> stream_bytes(r.body.begin() + 2 * kTrackEntrySize, r.body.end());
    // A chord is its pitches, CHORD_END and its duration. A rest is the same with no pitches, so
    // the gap from 8 to 100 is CHORD_END and 92. The second chord lasts from 100 to 120, which
    // gives 20.
    EXPECT_EQ(stream_bytes, (std::vector<uint8_t>{60, CHORD_END, 8, CHORD_END, 92, 62, CHORD_END, 20, STREAM_END}));
}

// Table order is the order at one tick: the first track's release and start
// go before the second's.
TEST(MidiImportStages, NoReleaseEndsANoteOfTheSamePitchInAnotherTrack)
{
    // One pair of tracks with the chords expected afterwards and the number of each kind of fix:
    // ends moved earlier, starts moved later and doubled pitches taken out.
    struct Case {
        const char* what;
        std::vector<ImportStream> kept;
        std::vector<std::vector<ImportChord>> want;
        uint32_t shortened, delayed, doubled;
    };
    // In the first case both tracks meet on pitch 60 at tick 8. The first track's start is played
    // before the second's release, and that release would silence the new note, so the second ends
    // at 7. With the tracks swapped the release comes first and nothing changes. A chord from 7 to
    // 8 has no tick to give up, so there the other track's start moves from 8 to 9.
    const Case cases[] = {
        {"the second ends C4 where the first starts it: it ends a tick earlier",
         {stream(0, {{0, 8, {64}}, {8, 16, {60}}}), stream(0, {{0, 4, {48}}, {4, 8, {60}}})},
         {{{0, 8, {64}}, {8, 16, {60}}}, {{0, 4, {48}}, {4, 7, {60}}}},
         1,
         0,
         0},
        {"the first ends C4 where the second starts it: already in order",
         {stream(0, {{0, 4, {48}}, {4, 8, {60}}}), stream(0, {{0, 8, {64}}, {8, 16, {60}}})},
         {{{0, 4, {48}}, {4, 8, {60}}}, {{0, 8, {64}}, {8, 16, {60}}}},
         0,
         0,
         0},
        {"another instrument is another channel",
         {stream(0, {{0, 8, {64}}, {8, 16, {60}}}), stream(1, {{0, 4, {48}}, {4, 8, {60}}})},
         {{{0, 8, {64}}, {8, 16, {60}}}, {{0, 4, {48}}, {4, 8, {60}}}},
         0,
         0,
         0},
        {"a one-tick chord: the other start waits a tick",
         {stream(0, {{0, 8, {64}}, {8, 16, {60}}}), stream(0, {{7, 8, {60}}})},
         {{{0, 8, {64}}, {9, 16, {60}}}, {{7, 8, {60}}}},
         0,
         1,
         0},
        {"struck again while the other holds it: the other ends there",
         {stream(0, {{0, 16, {60}}}), stream(0, {{4, 8, {60, 55}}})},
         {{{0, 4, {60}}}, {{4, 8, {60, 55}}}},
         1,
         0,
         0},
        {"struck together, the other holding longer: the doubled pitch is left to it",
         {stream(0, {{0, 16, {60}}}), stream(0, {{0, 8, {60, 55}}})},
         {{{0, 16, {60}}}, {{0, 8, {55}}}},
         0,
         0,
         1},
        {"the other starts during the chord: the chord ends there",
         {stream(0, {{0, 8, {60}}}), stream(0, {{4, 12, {60}}})},
         {{{0, 4, {60}}}, {{4, 12, {60}}}},
         1,
         0,
         0},
    };
    for (const Case& c : cases) {
        // part_unisons changes the streams in place and the case is const, so it works on a copy.
        std::vector<ImportStream> kept = c.kept;
        const UnisonFixes f = part_unisons(kept);
        EXPECT_EQ(f.shortened, c.shortened) << c.what;
        EXPECT_EQ(f.delayed, c.delayed) << c.what;
        EXPECT_EQ(f.doubled, c.doubled) << c.what;
        ASSERT_EQ(kept.size(), c.want.size()) << c.what;
        for (size_t s = 0; s < kept.size(); ++s) {
            // Checked before the chords are indexed, since a chord too few would read past the
            // end.
            ASSERT_EQ(kept[s].chords.size(), c.want[s].size()) << c.what;
            for (size_t i = 0; i < kept[s].chords.size(); ++i) {
                EXPECT_EQ(kept[s].chords[i].start, c.want[s][i].start) << c.what << ", track " << s + 1;
                EXPECT_EQ(kept[s].chords[i].end, c.want[s][i].end) << c.what << ", track " << s + 1;
                EXPECT_EQ(kept[s].chords[i].pitches, c.want[s][i].pitches) << c.what << ", track " << s + 1;
            }
        }
    }
}

TEST(MidiImportStages, TheTopAndTheBottomLineAreKeptBeforeTheBusiest)
{
    // Each line fills the same 128 ticks with notes of equal length, so the step alone sets how
    // busy it is: a step of 4 gives 32 notes.
    auto line = [](int bank, uint8_t pitch, uint64_t step) {
        std::vector<ImportChord> chords;
        for (uint64_t t = 0; t < 128; t += step)
            chords.push_back({t, t + step, {pitch}});
        return stream(bank, chords);
    };
    std::vector<ImportStream> s = {
        line(0, 60, 4), // 32 notes, the middle
        line(1, 36, 32), // 4 notes: the only bass
        line(2, 84, 2), // 64 notes, the top
        line(3, 62, 8), // 16 notes
        line(4, 30, 128), // one stray note, lower still: not a line
    };
    std::vector<std::string> lines;
    uint32_t dropped_notes = 0, dropped = 0;
    // Of the three places, one goes to the top line at 84 and one to the bass at 36, though the
    // bass has just 4 notes. The last goes to the busiest of the rest, 32 notes against 16. The
    // single note at 30 does not count as the bottom line. What is dropped holds 16 + 1 = 17
    // notes, and the kept streams come out from the highest to the lowest.
    const std::vector<ImportStream> kept = keep_streams(s, 3, lines, dropped_notes, dropped);
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0].bank, 2);
    EXPECT_EQ(kept[1].bank, 0);
    EXPECT_EQ(kept[2].bank, 1);
    EXPECT_EQ(dropped, 2u);
    EXPECT_EQ(dropped_notes, 17u);
    ASSERT_EQ(lines.size(), 2u);
    // The report also says why a stream was dropped, not just which one.
    EXPECT_NE(lines[0].find("neither the top nor the bottom line"), std::string::npos) << lines[0];
}
