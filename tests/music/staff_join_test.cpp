// A grand staff's two voices joined back into the composer's one line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/core/editor.h"
#include "music/staff_join.h"
#include "music/xml_reader.h"

using namespace lyrovane;
using namespace lyrovane::music;

namespace {

// The key file and the score bytes ahead of the stream are left zero; only the stream differs
// between cases.
std::vector<uint8_t> score_file(const std::vector<uint8_t>& stream)
{
    // Byte by byte: GCC 12 warns of a false overrun on an insert here.
    std::vector<uint8_t> f;
    f.reserve(kKeyFileSize + kStreamStart + stream.size() + 1);
    f.resize(kKeyFileSize + kStreamStart);
    for (uint8_t b : stream)
        f.push_back(b);
    f.push_back(STREAM_END);
    return f;
}

// The inverse of score_file: it drops the bytes ahead of the stream and the last byte, which it
// takes to be STREAM_END without checking. Counting from the end lets the joined stream be longer
// than the one put in.
std::vector<uint8_t> stream_of(const std::vector<uint8_t>& file)
{
    return std::vector<uint8_t>(file.begin() + kKeyFileSize + kStreamStart, file.end() - 1);
}

std::string part_of(const std::string& notes)
{
    return "<score-partwise><part id=\"P1\"><measure>" + notes + "</measure></part></score-partwise>";
}

} // namespace

// The result is the number of the lower voice, or 0 when the staves can't be joined. It takes
// exactly two voices, the first one met on staff 1 and the other on staff 2, with neither changing
// staff. Order matters: n1 then n5 gives 5, n5 then n1 gives 0.
TEST(StaffJoin, TheLowerVoiceOnlyWhenEachVoiceKeepsToItsStaff)
{
    const std::string n1 = "<note><voice>1</voice><staff>1</staff></note>";
    const std::string n5 = "<note><voice>5</voice><staff>2</staff></note>";
    struct Case {
        std::string notes;
        int voice;
    };
    const Case cases[] = {
        {n1 + n5, 5},
        {n1, 0}, // one voice
        {n1 + "<note><voice>1</voice><staff>2</staff></note>", 0}, // one voice on both staves
        {n1 + n5 + "<note><voice>5</voice><staff>1</staff></note>", 0}, // the lower voice moves up
        {n1 + n5 + "<note><voice>3</voice><staff>2</staff></note>", 0}, // a third voice
        {n5 + n1, 0}, // the first voice is not on the upper staff
        {"<note/>" + n5, 5}, // no voice or staff: voice 1, staff 1
    };
    for (const Case& c : cases) {
        XmlDoc doc;
        std::string error;
        ASSERT_TRUE(doc.parse(part_of(c.notes), error)) << error;
        EXPECT_EQ(lower_staff_voice(doc, 1), c.voice) << c.notes;
        EXPECT_EQ(lower_staff_voice(doc, 2), 0) << "no part 2";
    }
}

// An order string has one letter per pitch, u or l for the staff the next pitch is taken from:
// upper {62, 67} and lower {55, 59} with lulu give 55, 62, 59, 67. Only a chord with pitches on
// both staves uses one up, so the lone 72 is passed over and ul goes to 64 and 48. Without a
// fitting order the upper pitches come first.
TEST(StaffJoin, LowerChordsJoinTheUpperChordsTheyStartWith)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> upper, lower, joined; // empty joined: not joined
        std::vector<std::string> orders;
        int chords, rests;
    };
    const Case cases[] = {
        {"treble then bass",
         {63, 67, CHORD_END, 16, BAR_LINE, 70, CHORD_END, 8},
         {55, CHORD_END, 16, BAR_LINE, CHORD_END, 8},
         {63, 67, 55, CHORD_END, 16, BAR_LINE, 70, CHORD_END, 8},
         {},
         2,
         0},
        {"in the order the ids give",
         {62, 67, CHORD_END, 24, 72, CHORD_END, 8, 64, CHORD_END, 8},
         {55, 59, CHORD_END, 24, CHORD_END, 8, 48, CHORD_END, 8},
         {55, 62, 59, 67, CHORD_END, 24, 72, CHORD_END, 8, 64, 48, CHORD_END, 8},
         {"lulu", "ul"},
         3,
         0},
        {"an order that does not fit the chord",
         {62, CHORD_END, 8},
         {55, CHORD_END, 8},
         {62, 55, CHORD_END, 8},
         {"llu"},
         1,
         0},
        {"bass alone in a treble rest",
         {CHORD_END, 8, 72, CHORD_END, 8},
         {43, 50, CHORD_END, 8, CHORD_END, 8},
         {43, 50, CHORD_END, 8, 72, CHORD_END, 8},
         {"ul"},
         2,
         0},
        // The treble wrote the rest of 5 as an eighth and a 32nd.
        {"a tied rest is one chord again",
         {CHORD_END, 4, CHORD_END, 1, 60, CHORD_END, 3},
         {48, CHORD_END, 5, CHORD_END, 3},
         {48, CHORD_END, 5, 60, CHORD_END, 3},
         {},
         2,
         0},
        {"rests stay",
         {CHORD_END, 8, REPEAT_END, 60, CHORD_END, 8},
         {CHORD_END, 16},
         {CHORD_END, 8, REPEAT_END, 60, CHORD_END, 8},
         {},
         1,
         1},
        {"a lower chord with no upper onset", {60, CHORD_END, 8}, {CHORD_END, 4, 48, CHORD_END, 4}, {}, {}, 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> up = score_file(c.upper);
        // Starting at -1 shows up a count that a successful join fails to set, even where 0 is
        // expected.
        int chords = -1, rests = -1;
        const bool joined = join_staves(up, score_file(c.lower), c.orders, chords, rests);
        EXPECT_EQ(joined, !c.joined.empty()) << c.name;
        // The join works in place on the upper file. When it is refused, as for a lower chord that
        // starts at 4 inside an upper one lasting 8, the upper stream must come back unchanged.
        EXPECT_EQ(stream_of(up), c.joined.empty() ? c.upper : c.joined) << c.name;
        if (joined) {
            EXPECT_EQ(chords, c.chords) << c.name;
            EXPECT_EQ(rests, c.rests) << c.name;
        }
    }
}
