// The MusicXML importer's pieces on their own: each element of a measure,
// the events to whole-32nd elements, the stream and its cut; then the
// measures in the order they are played and ties over bar lines.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "editor/core/editor.h"
#include "music/musicxml.h"
#include "music/musicxml_read.h"

using namespace lyrovane;
using namespace lyrovane::music;

namespace {

XmlDoc parsed(const std::string& xml)
{
    XmlDoc doc;
    std::string error;
    EXPECT_TRUE(doc.parse(xml, error)) << error;
    return doc;
}

using Bytes = std::vector<uint8_t>;

} // namespace

TEST(MusicXmlRead, BackupAndForwardMoveTheCursorButNeverBeforeTheBarStart)
{
    struct Case {
        const char* xml;
        double cursor, extent; // after it, from 48 in a bar that starts at 32
        const char* error = nullptr;
    };
    const Case cases[] = {
        {"<backup><duration>4</duration></backup>", 32, 48}, // 4 of 2 per quarter: 16 32nds
        {"<backup><duration>100</duration></backup>", 32, 48}, // beyond the bar's start
        {"<backup><duration>1</duration></backup>", 44, 48},
        {"<forward><duration>3</duration></forward>", 60, 60},
        {"<forward><duration> 0 </duration></forward>", 48, 48},
        {"<backup><duration>-1</duration></backup>", 0, 0, "bad <backup> duration in measure 3"},
        {"<forward><duration>x</duration></forward>", 0, 0, "bad <forward> duration in measure 3"},
        {"<forward/>", 0, 0, "bad <forward> duration in measure 3"},
    };
    for (const Case& c : cases) {
        const XmlDoc doc = parsed(c.xml);
        PartReading part;
        part.divisions = 2;
        part.measure_start = 32;
        part.measures = 3;
        MeasureReading m(32);
        m.cursor = m.extent = 48;
        std::string error;
        const bool ok = read_backup_forward(doc, doc.root(), part, m, error);
        EXPECT_EQ(ok, c.error == nullptr) << c.xml;
        if (c.error) {
            EXPECT_EQ(error, c.error) << c.xml;
        } else {
            EXPECT_EQ(m.cursor, c.cursor) << c.xml;
            EXPECT_EQ(m.extent, c.extent) << c.xml;
        }
    }
}

TEST(MusicXmlRead, KeysComeFromFifthsOrFromStepAndAlterationPairs)
{
    struct Case {
        const char* xml;
        std::vector<int> sharps, flats; // pitch classes
    };
    const Case cases[] = {
        {"<key><fifths>2</fifths></key>", {5, 0}, {}},
        {"<key><fifths>-3</fifths></key>", {}, {11, 4, 9}},
        {"<key><fifths>0</fifths><mode>minor</mode></key>", {}, {}},
        {"<key><fifths>9</fifths></key>", {5, 0, 7, 2, 9, 4, 11}, {}}, // at most seven
        {"<key><key-step>F</key-step><key-alter>1</key-alter><key-step>B</key-step><key-alter>-1</key-alter></key>",
         {5},
         {11}},
        {"<key><key-step>G</key-step><key-alter>0</key-alter><key-step>H</key-step><key-alter>1</key-alter></key>",
         {},
         {}},
    };
    for (const Case& c : cases) {
        const XmlDoc doc = parsed(c.xml);
        int cls[12] = {};
        read_key(doc, doc.root(), cls);
        int want[12] = {};
        for (int q : c.sharps)
            want[q] = 1;
        for (int q : c.flats)
            want[q] = -1;
        for (int q = 0; q < 12; ++q)
            EXPECT_EQ(cls[q], want[q]) << c.xml << " class " << q;
    }
}

