// One voice of a MusicXML part as a composer score.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "music/musicxml.h"
#include "music/musicxml_read.h"

namespace lyrovane::music {

namespace {

// Far past anything a score holds (40000 bytes of whole-note rests are
// under a million 32nds); times are kept below it so they stay exact.
constexpr double kFar = 1e9;

bool parse_number(const std::string& s, double& out)
{
    const char* b = s.c_str();
    while (*b == ' ' || *b == '\n' || *b == '\t' || *b == '\r')
        ++b;
    char* end = nullptr;
    const double v = std::strtod(b, &end);
    if (end == b || !std::isfinite(v))
        return false;
    while (*end == ' ' || *end == '\n' || *end == '\t' || *end == '\r')
        ++end;
    if (*end)
        return false;
    out = v;
    return true;
}

std::string trimmed(const std::string& s)
{
    const size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos)
        return "";
    const size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

int step_class(char step)
{
    switch (step) {
    case 'C': return 0;
    case 'D': return 2;
    case 'E': return 4;
    case 'F': return 5;
    case 'G': return 7;
    case 'A': return 9;
    case 'B': return 11;
    default: return -1;
    }
}

// The key signature slot (white keys 65..76) of a pitch class.
int slot_of(int cls)
{
    for (int q = kKeySlotLow; q <= kKeySlotHigh; ++q)
        if (q % 12 == cls)
            return q;
    return -1;
}

// A bar of whole-note rests is 48 32nds at most: the values a rest is
// split into, so that it reads back as the same rests.
constexpr int64_t kRestValues[] = {48, 32, 24, 16, 12, 8, 6, 4, 3, 2, 1};

// Past what a score holds nothing more is made (the rest is cut), so absurd
// lengths cost no time.
constexpr size_t kRoom = kLastEnd - kStreamStart;

// The stream being made: elements, marks and the counts of each.
struct StreamMaker {
    const std::vector<ScoreBoundary>& bounds;
    int64_t end_time;
    StreamCounts& counts;
    std::vector<uint8_t> s;
    size_t next_bound = 0;
    // Where the last bar line ends and the last chord or rest ends: a byte 4
    // may be a duration.
    size_t bar_at = SIZE_MAX, element_at = 0;
    // Where the last element ends: a bar line before it is one a held note
    // crossed, and stands at the note's end.
    int64_t covered = 0, moved_at = -1;

