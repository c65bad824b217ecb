// A score's notes for the importer (ties, transposition, voices, divisions,
// repeats, tempo), the choice of tracks by --keep and the report's line for
// every source track.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "music/midi_import.h"
#include "music/midi_import_stages.h"
#include "music/midi_read.h"
#include "music/musicxml_notes.h"

using namespace lyrovane::music;

namespace {

// Checks the step from score or MIDI bytes to a list of timed notes, and the choice of source
// tracks made on that list. The score tests nest small XML strings, notes inside measures inside a
// whole score, read them from memory and reduce the result to a few comparable fields. The keep
// and report tests skip reading and build their song by hand, so a reader failure can't disturb
// them. The last test feeds raw MIDI bytes to the reader. Tests share no state; each builds its
// own input.
std::string note(const char* step, int octave, int duration, const char* extra = "", int voice = 1)
{
    // The extra markup lands between duration and voice, and serves for tie and chord marks alike.
    return std::string("<note><pitch><step>") + step + "</step><octave>" + std::to_string(octave)
        + "</octave></pitch><duration>" + std::to_string(duration) + "</duration>" + extra + "<voice>"
        + std::to_string(voice) + "</voice></note>";
}

std::string score(const std::string& parts_list, const std::string& parts)
{
    return "<?xml version=\"1.0\"?><score-partwise version=\"3.1\"><part-list>" + parts_list + "</part-list>" + parts
        + "</score-partwise>";
}

// The id must equal that of the matching part element, since it ties name, channel and program to
// the notes. Channel and program are written as MusicXML counts them, from 1, so 74 here is
// expected as program 73 in the song.
std::string score_part(const char* id, const char* name, int channel, int program)
{
    return std::string("<score-part id=\"") + id + "\"><part-name>" + name + "</part-name><midi-instrument id=\"" + id
        + "-I1\"><midi-channel>" + std::to_string(channel) + "</midi-channel><midi-program>" + std::to_string(program)
        + "</midi-program></midi-instrument></score-part>";
}

// Uses EXPECT rather than ASSERT because a fatal assertion can't stand in a function that returns
// a value. After a failed read the test goes on with whatever the song holds, so callers that
// index into it may need their own size check.
MidiSong notes_of(const std::string& xml)
{
    MidiSong song;
    std::string error;
    EXPECT_TRUE(read_score_notes(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), song, error)) << error;
    return song;
}

// The fields of a note that the score tests compare. The initializer lists in the tests depend on
// this order: on, off, pitch, track, voice. Times are in ticks of the song's division; parts count
// from 1.
struct Heard {
    uint64_t on, off;
    int pitch, track, voice;
    bool operator==(const Heard&) const = default;
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of Heard.
// Without it a mismatch would print as raw bytes.
[[maybe_unused]] void PrintTo(const Heard& h, std::ostream* os)
{
    *os << "{" << h.on << ".." << h.off << " pitch " << h.pitch << " part " << h.track << " voice " << h.voice << "}";
}

// Keeps the song's own order, so comparing the result also checks how notes with the same start
// are ordered.
std::vector<Heard> heard(const MidiSong& s)
{
    std::vector<Heard> v;
    for (const MidiNote& n : s.notes)
        v.push_back({n.on, n.off, n.pitch, n.track, n.voice});
    return v;
}

} // namespace

