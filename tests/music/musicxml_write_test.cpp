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

std::unique_ptr<Editor> editor_with(const std::vector<uint8_t>& stream)
{
    auto ed = std::make_unique<Editor>();
    ed->reset_score();
    std::copy(stream.begin(), stream.end(), ed->music + kStreamStart);
    ed->music[kStreamStart + stream.size()] = STREAM_END;
    return ed;
}

} // namespace

TEST(MusicXmlWrite, MarksBetweenElementsAreMeasureBoundariesAsTheCompilePlaysThem)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> stream;
        std::vector<size_t> items; // per measure
        std::vector<int> backward;
        std::vector<bool> forward;
    };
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
        ASSERT_EQ(m.size(), c.items.size()) << c.name;
        for (size_t i = 0; i < m.size(); ++i) {
            EXPECT_EQ(m[i].items.size(), c.items[i]) << c.name << " measure " << i;
            EXPECT_EQ(m[i].backward, c.backward[i]) << c.name << " measure " << i;
            EXPECT_EQ(m[i].forward, c.forward[i]) << c.name << " measure " << i;
        }
    }
    // A duration byte 0 plays one tick; a chord's pitches in stream order.
    const auto ed = editor_with({64, 60, CHORD_END, 0});
    const ExportItem it = score_measures(*ed)[0].items[0];
    EXPECT_FALSE(it.rest);
    EXPECT_EQ(it.pitches, (std::vector<uint8_t>{64, 60}));
    EXPECT_EQ(it.duration, 1u);
}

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

TEST(MusicXmlWrite, TimeSignaturesTakeTheLargestBeat)
{
    EXPECT_EQ(time_element(32, true), "<time><beats>4</beats><beat-type>4</beat-type></time>");
    EXPECT_EQ(time_element(24, true), "<time><beats>3</beats><beat-type>4</beat-type></time>");
    EXPECT_EQ(time_element(20, false), "<time print-object=\"no\"><beats>5</beats><beat-type>8</beat-type></time>");
    EXPECT_EQ(time_element(6, true), "<time><beats>3</beats><beat-type>16</beat-type></time>");
    EXPECT_EQ(time_element(7, true), "<time><beats>7</beats><beat-type>32</beat-type></time>");
}

TEST(MusicXmlWrite, AChordWithNoSingleValueIsTiedAndShowsItsAccidentalOnce)
{
    const auto ed = editor_with({});
    // C#4 and G3 for 20 32nds: a half tied to an eighth.
    const std::vector<std::string> notes = item_notes(*ed, {false, {61, 55}, 20}, false, true);
    ASSERT_EQ(notes.size(), 4u);
    EXPECT_EQ(notes[0],
              "<note><pitch><step>C</step><alter>1</alter><octave>4</octave></pitch><duration>16</duration>"
              "<tie type=\"start\"/><voice>1</voice><type>half</type><accidental>sharp</accidental>"
              "<staff>1</staff><notations><tied type=\"start\"/></notations></note>");
    EXPECT_EQ(notes[1],
              "<note><chord/><pitch><step>G</step><octave>3</octave></pitch><duration>16</duration>"
              "<tie type=\"start\"/><voice>1</voice><type>half</type><staff>2</staff>"
              "<notations><tied type=\"start\"/></notations></note>");
    EXPECT_EQ(notes[2],
              "<note><pitch><step>C</step><alter>1</alter><octave>4</octave></pitch><duration>4</duration>"
              "<tie type=\"stop\"/><voice>1</voice><type>eighth</type><staff>1</staff>"
              "<notations><tied type=\"stop\"/></notations></note>");
    // With flats, the black key is spelt down from above.
    const std::vector<std::string> flat = item_notes(*ed, {false, {61}, 12}, true, true);
    ASSERT_EQ(flat.size(), 1u);
    EXPECT_EQ(flat[0],
              "<note><pitch><step>D</step><alter>-1</alter><octave>4</octave></pitch><duration>12</duration>"
              "<voice>1</voice><type>quarter</type><dot/><accidental>flat</accidental><staff>1</staff></note>");
    const std::vector<std::string> rest = item_notes(*ed, {true, {}, 3}, false, true);
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0],
              "<note><rest/><duration>3</duration><voice>1</voice><type>16th</type><dot/><staff>1</staff></note>");
}
