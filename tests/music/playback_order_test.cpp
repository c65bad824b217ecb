// The measures in the order they are played, against what MuseScore plays
// for the same marks; and the marks read from a <measure>.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "music/playback_order.h"

using namespace lyrovane::music;

namespace {

// One measure's marks in a word each: F forward, B or B3 backward (times),
// E1 or E1,2 an ending's start, S its stop, D its discontinue, sg segno, cd
// coda, tc to coda, dc D.C., ds D.S., fi fine; a label after '=' (sg=a).
MeasureMarks marks_of(const std::string& words)
{
    MeasureMarks m;
    std::istringstream in(words);
    for (std::string w; in >> w;) {
        const size_t eq = w.find('=');
        std::string label = eq == std::string::npos ? std::string() : w.substr(eq + 1);
        w = w.substr(0, eq);
        if (w == "sg")
            m.segno_label = std::move(label);
        else if (w == "cd")
            m.coda_label = std::move(label);
        else if (w == "tc")
            m.tocoda_label = std::move(label);
        else if (w == "ds")
            m.dalsegno_label = std::move(label);
        if (w == "F")
            m.forward = true;
        else if (w[0] == 'B')
            m.backward = w.size() > 1 ? std::stoi(w.substr(1)) : 2;
        else if (w[0] == 'E')
            for (size_t p = 1; p < w.size(); p += 2)
                m.ending.push_back(w[p] - '0');
        else if (w == "S")
            m.ending_end = EndingEnd::stop;
        else if (w == "D")
            m.ending_end = EndingEnd::discontinue;
        else if (w == "sg")
            m.segno = true;
        else if (w == "cd")
            m.coda = true;
        else if (w == "tc")
            m.tocoda = true;
        else if (w == "dc")
            m.dacapo = true;
        else if (w == "ds")
            m.dalsegno = true;
        else if (w == "fi")
            m.fine = true;
        else
            ADD_FAILURE() << "unknown mark " << w;
    }
    return m;
}

// Measures separated by '|'.
std::vector<MeasureMarks> score_of(const std::string& s)
{
    std::vector<MeasureMarks> out;
    size_t a = 0;
    for (size_t b; (b = s.find('|', a)) != std::string::npos; a = b + 1)
        out.push_back(marks_of(s.substr(a, b - a)));
    out.push_back(marks_of(s.substr(a)));
    return out;
}

std::string order_text(const std::vector<int32_t>& v)
{
    std::string s;
    for (int32_t i : v) {
        if (!s.empty())
            s += ' ';
        s += std::to_string(i);
    }
    return s;
}

XmlDoc parsed(const std::string& xml)
{
    XmlDoc doc;
    std::string error;
    EXPECT_TRUE(doc.parse(xml, error)) << error;
    return doc;
}

} // namespace

