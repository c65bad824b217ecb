// The MIDI and MusicXML readers and writers: round trips, exact time, the
// stream split and its limits, bad input.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "editor/core/editor.h"
#include "music/gm_map.h"
#include "music/midi_import.h"
#include "music/midi_read.h"
#include "music/midi_write.h"
#include "music/musicxml.h"
#include "music/staff_join.h"
#include "music/xml_reader.h"

using namespace lyrovane;
using namespace lyrovane::music;

namespace {

// A type 1 file of one track from (delta, bytes...) events.
std::vector<uint8_t> smf(uint16_t division, const std::vector<std::vector<uint8_t>>& events)
{
    // The events are joined as they stand. A delta above 127 must already be encoded by the
    // caller, and no end of track is added, so a test that wants one gives it.
    std::vector<uint8_t> trk;
    for (const auto& e : events)
        trk.insert(trk.end(), e.begin(), e.end());
    // The MThd chunk has length 6, format 1, one track and the division; the MTrk chunk follows
    // with its length. MIDI numbers are big-endian, hence the shifts from the top byte down.
    const uint8_t head[] = {'M',
                            'T',
                            'h',
                            'd',
                            0,
                            0,
                            0,
                            6,
                            0,
                            1,
                            0,
                            1,
                            uint8_t(division >> 8),
                            uint8_t(division),
                            'M',
                            'T',
                            'r',
                            'k',
                            uint8_t(trk.size() >> 24),
                            uint8_t(trk.size() >> 16),
                            uint8_t(trk.size() >> 8),
                            uint8_t(trk.size())};
    std::vector<uint8_t> f(head, head + sizeof head);
    for (uint8_t b : trk)
        f.push_back(b);
    return f;
}

// The streams of a body as (pitches, ticks) chords, per track.
std::vector<std::vector<std::pair<std::vector<uint8_t>, int>>> chords_of(const std::vector<uint8_t>& body)
{
    // An entry with offset 0 ends the track table. A chord is its pitches, CHORD_END and one byte
    // of ticks; a chord without pitches is a rest.
    std::vector<std::vector<std::pair<std::vector<uint8_t>, int>>> out;
    const SongBody b{body.data(), uint32_t(body.size())};
    for (int i = 0; i < kMaxTracks && track_entry(b, i).offset; ++i) {
        out.emplace_back();
        // STREAM_END is looked for only where a chord would start. The ticks byte is stepped over
        // with CHORD_END, so a length that happens to equal STREAM_END does not end the loop.
        for (uint32_t p = track_entry(b, i).offset; b.at(p) != STREAM_END;) {
            std::vector<uint8_t> ps;
            while (b.at(p) != CHORD_END)
                ps.push_back(b.at(p++));
            out.back().push_back({ps, b.at(p + 1)});
            p += 2;
        }
    }
    return out;
}

// Both steps must succeed: the file is read into a MidiSong, and only then turned into a song body
// in r. The message is dropped, so a test that needs the reason calls read_midi itself.
bool import(const std::vector<uint8_t>& file, ImportResult& r, ImportOptions o = {})
{
    MidiSong song;
    std::string error;
    return read_midi(file.data(), file.size(), song, error) && import_midi(song, o, r, error);
}

} // namespace

TEST(GmMap, EveryBankInstrumentComesBackFromItsGmProgram)
{
    // The trip is checked from bank to GM and back, the direction that can be exact: GM has 128
    // programs for these 16 instruments, so several programs must share one.
    for (int b = 0; b < 16; ++b)
        EXPECT_EQ(gm_to_bank(bank_to_gm(b)), b) << bank_name(b);
    // Program numbers count from 0 here, as in the MIDI bytes, so they are one below those in
    // lists that start at 1.
    EXPECT_EQ(gm_to_bank(73), 5); // Flute
    EXPECT_EQ(gm_to_bank(33), 7); // Electric Bass (finger)
    EXPECT_EQ(gm_to_bank(45), 15); // Pizzicato Strings
}

