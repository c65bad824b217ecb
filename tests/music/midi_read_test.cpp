// The MIDI reader's pieces on their own: the header, one track, each event
// kind, running status and the lengths an event claims.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "music/midi_read.h"

using namespace lyrovane::music;

namespace {

// The reader writes into song and tempos, which stand before it because members are initialised in
// the order they are declared.
struct Track {
    MidiSong song;
    std::vector<MidiTempo> tempos;
    MidiTrackReader reader{song, tempos};
    std::string error;
    // Reads the bytes as one more track of the same song, so a second call on one Track adds to
    // the notes of the first.
    bool read(const std::vector<uint8_t>& bytes)
    {
        return reader.read_track({bytes.data(), bytes.data() + bytes.size()}, error);
    }
};

} // namespace

TEST(MidiTrackReader, EventsOfEachKindAreReadOrRefusedWithTheirReason)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes; // one track chunk's data
        // This also gives the expected result of the read: nullptr stands for true.
        const char* error; // nullptr: read
        // These are checked on refused rows too: notes read before the bad event stay in the song,
        // as the 60 in the sysex row does.
        std::vector<uint8_t> pitches; // the notes read, in order
        uint32_t skipped = 0;
    };
    // Each row starts with a delta time. In the first row 0 is the delta, 0x90 60 64 a note-on, 16
    // the next delta, and 62 64 a second note under the same 0x90. The five-byte length is refused
    // because a MIDI variable-length number has at most four bytes.
    const Case cases[] = {
        {"running status", {0, 0x90, 60, 64, 16, 62, 64}, nullptr, {60, 62}},
        {"running status first", {0, 60, 64}, "running status without a status byte in track 1", {}},
        {"sysex cancels running status",
         {0, 0x90, 60, 64, 0, 0xF0, 1, 0xF7, 0, 62, 64},
         "running status without a status byte in track 1",
         {60}},
        {"real-time byte keeps running status", {0, 0x90, 60, 64, 0, 0xF8, 0, 62, 64}, nullptr, {60, 62}, 1},
        {"meta longer than the track", {0, 0xFF, 0x01, 5, 'a', 'b'}, "meta event longer than its track in track 1", {}},
        {"meta length of five bytes",
         {0, 0xFF, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x01},
         "meta event longer than its track in track 1",
         {}},
        {"meta without its type", {0, 0xFF}, "truncated meta event in track 1", {}},
        {"text meta stepped over", {0, 0xFF, 0x01, 2, 'a', 'b', 0, 0x90, 60, 64}, nullptr, {60}, 1},
        {"tempo of two bytes is no tempo", {0, 0xFF, 0x51, 2, 7, 0xA1}, nullptr, {}, 1},
        {"sysex longer than the track", {0, 0xF0, 9, 1}, "system exclusive event longer than its track in track 1", {}},
        {"song position cut short", {0, 0xF2, 1}, "truncated event in track 1", {}},
        {"note-on cut short", {0, 0x90, 60}, "truncated event in track 1", {}},
        {"data byte above 127", {0, 0x90, 0x80, 64}, "data byte above 127 in track 1", {}},
        {"delta time cut short", {0x81}, "bad or truncated delta time in track 1", {}},
        {"end of track ends the reading", {0, 0xFF, 0x2F, 0, 0, 0x90, 60, 64}, nullptr, {}},
        {"controllers other than 7 and 11 are skipped", {0, 0xB0, 10, 64, 0, 0xE0, 0, 64}, nullptr, {}, 2},
    };
    for (const Case& c : cases) {
        // A fresh reader for each row, so the messages say track 1 and the skip count starts at 0.
        Track t;
        EXPECT_EQ(t.read(c.bytes), c.error == nullptr) << c.name << ": " << t.error;
        // The guard is needed: a std::string must not be compared with a null pointer.
        if (c.error) {
            EXPECT_EQ(t.error, c.error) << c.name;
        }
        std::vector<uint8_t> pitches;
        for (const MidiNote& n : t.song.notes)
            pitches.push_back(n.pitch);
        EXPECT_EQ(pitches, c.pitches) << c.name;
        if (!c.error) {
            EXPECT_EQ(t.song.skipped_events, c.skipped) << c.name;
        }
    }
}

TEST(MidiTrackReader, RunningStatusNoteKeepsItsTimeAndTheChannelsState)
{
    // Program 5, volume 90 and expression 70 on channel 3, then two notes,
    // the second under running status 16 ticks later, its note-off by a
    // velocity 0 note-on.
    Track t;
    // The low four bits of a status are the channel, so 0xC2, 0xB2 and 0x92 share one. A program
    // change has one data byte, so in 0xC2, 5, 0 the 0 is already the next delta time.
    ASSERT_TRUE(t.read({0, 0xC2, 5, 0, 0xB2, 7, 90, 0, 0xB2, 11, 70, 0, 0x92, 60, 100, 16, 64, 80, 8, 64, 0}))
        << t.error;
    // Stops the test here, since the lines below index both notes.
    ASSERT_EQ(t.song.notes.size(), 2u);
    const MidiNote& second = t.song.notes[1];
    EXPECT_EQ(second.on, 16u);
    // 16 ticks to the note-on and 8 more to its velocity 0 note-on.
    EXPECT_EQ(second.off, 24u);
    // Channels count from 0 here, so the third is 2.
    EXPECT_EQ(second.channel, 2);
    EXPECT_EQ(second.velocity, 80);
    EXPECT_EQ(second.program, 5);
    EXPECT_EQ(second.volume, 90);
    EXPECT_EQ(second.expression, 70);
    // The first is left sounding: it ends with the track.
    EXPECT_EQ(t.song.notes[0].off, 24u);
    EXPECT_EQ(t.song.last_tick, 24u);
}