    void marks_until(int64_t t, bool final);
    void put(const std::vector<uint8_t>& pitches, int64_t len);
    void rest_until(int64_t from, int64_t to);
};

void StreamMaker::marks_until(int64_t t, bool final)
{
    for (; next_bound < bounds.size() && std::llround(bounds[next_bound].at) <= t; ++next_bound) {
        const ScoreBoundary& b = bounds[next_bound];
        // Repeat ends first, then a repeat start; a plain bar line when
        // neither; none before the first element or after the last.
        for (int i = 0; i < b.backward; ++i, ++counts.repeats)
            s.push_back(REPEAT_END);
        if (b.forward)
            s.push_back(REPEAT_START), ++counts.repeats;
        const int64_t at = std::llround(b.at);
        const bool inner = at > 0 && !(final && at >= end_time);
        if (inner && at < covered && at != moved_at)
            ++counts.moved, moved_at = at;
        if (!b.backward && !b.forward && inner) {
            // Two boundaries at one time (an empty measure) make one bar line.
            if (s.size() != bar_at)
                s.push_back(BAR_LINE), ++counts.bars, bar_at = s.size();
        }
    }
}

// A chord longer than a duration byte holds is played again; a rest is
// split into note values.
void StreamMaker::put(const std::vector<uint8_t>& pitches, int64_t len)
{
    while (len > 0 && s.size() <= kRoom) {
        int64_t d = std::min<int64_t>(len, 127);
        if (pitches.empty())
            d = *std::find_if(std::begin(kRestValues), std::end(kRestValues), [&](int64_t v) { return v <= len; });
        s.insert(s.end(), pitches.begin(), pitches.end());
        s.push_back(CHORD_END);
        s.push_back(uint8_t(d));
        len -= d;
        (pitches.empty() ? counts.rests : counts.chords) += 1;
        element_at = s.size();
    }
}

// Rests from one time to another, a bar line's time ending one.
void StreamMaker::rest_until(int64_t from, int64_t to)
{
    while (from < to && s.size() <= kRoom) {
        int64_t stop = to;
        if (next_bound < bounds.size()) {
            const int64_t b = std::llround(bounds[next_bound].at);
            if (b > from && b < to)
                stop = b;
        }
        put({}, stop - from);
        from = stop;
        marks_until(from, false);
    }
}

int32_t nth_part(const XmlDoc& doc, int32_t root, int n)
{
    int32_t part = doc.child(root, "part");
    for (int i = 1; i < n && part >= 0; ++i)
        part = doc.next_named(part);
    return part;
}

// The score file: the key table, then the music buffer up to its end marker.
void score_file(const int* key_class, const std::vector<uint8_t>& s, std::vector<uint8_t>& lvx)
{
    auto ed = std::make_unique<Editor>();
    ed->reset_score();
    for (int c = 0; c < 12; ++c)
        if (key_class[c] && slot_of(c) >= 0)
            ed->set_key_class(slot_of(c), int16_t(key_class[c]));
    if (!s.empty())
        std::memcpy(ed->music + kStreamStart, s.data(), s.size());
    ed->music[kStreamStart + s.size()] = STREAM_END;
    uint8_t keys[kKeyFileSize];
    ed->key_table_to_file(keys);
    lvx.assign(keys, keys + kKeyFileSize);
    lvx.insert(lvx.end(), ed->music, ed->music + kStreamStart + s.size() + 1);
}

// The order the composer's compile plays the measures in when each keeps
// its repeat signs (a backward repeat as times - 1 repeat ends).
std::vector<int32_t> composer_order(const std::vector<MeasureMarks>& marks)
{
    std::vector<int32_t> out;
    size_t pass_start = 0;
    for (size_t i = 0; i < marks.size() && out.size() < kMaxPlayedMeasures; ++i) {
        if (marks[i].forward)
            pass_start = out.size();
        out.push_back(int32_t(i));
        for (int k = 1; k < marks[i].backward; ++k) {
            // A repeat end plays what was read since reading last began.
            const size_t from = pass_start, to = out.size();
            pass_start = to;
            for (size_t j = from; j < to && out.size() < kMaxPlayedMeasures; ++j)
                out.push_back(out[j]);
        }
    }
    out.resize(std::min(out.size(), kMaxPlayedMeasures));
    return out;
}

void add_jumps(const MeasureMarks& from, MeasureMarks& to)
{
    auto take = [](bool f, std::string const& fl, bool& t, std::string& tl) {
        if (f && !t)
            t = true, tl = fl;
    };
    take(from.segno, from.segno_label, to.segno, to.segno_label);
    take(from.coda, from.coda_label, to.coda, to.coda_label);
    take(from.tocoda, from.tocoda_label, to.tocoda, to.tocoda_label);
    take(from.dalsegno, from.dalsegno_label, to.dalsegno, to.dalsegno_label);
    to.dacapo = to.dacapo || from.dacapo;
    to.fine = to.fine || from.fine;
}

bool right_marks(const MeasureMarks& m)
{
    return m.backward || m.ending_end != EndingEnd::none || m.tocoda || m.dacapo || m.dalsegno || m.fine;
}

bool left_marks(const MeasureMarks& m)
{
    return m.forward || !m.ending.empty() || m.segno || m.coda;
}

// Measure numbers for the summary: the first few, then how many more.
struct NumberList {
    std::string text;
    size_t count = 0;

    void add(const std::string& number)
    {
        if (count < kListed) {
            if (count)
                text += ", ";
            text += number;
        }
        ++count;
    }
    std::string done() const
    {
        if (count <= kListed)
            return text;
        std::string t = text;
        t += " and ";
        t += std::to_string(count - kListed);
        t += " more";
        return t;
    }