TEST(MidiWrite, NoteOnsLieOnTwelveMidiTicksPerEngineTickAndHangingNotesEndAtTheCap)
{
    // One track: a 3-tick chord, then a 200-tick note the cap cuts.
    const uint8_t body[] = {12, 0, 3, 0, 100, 0, 0, 0, 0, 0, 0, 0, 60, 64, 1, 3, 67, 1, 127, 2};
    const SongBody song{body, sizeof body};
    // run_song sets this to the song's end, which midi_from_calls needs to close notes still
    // sounding there.
    uint64_t end = 0;
    SongRunOptions o;
    // The cap falls inside the last note, so its note-off has to come from the end time and not
    // from the stream.
    o.seconds = 2.0;
    const std::vector<DriverCall> calls = run_song(song, o, end);
    const std::vector<uint8_t> midi = midi_from_calls(calls, end, "t");
    MidiSong back;
    std::string error;
    ASSERT_TRUE(read_midi(midi.data(), midi.size(), back, error)) << error;
    EXPECT_EQ(back.division, kMidiDivision);
    // Two notes of the chord and the single one after it; the lines below index them.
    ASSERT_EQ(back.notes.size(), 3u);
    EXPECT_EQ(back.notes[0].on, 0u);
    EXPECT_EQ(back.notes[0].off, 3 * kMidiPerTick);
    EXPECT_EQ(back.notes[2].pitch, 67);
    // The single note starts where the chord ends, 3 engine ticks in.
    EXPECT_EQ(back.notes[2].on, 3 * kMidiPerTick);
    EXPECT_EQ(back.notes[2].velocity, 100);
    // The channel volume at full: the track's level is its velocity alone.
    for (const MidiNote& n : back.notes)
        EXPECT_EQ(n.volume, 127) << int(n.pitch);
    EXPECT_EQ(back.notes[2].program, bank_to_gm(3));
    // 2 s is 36.4 ticks; song time is one tick less.
    EXPECT_EQ(back.notes[2].off, uint64_t(std::llround((2.0 * 1193182 / 65536 - 1) * kMidiPerTick)));
    // The end that run_song reported and the last note-off in the file must agree.
    EXPECT_EQ(back.notes[2].off, end);
}