TEST(PlaybackOrder, PlaysTheMeasuresAsMuseScoreDoes)
{
    struct Case {
        const char* score;
        const char* order;
    };
    // Each order is MuseScore's for the same marks (mscore3 -o x.mid).
    const Case cases[] = {
        {"||", "0 1 2"},
        {"|F|B|", "0 1 2 1 2 3"},
        {"F B3|", "0 0 0 1"},
        // Without a forward repeat back to the start, past an earlier one.
        {"|B|B|", "0 1 0 1 2 0 1 2 3"},
        {"F|B||B", "0 1 0 1 2 3 0 1 2 3"},
        {"|F|B|B", "0 1 2 1 2 3 1 2 3"},
        // First and second endings, one of two measures, three endings.
        {"F|E1 S B|E2 D", "0 1 0 2"},
        {"F|E1|S B|E2 S|", "0 1 2 0 3 4"},
        {"F|E1 S B|E2 S B|E3 D", "0 1 0 2 0 3"},
        {"F|E1,2 S B|E3 D", "0 1 0 1"},
        {"F|E1,2 S B3|E3 D", "0 1 0 1 0 2"},
        {"F|E1 S B|E2 S|F|B", "0 1 0 2 3 4 3 4"},
        {"F|E1 S B|E2 S|B|", "0 1 0 2 3 0 3 4"},
        // D.C. and D.S.: taken on the last pass, once, repeats not again,
        // the last ending.
        {"||dc", "0 1 2 0 1 2"},
        {"F|B|dc", "0 1 0 1 2 0 1 2"},
        {"F|dc|B|", "0 1 2 0 1 0 1 2 3"},
        {"F|dc B", "0 1 0 1 0 1"},
        {"F|E1 S B|E2 D|dc", "0 1 0 2 3 0 2 3"},
        {"|fi|dc|", "0 1 2 0 1"},
        {"F|fi B|dc|", "0 1 0 1 2 0 1"},
        {"|sg|tc|ds|cd", "0 1 2 3 1 2 4"},
        {"|tc|dc|cd", "0 1 2 0 1 3"},
        // To coda and fine wait for a jump; a D.S. without a segno is none.
        {"tc|cd", "0 1"},
        {"fi|", "0 1"},
        {"|ds|", "0 1 2"},
        {"", "0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(order_text(playback_order(score_of(c.score))), c.order) << c.score;
    EXPECT_TRUE(playback_order({}).empty());
}

TEST(PlaybackOrder, AJumpGoesToTheSegnoOrCodaOfItsLabel)
{
    // D.S. to b (measure 1), then on through the to coda sign to coda y.
    EXPECT_EQ(order_text(playback_order(score_of("sg=a|sg=b|ds=b|cd=x|tc=y|cd=y"))), "0 1 2 1 2 3 4 5");
    // A coda before the sign: found anywhere.
    EXPECT_EQ(order_text(playback_order(score_of("sg=a|sg=b|ds=b|cd=x|tc=x|cd=y"))), "0 1 2 1 2 3 4 3 4 5");
}

TEST(PlaybackOrder, EndsWithinItsBoundOnAbsurdRepeats)
{
    // Every measure repeated 64 times: far more than is played.
    const std::vector<MeasureMarks> s(20000, marks_of("F B64"));
    EXPECT_EQ(playback_order(s).size(), kMaxPlayedMeasures);
}

TEST(PlaybackOrder, ReadsTheMarksOfAMeasure)
{
    struct Case {
        const char* xml;
        const char* marks; // as score_of reads them
        const char* label = ""; // the jump's or target's label
    };
    const Case cases[] = {
        {R"(<barline location="left"><repeat direction="forward"/></barline>)", "F"},
        {R"(<barline location="right"><repeat direction="backward" times="3"/></barline>)", "B3"},
        {R"(<barline><repeat direction="backward" times="x"/></barline>)", "B"},
        {R"(<barline location="left"><ending number="1, 2" type="start"/></barline>)", "E1,2"},
        {R"(<barline><ending number="1" type="stop"/><repeat direction="backward"/></barline>)", "S B"},
        {R"(<barline><ending number="2" type="discontinue"/></barline>)", "D"},
        // MuseScore's own forms: sign and sound together.
        {R"(<direction><direction-type><segno/></direction-type><sound segno="segno"/></direction>)", "sg", "segno"},
        {R"(<direction><direction-type><coda/></direction-type><sound coda="coda"/></direction>)", "cd", "coda"},
        {R"(<direction><direction-type><words>To Coda</words></direction-type><sound tocoda="coda"/></direction>)",
         "tc", "coda"},
        {R"(<direction><direction-type><words>D.S. al Coda</words></direction-type><sound dalsegno="segno"/></direction>)",
         "ds", "segno"},
        {R"(<sound dacapo="yes"/>)", "dc"},
        {R"(<sound dacapo="no"/>)", ""},
        {R"(<direction><sound fine="yes"/></direction>)", "fi"},
        // Words alone are read when they are the whole text.
        {R"(<direction><direction-type><words> D.C. al Fine </words></direction-type></direction>)", "dc"},
        {R"(<direction><direction-type><words>Dal Segno</words></direction-type></direction>)", "ds"},
        {R"(<direction><direction-type><words>Fine</words></direction-type></direction>)", "fi"},
        {R"(<direction><direction-type><words>After solos, D.C al Coda</words></direction-type></direction>)", ""},
        {R"(<direction><direction-type><words>fine and dandy</words></direction-type></direction>)", ""},
        // A coda sign beside "To Coda" is the jump, not its target.
        {R"(<direction><direction-type><coda/></direction-type><direction-type><words>To Coda</words></direction-type></direction>)",
         "tc"},
    };
    for (const Case& c : cases) {
        const XmlDoc doc = parsed(std::string("<measure number=\"1\">") + c.xml
                                  + "<note><rest/><duration>4</duration></note></measure>");
        const MeasureMarks got = read_measure_marks(doc, doc.root());
        const MeasureMarks want = marks_of(c.marks);
        EXPECT_EQ(got.forward, want.forward) << c.xml;
        EXPECT_EQ(got.backward, want.backward) << c.xml;
        EXPECT_EQ(got.ending, want.ending) << c.xml;
        EXPECT_EQ(got.ending_end, want.ending_end) << c.xml;
        EXPECT_EQ(got.segno, want.segno) << c.xml;
        EXPECT_EQ(got.coda, want.coda) << c.xml;
        EXPECT_EQ(got.tocoda, want.tocoda) << c.xml;
        EXPECT_EQ(got.dacapo, want.dacapo) << c.xml;
        EXPECT_EQ(got.dalsegno, want.dalsegno) << c.xml;
        EXPECT_EQ(got.fine, want.fine) << c.xml;
        EXPECT_EQ(got.segno_label + got.coda_label + got.tocoda_label + got.dalsegno_label, c.label) << c.xml;
        EXPECT_EQ(has_order_marks(got), *c.marks != 0) << c.xml;
    }
}
