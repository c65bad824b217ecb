// The score as MusicXML.
#include <cstdio>
#include <string>
#include <vector>

#include "music/gm_map.h"
#include "music/musicxml.h"
#include "music/musicxml_write.h"

namespace lyrovane::music {

namespace {

constexpr const char* kSteps = "CDEFGAB";
// Diatonic step of each white pitch class; -1 for black keys.
constexpr int kWhiteStep[12] = {0, -1, 1, -1, 2, 3, -1, 4, -1, 5, -1, 6};
constexpr int kSharpOrder[7] = {5, 0, 7, 2, 9, 4, 11}; // F C G D A E B
constexpr int kFlatOrder[7] = {11, 4, 9, 2, 7, 0, 5}; // B E A D G C F

// The fifths value when the key table is a standard key; false otherwise.
bool standard_key(const int16_t* key, int& fifths)
{
    int value[12];
    for (int c = 0; c < 12; ++c)
        value[c] = key[60 + c];
    for (int q = 1; q < 128; ++q)
        if (key[q] != value[q % 12])
            return false;
    int sharps = 0, flats = 0;
    for (int c = 0; c < 12; ++c) {
        if (is_black_key(c) && value[c])
            return false;
        sharps += value[c] == 1;
        flats += value[c] == -1;
    }
    if (sharps && flats)
        return false;
    const int n = sharps ? sharps : flats;
    const int* order = sharps ? kSharpOrder : kFlatOrder;
    for (int i = 0; i < 7; ++i)
        if ((value[order[i]] != 0) != (i < n))
            return false;
    fifths = sharps ? n : -n;
    return true;
}

// The note as the composer draws it: the white key whose step it sits on,
// the alteration, and the accidental it shows.
struct Spelling {
    int white; // MIDI number of the white key of its step
    int alter;
    const char* accidental; // nullptr: none shown
};

Spelling spell(const int16_t* key, int q, bool flats, bool key_shown)
{
    if (!is_black_key(q))
        return {q, 0, key[q] != 0 ? "natural" : nullptr};
    if (key[q - 1] == 1)
        return {q - 1, 1, key_shown ? nullptr : "sharp"};
    if (key[q + 1] == -1)
        return {q + 1, -1, key_shown ? nullptr : "flat"};
    return flats ? Spelling{q + 1, -1, "flat"} : Spelling{q - 1, 1, "sharp"};
}

// Note values the composer writes, longest first, with their type and dot.
struct Value {
    uint32_t d;
    const char* type;
    bool dot;
};
constexpr Value kValues[] = {{48, "whole", true},   {32, "whole", false},  {24, "half", true},  {16, "half", false},
                             {12, "quarter", true}, {8, "quarter", false}, {6, "eighth", true}, {4, "eighth", false},
                             {3, "16th", true},     {2, "16th", false},    {1, "32nd", false}};

// The pieces of a duration: one value when there is one, else tied values.
std::vector<const Value*> pieces(uint32_t d)
{
    std::vector<const Value*> out;
    while (d > 0)
        for (const Value& v : kValues)
            if (v.d <= d) {
                out.push_back(&v);
                d -= v.d;
                break;
            }
    return out;
}

std::string escape(const std::string& s)
{
    std::string out;
    for (char c : s) {
        if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '&')
            out += "&amp;";
        else if (c == '"')
            out += "&quot;";
        else if (uint8_t(c) >= 0x20 || c == '\t')
            out += c;
    }
    return out;
}

struct Writer {
    std::string out;
    void line(int indent, const std::string& s)
    {
        out.append(size_t(indent) * 2, ' ');
        out += s;
        out += '\n';
    }
};

uint32_t duration_of(const ExportMeasure& m)
{
    uint32_t n = 0;
    for (const ExportItem& it : m.items)
        n += it.duration;
    return n;
}

// One <note> of an item: pitch j of the chord (or the rest), piece k of its
// tied values.
std::string note_xml(const Editor& ed, const ExportItem& it, size_t j, const std::vector<const Value*>& parts, size_t k,
                     bool flats, bool key_shown)
{
    const Value& v = *parts[k];
    const bool tie_stop = k > 0, tie_start = k + 1 < parts.size();
    std::string s = "<note>";
    if (j > 0)
        s += "<chord/>";
    int staff = 1;
    if (it.rest) {
        s += "<rest/>";
    } else {
        const Spelling sp = spell(ed.key_table, it.pitches[j], flats, key_shown);
        const int step = kWhiteStep[sp.white % 12];
        const int octave = sp.white / 12 - 1;
        staff = octave * 7 + step >= 4 * 7 ? 1 : 2; // middle C and up on the treble staff
        s += "<pitch><step>";
        s += kSteps[step];
        s += "</step>";
        if (sp.alter)
            s += "<alter>" + std::to_string(sp.alter) + "</alter>";
        s += "<octave>" + std::to_string(octave) + "</octave></pitch>";
    }
    s += "<duration>" + std::to_string(v.d) + "</duration>";
    if (tie_stop)
        s += "<tie type=\"stop\"/>";
    if (tie_start)
        s += "<tie type=\"start\"/>";
    s += "<voice>1</voice><type>";
    s += v.type;
    s += "</type>";
    if (v.dot)
        s += "<dot/>";
    if (!it.rest && k == 0) {
        const Spelling sp = spell(ed.key_table, it.pitches[j], flats, key_shown);
        if (sp.accidental)
            s += std::string("<accidental>") + sp.accidental + "</accidental>";
    }
    s += "<staff>" + std::to_string(staff) + "</staff>";
    if (tie_stop || tie_start) {
        s += "<notations>";
        if (tie_stop)
            s += "<tied type=\"stop\"/>";
        if (tie_start)
            s += "<tied type=\"start\"/>";
        s += "</notations>";
    }
    return s + "</note>";
}

void write_head(Writer& w, const std::string& title)
{
    w.line(0, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    w.line(0,
           "<!DOCTYPE score-partwise PUBLIC \"-//Recordare//DTD MusicXML 3.1 Partwise//EN\" "
           "\"http://www.musicxml.org/dtds/partwise.dtd\">");
    w.line(0, "<score-partwise version=\"3.1\">");
    w.line(1, "<work><work-title>" + escape(title) + "</work-title></work>");
    w.line(1, "<identification><encoding><software>lyrovane-score</software></encoding></identification>");
    w.line(1, "<part-list>");
    w.line(2, "<score-part id=\"P1\">");
    w.line(3, "<part-name>Composer</part-name>");
    w.line(3,
           "<score-instrument id=\"P1-I1\"><instrument-name>" + std::string(bank_name(14))
               + "</instrument-name></score-instrument>");
    w.line(3,
           "<midi-instrument id=\"P1-I1\"><midi-channel>1</midi-channel><midi-program>"
               + std::to_string(bank_to_gm(14) + 1) + "</midi-program></midi-instrument>");
    w.line(2, "</score-part>");
    w.line(1, "</part-list>");
    w.line(1, "<part id=\"P1\">");
}

// The first measure's attributes and the tempo. time: the time signature
// element, or "" for none.
void write_first_attributes(Writer& w, int fifths, const std::string& time)
{
    w.line(3, "<attributes>");
    w.line(4, "<divisions>8</divisions>");
    w.line(4, "<key><fifths>" + std::to_string(fifths) + "</fifths></key>");
    if (!time.empty())
        w.line(4, time);
    w.line(4, "<staves>2</staves>");
    w.line(4, "<clef number=\"1\"><sign>G</sign><line>2</line></clef>");
    w.line(4, "<clef number=\"2\"><sign>F</sign><line>4</line></clef>");
    w.line(3, "</attributes>");
    // A quarter note is 8 ticks of 65536/1193182 s.
    char tempo[32];
    std::snprintf(tempo, sizeof tempo, "%.3f", 60.0 * 1193182.0 / (8.0 * 65536.0));
    w.line(3,
           "<direction placement=\"above\"><direction-type><metronome><beat-unit>quarter</beat-unit>"
           "<per-minute>"
               + std::string(tempo)
               + "</per-minute></metronome></direction-type>"
                 "<staff>1</staff><sound tempo=\""
               + tempo + "\"/></direction>");
}

// What the whole score's measures share.
struct ScoreLayout {
    int fifths = 0;
    bool key_shown = false;
    uint32_t bar = 0; // the common bar length; 0: the bars do not agree
    std::vector<uint32_t> len; // each measure's
};

void write_measure(Writer& w, const Editor& ed, const ScoreExportOptions& o, const ScoreLayout& l,
                   const std::vector<ExportMeasure>& measures, size_t mi)
{
    const ExportMeasure& m = measures[mi];
    w.line(2, "<measure number=\"" + std::to_string(mi + 1) + "\">");
    if (m.forward)
        w.line(3,
               "<barline location=\"left\"><bar-style>heavy-light</bar-style><repeat direction=\"forward\"/>"
               "</barline>");
    // Bars that do not agree show no time signature, but each new bar
    // length gets a hidden one: a reader that assumes 4/4 without one
    // (musicxml2ly) would otherwise fill every short bar with rests and
    // move every note after it.
    const bool hidden_time = !l.bar && l.len[mi] > 0 && (mi == 0 || l.len[mi] != l.len[mi - 1]);
    if (mi == 0)
        write_first_attributes(w, l.fifths,
                               l.bar             ? time_element(l.bar, true)
                                   : hidden_time ? time_element(l.len[mi], false)
                                                 : "");
    else if (hidden_time)
        w.line(3, "<attributes>" + time_element(l.len[mi], false) + "</attributes>");
    for (const ExportItem& it : m.items)
        for (const std::string& note : item_notes(ed, it, o.flats, l.key_shown))
            w.line(3, note);
    if (m.backward) {
        std::string times = m.backward > 1 ? " times=\"" + std::to_string(m.backward + 1) + "\"" : "";
        w.line(3,
               "<barline location=\"right\"><bar-style>light-heavy</bar-style><repeat direction=\"backward\"" + times
                   + "/></barline>");
    }
    w.line(2, "</measure>");
}

} // namespace

std::vector<ExportMeasure> score_measures(const Editor& ed)
{
    std::vector<ExportMeasure> measures(1);
    bool forward_seen = false; // a repeat start at this boundary
    bool boundary_marked = false; // a mark since the last element
    for (uint32_t p = kStreamStart; ed.at(p) != STREAM_END; p = ed.next_element(p)) {
        const uint8_t b = ed.at(p);
        if (is_pitch(b) || b == CHORD_END) {
            ExportItem it{true, {}, 0};
            uint32_t q = p;
            for (; ed.at(q) != CHORD_END && ed.at(q) != STREAM_END; ++q)
                if (is_pitch(ed.at(q)))
                    it.pitches.push_back(ed.at(q));
            if (ed.at(q) == STREAM_END)
                break;
            it.rest = it.pitches.empty();
            it.duration = ed.at(q + 1) ? ed.at(q + 1) : 1; // a 0 plays for one tick
            if (boundary_marked && !measures.back().items.empty()) {
                ExportMeasure next;
                next.forward = forward_seen;
                measures.push_back(next);
            } else if (boundary_marked && forward_seen) {
                measures.back().forward = true;
            }
            measures.back().items.push_back(std::move(it));
            forward_seen = boundary_marked = false;
        } else if (b == BAR_LINE || b == REPEAT_END || b == REPEAT_START) {
            if (b == REPEAT_END && !forward_seen && !measures.back().items.empty())
                ++measures.back().backward;
            if (b == REPEAT_START)
                forward_seen = true;
            boundary_marked = true;
        }
    }
    return measures;
}

uint32_t common_bar_length(const std::vector<uint32_t>& len)
{
    if (len.size() < 2)
        return 0;
    const uint32_t bar = len.size() >= 3 ? len[1] : len[0];
    for (size_t i = 0; i < len.size(); ++i) {
        const bool edge = i == 0 || i + 1 == len.size();
        if (edge ? len[i] > bar : len[i] != bar)
            return 0;
    }
    return bar;
}

std::string time_element(uint32_t n, bool shown)
{
    uint32_t beats = n, beat_type = 32;
    for (uint32_t unit : {8u, 4u, 2u})
        if (n % unit == 0) {
            beats = n / unit, beat_type = 32 / unit;
            break;
        }
    return std::string(shown ? "<time>" : "<time print-object=\"no\">") + "<beats>" + std::to_string(beats)
        + "</beats><beat-type>" + std::to_string(beat_type) + "</beat-type></time>";
}

std::vector<std::string> item_notes(const Editor& ed, const ExportItem& it, bool flats, bool key_shown)
{
    std::vector<std::string> out;
    const std::vector<const Value*> parts = pieces(it.duration);
    for (size_t k = 0; k < parts.size(); ++k) {
        const size_t n = it.rest ? 1 : it.pitches.size();
        for (size_t j = 0; j < n; ++j)
            out.push_back(note_xml(ed, it, j, parts, k, flats, key_shown));
    }
    return out;
}

std::string score_to_musicxml(const Editor& ed, const ScoreExportOptions& o)
{
    const std::vector<ExportMeasure> measures = score_measures(ed);
    ScoreLayout l;
    l.key_shown = standard_key(ed.key_table, l.fifths);
    for (const ExportMeasure& m : measures)
        l.len.push_back(duration_of(m));
    l.bar = common_bar_length(l.len);
    Writer w;
    write_head(w, o.title);
    for (size_t mi = 0; mi < measures.size(); ++mi)
        write_measure(w, ed, o, l, measures, mi);
    w.line(1, "</part>");
    w.line(0, "</score-partwise>");
    return w.out;
}

} // namespace lyrovane::music