TEST(MidiRead, BadFilesAreRefusedWithTheirReason)
{
    const std::vector<uint8_t> good = smf(96, {{0, 0x90, 60, 100}, {96, 0x80, 60, 0}, {0, 0xFF, 0x2F, 0}});
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        const char* reason;
    };
    // The last three bytes are cut, but the chunk still claims its full length.
    std::vector<uint8_t> truncated(good.begin(), good.end() - 3);
    std::vector<uint8_t> format2 = good;
    // Byte 9 is the low byte of the format, after the 4-byte tag, the 4-byte length and the high
    // byte.
    format2[9] = 2;
    // The meta row's length 0x8F 0xFF 0xFF 0x7F is well formed and claims 33554431 bytes, so only
    // the check against the track's end can refuse it. In the delta row four bytes in a row ask
    // for another one, which makes five.
    const Case cases[] = {
        {"not MIDI", {'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96}, "not a MIDI file"},
        {"truncated", truncated, "truncated track 1"},
        {"zero division", smf(0, {{0, 0x90, 60, 100}}), "zero time division"},
        {"running status first", smf(96, {{0, 60, 100}}), "running status without a status byte"},
        {"meta past the track", smf(96, {{0, 0xFF, 0x01, 0x8F, 0xFF, 0xFF, 0x7F}}), "longer than its track"},
        {"five-byte delta", smf(96, {{0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 60, 1}}), "delta time"},
        {"format 2", format2, "format 2"},
        {"data byte with bit 7", smf(96, {{0, 0x90, 0x90, 100}}), "data byte"},
    };
    for (const Case& c : cases) {
        MidiSong song;
        std::string error;
        EXPECT_FALSE(read_midi(c.file.data(), c.file.size(), song, error)) << c.name;
        // The reasons are parts of the messages, so wording around them, such as a track number,
        // may change without touching the table.
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    }
}

TEST(MidiImport, AbsoluteTimesAreRoundedSoThousandsOfNotesDoNotDrift)
{
    // 2000 sixteenths at 500000 us a quarter: 125 ms each, 2.2757 engine
    // ticks; rounding each length would drift by hundreds of ticks.
    std::vector<std::vector<uint8_t>> ev;
    // 24 of 96 ticks a quarter is a sixteenth. No tempo is set, so the MIDI default of 500000 us a
    // quarter holds. The pitch changes with each note, so neighbours stay apart.
    for (int i = 0; i < 2000; ++i) {
        ev.push_back({0, 0x90, uint8_t(60 + i % 5), 90});
        ev.push_back({24, 0x80, uint8_t(60 + i % 5), 0});
    }
    ImportResult r;
    ASSERT_TRUE(import(smf(96, ev), r));
    uint64_t t = 0, i = 0;
    const auto streams = chords_of(r.body);
    // The notes follow each other without gaps, so the lengths of the chords alone add up to the
    // onsets.
    for (const auto& [pitches, ticks] : streams[0]) {
        if (pitches.empty())
            continue;
        const double exact = double(i) * 0.125 * 1193182.0 / 65536.0;
        // Half a tick is the most that rounding one absolute time can be off. Note 1 belongs at
        // 2.28 and starts at 2, note 2 at 4.55 and starts at 5, so the lengths go 2, then 3, and
        // the error does not build up.
        EXPECT_LE(std::abs(double(t) - exact), 0.5) << "note " << i;
        t += uint64_t(ticks);
        ++i;
    }
    // Without this a song that lost its last notes would still pass the loop.
    EXPECT_EQ(i, 2000u);
    // An engine tick is 65536 / 1193182 s, about 54.93 ms, so half of one is about 27.46 ms.
    EXPECT_LT(r.max_onset_error_ms, 27.5);
}

TEST(MidiImport, ChordsSplitIntoStreamsAndTheHighestVoiceIsKept)
{
    // A held bass under moving chords on one channel, and three other
    // channels; with --tracks 2 the melody (highest) and the busiest stay.
    std::vector<std::vector<uint8_t>> ev = {{0, 0x90, 36, 100}};
    // Four chords of 48 ticks put the bass's note-off at tick 192, where the note on the second
    // channel starts.
    for (int i = 0; i < 4; ++i) {
        ev.push_back({0, 0x90, 72, 100});
        ev.push_back({0, 0x90, 76, 100});
        ev.push_back({48, 0x80, 72, 0});
        ev.push_back({0, 0x80, 76, 0});
    }
    ev.push_back({0, 0x80, 36, 0});
    ev.push_back({0, 0x91, 50, 100});
    ev.push_back({10, 0x81, 50, 0});
    ImportResult r;
    ASSERT_TRUE(import(smf(96, ev), r));
    auto streams = chords_of(r.body);
    // The chords, the bass held under them and the other channel's note. A chord has one length
    // for all its pitches, so the bass cannot share a stream with the chords that change above it.
    ASSERT_EQ(streams.size(), 3u);
    EXPECT_EQ(streams[0][0].first, (std::vector<uint8_t>{76, 72})); // the chords first: highest
    EXPECT_EQ(streams[0].size(), 4u + 1u); // and a rest to the end
    // Every stream lasts the whole song, so none ends it early.
    int totals[3] = {};
    // Rests count here too, since they are what fills the shorter streams.
    for (int k = 0; k < 3; ++k)
        for (const auto& c : streams[k])
            totals[k] += c.second;
    EXPECT_EQ(totals[0], totals[1]);
    EXPECT_EQ(totals[1], totals[2]);
    ImportOptions one;
    one.tracks = 1;
    ASSERT_TRUE(import(smf(96, ev), r, one));
    ASSERT_EQ(chords_of(r.body).size(), 1u);
    EXPECT_EQ(chords_of(r.body)[0][0].first, (std::vector<uint8_t>{76, 72}));
    // Four chords of two notes; the bass and the other channel's note are gone.
    EXPECT_EQ(r.notes_kept, 8u);
    bool said = false;
    // rfind with position 0 matches only at the start of the line, so this asks whether some line
    // begins with these words.
    for (const std::string& line : r.report)
        said = said || line.rfind("dropped channel", 0) == 0;
    EXPECT_TRUE(said);
}

TEST(MidiImport, StreamsOfOneInstrumentThatFitTogetherAreMerged)
{
    // Seven channels on flute, taking turns: merged into one stream.
    std::vector<std::vector<uint8_t>> ev;
    // Program 73 is the flute, set on every channel before its first note.
    for (int c = 0; c < 7; ++c)
        ev.push_back({0, uint8_t(0xC0 | c), 73});
    // Each channel's note starts on the tick where the one before it ends, so no two of them
    // overlap.
    for (int c = 0; c < 7; ++c) {
        ev.push_back({0, uint8_t(0x90 | c), uint8_t(60 + c), 100});
        ev.push_back({48, uint8_t(0x80 | c), uint8_t(60 + c), 0});
    }
    ImportResult r;
    ASSERT_TRUE(import(smf(96, ev), r));
    // Both checks are needed: dropping a channel would pass the stream limit alone, and leaving
    // seven streams would pass the note count alone.
    EXPECT_EQ(r.notes_kept, 7u);
    EXPECT_LE(chords_of(r.body).size(), 6u);
}

TEST(MidiImport, ASongTooLongForTheBufferIsCutAndStillPlaysWhole)
{
    std::vector<std::vector<uint8_t>> ev;
    // A chord of two pitches takes four bytes in a stream, so 30000 of them need about 120000.
    // Neighbouring chords share a pitch, and its note-off stands before the next note-on of the
    // same tick.
    for (int i = 0; i < 30000; ++i) {
        ev.push_back({0, 0x90, uint8_t(40 + i % 40), 90});
        ev.push_back({0, 0x90, uint8_t(41 + i % 40), 90});
        ev.push_back({12, 0x80, uint8_t(40 + i % 40), 0});
        ev.push_back({0, 0x80, uint8_t(41 + i % 40), 0});
    }
    ImportResult r;
    ASSERT_TRUE(import(smf(96, ev), r));
    EXPECT_LE(r.body.size(), kMaxSongBuffer);
    // The cut must also be tight: fewer than 8 bytes of the buffer may stay unused.
    EXPECT_GT(r.body.size(), kMaxSongBuffer - 8);
    EXPECT_NE(r.cut.find("cut at"), std::string::npos);
    EXPECT_EQ(chords_of(r.body)[0].back().first.size(), 2u); // whole chords to the end
}

namespace {

// Builds an editor whose score is the given codes. Slot 0 leaves the key as reset_score set it;
// otherwise slot is the pitch that set_key_class is given, with the value before it in the
// argument list.
std::unique_ptr<Editor> score_from(const std::vector<uint8_t>& stream, int16_t key_class_value = 0, int slot = 0)
{
    auto ed = std::make_unique<Editor>();
    ed->reset_score();
    if (slot)
        ed->set_key_class(slot, key_class_value);
    std::copy(stream.begin(), stream.end(), ed->music + kStreamStart);
    // The callers' streams carry no end code, so it is added here. For an empty stream it is the
    // first code.
    ed->music[kStreamStart + stream.size()] = STREAM_END;
    return ed;
}

// Compiles the score in place and copies the result. compiled_end is the index of the last byte,
// so the + 1 keeps that byte in the comparison.
std::vector<uint8_t> compiled(Editor& ed)
{
    ed.compile_score();
    return {ed.compiled, ed.compiled + ed.compiled_end + 1};
}

// Exports the score, parses the XML, imports it and loads the result into a second editor, whose
// compiled track is returned for comparison with that of ed. The checks are EXPECT and not ASSERT
// because ASSERT can only be used in a function that returns void.
std::vector<uint8_t> round_trip(Editor& ed, std::string* xml_out = nullptr)
{
    const std::string xml = score_to_musicxml(ed, {});
    if (xml_out)
        *xml_out = xml;
    XmlDoc doc;
    std::string error;
    EXPECT_TRUE(doc.parse(xml, error)) << error;
    ScoreImportResult r;
    EXPECT_TRUE(read_score(doc, {}, r, error)) << error;
    auto back = std::make_unique<Editor>();
    // take_score_file reads from the editor's own file_buffer, so the file has to be copied there
    // first.
    std::memcpy(back->file_buffer, r.lvx.data(), r.lvx.size());
    back->take_score_file(r.lvx.size());
    // The key is compared apart from the track, so a lost key signature fails even where the notes
    // still match.
    EXPECT_EQ(std::memcmp(back->key_table, ed.key_table, 256), 0);
    return compiled(*back);
}

} // namespace

TEST(MusicXml, ScoresComeBackToTheSameCompiledTrack)
{
    // Codes 4, 5 and 6 are the bar line, the repeat end and the repeat start. The byte after each
    // 1 is a length in 32nds, so 8 is a quarter, and a 4, 5 or 6 in that place is a length and not
    // a mark.
    const std::vector<std::vector<uint8_t>> scores = {
        {60, 1, 8}, // the start score
        {6, 60, 64, 67, 1, 16, 4, 62, 1, 12, 5, 1, 4, 64, 1, 2}, // chord, dotted, repeat
        {55, 72, 60, 1, 5, 1, 32, 4, 4, 70, 1, 48, 66, 1, 127}, // unsorted chord, ties, empty bar
        {60, 1, 8, 5, 5, 62, 1, 8, 5, 6, 64, 1, 4, 6, 5, 65, 1, 4}, // double repeat end, |: :|
        {6, 60, 1, 8, 6, 62, 1, 8, 5, 64, 1, 8, 5}, // |: A |: B :| C :|
        {28, 1, 1, 93, 1, 3, 1, 24}, // range ends, a 32nd
        {}, // empty
    };
    for (size_t i = 0; i < scores.size(); ++i) {
        auto ed = score_from(scores[i]);
        // The compiled tracks are compared and not the codes, so the import may write the same
        // music in another way, such as a chord with its pitches in another order.
        EXPECT_EQ(round_trip(*ed), compiled(*ed)) << "score " << i;
    }
}

TEST(MusicXml, RandomEditorScoresComeBackTheSame)
{
    // The fixed seed gives the same scores on every run, so a failing round can be repeated.
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        auto ed = std::make_unique<Editor>();
        ed->reset_score();
        for (int k = 0; k < 40; ++k) {
            // The default takes both 8 and 9, so a plain note is twice as likely as each other
            // edit.
            switch (rng() % 10) {
            case 0: ed->insert_rest(); break;
            // Gives 4, 5 or 6: a bar line or either repeat mark, in an order that need not make
            // musical sense.
            case 1: ed->insert_mark(uint8_t(4 + rng() % 3)); break;
            case 2: ed->add_chord_pitch(); break;
            case 3: ed->toggle_dot(); break;
            case 4: ed->duration_longer(); break;
            case 5: ed->duration_shorter(); break;
            case 6: ed->build_chord(int(rng() % 9)); break;
            case 7: ed->pitch_step(rng() % 2 ? 1 : -1); break;
            default: ed->insert_note(); break;
            }
        }
        // About one round in three gets a key, half of those a sharp and half a flat.
        if (rng() % 3 == 0)
            rng() % 2 ? ed->set_key_class(65, 1) : ed->set_key_class(71, -1); // F sharp or B flat
        // The codes are written out for the failure message, with the end code included.
        std::string stream;
        for (uint32_t p = kStreamStart; p <= ed->stream_end(); ++p)
            stream += std::to_string(ed->music[p]) + " ";
        EXPECT_EQ(round_trip(*ed), compiled(*ed)) << "round " << round << ": " << stream;
    }
}