    static constexpr size_t kListed = 12;
};

// What was laid out again, by kind, with the measure numbers.
std::string unfolded_text(const PartReading& part, size_t played)
{
    std::string t = "unfolded into the ";
    t += std::to_string(played);
    t += " measures MuseScore plays:";
    bool first = true;
    auto kind = [&](const char* what, auto has) {
        NumberList list;
        for (size_t i = 0; i < part.marks.size(); ++i)
            if (has(part.marks[i]))
                list.add(part.numbers[i]);
        if (!list.count)
            return;
        t += first ? " " : ", ";
        t += what;
        t += " at ";
        t += list.done();
        first = false;
    };
    kind("endings", [](const MeasureMarks& m) { return !m.ending.empty(); });
    kind("D.C.", [](const MeasureMarks& m) { return m.dacapo && !m.dalsegno; });
    kind("D.S.", [](const MeasureMarks& m) { return m.dalsegno; });
    // To coda and fine count only where a jump leads to them.
    const bool jumps =
        std::any_of(part.marks.begin(), part.marks.end(), [](const MeasureMarks& m) { return m.dacapo || m.dalsegno; });
    kind("to coda", [&](const MeasureMarks& m) { return jumps && m.tocoda; });
    kind("fine", [&](const MeasureMarks& m) { return jumps && m.fine; });
    if (first)
        t += " repeats";
    return t;
}

std::string summary(const ScoreImportOptions& o, const PartReading& part, const ElementCounts& ec,
                    const StreamCounts& sc)
{
    int nkey = 0, sign = 0;
    for (int c = 0; c < 12; ++c)
        if (part.key_class[c])
            ++nkey, sign = part.key_class[c];
    std::string sum = "part " + std::to_string(o.part) + " voice " + (part.voice.empty() ? "1" : part.voice) + ": "
        + std::to_string(sc.chords) + " chords, " + std::to_string(sc.rests) + " rests, " + std::to_string(sc.bars)
        + " bar lines, " + std::to_string(sc.repeats) + " repeat marks, key "
        + (nkey ? std::to_string(nkey) + (sign > 0 ? " sharp" : " flat") + (nkey > 1 ? "s" : "") : "C");
    auto note = [&](uint32_t n, const char* what) {
        if (n)
            sum += "; " + std::to_string(n) + " " + what;
    };
    note(ec.rounded, "durations rounded to 32nds (tuplets or shorter values)");
    note(part.grace, "grace or cue notes left out");
    note(part.unpitched, "unpitched notes left out");
    note(part.other_voices, "notes of other voices left out");
    note(ec.shifted, "octave moves into the composer's range E1..A6");
    note(ec.partial_ties, "ties that continue only part of a chord, played again");
    note(sc.moved, "bar lines moved to the end of a note tied over them");
    NumberList struck;
    std::vector<char> named(part.numbers.size(), 0);
    for (const int32_t i : ec.struck_again) {
        if (i < 0 || size_t(i) >= named.size() || named[size_t(i)])
            continue; // each measure once, where it is first played
        named[size_t(i)] = 1;
        struck.add(part.numbers[size_t(i)]);
    }
    if (struck.count) {
        sum += "; tied notes struck again after a repeat, ending or jump bar line, in measure";
        sum += struck.count > 1 ? "s " : " ";
        sum += struck.done();
    }
    if (part.played)
        sum += "; ", sum += part.unfolded;
    if (part.key_changed)
        sum += "; later key changes left out";
    if (part.transposed)
        sum += "; a transposing part, read at concert pitch (--written keeps the written)";
    return sum;
}

} // namespace

void read_key(const XmlDoc& doc, int32_t key, int cls[12], int transpose)
{
    double fifths;
    if (parse_number(doc.child_text(key, "fifths"), fifths)) {
        static const int sharps[7] = {5, 0, 7, 2, 9, 4, 11};
        int n = std::clamp(int(fifths), -7, 7);
        if (transpose % 12) {
            // A semitone up is seven fifths up; the concert key with the
            // fewest signs (six sharps rather than six flats).
            n = ((n + 7 * transpose) % 12 + 12) % 12;
            if (n > 6)
                n -= 12;
        }
        for (int i = 0; i < std::abs(n); ++i)
            cls[sharps[n > 0 ? i : 6 - i]] = n > 0 ? 1 : -1;
        return;
    }
    // A key of its own: step and alteration pairs.
    for (int32_t k = doc.child(key, "key-step"); k >= 0; k = doc.next_named(k)) {
        const int32_t alt = doc.node(k).next_sibling;
        double a;
        const int c = step_class(trimmed(doc.node(k).text).c_str()[0]);
        if (c >= 0 && alt >= 0 && doc.node(alt).name == "key-alter" && parse_number(doc.node(alt).text, a) && a != 0)
            cls[c] = a > 0 ? 1 : -1;
    }
}

bool read_attributes(const XmlDoc& doc, int32_t e, PartReading& part, std::string& error)
{
    double d;
    if (parse_number(doc.child_text(e, "divisions"), d)) {
        if (!(d >= 1e-3) || d > 1e7) {
            error = "bad <divisions> in measure " + std::to_string(part.measures);
            return false;
        }
        part.divisions = d;
    }
    const int32_t tr = doc.child(e, "transpose");
    if (tr >= 0 && !part.written) {
        double chromatic = 0, octaves = 0;
        if (!parse_number(doc.child_text(tr, "chromatic"), chromatic) || std::fabs(chromatic) > 48)
            chromatic = 0;
        if (!parse_number(doc.child_text(tr, "octave-change"), octaves) || std::fabs(octaves) > 4)
            octaves = 0;
        part.transpose = int(std::lround(chromatic)) + 12 * int(std::lround(octaves));
        part.transposed = part.transposed || part.transpose != 0;
    }
    const int32_t key = doc.child(e, "key");
    if (key < 0)
        return true;
    int cls[12] = {};
    read_key(doc, key, cls, part.transpose);
    if (!part.have_key) {
        std::memcpy(part.key_class, cls, sizeof cls);
        part.have_key = true;
    } else if (std::memcmp(part.key_class, cls, sizeof cls) != 0) {
        part.key_changed = true;
    }
    return true;
}

bool read_backup_forward(const XmlDoc& doc, int32_t e, const PartReading& part, MeasureReading& m, std::string& error)
{
    const std::string& name = doc.node(e).name;
    double d;
    if (!parse_number(doc.child_text(e, "duration"), d) || d < 0 || d > 1e9) {
        error = "bad <" + name + "> duration in measure " + std::to_string(part.measures);
        return false;
    }
    m.cursor += (name == "backup" ? -d : d) * 8 / part.divisions;
    m.cursor = std::clamp(m.cursor, part.measure_start, kFar); // never back past the bar's start
    m.extent = std::max(m.extent, m.cursor);
    return true;
}

void read_barline(const XmlDoc& doc, int32_t e, MeasureReading& m)
{
    const int32_t rep = doc.child(e, "repeat");
    if (rep < 0)
        return;
    const std::string* dir = doc.attr(rep, "direction");
    if (dir && *dir == "forward") {
        m.left.forward = true;
    } else if (dir && *dir == "backward") {
        const std::string* times = doc.attr(rep, "times");
        double t = 2;
        if (times && (!parse_number(*times, t) || t < 1))
            t = 2;
        m.right.backward = std::min(64, m.right.backward + int(std::min(t, 64.0)) - 1);
    }
}

namespace {

// The MIDI pitch of a <pitch>, -1 when it cannot be read.
int read_pitch(const XmlDoc& doc, int32_t p)
{
    const std::string step = trimmed(doc.child_text(p, "step"));
    double alter = 0, octave = 0;
    const std::string& alter_text = doc.child_text(p, "alter");
    if (!alter_text.empty() && !parse_number(alter_text, alter))
        alter = 0;
    const int c = step.size() == 1 ? step_class(step[0]) : -1;
    if (c < 0 || !parse_number(doc.child_text(p, "octave"), octave) || octave < -1 || octave > 9)
        return -1;
    return int(octave + 1) * 12 + c + int(std::lround(alter));
}

// The <tie> elements of a note.
void read_ties(const XmlDoc& doc, int32_t e, bool& tie_start, bool& tie_stop)
{
    for (int32_t t = doc.child(e, "tie"); t >= 0; t = doc.next_named(t)) {
        const std::string* type = doc.attr(t, "type");
        if (type && *type == "start")
            tie_start = true;
        if (type && *type == "stop")
            tie_stop = true;
    }
}

// A note of a <chord/> joins the chord it sounds with; anything else is an
// event of its own.
void add_event(std::vector<ScoreEvent>& events, ScoreEvent ev, bool is_chord, int pitch)
{
    if (is_chord && !events.empty() && std::fabs(events.back().start - ev.start) < 1e-9 && !events.back().rest
        && !ev.rest) {
        ScoreEvent& last = events.back();
        last.pitches.push_back(uint8_t(std::clamp(pitch, 0, 127)));
        last.tie_stop_all = last.tie_stop_all && ev.tie_stop_all;
        last.tie_start = last.tie_start || ev.tie_start;
        return;
    }
    if (!ev.rest)
        ev.pitches.push_back(uint8_t(std::clamp(pitch, 0, 127)));
    events.push_back(std::move(ev));
}

} // namespace

bool read_note(const XmlDoc& doc, int32_t e, PartReading& part, MeasureReading& m, std::string& error)
{
    const bool is_chord = doc.child(e, "chord") >= 0;
    if (doc.child(e, "grace") >= 0 || doc.child(e, "cue") >= 0) {
        ++part.grace;
        return true;
    }
    double d = 0;
    if (!parse_number(doc.child_text(e, "duration"), d) || d < 0 || d > 1e9) {
        error = "a note without a usable <duration> in measure " + std::to_string(part.measures);
        return false;
    }
    const double len = std::min(d * 8 / part.divisions, kFar);
    const double onset = is_chord ? m.last_onset : m.cursor;
    if (!is_chord) {
        m.last_onset = m.cursor;
        m.cursor = std::min(m.cursor + len, kFar);
        m.extent = std::max(m.extent, m.cursor);
    }
    std::string v = trimmed(doc.child_text(e, "voice"));
    if (v.empty())
        v = "1";
    if (part.voice.empty())
        part.voice = v;
    if (v != part.voice) {
        ++part.other_voices;
        return true;
    }
    const bool rest = doc.child(e, "rest") >= 0;
    int pitch = -1;
    if (!rest) {
        const int32_t p = doc.child(e, "pitch");
        if (p < 0) {
            ++part.unpitched;
            return true;
        }
        pitch = read_pitch(doc, p);
        if (pitch >= 0)
            pitch += part.transpose;
        if (pitch < 0) {
            error = "a note without a readable pitch in measure " + std::to_string(part.measures);
            return false;
        }
    }
    bool tie_start = false, tie_stop = false;
    read_ties(doc, e, tie_start, tie_stop);
    add_event(part.events, {onset, len, rest, {}, tie_stop, tie_start, int32_t(part.measures) - 1}, is_chord, pitch);
    return true;
}

bool read_measure(const XmlDoc& doc, int32_t measure, PartReading& part, std::string& error)
{
    ++part.measures;
    part.marks.push_back(read_measure_marks(doc, measure));
    const std::string* number = doc.attr(measure, "number");
    part.numbers.push_back(number && !trimmed(*number).empty() ? trimmed(*number) : std::to_string(part.measures));
    part.starts.push_back(part.measure_start);
    MeasureReading m(part.measure_start);
    for (int32_t e = doc.child(measure, nullptr); e >= 0; e = doc.node(e).next_sibling) {
        const std::string& name = doc.node(e).name;
        bool ok = true;
        if (name == "attributes")
            ok = read_attributes(doc, e, part, error);
        else if (name == "backup" || name == "forward")
            ok = read_backup_forward(doc, e, part, m, error);
        else if (name == "barline")
            read_barline(doc, e, m);
        else if (name == "note")
            ok = read_note(doc, e, part, m, error);
        if (!ok)
            return false;
    }
    std::vector<ScoreBoundary>& bounds = part.bounds;
    if (!bounds.empty() && bounds.back().at == part.measure_start)
        bounds.back().forward = bounds.back().forward || m.left.forward;
    else
        bounds.push_back(m.left);
    part.measure_start = m.extent;
    m.right.at = part.measure_start;
    bounds.push_back(m.right);
    return true;
}

namespace {

// Bounds of what is laid out again: a score holds far fewer events, and
// times stay exact below them.
constexpr size_t kMaxLaidEvents = size_t(1) << 18;
constexpr double kMaxLaidTime = 1e8;
constexpr size_t kMaxLooks = size_t(1) << 24;

} // namespace

bool lay_out_playing_order(PartReading& part)
{
    const std::vector<MeasureMarks>& marks = part.marks;
    const int32_t n = int32_t(marks.size());
    part.hard.clear();
    auto hard_between = [&](int32_t prev, int32_t cur) {
        return cur != prev + 1 || right_marks(marks[size_t(prev)]) || left_marks(marks[size_t(cur)]);
    };
    const std::vector<int32_t> order = playback_order(marks);
    if (order == composer_order(marks)) {
        for (int32_t i = 1; i < n; ++i)
            if (hard_between(i - 1, i))
                part.hard.push_back({part.starts[size_t(i)], i});
        return false;
    }
    std::vector<std::vector<size_t>> of(static_cast<size_t>(n));
    for (size_t k = 0; k < part.events.size(); ++k)
        of[size_t(std::clamp(part.events[k].measure, 0, n - 1))].push_back(k);
    // A backward repeat goes back to the nearest forward repeat, else to the
    // start: the repeat ends of each start.
    std::vector<std::vector<int32_t>> ends_of(static_cast<size_t>(n));
    for (int32_t i = 0, f = 0; i < n; ++i) {
        f = marks[size_t(i)].forward ? i : f;
        if (marks[size_t(i)].backward)
            ends_of[size_t(f)].push_back(i);
    }
    // Past this many measures compared, the rest is laid out plainly.
    size_t looked = 0;

    std::vector<ScoreEvent> events;
    std::vector<ScoreBoundary> bounds;
    double t = 0;
    int32_t prev = -1;
    auto place = [&](int32_t i, bool forward, int ends) {
        if (!bounds.empty() && bounds.back().at == t)
            bounds.back().forward = bounds.back().forward || forward;
        else
            bounds.push_back({t, 0, forward});
        if (prev >= 0 && hard_between(prev, i))
            part.hard.push_back({t, i});
        const double from = part.starts[size_t(i)];
        for (size_t k : of[size_t(i)]) {
            events.push_back(part.events[k]);
            events.back().start = t + (events.back().start - from);
        }
        t += (i + 1 < n ? part.starts[size_t(i) + 1] : part.measure_start) - from;
        bounds.push_back({t, ends, false});
        prev = i;
    };
    size_t p = 0;
    while (p < order.size() && events.size() < kMaxLaidEvents && t < kMaxLaidTime) {
        const int32_t m = order[p];
        // A repeat played as the composer plays its repeat marks: copies of
        // one run from its start to a backward repeat of it.
        int32_t held_end = -1;
        size_t copies = 0;
        for (const int32_t e : ends_of[size_t(m)]) {
            const size_t len = size_t(e - m) + 1;
            size_t k = 0;
            while (k < 64 && p + (k + 1) * len <= order.size() && looked < kMaxLooks) {
                size_t j = 0;
                while (j < len && order[p + k * len + j] == m + int32_t(j))
                    ++j;
                looked += j + 1;
                if (j < len)
                    break;
                ++k;
            }
            if (k >= 2) {
                held_end = e, copies = k;
                break;
            }
        }
        if (held_end < 0) {
            place(m, false, 0);
            ++p;
            continue;
        }
        for (int32_t i = m; i <= held_end; ++i)
            place(i, i == m, i == held_end ? int(std::min<size_t>(copies, 64)) - 1 : 0);
        p += copies * size_t(held_end - m + 1);
    }
    part.events = std::move(events);
    part.bounds = std::move(bounds);
    part.measure_start = t;
    part.played = order.size();
    part.unfolded = unfolded_text(part, order.size());
    return true;
}

std::vector<ScoreElement> score_elements(std::vector<ScoreEvent>& events, ElementCounts& counts,
                                         const std::vector<HardBar>& hard)
{
    // The hard bar lines by their whole-32nd time.
    std::vector<std::pair<int64_t, int32_t>> hard_at;
    for (const HardBar& h : hard)
        hard_at.push_back({std::llround(h.at), h.measure});
    std::sort(hard_at.begin(), hard_at.end());
    std::vector<ScoreElement> els;
    std::stable_sort(events.begin(), events.end(),
                     [](const ScoreEvent& a, const ScoreEvent& b) { return a.start < b.start; });
    const ScoreEvent* prev = nullptr;
    for (const ScoreEvent& ev : events) {
        const int64_t s = std::llround(ev.start), e = std::llround(ev.start + ev.length);
        if (std::fabs(ev.start - double(s)) > 1e-6 || std::fabs(ev.start + ev.length - double(e)) > 1e-6)
            ++counts.rounded;
        std::vector<uint8_t> pitches;
        for (uint8_t p : ev.pitches) {
            int q = p;
            while (q < kLowPitch)
                q += 12, ++counts.shifted;
            while (q > kHighPitch)
                q -= 12, ++counts.shifted;
            pitches.push_back(uint8_t(q)); // a unison the composer holds twice stays
        }
        const bool tied = !ev.rest && ev.tie_stop_all;
        const bool continues = prev && !prev->rest && prev->tie_start;
        if (continues && !ev.rest && !els.empty() && els.back().pitches == pitches && els.back().end == s) {
            const auto h = std::lower_bound(hard_at.begin(), hard_at.end(), std::pair<int64_t, int32_t>{s, INT32_MIN});
            const bool hard_here = h != hard_at.end() && h->first == s;
            if (tied && !hard_here) {
                els.back().end = std::max(e, s + 1);
                prev = &ev;
                continue;
            }
            // Held over it, the bar line would slide away from its mark. A
            // tie into the measure before an ending (or a jump) is held by
            // MuseScore into the same pitch wherever it goes on.
            if (hard_here)
                counts.struck_again.push_back(h->second);
        }
        if (tied && !(prev && prev->tie_start))
            ++counts.partial_ties;
        if (!els.empty() && s <= els.back().start) {
            // Rounded onto the one before: it joins that chord.
            for (uint8_t p : pitches)
                if (std::find(els.back().pitches.begin(), els.back().pitches.end(), p) == els.back().pitches.end())
                    els.back().pitches.push_back(p);
        } else {
            if (!els.empty() && els.back().end > s)
                els.back().end = s; // a voice plays one chord at a time
            els.push_back({s, std::max(e, s + 1), std::move(pitches)});
        }
        prev = &ev;
    }
    return els;
}

std::vector<uint8_t> score_stream(const std::vector<ScoreElement>& els, const std::vector<ScoreBoundary>& bounds,
                                  int64_t end_time, StreamCounts& counts)
{
    StreamMaker mk{bounds, end_time, counts, {}};
    int64_t now = 0;
    mk.marks_until(0, false);
    for (const ScoreElement& el : els) {
        if (mk.s.size() > kRoom)
            break;
        mk.rest_until(now, el.start);
        mk.marks_until(el.start, false);
        mk.put(el.pitches, el.end - el.start);
        mk.covered = now = el.end;
    }
    mk.rest_until(now, std::max(now, end_time));
    mk.marks_until(INT64_MAX, true);
    while (mk.s.size() > mk.element_at && mk.s.back() == BAR_LINE)
        mk.s.pop_back(), --counts.bars;
    return std::move(mk.s);
}

std::string cut_score_stream(std::vector<uint8_t>& s)
{
    if (s.size() <= kRoom)
        return "";
    // After the last whole element that leaves the end marker at 39998 or below.
    size_t p = 0, keep = 0;
    while (p < s.size()) {
        size_t q = p + 1;
        if (is_pitch(s[p]) || s[p] == CHORD_END) {
            while (s[q - 1] != CHORD_END)
                ++q;
            ++q;
        }
        if (q > kRoom)
            break;
        keep = p = q;
    }
    const std::string cut = "too long for the composer (" + std::to_string(s.size() + kStreamStart + 1)
        + " bytes, a score holds 39999): cut after the last element that fits";
    s.resize(keep);
    return cut;
}

bool musicxml_to_score(const XmlDoc& doc, const ScoreImportOptions& o, ScoreImportResult& r, std::string& error)
{
    r = ScoreImportResult{};
    const int32_t root = doc.root();
    if (root < 0 || doc.node(root).name != "score-partwise") {
        error = root >= 0 && doc.node(root).name == "score-timewise" ? "timewise MusicXML is not read (only partwise)"
                                                                     : "not a MusicXML score (no <score-partwise>)";
        return false;
    }
    const int32_t part = nth_part(doc, root, o.part);
    if (part < 0) {
        error = "the score has no part " + std::to_string(o.part);
        return false;
    }
    PartReading reading;
    reading.voice = o.voice > 0 ? std::to_string(o.voice) : "";
    reading.written = o.written;
    for (int32_t m = doc.child(part, "measure"); m >= 0; m = doc.next_named(m))
        if (!read_measure(doc, m, reading, error))
            return false;
    // A jump is the whole score's: exporters write it in one part only.
    for (int32_t other = doc.child(root, "part"); other >= 0; other = doc.next_named(other)) {
        size_t k = 0;
        for (int32_t m = doc.child(other, "measure"); m >= 0 && k < reading.marks.size() && other != part;
             m = doc.next_named(m), ++k)
            add_jumps(read_measure_marks(doc, m), reading.marks[k]);
    }

    lay_out_playing_order(reading);
    ElementCounts ec;
    const std::vector<ScoreElement> els = score_elements(reading.events, ec, reading.hard);
    StreamCounts sc;
    std::vector<uint8_t> s = score_stream(els, reading.bounds, std::llround(reading.measure_start), sc);
    r.cut = cut_score_stream(s);
    score_file(reading.key_class, s, r.lvx);
    r.summary = summary(o, reading, ec, sc);
    return true;
}

} // namespace lyrovane::music