TEST(MusicXmlNotes, TiesJoinTransposeSoundsVoicesAndDivisionsShareOneClock)
{
    // Part 1 in divisions 1, part 2 in divisions 2 (a B-flat clarinet, its
    // second voice after a backup): one division of 2 for both.
    const std::string xml =
        score(score_part("P1", "Flute", 1, 74) + score_part("P2", "Clarinet", 3, 72),
              "<part id=\"P1\"><measure number=\"1\"><attributes><divisions>1</divisions></attributes>"
                  + note("C", 5, 2) + note("E", 5, 2, "<tie type=\"start\"/>") + "</measure><measure number=\"2\">"
                  + note("E", 5, 1, "<tie type=\"stop\"/>") + note("G", 5, 1)
                  + "<note><rest/><duration>2</duration><voice>1</voice></note></measure></part>"
                    "<part id=\"P2\"><measure number=\"1\"><attributes><divisions>2</divisions><transpose><diatonic>-1"
                    "</diatonic><chromatic>-2</chromatic></transpose></attributes>"
                  + note("D", 5, 8) + "<backup><duration>8</duration></backup>" + note("D", 4, 4, "", 2)
                  + note("F", 4, 4, "<chord/>", 2) + "</measure><measure number=\"2\">" + note("E", 5, 8)
                  + "</measure></part>");
    const MidiSong s = notes_of(xml);
    // Two is the smallest division that holds both parts exactly. Part 1's times double: its C5 of
    // duration 2 ends at tick 4, while part 2's D5 of duration 8 still ends at tick 8.
    EXPECT_EQ(s.division, 2u);
    EXPECT_EQ(s.tracks, 2u);
    EXPECT_TRUE(s.parts);
    ASSERT_EQ(s.track_names.size(), 2u);
    EXPECT_EQ(s.track_names[1], "Clarinet");
    const std::vector<Heard> want = {
        {0, 4, 72, 1, 1},  {0, 8, 72, 2, 1},   {0, 4, 60, 2, 2}, {0, 4, 63, 2, 2}, // C5; D5, D4, F4 a tone down
        {4, 10, 76, 1, 1}, // E5 tied over the bar: one note
        {8, 16, 74, 2, 1}, {10, 12, 79, 1, 1},
    };
    EXPECT_EQ(heard(s), want);
    // Channels are held from 0: the flute's channel 1 becomes 0 and the clarinet's 3 becomes 2.
    // The second note belongs to the clarinet because at tick 0 part 1 comes first.
    EXPECT_EQ(s.notes[0].channel, 0);
    EXPECT_EQ(s.notes[0].program, 73);
    EXPECT_EQ(s.notes[1].channel, 2);
}

TEST(MusicXmlNotes, RepeatsAndEndingsPlayInOrderAndATieReachedByAJumpIsSilent)
{
    // |: 1 [1. 2 :|] [2. 3]; bar 1 starts with the end of a tie that only
    // the written order (nothing before it) would make sound.
    const std::string xml =
        score(score_part("P1", "Oboe", 1, 69),
              "<part id=\"P1\"><measure number=\"1\"><attributes><divisions>1</divisions></attributes>"
              "<barline location=\"left\"><repeat direction=\"forward\"/></barline>"
                  + note("A", 4, 1, "<tie type=\"stop\"/>") + note("C", 5, 1)
                  + "</measure><measure number=\"2\"><barline location=\"left\"><ending number=\"1\" type=\"start\"/>"
                    "</barline>"
                  + note("D", 5, 1) + note("A", 4, 1, "<tie type=\"start\"/>")
                  + "<barline location=\"right\"><ending number=\"1\" type=\"stop\"/><repeat direction=\"backward\"/>"
                    "</barline></measure><measure number=\"3\"><barline location=\"left\"><ending number=\"2\" "
                    "type=\"start\"/></barline>"
                  + note("E", 5, 2) + "</measure></part>");
    const MidiSong s = notes_of(xml);
    // Bars are two ticks long and play 1 2 1 3. Nothing is heard at 0..1, as the tie ending there
    // has no start before it. On the second pass the same A4 follows bar 2's tied A4 and extends
    // it from 3..4 to 3..5.
    const std::vector<Heard> want = {
        {1, 2, 72, 1, 1}, {2, 3, 74, 1, 1}, {3, 5, 69, 1, 1}, // the tie from bar 2 into bar 1 again
        {5, 6, 72, 1, 1}, {6, 8, 76, 1, 1},
    };
    EXPECT_EQ(heard(s), want);
    // Four played bars of two ticks each, although only three are written.
    EXPECT_EQ(s.last_tick, 8u);
}