TEST(MusicXml, KeyAndSpellingAreTheComposers)
{
    // B flat in the key: Bb sits on B without accidental, B natural gets a
    // natural; a black key outside the key is a sharp (or --flats a flat).
    auto ed = score_from({70, 1, 8, 71, 1, 8, 66, 1, 8}, -1, 71);
    std::string xml = score_to_musicxml(*ed, {});
    EXPECT_NE(xml.find("<fifths>-1</fifths>"), std::string::npos);
    // The type is followed directly by the staff, which shows that no accidental stands between
    // them.
    EXPECT_NE(xml.find("<step>B</step><alter>-1</alter><octave>4</octave></pitch><duration>8</duration><voice>1</voice>"
                       "<type>quarter</type><staff>1</staff>"),
              std::string::npos);
    EXPECT_NE(xml.find("<step>B</step><octave>4</octave></pitch><duration>8</duration><voice>1</voice><type>quarter"
                       "</type><accidental>natural</accidental>"),
              std::string::npos);
    EXPECT_NE(xml.find("<step>F</step><alter>1</alter>"), std::string::npos);
    // The option only chooses the spelling of black keys outside the key: pitch 66 was F sharp
    // above and is now G flat.
    ScoreExportOptions flats;
    flats.flats = true;
    EXPECT_NE(score_to_musicxml(*ed, flats).find("<step>G</step><alter>-1</alter>"), std::string::npos);
    // A key that is no standard one: no key signature, accidentals on the notes.
    auto odd = score_from({61, 1, 8}, 1, 72); // C sharp alone
    xml = score_to_musicxml(*odd, {});
    EXPECT_NE(xml.find("<fifths>0</fifths>"), std::string::npos);
    EXPECT_NE(xml.find("<step>C</step><alter>1</alter>"), std::string::npos);
    EXPECT_NE(xml.find("<accidental>sharp</accidental>"), std::string::npos);
    // Below middle C on the bass staff.
    auto low = score_from({59, 1, 8});
    // 59 is the first pitch below middle C, so this tests the edge of the split.
    EXPECT_NE(score_to_musicxml(*low, {}).find("<staff>2</staff>"), std::string::npos);
}

