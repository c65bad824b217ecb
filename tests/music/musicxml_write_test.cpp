// The MusicXML writer's pieces on their own: the stream as measures, the
// time signature, the notes of one chord or rest.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/core/editor.h"
#include "music/musicxml_write.h"

using namespace lyrovane;
using namespace lyrovane::music;

namespace {

// STREAM_END goes in right after the last byte, so a case lists only its elements. Nothing checks
// the length: the stream and its end mark must fit in music past kStreamStart.
std::unique_ptr<Editor> editor_with(const std::vector<uint8_t>& stream)
{
    auto ed = std::make_unique<Editor>();
    ed->reset_score();
    std::copy(stream.begin(), stream.end(), ed->music + kStreamStart);
    ed->music[kStreamStart + stream.size()] = STREAM_END;
    return ed;
}

} // namespace

// An element is its pitches, CHORD_END and a duration byte; without a pitch it is a rest, which
// counts as an item too. At a boundary the measure before it takes the repeat ends in backward,
// the one after it the repeat start in forward. Marks ahead of the first element open no new
// measure, but a start there still sets forward.
TEST(MusicXmlWrite, MarksBetweenElementsAreMeasureBoundariesAsTheCompilePlaysThem)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> stream;
        std::vector<size_t> items; // per measure
        std::vector<int> backward;
        std::vector<bool> forward;
    };
    // Backward counts the ends, not the passes: 60, REPEAT_END, REPEAT_END, 62 gives 2 and 0. With
    // end, start, end, the first closes measure 0 with a count of 1, the start sets forward on
    // measure 1 and the last end is dropped.
    const Case cases[] = {
        {"one measure", {60, CHORD_END, 8, 62, CHORD_END, 8}, {2}, {0}, {false}},
        {"bar line", {60, CHORD_END, 8, BAR_LINE, CHORD_END, 4}, {1, 1}, {0, 0}, {false, false}},
        {"two repeat ends",
         {60, CHORD_END, 8, REPEAT_END, REPEAT_END, 62, CHORD_END, 8},
         {1, 1},
         {2, 0},
         {false, false}},
        // After a repeat start nothing more happens at that boundary.
        {"end, start, end",
         {60, CHORD_END, 8, REPEAT_END, REPEAT_START, REPEAT_END, 62, CHORD_END, 8},
         {1, 1},
         {1, 0},
         {false, true}},
        {"a start before the first element", {REPEAT_START, 60, CHORD_END, 8}, {1}, {0}, {true}},
        {"a repeat end first counts nothing", {REPEAT_END, 60, CHORD_END, 8}, {1}, {0}, {false}},
        {"empty", {}, {0}, {0}, {false}},
    };
    for (const Case& c : cases) {
        const auto ed = editor_with(c.stream);
        const std::vector<ExportMeasure> m = score_measures(*ed);
        // The loop indexes the case's lists by measure, so a wrong count has to stop the test
        // here. The three lists of a case must be equally long.
        ASSERT_EQ(m.size(), c.items.size()) << c.name;
        for (size_t i = 0; i < m.size(); ++i) {
            EXPECT_EQ(m[i].items.size(), c.items[i]) << c.name << " measure " << i;
            EXPECT_EQ(m[i].backward, c.backward[i]) << c.name << " measure " << i;
            EXPECT_EQ(m[i].forward, c.forward[i]) << c.name << " measure " << i;
        }
    }
    // A duration byte 0 plays one tick; a chord's pitches in stream order.
    const auto ed = editor_with({64, 60, CHORD_END, 0});
    // Copied, because the vector it sits in is a temporary that is gone after this statement; a
    // reference would dangle.
    const ExportItem it = score_measures(*ed)[0].items[0];
    EXPECT_FALSE(it.rest);
    EXPECT_EQ(it.pitches, (std::vector<uint8_t>{64, 60}));
    EXPECT_EQ(it.duration, 1u);
}