TEST(MusicXmlNotes, AJumpWrittenInAnyPartHoldsForAll)
{
    // Bar 2 of part 2 alone says D.C. al Fine, bar 1 of part 2 Fine: both
    // parts play 1 2 1.
    auto bars = [](const char* id, const char* step, const std::string& one, const std::string& two) {
        // The first mark stands before bar 1's note and the second after bar 2's, so the jump back
        // comes once bar 2 has sounded.
        return std::string("<part id=\"") + id + "\"><measure number=\"1\"><attributes><divisions>1</divisions>"
            + "</attributes>" + one + note(step, 4, 1) + "</measure><measure number=\"2\">" + note(step, 5, 1) + two
            + "</measure></part>";
    };
    const std::string xml =
        score(score_part("P1", "Flute", 1, 74) + score_part("P2", "Horn", 2, 61),
              bars("P1", "C", "", "") + bars("P2", "E", "<sound fine=\"yes\"/>", "<sound dacapo=\"yes\"/>"));
    const MidiSong s = notes_of(xml);
    // The fine doesn't stop the first pass; it takes effect only after the D.C., which gives three
    // bars of one tick.
    const std::vector<Heard> want = {
        {0, 1, 60, 1, 1}, {0, 1, 64, 2, 1}, {1, 2, 72, 1, 1}, {1, 2, 76, 2, 1}, {2, 3, 60, 1, 1}, {2, 3, 64, 2, 1},
    };
    EXPECT_EQ(heard(s), want);
}

TEST(MusicXmlNotes, TempoMarksAreTheTempoMap)
{
    const std::string xml =
        score(score_part("P1", "Piano", 1, 1),
              "<part id=\"P1\"><measure number=\"1\"><attributes><divisions>2</divisions>"
              "</attributes><direction><sound tempo=\"60\"/></direction>"
                  + note("C", 4, 2) + "<sound tempo=\"120\"/>" + note("D", 4, 2) + "</measure></part>");
    const MidiSong s = notes_of(xml);
    ASSERT_EQ(s.tempos.size(), 2u);
    EXPECT_EQ(s.tempos[0].tick, 0u);
    // Microseconds per quarter are 60,000,000 divided by the marked tempo: 60 gives 1,000,000 and
    // 120 gives 500,000. The second mark follows a note of duration 2, hence tick 2.
    EXPECT_EQ(s.tempos[0].us_per_quarter, 1000000u);
    EXPECT_EQ(s.tempos[1].tick, 2u);
    EXPECT_EQ(s.tempos[1].us_per_quarter, 500000u);
}

TEST(MusicXmlNotes, WhatIsNoScoreIsOneLine)
{
    // The expected text is only a part of the message, so the wording around it may change. The
    // truncated document must still report its line. The two divisions in the last case share no
    // factor, so their common division would be their product, about 10^12.
    struct Case {
        const char* xml;
        const char* says;
    } cases[] = {
        {"<score-timewise/>", "a timewise score is not read"},
        {"<opus/>", "not a MusicXML score"},
        {"<score-partwise><part-list/></score-partwise>", "no part in the score"},
        {"<score-partwise><part-list>", "line 1"},
        {"<score-partwise><part-list/><part id=\"P1\"><measure><attributes><divisions>1000003</divisions>"
         "</attributes></measure><measure><attributes><divisions>999983</divisions></attributes></measure></part>"
         "</score-partwise>",
         "divisions too fine"},
    };
    for (const Case& c : cases) {
        MidiSong song;
        std::string error;
        const std::string x = c.xml;
        EXPECT_FALSE(read_score_notes(reinterpret_cast<const uint8_t*>(x.data()), x.size(), song, error)) << c.xml;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.xml << ": " << error;
    }
    // A MIDI header, a zip signature as compressed scores have, and a UTF-8 byte order mark with a
    // space before the first tag. The mark and the space must not hide the tag.
    const uint8_t midi[] = {'M', 'T', 'h', 'd'}, zip[] = {'P', 'K', 3, 4}, xml[] = {0xEF, 0xBB, 0xBF, ' ', '<'};
    EXPECT_FALSE(looks_like_score(midi, sizeof midi));
    EXPECT_TRUE(looks_like_score(zip, sizeof zip));
    EXPECT_TRUE(looks_like_score(xml, sizeof xml));
}