TEST(MusicXml, TimeSignatureOnlyWhenTheBarsAgree)
{
    struct Case {
        std::vector<uint8_t> stream;
        const char* time; // nullptr: none shown
        // Otherwise each new bar length has a hidden one, so that a reader
        // that assumes 4/4 keeps every note in its place.
        std::vector<std::string> hidden;
    };
    // Bar lengths in 32nds. The first row has 8, 24, 24, 8: the short first and last bars do not
    // stand in the way of 3/4. The third has 8, 16, 8, 8, and its last bar repeats a length, so it
    // adds no hidden signature. In the last row 5 and 6 both round up to 2/8, and each gets its
    // own since the lengths differ.
    const Case cases[] = {
        {{60, 1, 8, 4, 60, 1, 16, 60, 1, 8, 4, 60, 1, 24, 4, 60, 1, 8}, "<beats>3</beats><beat-type>4</beat-type>", {}},
        {{60, 1, 12, 4, 60, 1, 6, 60, 1, 6, 4, 60, 1, 12}, "<beats>3</beats><beat-type>8</beat-type>", {}},
        {{60, 1, 8, 4, 60, 1, 16, 4, 60, 1, 8, 4, 60, 1, 8}, nullptr, {"1/4", "2/4", "1/4"}},
        {{60, 1, 8, 60, 1, 8}, nullptr, {"2/4"}},
        {{60, 1, 5, 4, 60, 1, 6, 4, 60, 1, 12}, nullptr, {"2/8", "2/8", "3/8"}},
    };
    for (const Case& c : cases) {
        auto ed = score_from(c.stream);
        const std::string xml = score_to_musicxml(*ed, {});
        // A hidden signature has an attribute in its tag, so searching for the bare tag finds only
        // one that is shown.
        if (c.time)
            EXPECT_NE(xml.find(c.time), std::string::npos) << xml;
        else
            EXPECT_EQ(xml.find("<time>"), std::string::npos);
        std::vector<std::string> hidden;
        const std::string tag = "<time print-object=\"no\"><beats>";
        // Collects the hidden signatures in order as beats/beat-type. The 11 is the length of the
        // beat-type tag, so t is at its number.
        for (size_t at = xml.find(tag); at != std::string::npos; at = xml.find(tag, at + 1)) {
            const size_t b = at + tag.size();
            const size_t t = xml.find("<beat-type>", b) + 11;
            hidden.push_back(xml.substr(b, xml.find('<', b) - b) + "/" + xml.substr(t, xml.find('<', t) - t));
        }
        // Rows with a shown signature expect an empty list, so the two kinds must not be mixed in
        // one score.
        EXPECT_EQ(hidden, c.hidden) << xml;
    }
}