TEST(MusicXmlRead, BarlinesMarkRepeatStartsAndCountedEnds)
{
    struct Case {
        const char* xml;
        bool forward;
        int backward;
    };
    const Case cases[] = {
        {"<m><barline><repeat direction='forward'/></barline></m>", true, 0},
        {"<m><barline><repeat direction='backward'/></barline></m>", false, 1},
        {"<m><barline><repeat direction='backward' times='3'/></barline></m>", false, 2},
        {"<m><barline><repeat direction='backward' times='0'/></barline></m>", false, 1},
        {"<m><barline><repeat direction='backward' times='x'/></barline></m>", false, 1},
        {"<m><barline><repeat direction='backward' times='100'/></barline></m>", false, 63},
        {"<m><barline><repeat direction='backward'/></barline><barline><repeat direction='backward'/></barline></m>",
         false, 2},
        {"<m><barline><bar-style>light-heavy</bar-style></barline></m>", false, 0},
    };
    for (const Case& c : cases) {
        const XmlDoc doc = parsed(c.xml);
        MeasureReading m(0);
        for (int32_t b = doc.child(doc.root(), "barline"); b >= 0; b = doc.next_named(b))
            read_barline(doc, b, m);
        EXPECT_EQ(m.left.forward, c.forward) << c.xml;
        EXPECT_EQ(m.right.backward, c.backward) << c.xml;
    }
}

TEST(MusicXmlRead, NotesChordsRestsAndOtherVoices)
{
    // Quarter C4, a chord E4 on it, a rest, a note of voice 2, a grace note,
    // an unpitched note; divisions 1.
    const XmlDoc doc = parsed("<measure>"
                              "<note><pitch><step>C</step><octave>4</octave></pitch><duration>1</duration>"
                              "<tie type='start'/></note>"
                              "<note><chord/><pitch><step>E</step><alter>-1</alter><octave>4</octave></pitch>"
                              "<duration>1</duration></note>"
                              "<note><rest/><duration>2</duration><voice>1</voice></note>"
                              "<note><pitch><step>G</step><octave>4</octave></pitch><duration>1</duration>"
                              "<voice>2</voice></note>"
                              "<note><grace/><pitch><step>A</step><octave>4</octave></pitch></note>"
                              "<note><unpitched><display-step>E</display-step></unpitched><duration>1</duration>"
                              "</note>"
                              "</measure>");
    PartReading part;
    part.measures = 1;
    MeasureReading m(0);
    std::string error;
    for (int32_t e = doc.child(doc.root(), "note"); e >= 0; e = doc.next_named(e))
        ASSERT_TRUE(read_note(doc, e, part, m, error)) << error;
    ASSERT_EQ(part.events.size(), 2u);
    EXPECT_EQ(part.events[0].start, 0);
    EXPECT_EQ(part.events[0].length, 8);
    EXPECT_EQ(part.events[0].pitches, (Bytes{60, 63}));
    EXPECT_TRUE(part.events[0].tie_start);
    EXPECT_TRUE(part.events[1].rest);
    EXPECT_EQ(part.events[1].start, 8);
    EXPECT_EQ(part.events[1].length, 16);
    EXPECT_EQ(part.voice, "1");
    EXPECT_EQ(part.other_voices, 1u);
    EXPECT_EQ(part.grace, 1u);
    EXPECT_EQ(part.unpitched, 1u);
    // The other voice's and the unpitched note's time still count.
    EXPECT_EQ(m.cursor, 40);
    EXPECT_EQ(m.extent, 40);

    const XmlDoc bad = parsed("<note><pitch><step>C</step><octave>12</octave></pitch><duration>1</duration></note>");
    EXPECT_FALSE(read_note(bad, bad.root(), part, m, error));
    EXPECT_EQ(error, "a note without a readable pitch in measure 1");
    const XmlDoc no_duration = parsed("<note><rest/></note>");
    EXPECT_FALSE(read_note(no_duration, no_duration.root(), part, m, error));
    EXPECT_EQ(error, "a note without a usable <duration> in measure 1");
}

