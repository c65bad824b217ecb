// The score as MusicXML.
#include <cstdio>
#include <string>
#include <vector>

#include "music/gm_map.h"
#include "music/musicxml.h"
#include "music/musicxml_write.h"
#include "base/pit.h"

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

// Middle C and up on the treble staff, as the composer draws it.
int staff_of(const Editor& ed, uint8_t q, bool flats, bool key_shown)
{
    const Spelling sp = spell(ed.key_table, q, flats, key_shown);
    return (sp.white / 12 - 1) * 7 + kWhiteStep[sp.white % 12] >= 4 * 7 ? 1 : 2;
}

// One value of one staff's line: a chord's notes on that staff, or a rest.
struct Piece {
    std::vector<uint8_t> pitches; // empty: a rest
    const Value* value;
    bool tie_stop, tie_start;
    const char* beam; // nullptr: none
    std::string id; // the first note's id attribute, or ""
};

// One <note> of a piece: pitch j of its chord, or the rest.
std::string note_xml(const Editor& ed, const Piece& pc, size_t j, int staff, bool flats, bool key_shown)
{
    const Value& v = *pc.value;
    std::string s = j == 0 && !pc.id.empty() ? "<note id=\"" + pc.id + "\">" : std::string("<note>");
    if (j > 0)
        s += "<chord/>";
    const bool rest = pc.pitches.empty();
    Spelling sp{0, 0, nullptr};
    if (rest) {
        s += "<rest/>";
    } else {
        sp = spell(ed.key_table, pc.pitches[j], flats, key_shown);
        s += "<pitch><step>";
        s += kSteps[kWhiteStep[sp.white % 12]];
        s += "</step>";
        if (sp.alter)
            s += "<alter>" + std::to_string(sp.alter) + "</alter>";
        s += "<octave>" + std::to_string(sp.white / 12 - 1) + "</octave></pitch>";
    }
    s += "<duration>" + std::to_string(v.d) + "</duration>";
    if (pc.tie_stop)
        s += "<tie type=\"stop\"/>";
    if (pc.tie_start)
        s += "<tie type=\"start\"/>";
    // One voice per staff: a reader that keeps a voice to one staff draws
    // each chord's low notes on the bass staff, not on ledger lines.
    s += "<voice>" + std::to_string(staff) + "</voice><type>";
    s += v.type;
    s += "</type>";
    if (v.dot)
        s += "<dot/>";
    if (!rest && !pc.tie_stop && sp.accidental)
        s += std::string("<accidental>") + sp.accidental + "</accidental>";
    s += "<staff>" + std::to_string(staff) + "</staff>";
    if (pc.beam)
        s += std::string("<beam number=\"1\">") + pc.beam + "</beam>";
    if (pc.tie_stop || pc.tie_start) {
        s += "<notations>";
        if (pc.tie_stop)
            s += "<tied type=\"stop\"/>";
        if (pc.tie_start)
            s += "<tied type=\"start\"/>";
        s += "</notations>";
    }
    return s + "</note>";
}

// Notes shorter than a quarter that fall in the same quarter of the bar
// share a beam; a rest or a longer note ends it.
void beam_by_beat(std::vector<Piece>& line)
{
    constexpr uint32_t kBeat = 8;
    size_t i = 0;
    uint32_t pos = 0;
    while (i < line.size()) {
        size_t j = i;
        uint32_t end = pos;
        const uint32_t beat = pos / kBeat;
        while (j < line.size() && !line[j].pitches.empty() && line[j].value->d < kBeat
               && (end + line[j].value->d - 1) / kBeat == beat && end / kBeat == beat) {
            end += line[j].value->d;
            ++j;
        }
        if (j - i >= 2) {
            line[i].beam = "begin";
            for (size_t k = i + 1; k + 1 < j; ++k)
                line[k].beam = "continue";
            line[j - 1].beam = "end";
        }
        if (j == i) {
            pos += line[i].value->d;
            ++i;
        } else {
            pos = end;
            i = j;
        }
    }
}

void add_pieces(std::vector<Piece>& line, const std::vector<uint8_t>& pitches, uint32_t duration, bool tie_in = false,
                bool tie_out = false)
{
    const std::vector<const Value*> parts = pieces(duration);
    const bool tied = !pitches.empty();
    for (size_t k = 0; k < parts.size(); ++k)
        line.push_back(
            {pitches, parts[k], tied && (k > 0 || tie_in), tied && (k + 1 < parts.size() || tie_out), nullptr, ""});
}