// Lengths are in 32nds, and 0 means no common bar. The first and last bar may be shorter than the
// inner ones but not longer: {8, 32, 32, 16} gives 32, {40, 32, 32} gives 0. A single bar is not
// enough to go by.
TEST(MusicXmlWrite, ABarLengthOnlyWhenEveryInnerBarAgrees)
{
    struct Case {
        std::vector<uint32_t> lengths;
        uint32_t bar;
    };
    const Case cases[] = {
        {{}, 0},           {{32}, 0},         {{32, 32}, 32}, {{8, 32, 32, 16}, 32}, // a short first and last bar
        {{40, 32, 32}, 0}, // a long first bar
        {{32, 24, 32}, 0}, {{32, 32, 40}, 0}, {{0, 0}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(common_bar_length(c.lengths), c.bar) << ::testing::PrintToString(c.lengths);
}

// A length that 8 divides counts in quarters: 24 gives 3/4. Others count in eighths of 4, rounded
// up so that the bar fits: 20 gives 5/8, 7 gives 2/8 and 159 gives 40/8.
TEST(MusicXmlWrite, TimeSignaturesCountInQuartersElseInTheEighthsThatHoldTheBar)
{
    struct Case {
        uint32_t n;
        const char* beats;
        const char* type;
    };
    const Case cases[] = {{32, "4", "4"}, {24, "3", "4"}, {20, "5", "8"},   {6, "2", "8"},
                          {7, "2", "8"},  {1, "1", "8"},  {159, "40", "8"}, {164, "41", "8"}};
    for (const Case& c : cases)
        EXPECT_EQ(time_element(c.n, true),
                  std::string("<time><beats>") + c.beats + "</beats><beat-type>" + c.type + "</beat-type></time>")
            << c.n;
    EXPECT_EQ(time_element(20, false), "<time print-object=\"no\"><beats>5</beats><beat-type>8</beat-type></time>");
}

TEST(MusicXmlWrite, TheMetronomeMarkIsWholeAndThePlaybackTempoExact)
{
    EXPECT_EQ(tempo_direction(),
              "<direction placement=\"above\"><direction-type><metronome><beat-unit>quarter</beat-unit>"
              "<per-minute>137</per-minute></metronome></direction-type><staff>1</staff>"
              "<sound tempo=\"136.5488\"/></direction>");
}

// One staff_notes call writes one staff, taking from an item only the pitches that belong there,
// so a chord across both needs two calls on the same measure. No single note value lasts 20 32nds,
// hence the split into 16 and 4.
TEST(MusicXmlWrite, AChordAcrossTheStavesIsOneVoicePerStaffTiedWithItsAccidentalOnce)
{
    const auto ed = editor_with({});
    // C#4 and G3 for 20 32nds: a half tied to an eighth, C# on the treble
    // staff in voice 1, G on the bass staff in voice 2.
    ExportMeasure m;
    m.items = {{false, {61, 55}, 20}};
    int serial = 0;
    // The id on the first treble note gives the chord's pitches in stream order, u for upper and l
    // for lower: {61, 55} gives ul. The bass staff's notes carry no id.
    const std::vector<std::string> treble = staff_notes(*ed, m, 1, false, true, serial);
    ASSERT_EQ(treble.size(), 2u);
    EXPECT_EQ(
        treble[0],
        "<note id=\"chord1-ul\"><pitch><step>C</step><alter>1</alter><octave>4</octave></pitch>"
        "<duration>16</duration><tie type=\"start\"/><voice>1</voice><type>half</type><accidental>sharp</accidental>"
        "<staff>1</staff><notations><tied type=\"start\"/></notations></note>");
    EXPECT_EQ(treble[1],
              "<note><pitch><step>C</step><alter>1</alter><octave>4</octave></pitch><duration>4</duration>"
              "<tie type=\"stop\"/><voice>1</voice><type>eighth</type><staff>1</staff>"
              "<notations><tied type=\"stop\"/></notations></note>");
    const std::vector<std::string> bass = staff_notes(*ed, m, 2, false, true, serial);
    ASSERT_EQ(bass.size(), 2u);
    EXPECT_EQ(bass[0],
              "<note><pitch><step>G</step><octave>3</octave></pitch><duration>16</duration>"
              "<tie type=\"start\"/><voice>2</voice><type>half</type><staff>2</staff>"
              "<notations><tied type=\"start\"/></notations></note>");
    // With flats, the black key is spelt down from above.
    m.items = {{false, {61}, 12}};
    // The fourth argument now asks for flats, so key 61 is D lowered instead of C raised. 12 is 8
    // + 4, a dotted quarter, so one note holds it without a tie.
    const std::vector<std::string> flat = staff_notes(*ed, m, 1, true, true, serial);
    ASSERT_EQ(flat.size(), 1u);
    EXPECT_EQ(flat[0],
              "<note><pitch><step>D</step><alter>-1</alter><octave>4</octave></pitch><duration>12</duration>"
              "<voice>1</voice><type>quarter</type><dot/><accidental>flat</accidental><staff>1</staff></note>");
    // A bass staff with nothing in the measure: one whole-measure rest.
    EXPECT_EQ(staff_notes(*ed, m, 2, true, true, serial),
              (std::vector<std::string>{
                  "<note><rest measure=\"yes\"/><duration>12</duration><voice>2</voice><staff>2</staff></note>"}));
    m.items = {{true, {}, 3}};
    // A rest that stands in the music keeps its written value, 2 + 1 as a dotted 16th, even as the
    // only item; the whole-measure form is for a staff with nothing of its own.
    const std::vector<std::string> rest = staff_notes(*ed, m, 1, false, true, serial);
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0],
              "<note><rest/><duration>3</duration><voice>1</voice><type>16th</type><dot/><staff>1</staff></note>");
}

