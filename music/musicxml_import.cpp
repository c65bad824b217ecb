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

namespace lyrovane::music {

namespace {

// Far past anything a score holds (40000 bytes of whole-note rests are
// under a million 32nds); times are kept below it so they stay exact.
constexpr double kFar = 1e9;

struct Event {
    double start, length; // in 32nds
    bool rest;
    std::vector<uint8_t> pitches;
    bool tie_stop_all = false; // every pitch continues a tie
    bool tie_start = false;
};

struct Boundary {
    double at; // in 32nds
    int backward = 0; // repeat ends before it
    bool forward = false;
};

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

} // namespace

bool musicxml_to_score(const XmlDoc& doc, const ScoreImportOptions& o, ScoreImportResult& r, std::string& error)
{
    r = ScoreImportResult{};
    const int32_t root = doc.root();
    if (root < 0 || doc.node(root).name != "score-partwise") {
        error = root >= 0 && doc.node(root).name == "score-timewise" ? "timewise MusicXML is not read (only partwise)"
                                                                     : "not a MusicXML score (no <score-partwise>)";
        return false;
    }
    int32_t part = doc.child(root, "part");
    for (int i = 1; i < o.part && part >= 0; ++i)
        part = doc.next_named(part);
    if (part < 0) {
        error = "the score has no part " + std::to_string(o.part);
        return false;
    }

    std::vector<Event> events;
    std::vector<Boundary> bounds;
    std::string voice = o.voice > 0 ? std::to_string(o.voice) : "";
    double divisions = 1, measure_start = 0;
    bool have_key = false, key_changed = false;
    int key_class[12] = {};
    uint32_t grace = 0, unpitched = 0, other_voices = 0, partial_ties = 0;
    uint32_t measures = 0;
    for (int32_t m = doc.child(part, "measure"); m >= 0; m = doc.next_named(m)) {
        ++measures;
        double cursor = measure_start, extent = measure_start;
        double last_onset = measure_start;
        Boundary left{measure_start}, right{0};
        for (int32_t e = doc.child(m, nullptr); e >= 0; e = doc.node(e).next_sibling) {
            const std::string& name = doc.node(e).name;
            if (name == "attributes") {
                double d;
                if (parse_number(doc.child_text(e, "divisions"), d)) {
                    if (!(d >= 1e-3) || d > 1e7) {
                        error = "bad <divisions> in measure " + std::to_string(measures);
                        return false;
                    }
                    divisions = d;
                }
                const int32_t key = doc.child(e, "key");
                if (key >= 0) {
                    int cls[12] = {};
                    double fifths;
                    if (parse_number(doc.child_text(key, "fifths"), fifths)) {
                        static const int sharps[7] = {5, 0, 7, 2, 9, 4, 11};
                        const int n = std::clamp(int(fifths), -7, 7);
                        for (int i = 0; i < std::abs(n); ++i)
                            cls[sharps[n > 0 ? i : 6 - i]] = n > 0 ? 1 : -1;
                    } else {
                        // A key of its own: step and alteration pairs.
                        for (int32_t k = doc.child(key, "key-step"); k >= 0; k = doc.next_named(k)) {
                            const int32_t alt = doc.node(k).next_sibling;
                            double a;
                            const int c = step_class(trimmed(doc.node(k).text).c_str()[0]);
                            if (c >= 0 && alt >= 0 && doc.node(alt).name == "key-alter"
                                && parse_number(doc.node(alt).text, a) && a != 0)
                                cls[c] = a > 0 ? 1 : -1;
                        }
                    }
                    if (!have_key) {
                        std::memcpy(key_class, cls, sizeof cls);
                        have_key = true;
                    } else if (std::memcmp(key_class, cls, sizeof cls) != 0) {
                        key_changed = true;
                    }
                }
            } else if (name == "backup" || name == "forward") {
                double d;
                if (!parse_number(doc.child_text(e, "duration"), d) || d < 0 || d > 1e9) {
                    error = "bad <" + name + "> duration in measure " + std::to_string(measures);
                    return false;
                }
                cursor += (name == "backup" ? -d : d) * 8 / divisions;
                cursor = std::clamp(cursor, measure_start, kFar);
                extent = std::max(extent, cursor);
            } else if (name == "barline") {
                const int32_t rep = doc.child(e, "repeat");
                if (rep >= 0) {
                    const std::string* dir = doc.attr(rep, "direction");
                    if (dir && *dir == "forward") {
                        left.forward = true;
                    } else if (dir && *dir == "backward") {
                        const std::string* times = doc.attr(rep, "times");
                        double t = 2;
                        if (times && (!parse_number(*times, t) || t < 1))
                            t = 2;
                        right.backward = std::min(64, right.backward + int(std::min(t, 64.0)) - 1);
                    }
                }
            } else if (name == "note") {
                const bool is_chord = doc.child(e, "chord") >= 0;
                if (doc.child(e, "grace") >= 0 || doc.child(e, "cue") >= 0) {
                    ++grace;
                    continue;
                }
                double d = 0;
                if (!parse_number(doc.child_text(e, "duration"), d) || d < 0 || d > 1e9) {
                    error = "a note without a usable <duration> in measure " + std::to_string(measures);
                    return false;
                }
                const double len = std::min(d * 8 / divisions, kFar);
                const double onset = is_chord ? last_onset : cursor;
                if (!is_chord) {
                    last_onset = cursor;
                    cursor = std::min(cursor + len, kFar);
                    extent = std::max(extent, cursor);
                }
                std::string v = trimmed(doc.child_text(e, "voice"));
                if (v.empty())
                    v = "1";
                if (voice.empty())
                    voice = v;
                if (v != voice) {
                    ++other_voices;
                    continue;
                }
                const bool rest = doc.child(e, "rest") >= 0;
                int pitch = -1;
                if (!rest) {
                    const int32_t p = doc.child(e, "pitch");
                    if (p < 0) {
                        ++unpitched;
                        continue;
                    }
                    const std::string step = trimmed(doc.child_text(p, "step"));
                    double alter = 0, octave = 0;
                    const std::string& alter_text = doc.child_text(p, "alter");
                    if (!alter_text.empty() && !parse_number(alter_text, alter))
                        alter = 0;
                    const int c = step.size() == 1 ? step_class(step[0]) : -1;
                    if (c < 0 || !parse_number(doc.child_text(p, "octave"), octave) || octave < -1 || octave > 9) {
                        error = "a note without a readable pitch in measure " + std::to_string(measures);
                        return false;
                    }
                    pitch = int(octave + 1) * 12 + c + int(std::lround(alter));
                }
                bool tie_start = false, tie_stop = false;
                for (int32_t t = doc.child(e, "tie"); t >= 0; t = doc.next_named(t)) {
                    const std::string* type = doc.attr(t, "type");
                    if (type && *type == "start")
                        tie_start = true;
                    if (type && *type == "stop")
                        tie_stop = true;
                }
                if (is_chord && !events.empty() && std::fabs(events.back().start - onset) < 1e-9 && !events.back().rest
                    && !rest) {
                    Event& ev = events.back();
                    ev.pitches.push_back(uint8_t(std::clamp(pitch, 0, 127)));
                    ev.tie_stop_all = ev.tie_stop_all && tie_stop;
                    ev.tie_start = ev.tie_start || tie_start;
                    continue;
                }
                Event ev{onset, len, rest, {}, tie_stop, tie_start};
                if (!rest)
                    ev.pitches.push_back(uint8_t(std::clamp(pitch, 0, 127)));
                events.push_back(std::move(ev));
            }
        }
        if (!bounds.empty() && bounds.back().at == measure_start)
            bounds.back().forward = bounds.back().forward || left.forward;
        else
            bounds.push_back(left);
        measure_start = extent;
        right.at = measure_start;
        bounds.push_back(right);
    }
    const double part_end = measure_start;

    // Round every onset and end to whole 32nds (absolute times, so nothing
    // drifts); join tied notes; fill the gaps with rests.
    struct Element {
        int64_t start, end;
        std::vector<uint8_t> pitches; // empty: rest
    };
    std::vector<Element> els;
    uint32_t rounded = 0, shifted = 0;
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.start < b.start; });
    const Event* prev = nullptr;
    for (const Event& ev : events) {
        const int64_t s = std::llround(ev.start), e = std::llround(ev.start + ev.length);
        if (std::fabs(ev.start - double(s)) > 1e-6 || std::fabs(ev.start + ev.length - double(e)) > 1e-6)
            ++rounded;
        std::vector<uint8_t> pitches;
        for (uint8_t p : ev.pitches) {
            int q = p;
            while (q < kLowPitch)
                q += 12, ++shifted;
            while (q > kHighPitch)
                q -= 12, ++shifted;
            pitches.push_back(uint8_t(q)); // a unison the composer holds twice stays
        }
        if (!ev.rest && ev.tie_stop_all && prev && !prev->rest && prev->tie_start && !els.empty()
            && els.back().pitches == pitches && els.back().end == s) {
            els.back().end = std::max(e, s + 1);
            prev = &ev;
            continue;
        }
        if (!ev.rest && ev.tie_stop_all && !(prev && prev->tie_start))
            ++partial_ties;
        if (!els.empty() && s <= els.back().start) {
            // Rounded onto the one before: it joins that chord.
            for (uint8_t p : pitches)
                if (std::find(els.back().pitches.begin(), els.back().pitches.end(), p) == els.back().pitches.end())
                    els.back().pitches.push_back(p);
            prev = &ev;
            continue;
        }
        if (!els.empty() && els.back().end > s)
            els.back().end = s; // a voice plays one chord at a time
        els.push_back({s, std::max(e, s + 1), std::move(pitches)});
        prev = &ev;
    }

    // The stream, with the measure boundaries as marks between elements.
    auto ed = std::make_unique<Editor>();
    ed->reset_score();
    for (int c = 0; c < 12; ++c)
        if (key_class[c] && slot_of(c) >= 0)
            ed->set_key_class(slot_of(c), int16_t(key_class[c]));
    std::vector<uint8_t> s;
    uint32_t bars = 0, repeats = 0, chords = 0, rests = 0;
    size_t next_bound = 0;
    // Where the last bar line ends and the last chord or rest ends: a byte 4
    // may be a duration.
    size_t bar_at = SIZE_MAX, element_at = 0;
    const int64_t end_time = std::llround(part_end);
    auto marks_until = [&](int64_t t, bool final) {
        for (; next_bound < bounds.size() && std::llround(bounds[next_bound].at) <= t; ++next_bound) {
            const Boundary& b = bounds[next_bound];
            // Repeat ends first, then a repeat start; a plain bar line when
            // neither; none before the first element or after the last.
            for (int i = 0; i < b.backward; ++i, ++repeats)
                s.push_back(REPEAT_END);
            if (b.forward)
                s.push_back(REPEAT_START), ++repeats;
            const int64_t at = std::llround(b.at);
            const bool inner = at > 0 && !(final && at >= end_time);
            if (!b.backward && !b.forward && inner) {
                // Two boundaries at one time (an empty measure) make one bar line.
                if (s.size() != bar_at)
                    s.push_back(BAR_LINE), ++bars, bar_at = s.size();
            }
        }
    };
    // A chord longer than a duration byte holds is played again; a rest is
    // split into note values, so that it reads back as the same rests.
    static const int64_t kValues[] = {48, 32, 24, 16, 12, 8, 6, 4, 3, 2, 1};
    // Past what a score holds nothing more is made (the rest is cut below),
    // so absurd lengths cost no time.
    const size_t room = kLastEnd - kStreamStart;
    auto put = [&](const std::vector<uint8_t>& pitches, int64_t len) {
        while (len > 0 && s.size() <= room) {
            int64_t d = std::min<int64_t>(len, 127);
            if (pitches.empty())
                d = *std::find_if(std::begin(kValues), std::end(kValues), [&](int64_t v) { return v <= len; });
            s.insert(s.end(), pitches.begin(), pitches.end());
            s.push_back(CHORD_END);
            s.push_back(uint8_t(d));
            len -= d;
            (pitches.empty() ? rests : chords) += 1;
            element_at = s.size();
        }
    };
    auto rest_until = [&](int64_t from, int64_t to) {
        while (from < to && s.size() <= room) {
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
    };
    int64_t now = 0;
    marks_until(0, false);
    for (const Element& el : els) {
        if (s.size() > room)
            break;
        rest_until(now, el.start);
        marks_until(el.start, false);
        put(el.pitches, el.end - el.start);
        now = el.end;
    }
    rest_until(now, std::max(now, end_time));
    marks_until(INT64_MAX, true);
    while (s.size() > element_at && s.back() == BAR_LINE)
        s.pop_back(), --bars;

    // Cut after the last whole element that leaves the end marker at 39998
    // or below.
    if (s.size() > room) {
        size_t p = 0, keep = 0;
        while (p < s.size()) {
            size_t q = p + 1;
            if (is_pitch(s[p]) || s[p] == CHORD_END) {
                while (s[q - 1] != CHORD_END)
                    ++q;
                ++q;
            }
            if (q > room)
                break;
            keep = p = q;
        }
        r.cut = "too long for the composer (" + std::to_string(s.size() + kStreamStart + 1)
            + " bytes, a score holds 39999): cut after the last element that fits";
        s.resize(keep);
    }
    if (!s.empty())
        std::memcpy(ed->music + kStreamStart, s.data(), s.size());
    ed->music[kStreamStart + s.size()] = STREAM_END;
    uint8_t keys[kKeyFileSize];
    ed->key_table_to_file(keys);
    r.lvx.assign(keys, keys + kKeyFileSize);
    r.lvx.insert(r.lvx.end(), ed->music, ed->music + kStreamStart + s.size() + 1);

    int nkey = 0, sign = 0;
    for (int c = 0; c < 12; ++c)
        if (key_class[c])
            ++nkey, sign = key_class[c];
    std::string sum = "part " + std::to_string(o.part) + " voice " + (voice.empty() ? "1" : voice) + ": "
        + std::to_string(chords) + " chords, " + std::to_string(rests) + " rests, " + std::to_string(bars)
        + " bar lines, " + std::to_string(repeats) + " repeat marks, key "
        + (nkey ? std::to_string(nkey) + (sign > 0 ? " sharp" : " flat") + (nkey > 1 ? "s" : "") : "C");
    auto note = [&](uint32_t n, const char* what) {
        if (n)
            sum += "; " + std::to_string(n) + " " + what;
    };
    note(rounded, "durations rounded to 32nds (tuplets or shorter values)");
    note(grace, "grace or cue notes left out");
    note(unpitched, "unpitched notes left out");
    note(other_voices, "notes of other voices left out");
    note(shifted, "octave moves into the composer's range E1..A6");
    note(partial_ties, "ties that continue only part of a chord, played again");
    if (key_changed)
        sum += "; later key changes left out";
    r.summary = sum;
    return true;
}

} // namespace lyrovane::music