void write_head(Writer& w, const std::string& title, const std::vector<ExportPart>& parts)
{
    w.line(0, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    w.line(0,
           "<!DOCTYPE score-partwise PUBLIC \"-//Recordare//DTD MusicXML 3.1 Partwise//EN\" "
           "\"http://www.musicxml.org/dtds/partwise.dtd\">");
    w.line(0, "<score-partwise version=\"3.1\">");
    w.line(1, "<work><work-title>" + escape(title) + "</work-title></work>");
    w.line(1, "<identification><encoding><software>lyrovane-score</software></encoding></identification>");
    w.line(1, "<part-list>");
    // Appends, not + chains: GCC 12 at -O3 warns of a false overlap.
    for (size_t i = 0; i < parts.size(); ++i) {
        const ExportPart& p = parts[i];
        std::string id(1, 'P');
        id.append(std::to_string(i + 1));
        std::string s;
        s.append("<score-part id=\"").append(id).append("\">");
        w.line(2, s);
        s.assign("<part-name>").append(escape(p.name)).append("</part-name>");
        w.line(3, s);
        s.assign("<score-instrument id=\"").append(id).append("-I1\"><instrument-name>");
        s.append(escape(p.instrument)).append("</instrument-name></score-instrument>");
        w.line(3, s);
        s.assign("<midi-instrument id=\"").append(id).append("-I1\"><midi-channel>");
        s.append(std::to_string(p.channel + 1)).append("</midi-channel><midi-program>");
        s.append(std::to_string(p.program + 1)).append("</midi-program></midi-instrument>");
        w.line(3, s);
        w.line(2, "</score-part>");
    }
    w.line(1, "</part-list>");
}

// The first measure's attributes and the tempo. time: the time signature
// element, or "" for none.
void write_first_attributes(Writer& w, int fifths, const std::string& time, bool tempo)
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
    if (tempo)
        w.line(3, tempo_direction());
}

// What the whole score's measures share.
struct ScoreLayout {
    int fifths = 0;
    bool key_shown = false;
    uint32_t bar = 0; // the common bar length; 0: the bars do not agree
    bool bass = false; // a note on the bass staff: its voice is written
    bool tempo = true; // the first part carries the tempo
    std::vector<uint32_t> len; // each measure's
};

// A hidden meter for a reader's count. exact: in 32nds when nothing larger
// holds the bar exactly, for LilyPond, which fills a bar shorter than its
// meter with silence.
std::string hidden_time_element(uint32_t n, bool exact)
{
    if (!exact || n % 4 == 0)
        return time_element(n, false);
    const bool sixteenths = n % 2 == 0;
    return "<time print-object=\"no\"><beats>" + std::to_string(sixteenths ? n / 2 : n) + "</beats><beat-type>"
        + (sixteenths ? "16" : "32") + "</beat-type></time>";
}

void write_measure(Writer& w, const Editor& ed, const ScoreExportOptions& o, const ScoreLayout& l,
                   const std::vector<ExportMeasure>& measures, size_t mi, int& serial)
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
                                   : hidden_time ? hidden_time_element(l.len[mi], o.exact_bars)
                                                 : "",
                               l.tempo);
    else if (hidden_time)
        w.line(3, "<attributes>" + hidden_time_element(l.len[mi], o.exact_bars) + "</attributes>");
    for (const std::string& note : staff_notes(ed, m, 1, o.flats, l.key_shown, serial))
        w.line(3, note);
    if (l.bass && l.len[mi]) {
        w.line(3, "<backup><duration>" + std::to_string(l.len[mi]) + "</duration></backup>");
        for (const std::string& note : staff_notes(ed, m, 2, o.flats, l.key_shown, serial))
            w.line(3, note);
    }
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

std::string tempo_direction()
{
    // A quarter note is 8 ticks of 65536/1193182 s: 136.55 a minute. The
    // mark is the whole number a musician reads, the playback the exact one.
    const double bpm = 60.0 * kPitHz / (8.0 * kPitTickDivisor);
    char mark[16], exact[32];
    std::snprintf(mark, sizeof mark, "%.0f", bpm);
    std::snprintf(exact, sizeof exact, "%.4f", bpm);
    std::string s = "<direction placement=\"above\"><direction-type><metronome><beat-unit>quarter</beat-unit>"
                    "<per-minute>";
    s.append(mark).append("</per-minute></metronome></direction-type><staff>1</staff><sound tempo=\"");
    s.append(exact).append("\"/></direction>");
    return s;
}