TEST(MusicXml, TupletsAndShortValuesRoundToThe32ndGridWithoutDrift)
{
    // Eighth triplets (divisions 3 a quarter) and a 64th pair.
    std::string notes;
    // One division of three a quarter is 8/3 of a 32nd, about 2.67, which the grid cannot hold.
    // The six together are exactly two quarters, 16.
    for (int i = 0; i < 6; ++i)
        notes += "<note><pitch><step>C</step><octave>5</octave></pitch><duration>1</duration><type>eighth</type>"
                 "<time-modification><actual-notes>3</actual-notes><normal-notes>2</normal-notes></time-modification>"
                 "</note>";
    // The second measure changes the divisions to 24, so a duration has to be scaled by the value
    // in force where it stands.
    const std::string xml = "<score-partwise><part-list/><part id='P1'><measure><attributes><divisions>3</divisions>"
                            "</attributes>"
        + notes
        + "</measure><measure><attributes><divisions>24</divisions>"
          "</attributes><note><pitch><step>D</step><octave>5</octave></pitch><duration>3</duration>"
          "</note><note><pitch><step>E</step><octave>5</octave></pitch><duration>3</duration></note>"
          "<note><rest/><duration>18</duration></note></measure></part></score-partwise>";
    XmlDoc doc;
    std::string error;
    ASSERT_TRUE(doc.parse(xml, error)) << error;
    ScoreImportResult r;
    ASSERT_TRUE(musicxml_to_score(doc, {}, r, error)) << error;
    EXPECT_NE(r.summary.find("rounded"), std::string::npos) << r.summary;
    // Onsets 0, 2.67, 5.33, 8, 10.67, 13.33 -> 0, 3, 5, 8, 11, 13: bar line at 16.
    const std::vector<uint8_t> want = {72, 1, 3, 72, 1, 2, 72, 1, 3, 72, 1, 3, 72, 1, 2, 72, 1, 3, 4};
    // The score's codes are compared from byte 292 of the file. The size is checked first, as the
    // iterators below would otherwise run past the end.
    ASSERT_GE(r.lvx.size(), 292 + want.size());
    EXPECT_EQ(std::vector<uint8_t>(r.lvx.begin() + 292, r.lvx.begin() + 292 + long(want.size())), want);
}