namespace {

// The beam of each note a staff writes, "-" for none.
std::vector<std::string> beams_of(const std::vector<std::string>& notes)
{
    std::vector<std::string> out;
    for (const std::string& n : notes) {
        const size_t at = n.find("<beam number=\"1\">");
        // 17 is the length of the opening tag. The closing tag is searched from the front of the
        // note, so beam 1 must be written ahead of any deeper beam.
        out.push_back(at == std::string::npos ? "-" : n.substr(at + 17, n.find("</beam>") - at - 17));
    }
    return out;
}

} // namespace

// Groups are steps of 8 32nds from the start of the measure, and a note alone in its group gets no
// beam. After a 12, the eighth at 12 to 16 stays alone in the second quarter, while the 16ths at
// 16 and 18 share the third.
TEST(MusicXmlWrite, BeamsJoinTheShortNotesOfEachQuarter)
{
    const auto ed = editor_with({});
    struct Case {
        const char* name;
        std::vector<ExportItem> items;
        std::vector<std::string> beams; // per <note>
    };
    const Case cases[] = {
        {"two eighths", {{false, {72}, 4}, {false, {74}, 4}}, {"begin", "end"}},
        {"four 16ths, then two eighths",
         {{false, {72}, 2}, {false, {74}, 2}, {false, {76}, 2}, {false, {77}, 2}, {false, {79}, 4}, {false, {77}, 4}},
         {"begin", "continue", "continue", "end", "begin", "end"}},
        {"a quarter between", {{false, {72}, 4}, {false, {74}, 8}, {false, {76}, 4}}, {"-", "-", "-"}},
        {"a rest breaks it", {{false, {72}, 4}, {true, {}, 2}, {false, {74}, 2}}, {"-", "-", "-"}},
        // An eighth off the beat does not join the next quarter's.
        {"across the beat",
         {{false, {72}, 4}, {false, {74}, 8}, {false, {76}, 4}, {false, {77}, 4}},
         {"-", "-", "-", "-"}},
        {"across the beat, then within",
         {{false, {72}, 12}, {false, {74}, 4}, {false, {76}, 2}, {false, {77}, 2}},
         {"-", "-", "begin", "end"}},
        // Every note of a chord carries its beam.
        {"chords", {{false, {72, 76}, 4}, {false, {74, 77}, 4}}, {"begin", "begin", "end", "end"}},
        // A 32nd tied on to an eighth is beamed with it.
        {"tied values", {{false, {72}, 5}, {false, {74}, 3}}, {"begin", "continue", "end"}},
    };
    int serial = 0;
    for (const Case& c : cases) {
        ExportMeasure m;
        m.items = c.items;
        EXPECT_EQ(beams_of(staff_notes(*ed, m, 1, false, true, serial)), c.beams) << c.name;
    }
}