std::string time_element(uint32_t n, bool shown)
{
    // In quarters when the bar is whole quarters, else in eighths: a bar
    // of an odd number of 32nds gets the eighths that hold it, as a
    // musician would count it, not 159/32.
    const uint32_t beats = n % 8 == 0 ? n / 8 : (n + 3) / 4, beat_type = n % 8 == 0 ? 4 : 8;
    return std::string(shown ? "<time>" : "<time print-object=\"no\">") + "<beats>" + std::to_string(beats)
        + "</beats><beat-type>" + std::to_string(beat_type) + "</beat-type></time>";
}

std::vector<std::string> staff_notes(const Editor& ed, const ExportMeasure& m, int staff, bool flats, bool key_shown,
                                     int& serial)
{
    std::vector<Piece> line;
    uint32_t rest = 0; // the bass staff's silence so far, written as one rest
    bool tied_in = m.tied_in;
    for (const ExportItem& it : m.items) {
        const bool tie_in = tied_in;
        tied_in = it.tie_next;
        std::vector<uint8_t> here;
        for (uint8_t q : it.pitches)
            if (staff_of(ed, q, flats, key_shown) == staff)
                here.push_back(q);
        if (staff == 2 && here.empty()) {
            rest += it.duration;
            continue;
        }
        if (rest)
            add_pieces(line, {}, rest);
        rest = 0;
        // The treble staff keeps a rest for every chord it has no note of,
        // so every chord's onset is on it.
        add_pieces(line, here, it.duration, tie_in && !here.empty(), it.tie_next && !here.empty());
        // Which staff each of a split chord's notes is on, in the chord's
        // order: the staves alone do not say it, and a score read back
        // keeps its chords as they were.
        if (staff == 1 && !here.empty() && here.size() < it.pitches.size()) {
            std::string order;
            for (uint8_t q : it.pitches)
                order += staff_of(ed, q, flats, key_shown) == 1 ? 'u' : 'l';
            line[line.size() - pieces(it.duration).size()].id = "chord" + std::to_string(++serial) + "-" + order;
        }
    }
    std::vector<std::string> out;
    if (line.empty()) {
        uint32_t n = 0;
        for (const ExportItem& it : m.items)
            n += it.duration;
        if (n)
            out.push_back("<note><rest measure=\"yes\"/><duration>" + std::to_string(n) + "</duration><voice>"
                          + std::to_string(staff) + "</voice><staff>" + std::to_string(staff) + "</staff></note>");
        return out;
    }
    if (rest)
        add_pieces(line, {}, rest);
    beam_by_beat(line);
    for (const Piece& pc : line) {
        const size_t n = pc.pitches.empty() ? 1 : pc.pitches.size();
        for (size_t j = 0; j < n; ++j)
            out.push_back(note_xml(ed, pc, j, staff, flats, key_shown));
    }
    return out;
}

bool uses_staff(const Editor& ed, const std::vector<ExportMeasure>& measures, int staff, bool flats, bool key_shown)
{
    for (const ExportMeasure& m : measures)
        for (const ExportItem& it : m.items)
            for (uint8_t q : it.pitches)
                if (staff_of(ed, q, flats, key_shown) == staff)
                    return true;
    return false;
}

std::string parts_to_musicxml(const Editor& ed, const std::vector<ExportPart>& parts, const ScoreExportOptions& o)
{
    Writer w;
    write_head(w, o.title, parts);
    int serial = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::vector<ExportMeasure>& measures = parts[i].measures;
        ScoreLayout l;
        l.key_shown = standard_key(ed.key_table, l.fifths);
        for (const ExportMeasure& m : measures)
            l.len.push_back(duration_of(m));
        l.bar = common_bar_length(l.len);
        l.bass = uses_staff(ed, measures, 2, o.flats, l.key_shown);
        l.tempo = i == 0;
        std::string part("<part id=\"P");
        part.append(std::to_string(i + 1)).append("\">");
        w.line(1, part);
        for (size_t mi = 0; mi < measures.size(); ++mi)
            write_measure(w, ed, o, l, measures, mi, serial);
        w.line(1, "</part>");
    }
    w.line(0, "</score-partwise>");
    return w.out;
}

std::string score_to_musicxml(const Editor& ed, const ScoreExportOptions& o)
{
    // The composer's one line, played on channel 14's instrument.
    const std::vector<ExportPart> parts = {{"Composer", bank_name(14), 0, bank_to_gm(14), score_measures(ed)}};
    return parts_to_musicxml(ed, parts, o);
}

} // namespace lyrovane::music