TEST(MusicXmlRead, AMeasureEndsAtItsFarthestTimeAndAddsItsBoundaries)
{
    // Two voices: 4 quarters, a backup past the start, 2 quarters; the
    // measure is as long as its longest voice.
    const XmlDoc doc = parsed("<score><measure><attributes><divisions>2</divisions></attributes>"
                              "<note><rest/><duration>8</duration></note>"
                              "<backup><duration>20</duration></backup>"
                              "<note><rest/><duration>4</duration><voice>2</voice></note>"
                              "<barline><repeat direction='backward'/></barline></measure>"
                              "<measure><barline><repeat direction='forward'/></barline></measure></score>");
    PartReading part;
    std::string error;
    const int32_t first = doc.child(doc.root(), "measure");
    ASSERT_TRUE(read_measure(doc, first, part, error)) << error;
    ASSERT_TRUE(read_measure(doc, doc.next_named(first), part, error)) << error;
    EXPECT_EQ(part.measures, 2u);
    EXPECT_EQ(part.measure_start, 32); // the empty second measure adds no time
    ASSERT_EQ(part.bounds.size(), 3u);
    EXPECT_EQ(part.bounds[0].at, 0);
    EXPECT_EQ(part.bounds[1].at, 32);
    EXPECT_EQ(part.bounds[1].backward, 1);
    EXPECT_TRUE(part.bounds[1].forward); // the second measure's start at the same time
    EXPECT_EQ(part.bounds[2].at, 32);

    const XmlDoc bad = parsed("<measure><attributes><divisions>0</divisions></attributes></measure>");
    PartReading p2;
    EXPECT_FALSE(read_measure(bad, bad.root(), p2, error));
    EXPECT_EQ(error, "bad <divisions> in measure 1");
}

TEST(MusicXmlRead, EventsBecomeWhole32ndElements)
{
    std::vector<ScoreEvent> events = {
        {8, 8, false, {60}, false, true}, // tied on
        {16, 8, false, {60}, true, false}, // into this one
        {24.4, 4, false, {64}},
        {24.3, 4, false, {67}}, // rounds onto the one above: one chord
        {26, 4, false, {110}}, // above the range: an octave down, twice; cuts the chord before
        {40, 8, false, {62}, true, false}, // a tie from nowhere
        {50, 3, true, {}},
    };
    ElementCounts counts;
    const std::vector<ScoreElement> els = score_elements(events, counts);
    ASSERT_EQ(els.size(), 5u);
    EXPECT_EQ(els[0].start, 8);
    EXPECT_EQ(els[0].end, 24);
    EXPECT_EQ(els[0].pitches, Bytes{60});
    EXPECT_EQ(els[1].start, 24);
    EXPECT_EQ(els[1].end, 26);
    EXPECT_EQ(els[1].pitches, (Bytes{67, 64})); // in time order: 24.3 first
    EXPECT_EQ(els[2].start, 26);
    EXPECT_EQ(els[2].pitches, Bytes{86});
    EXPECT_EQ(els[3].start, 40);
    EXPECT_TRUE(els[4].pitches.empty());
    EXPECT_EQ(counts.rounded, 2u);
    EXPECT_EQ(counts.shifted, 2u);
    EXPECT_EQ(counts.partial_ties, 1u);
}

TEST(MusicXmlRead, TheStreamHasRestsInNoteValuesAndMarksAtTheBoundaries)
{
    // A chord at 0..8, a gap of 20 to a repeat start at 28 (rests 16 and
    // 4), a note 28..200 (127 and 45), the end at 200.
    const std::vector<ScoreElement> els = {{0, 8, {64, 60}}, {28, 200, {67}}};
    const std::vector<ScoreBoundary> bounds = {{0}, {28, 0, true}, {200}};
    StreamCounts counts;
    const Bytes s = score_stream(els, bounds, 200, counts);
    const Bytes want = {64,           60, CHORD_END, 8,   CHORD_END, 16,        CHORD_END, 4,
                        REPEAT_START, 67, CHORD_END, 127, 67,        CHORD_END, 45};
    EXPECT_EQ(s, want);
    EXPECT_EQ(counts.chords, 3u);
    EXPECT_EQ(counts.rests, 2u);
    EXPECT_EQ(counts.repeats, 1u);
    EXPECT_EQ(counts.bars, 0u);

    // Two plain boundaries at one time make one bar line; none at the end.
    const std::vector<ScoreBoundary> bars = {{0}, {8}, {8}, {16}};
    StreamCounts c2;
    EXPECT_EQ(score_stream({{0, 8, {60}}, {8, 16, {62}}}, bars, 16, c2),
              (Bytes{60, CHORD_END, 8, BAR_LINE, 62, CHORD_END, 8}));
    EXPECT_EQ(c2.bars, 1u);
}