namespace {

// Tracks 1 (no notes), 2 "Lead" on channel 1, 3 "Bass" on channel 2, 4
// "Lead" on channel 3, each on an instrument of its own (none merge).
MidiSong four_tracks()
{
    // Track numbers count from 1 but the name list from 0, so track 2's name is at index 1.
    // Channels in the loop count from 0.
    MidiSong s;
    s.division = 96;
    s.tempos = {{0, 500000}};
    s.tracks = 4;
    s.track_names = {"Tempo", "Lead", "Bass", "Lead"};
    // Time is the outer loop so that notes are added in order of their start. Each track gets
    // eight quarters, alternating between two pitches a semitone apart.
    for (int i = 0; i < 8; ++i)
        for (const auto& [track, channel, pitch, program] :
             {std::tuple{2, 0, 72, 73}, {3, 1, 36, 33}, {4, 2, 60, 48}}) {
            MidiNote n;
            n.on = uint64_t(i) * 96;
            n.off = n.on + 96;
            n.pitch = uint8_t(pitch + i % 2);
            n.channel = uint8_t(channel);
            n.velocity = 100;
            n.track = uint16_t(track);
            n.program = uint8_t(program);
            s.notes.push_back(n);
        }
    return s;
}

} // namespace

TEST(MidiImportKeep, EachItemNamesTracksOrChannelsOrFails)
{
    const MidiSong s = four_tracks();
    // A bare number or one after t or T is a track, c with a number is a channel counted from 1,
    // and other text is a name matched with its case. One name may choose several tracks, as
    // "Lead" does. An item that reaches no notes is an error, even if the track exists.
    struct Case {
        std::vector<std::string> items;
        std::vector<int> tracks; // kept, by number
        const char* error; // nullptr: resolves
    } cases[] = {
        {{"2"}, {2}, nullptr},
        {{"t3", "T4"}, {3, 4}, nullptr},
        {{"c2"}, {3}, nullptr},
        {{"Lead"}, {2, 4}, nullptr},
        {{"Bass", "c3"}, {3, 4}, nullptr},
        {{"5"}, {}, "--keep 5: no track 5 (the file has tracks 1..4)"},
        {{"1"}, {}, "--keep 1: track 1 has no notes"},
        {{"c4"}, {}, "--keep c4: no notes on channel 4"},
        {{"c0"}, {}, "--keep c0: a channel is 1..16"},
        {{"lead"}, {}, "--keep lead: no track with notes is named so"},
        {{"Tempo"}, {}, "--keep Tempo: no track with notes is named so"},
    };
    for (const Case& c : cases) {
        KeepSet keep;
        std::string error;
        const bool ok = resolve_keep(s, c.items, keep, error);
        // Fatal, because the checks below would make no sense if success and expectation
        // disagreed.
        ASSERT_EQ(ok, c.error == nullptr) << c.items[0] << ": " << error;
        if (!ok) {
            EXPECT_EQ(error, c.error);
            continue;
        }
        // Asks the set about each note instead of looking inside it. Tracks are collected in
        // ascending order, so the expected lists must be ascending too.
        std::vector<int> got;
        for (int t = 1; t <= 4; ++t) {
            bool any = false;
            for (const MidiNote& n : s.notes)
                any = any || (n.track == t && keep.wants(n));
            if (any)
                got.push_back(t);
        }
        EXPECT_EQ(got, c.tracks) << c.items[0];
    }
}