// Two notes of one pitch overlap on one channel, so the reader has to choose which of them a
// note-off ends.
TEST(MidiTrackReader, ANoteOffEndsTheOldestOfOnePitchAndEachTrackStartsAfresh)
{
    Track t;
    // The ticks add up to note-ons at 0 and 5, the note-off at 8, program 9 at 8 and the end of
    // track at 12.
    ASSERT_TRUE(t.read({0, 0x90, 60, 64, 5, 0x90, 60, 64, 3, 0x80, 60, 0, 0, 0xC0, 9, 4, 0xFF, 0x2F, 0})) << t.error;
    ASSERT_EQ(t.song.notes.size(), 2u);
    EXPECT_EQ(t.song.notes[0].off, 8u); // the oldest
    EXPECT_EQ(t.song.notes[1].off, 12u); // left sounding to the end
    // A second track: time from 0, program 0 again, running status gone.
    ASSERT_TRUE(t.read({2, 0x90, 61, 64})) << t.error;
    EXPECT_EQ(t.reader.track(), 2u);
    // Had time run on from the first track, this would be 14.
    EXPECT_EQ(t.song.notes[2].on, 2u);
    EXPECT_EQ(t.song.notes[2].program, 0);
    // The second track ended under status 0x90, which a third must not inherit.
    EXPECT_FALSE(t.read({0, 61, 64}));
    EXPECT_EQ(t.error, "running status without a status byte in track 3");
}

TEST(MidiTrackReader, TempoMetaIsKeptAtItsTick)
{
    Track t;
    // read_meta is called directly here, without read_track, so the track is begun by hand.
    t.reader.begin_track();
    // The bytes start at the meta type, after the 0xFF. 0x07A120 is 500000, and the last 0x90
    // belongs to the next event and must stay unread.
    const std::vector<uint8_t> meta = {0x51, 3, 0x07, 0xA1, 0x20, 0x90};
    MidiCursor c{meta.data(), meta.data() + meta.size()};
    ASSERT_TRUE(t.reader.read_meta(c, t.error)) << t.error;
    // One type byte, one length byte and three data bytes make 5.
    EXPECT_EQ(c.p, meta.data() + 5); // just past its data
    ASSERT_EQ(t.tempos.size(), 1u);
    EXPECT_EQ(t.tempos[0].us_per_quarter, 500000u);
    // A tempo that is kept does not count as skipped, unlike the two-byte one in the table above.
    EXPECT_EQ(t.song.skipped_events, 0u);
}

TEST(MidiHeader, TimeDivisionsAreReadOrRefused)
{
    struct Case {
        uint8_t format, div_hi, div_lo;
        const char* error;
        // The tick rate as a fraction, in ticks a second; num 0 marks a row whose division is not
        // SMPTE.
        uint64_t num, den;
    };
    // 0x01E0 is 480 ticks a quarter. A high byte with its top bit set is a negative frame rate:
    // 0xE7 is -25, and 25 frames of 10 ticks give 250/1. 0xE8 is -24, a valid rate, refused here
    // for its 0 ticks a frame.
    const Case cases[] = {
        {1, 0x01, 0xE0, nullptr, 0, 1},
        {0, 0xE3, 40, nullptr, 30000ull * 40, 1001}, // -29: 29.97 frames
        {0, 0xE7, 10, nullptr, 250, 1}, // -25
        {0, 0xE9, 10, "bad SMPTE time division", 0, 1}, // -23
        {0, 0xE8, 0, "bad SMPTE time division", 0, 1},
        {0, 0, 0, "zero time division", 0, 1},
        {2, 0, 96, "MIDI format 2 is not read (only types 0 and 1)", 0, 1},
    };
    for (const Case& c : cases) {
        const uint8_t head[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, c.format, 0, 1, c.div_hi, c.div_lo};
        MidiSong song;
        uint32_t len = 0;
        std::string error;
        const bool ok = read_midi_header(head, sizeof head, song, len, error);
        EXPECT_EQ(ok, c.error == nullptr) << error;
        if (c.error) {
            EXPECT_EQ(error, c.error);
            // After a refusal only the message is checked, not the song or the length.
            continue;
        }
        EXPECT_EQ(len, 6u);
        EXPECT_EQ(song.smpte, c.num != 0);
        if (song.smpte) {
            EXPECT_EQ(song.smpte_num, c.num);
            EXPECT_EQ(song.smpte_den, c.den);
        } else {
            EXPECT_EQ(song.division, uint32_t(c.div_hi << 8 | c.div_lo));
        }
    }
    // Format, track count and division are all acceptable, so the length of 5 is the one reason to
    // refuse.
    const uint8_t short_len[] = {'M', 'T', 'h', 'd', 0, 0, 0, 5, 0, 0, 0, 1, 0, 96};
    MidiSong song;
    uint32_t len = 0;
    std::string error;
    EXPECT_FALSE(read_midi_header(short_len, sizeof short_len, song, len, error));
    EXPECT_EQ(error, "not a MIDI file (bad header length)");
}