TEST(MusicXmlRead, AStreamTooLongIsCutAfterItsLastWholeElement)
{
    Bytes fits(kLastEnd - kStreamStart, BAR_LINE);
    EXPECT_EQ(cut_score_stream(fits), "");
    EXPECT_EQ(fits.size(), size_t(kLastEnd - kStreamStart));

    // Chords of three bytes up to one byte short of the room, then one that
    // does not fit whole.
    Bytes s;
    while (s.size() + 3 <= size_t(kLastEnd - kStreamStart) - 1)
        s.insert(s.end(), {CHORD_END, 4, BAR_LINE});
    const size_t whole = s.size();
    s.insert(s.end(), {60, 64, CHORD_END, 8});
    const std::string cut = cut_score_stream(s);
    EXPECT_EQ(cut,
              "too long for the composer (" + std::to_string(whole + 4 + kStreamStart + 1)
                  + " bytes, a score holds 39999): cut after the last element that fits");
    EXPECT_EQ(s.size(), whole);
}

namespace {

// A part of one whole note per measure (C4, D4, E4 ... by measure) with the
// marks of each in a word: F forward repeat, B backward, E1 an ending's
// start, S its stop, D its discontinue, sg segno, cd coda, tc to coda, dc
// D.C., ds D.S., fi fine; measures separated by '|'.
std::string marked_part(const std::string& score)
{
    std::string xml = "<score-partwise><part-list><score-part id='P1'/></part-list><part id='P1'>";
    size_t a = 0;
    for (int i = 0;; ++i) {
        const size_t b = score.find('|', a);
        std::string left, right, dirs = "";
        const std::string words = score.substr(a, b == std::string::npos ? std::string::npos : b - a);
        size_t p = 0;
        while (p < words.size()) {
            size_t q = words.find(' ', p);
            if (q == std::string::npos)
                q = words.size();
            const std::string w = words.substr(p, q - p);
            p = q + 1;
            if (w == "F")
                left += "<repeat direction='forward'/>";
            else if (w == "B")
                right += "<repeat direction='backward'/>";
            else if (w[0] == 'E')
                left += "<ending number='" + w.substr(1) + "' type='start'/>";
            else if (w == "S")
                right += "<ending number='1' type='stop'/>";
            else if (w == "D")
                right += "<ending number='2' type='discontinue'/>";
            else if (w == "sg")
                dirs += "<direction><direction-type><segno/></direction-type><sound segno='s'/></direction>";
            else if (w == "cd")
                dirs += "<direction><direction-type><coda/></direction-type><sound coda='c'/></direction>";
            else if (w == "tc")
                dirs += "<direction><direction-type><words>To Coda</words></direction-type></direction>";
            else if (w == "dc")
                dirs += "<direction><direction-type><words>D.C.</words></direction-type></direction>";
            else if (w == "ds")
                dirs += "<direction><sound dalsegno='s'/></direction>";
            else if (w == "fi")
                dirs += "<direction><sound fine='yes'/></direction>";
        }
        xml += "<measure number='" + std::to_string(i + 1) + "'>";
        if (i == 0)
            xml += "<attributes><divisions>1</divisions></attributes>";
        if (!left.empty())
            xml += "<barline location='left'>" + left + "</barline>";
        xml += dirs + "<note><pitch><step>" + std::string(1, "CDEFGAB"[i % 7]) + "</step><octave>"
            + std::to_string(4 + i / 7) + "</octave></pitch><duration>4</duration></note>";
        if (!right.empty())
            xml += "<barline location='right'>" + right + "</barline>";
        xml += "</measure>";
        if (b == std::string::npos)
            break;
        a = b + 1;
    }
    return xml + "</part></score-partwise>";
}

struct Imported {
    Bytes stream; // the score's stream, up to its end marker
    std::string played; // the compiled track's measures (by pitch), in order
    std::string summary;
};

Imported imported(const std::string& xml)
{
    const XmlDoc doc = parsed(xml);
    ScoreImportResult r;
    std::string error;
    EXPECT_TRUE(musicxml_to_score(doc, {}, r, error)) << error;
    Imported out;
    out.summary = r.summary;
    out.stream.assign(r.lvx.begin() + kKeyFileSize + kStreamStart, r.lvx.end() - 1);
    auto ed = std::make_unique<Editor>();
    std::memcpy(ed->file_buffer, r.lvx.data(), r.lvx.size());
    ed->take_score_file(r.lvx.size());
    ed->compile_score();
    static const int steps[12] = {0, -1, 1, -1, 2, 3, -1, 4, -1, 5, -1, 6};
    // Chords of one pitch (a rest is CHORD_END and its duration).
    for (uint32_t p = kStreamStart; p + 2 < kCompiledSize && ed->compiled[p] != STREAM_END; p += 2) {
        if (ed->compiled[p] == CHORD_END)
            continue;
        if (!out.played.empty())
            out.played += ' ';
        out.played += std::to_string((ed->compiled[p] / 12 - 5) * 7 + steps[ed->compiled[p] % 12]);
        ++p;
    }
    return out;
}

} // namespace