TEST(MidiImportKeep, TheReportHasALineForEverySourceTrack)
{
    ImportOptions o;
    // Mixes a name and a number. The kept tracks are renumbered: source track 4, around pitch 60,
    // becomes track 1, and the bass at 36 becomes track 2.
    o.keep = {"Bass", "4"};
    ImportResult r;
    std::string error;
    ASSERT_TRUE(import_midi(four_tracks(), o, r, error)) << error;
    ASSERT_GE(r.report.size(), 4u);
    EXPECT_EQ(r.report[0], "track 1 \"Tempo\" (0 notes): empty, no notes");
    EXPECT_EQ(r.report[1], "track 2 \"Lead\" (channel 1; 8 notes): dropped: not chosen by --keep");
    EXPECT_EQ(r.report[2], "track 3 \"Bass\" (channel 2; 8 notes): kept in track 2 (by --keep)");
    EXPECT_EQ(r.report[3], "track 4 \"Lead\" (channel 3; 8 notes): kept in track 1 (by --keep)");
    EXPECT_EQ(r.tracks, 2u);
    // The eight are the notes of source track 2, the only one with notes that was not chosen.
    EXPECT_NE(r.summary.find("8 notes of tracks --keep left out"), std::string::npos) << r.summary;

    // One track left: the others over the limit say their rank.
    o.keep.clear();
    // The result is used again, so these checks also need the import to replace the old report
    // lines and not add to them.
    o.tracks = 1;
    ASSERT_TRUE(import_midi(four_tracks(), o, r, error)) << error;
    EXPECT_EQ(r.report[1], "track 2 \"Lead\" (channel 1; 8 notes): kept in track 1 (the top line)");
    EXPECT_EQ(r.report[2], "track 3 \"Bass\" (channel 2; 8 notes): dropped: the bottom line, over the 1 kept");
    EXPECT_EQ(r.report[3], "track 4 \"Lead\" (channel 3; 8 notes): dropped: activity rank 3 of 3, over the 1 kept");
}

// The chunk lengths are written by hand, 13 and 25 bytes counting the end-of-track event, and must
// be adjusted when events change. The delta of 96 before the note-off makes the note one quarter
// long.
TEST(MidiReadTracks, NotesKnowTheirTrackAndTracksTheirName)
{
    // Two tracks: the first named "Tempo" with no notes, the second named
    // "Horn" (a second name event is not its name) with one note.
    const std::vector<uint8_t> f = {
        'M', 'T',  'h', 'd', 0,  0,    0,  6,  0, 1,    0,    2, 0,   96, //
        'M', 'T',  'r', 'k', 0,  0,    0,  13, 0, 0xFF, 3,    5, 'T', 'e', 'm', 'p', 'o', 0,    0xFF, 0x2F, 0, //
        'M', 'T',  'r', 'k', 0,  0,    0,  25, 0, 0xFF, 3,    4, 'H', 'o', 'r', 'n', 0,   0xFF, 3,    1,    'X', //
        0,   0x90, 60,  100, 96, 0x80, 60, 0,  0, 0xFF, 0x2F, 0,
    };
    MidiSong s;
    std::string error;
    ASSERT_TRUE(read_midi(f.data(), f.size(), s, error)) << error;
    ASSERT_EQ(s.track_names.size(), 2u);
    EXPECT_EQ(s.track_names[0], "Tempo");
    EXPECT_EQ(s.track_names[1], "Horn");
    ASSERT_EQ(s.notes.size(), 1u);
    // The empty first track still counts, so the only note is in track 2. Its voice is 0, whereas
    // the score tests expect voices from 1.
    EXPECT_EQ(s.notes[0].track, 2);
    EXPECT_EQ(s.notes[0].voice, 0);
}