TEST(XmlReader, RefusesWhatASmallStrictReaderMustNot)
{
    const char* bad[] = {
        "<!DOCTYPE a [<!ENTITY x 'y'>]><a/>", // internal subset
        "<a>&x;</a>", // undeclared entity
        "<a><b></a></b>", // crossed
        "<a/><b/>", // two roots
        "<a x='1' x='2'/>", // duplicate attribute
        "<a>&#0;</a>", // NUL
        "<a", // unfinished
    };
    // A new document for each text, so no refusal can come from what an earlier one left behind.
    for (const char* b : bad) {
        XmlDoc doc;
        std::string error;
        EXPECT_FALSE(doc.parse(b, error)) << b;
    }
    // These elements are also never closed, which is a reason to refuse by itself, so the message
    // is checked to see that the depth limit came first.
    std::string deep;
    for (int i = 0; i < 1000; ++i)
        deep += "<a>";
    XmlDoc doc;
    std::string error;
    EXPECT_FALSE(doc.parse(deep, error));
    EXPECT_NE(error.find("nested deeper"), std::string::npos);
    // What must still be read: a DOCTYPE without an internal subset, a predefined entity, a
    // character reference and CDATA. It is parsed into the document that has just failed, so parse
    // has to start afresh for node 0 to be the new root.
    ASSERT_TRUE(doc.parse(
        "<?xml version='1.0'?><!DOCTYPE a PUBLIC \"p\" \"s\"><a k=\"&lt;&#x41;\"><![CDATA[<x>]]>t</a>", error))
        << error;
    // The entity gives the less-than sign and the hexadecimal 41 gives A.
    EXPECT_EQ(*doc.attr(0, "k"), "<A");
    // Markup inside CDATA stays plain text and is joined with the text after it.
    EXPECT_EQ(doc.node(0).text, "<x>t");
}