TEST(MusicXmlImport, MeasuresPlayInMuseScoresOrderAndRepeatsStayWhereTheComposerPlaysThem)
{
    struct Case {
        const char* score;
        const char* played;
        const char* marks; // the summary's count of repeat marks
        const char* unfolded; // what the summary says was unfolded, "" for nothing
    };
    const Case cases[] = {
        {"|F|B|", "0 1 2 1 2 3", "2 repeat marks", ""},
        {"F|E1 S B|E2 D", "0 1 0 2", "0 repeat marks", "unfolded into the 4 measures MuseScore plays: endings at 2, 3"},
        // The repeat is played before the D.C. as the composer plays it;
        // after the D.C. once, to the fine.
        {"F|B|fi|dc", "0 1 0 1 2 3 0 1 2", "2 repeat marks",
         "unfolded into the 9 measures MuseScore plays: D.C. at 4, fine at 3"},
        {"|sg|tc|ds|cd", "0 1 2 3 1 2 4", "0 repeat marks",
         "unfolded into the 7 measures MuseScore plays: D.S. at 4, to coda at 3"},
        // To coda without a jump to it changes nothing.
        {"|tc|cd", "0 1 2", "0 repeat marks", ""},
    };
    for (const Case& c : cases) {
        const Imported got = imported(marked_part(c.score));
        EXPECT_EQ(got.played, c.played) << c.score;
        EXPECT_NE(got.summary.find(c.marks), std::string::npos) << c.score << ": " << got.summary;
        if (*c.unfolded)
            EXPECT_NE(got.summary.find(std::string("; ") + c.unfolded), std::string::npos) << got.summary;
        else
            EXPECT_EQ(got.summary.find("unfolded"), std::string::npos) << got.summary;
    }
}

TEST(MusicXmlImport, ATiedNoteIsHeldOverAPlainBarLineAndStruckAgainOverARepeatSign)
{
    // Three quarters' rest, C5 tied over the bar line for a quarter, a
    // rest: the second measure's left bar line plain or a repeat start.
    auto score = [](const char* left) {
        return std::string("<score-partwise><part id='P1'><measure number='7'><attributes><divisions>1</divisions>"
                           "</attributes><note><rest/><duration>3</duration></note>"
                           "<note><pitch><step>C</step><octave>5</octave></pitch><duration>1</duration>"
                           "<tie type='start'/></note></measure><measure number='8'>")
            + left
            + "<note><pitch><step>C</step><octave>5</octave></pitch><duration>1</duration><tie type='stop'/></note>"
              "<note><rest/><duration>3</duration></note>"
              "<barline><repeat direction='backward'/></barline></measure></part></score-partwise>";
    };
    const Imported plain = imported(score(""));
    // Held whole: the bar line stands at the note's end; the repeat goes
    // back to the start.
    EXPECT_EQ(plain.stream, (Bytes{CHORD_END, 24, 72, CHORD_END, 16, BAR_LINE, CHORD_END, 24, REPEAT_END}));
    EXPECT_NE(plain.summary.find("; 1 bar lines moved to the end of a note tied over them"), std::string::npos)
        << plain.summary;
    EXPECT_EQ(plain.summary.find("struck again"), std::string::npos) << plain.summary;

    const Imported repeat = imported(score("<barline location='left'><repeat direction='forward'/></barline>"));
    // Struck again where the repeat starts, which stays on its beat.
    EXPECT_EQ(repeat.stream,
              (Bytes{CHORD_END, 24, 72, CHORD_END, 8, REPEAT_START, 72, CHORD_END, 8, CHORD_END, 24, REPEAT_END}));
    EXPECT_NE(repeat.summary.find("; tied notes struck again after a repeat, ending or jump bar line, in measure 8"),
              std::string::npos)
        << repeat.summary;
    EXPECT_EQ(repeat.summary.find("moved"), std::string::npos) << repeat.summary;
}
