/*
 * Turns a MusicXML score, plain or zipped, into one flat list of timed MIDI notes and tempos. A
 * first pass over the parts in written order records the state each measure starts with and finds
 * a tick division that fits them all; a second measures how long each bar lasts. The repeat and
 * jump marks then give the playing order, from which each played bar gets its start tick. The last
 * pass walks every part in that order, starting each bar from its recorded state, and emits notes,
 * joins ties and collects tempos. Ticks are integers throughout, and the result counts only when
 * the functions return true, since a late failure leaves the song partly filled.
 */
#include "music/musicxml_notes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <numeric>

#include "music/musicxml.h"
#include "music/playback_order.h"

namespace lyrovane::music {

namespace {

// A common division finer than this is refused: no score needs it, and
// the times must stay exact.
constexpr uint64_t kMaxDivision = 1u << 20;
// Checked after each element while a bar is measured and after each bar added to the running time.
constexpr uint64_t kMaxTime = uint64_t(1) << 52;
// Elements walked at most once the repeats are unfolded: a bound on the time
// a small file of many repeats can take.
constexpr uint64_t kMaxWalked = uint64_t(1) << 26;

// Leading digits are enough: "12abc" gives 12, while empty or non-numeric text gives the fallback.
// Callers choose a fallback that their own range test refuses or that is a sensible default.
long number_of(const std::string& s, long fallback)
{
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 10);
    return end == s.c_str() ? fallback : v;
}

// Infinities and NaN also give the fallback, because callers round the result to an integer.
double real_of(const std::string& s, double fallback)
{
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    return end == s.c_str() || !std::isfinite(v) ? fallback : v;
}

// Accepts either a bare sound element or a direction holding some; in a direction the first sound
// that has the attribute wins. Null means the attribute is absent, which leaves the caller's
// current value alone.
const std::string* sound_attr(const XmlDoc& doc, int32_t e, const char* name)
{
    if (doc.node(e).name == "sound")
        return doc.attr(e, name);
    if (doc.node(e).name == "direction")
        for (int32_t s = doc.child(e, "sound"); s >= 0; s = doc.next_named(s))
            if (const std::string* v = doc.attr(s, name))
                return v;
    return nullptr;
}

// The state a part carries from measure to measure in the order written.
struct PartState {
    // Only positive values replace this, so dividing the common division by it is always defined.
    uint64_t divisions = 1;
    int transpose = 0; // semitones, written to concert
};

// One part as the walk needs it: its measures and the state at each one's start.
struct PartWalk {
    std::vector<int32_t> measures;
    // Parallel to measures: entry i is what measure i inherits, before its own attributes are
    // read.
    std::vector<PartState> at_start;
    std::map<std::string, int> unpitched; // score-instrument id -> MIDI key
};

// A <transpose>'s chromatic steps and octaves as semitones.
int transpose_of(const XmlDoc& doc, int32_t attributes, int current)
{
    const int32_t t = doc.child(attributes, "transpose");
    // An attributes element without a transpose keeps the one in force.
    if (t < 0)
        return current;
    // Chromatic -2 with octave-change -1 gives -2 + 12 * -1 = -14 semitones.
    return int(number_of(doc.child_text(t, "chromatic"), 0) + 12 * number_of(doc.child_text(t, "octave-change"), 0));
}

// The note's duration in its part's divisions, 0 for a grace note.
uint64_t duration_of(const XmlDoc& doc, int32_t note)
{
    if (doc.child(note, "grace") >= 0)
        return 0;
    // A missing, zero or negative duration becomes 0, so the note takes no time and is later
    // skipped like a grace note.
    const long d = number_of(doc.child_text(note, "duration"), 0);
    return d > 0 ? uint64_t(d) : 0;
}

} // namespace

// A cheap sniff, not a validation: it accepts every zip signature and every text whose first
// character is '<' after an optional byte order mark and blanks. Whether the root element is a
// score is settled in musicxml_notes.
bool looks_like_score(const uint8_t* data, size_t size)
{
    if (size >= 4 && std::memcmp(data, "PK\3\4", 4) == 0)
        return true;
    size_t i = size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
    while (i < size && (data[i] == ' ' || data[i] == '\t' || data[i] == '\r' || data[i] == '\n'))
        ++i;
    return i < size && data[i] == '<';
}

std::vector<ScorePartInfo> read_part_list(const XmlDoc& doc, int32_t part_list)
{
    std::vector<ScorePartInfo> parts;
    if (part_list < 0)
        return parts;
    for (int32_t sp = doc.child(part_list, "score-part"); sp >= 0; sp = doc.next_named(sp)) {
        ScorePartInfo p;
        if (const std::string* id = doc.attr(sp, "id"))
            p.id = *id;
        p.name = doc.child_text(sp, "part-name");
        const int32_t mi = doc.child(sp, "midi-instrument");
        if (mi >= 0) {
            // MusicXML counts channels from 1 and the song from 0. The fallback 0 fails the range
            // test, so a missing or bad channel leaves the field at its default.
            const long ch = number_of(doc.child_text(mi, "midi-channel"), 0);
            if (ch >= 1 && ch <= 16)
                p.channel = int(ch - 1);
            const long prog = number_of(doc.child_text(mi, "midi-program"), 1);
            // Programs are also written from 1: a missing one reads as 1 and becomes 0.
            p.program = int(std::clamp(prog, 1L, 128L) - 1);
            // Volume is written in percent and scaled to 0..127. The fallback 78.74 gives 78.74 *
            // 1.27 = 99.9998, rounded to 100, the same volume a part without a part-list entry
            // gets.
            if (doc.child(mi, "volume") >= 0)
                p.volume = int(std::clamp(std::lround(real_of(doc.child_text(mi, "volume"), 78.74) * 1.27), 0L, 127L));
        }
        parts.push_back(std::move(p));
    }
    return parts;
}

// Gives the sounding MIDI key, or -1 for a note with no usable pitch, which the caller skips. C in
// octave 4 with no alter or transpose is (4 + 1) * 12 + 0 = 60.
int note_pitch(const XmlDoc& doc, int32_t note, int transpose)
{
    const int32_t p = doc.child(note, "pitch");
    if (p < 0)
        return -1;
    // Semitones above C. A and B are 9 and 11 because an octave number changes at C, not at A.
    static const int kStep[7] = {9, 11, 0, 2, 4, 5, 7}; // A..G
    const std::string& step = doc.child_text(p, "step");
    if (step.size() != 1 || step[0] < 'A' || step[0] > 'G')
        return -1;
    // The fallback -100 makes a missing octave fail the range test below.
    const long octave = number_of(doc.child_text(p, "octave"), -100);
    if (octave < -1 || octave > 9)
        return -1;
    // Quarter tones are rounded to whole semitones, halves away from zero: 0.5 becomes 1 and -0.5
    // becomes -1. The clamp below allows at most a double sharp or double flat.
    const long alter = std::lround(real_of(doc.child_text(p, "alter"), 0));
    const long pitch = (octave + 1) * 12 + kStep[step[0] - 'A'] + std::clamp(alter, -2L, 2L) + transpose;
    return pitch < 0 || pitch > 127 ? -1 : int(pitch);
}

bool musicxml_notes(const XmlDoc& doc, MidiSong& song, std::string& error)
{
    song = MidiSong{};
    const int32_t root = doc.root();
    if (root < 0 || doc.node(root).name != "score-partwise") {
        error = root >= 0 && doc.node(root).name == "score-timewise" ? "a timewise score is not read (only partwise)"
                                                                     : "not a MusicXML score (no score-partwise)";
        return false;
    }
    const std::vector<ScorePartInfo> info = read_part_list(doc, doc.child(root, "part-list"));
    std::vector<int32_t> part_nodes;
    for (int32_t p = doc.child(root, "part"); p >= 0; p = doc.next_named(p))
        part_nodes.push_back(p);
    if (part_nodes.empty()) {
        error = "no part in the score";
        return false;
    }
    if (part_nodes.size() > kMaxMidiTracks) {
        error = "too many parts";
        return false;
    }

    // The state at each measure's start, in the order written, and one
    // division every part's times fit.
    std::vector<PartWalk> walks(part_nodes.size());
    uint64_t division = 1;
    for (size_t k = 0; k < part_nodes.size(); ++k) {
        PartWalk& w = walks[k];
        PartState st;
        for (int32_t m = doc.child(part_nodes[k], "measure"); m >= 0; m = doc.next_named(m)) {
            w.measures.push_back(m);
            // Stored before this measure's attributes are read, because the later walks read those
            // again at their place in the bar.
            w.at_start.push_back(st);
            for (int32_t a = doc.child(m, "attributes"); a >= 0; a = doc.next_named(a)) {
                const long d = number_of(doc.child_text(a, "divisions"), 0);
                if (d > 0) {
                    st.divisions = uint64_t(d);
                    // With divisions of 4 and 6 the common division is 12, so their units last 3
                    // and 2 ticks. Being a multiple of every divisions value read, it makes each
                    // division / divisions exact.
                    division = std::lcm(division, st.divisions);
                    if (division > kMaxDivision) {
                        error = "divisions too fine to time exactly";
                        return false;
                    }
                }
                st.transpose = transpose_of(doc, a, st.transpose);
            }
        }
    }
    // Percussion keys by instrument, from the part list.
    if (const int32_t pl = doc.child(root, "part-list"); pl >= 0)
        for (int32_t sp = doc.child(pl, "score-part"); sp >= 0; sp = doc.next_named(sp)) {
            const std::string* id = doc.attr(sp, "id");
            for (size_t k = 0; id && k < part_nodes.size(); ++k) {
                const std::string* pid = doc.attr(part_nodes[k], "id");
                if (!pid || *pid != *id)
                    continue;
                // Keys are written from 1, so 39 is stored as 38. A missing one is stored as -1,
                // which the note walk refuses.
                for (int32_t mi = doc.child(sp, "midi-instrument"); mi >= 0; mi = doc.next_named(mi))
                    if (const std::string* iid = doc.attr(mi, "id"))
                        walks[k].unpitched[*iid] = int(number_of(doc.child_text(mi, "midi-unpitched"), 0)) - 1;
            }
        }

    // Each measure as long as its longest part; the order from the first
    // part's marks, where a score's repeats and jumps are written.
    const size_t n_measures = walks[0].measures.size();
    // Sized by the first part, which sets the number of measures; any further measures in other
    // parts add no length.
    std::vector<uint64_t> length(n_measures, 0);
    for (PartWalk& w : walks)
        for (size_t i = 0; i < w.measures.size() && i < n_measures; ++i) {
            // pos moves back at a backup, so the bar's length is the furthest point reached, not
            // where the walk ends. This walk must move pos by the same rules as the note walk
            // below, or notes and bar starts drift apart.
            uint64_t divs = w.at_start[i].divisions, pos = 0, most = 0;
            for (int32_t e = doc.child(w.measures[i], nullptr); e >= 0; e = doc.node(e).next_sibling) {
                const std::string& name = doc.node(e).name;
                if (name == "attributes") {
                    // Divisions may change inside a bar, and the new value holds from this element
                    // on.
                    const long d = number_of(doc.child_text(e, "divisions"), 0);
                    if (d > 0)
                        divs = uint64_t(d);
                } else if (name == "note" && doc.child(e, "chord") < 0) {
                    pos += duration_of(doc, e) * (division / divs);
                } else if (name == "backup") {
                    // Stops at the bar's start, since pos is unsigned and would wrap below zero.
                    pos -= std::min(
                        pos, uint64_t(std::max(0L, number_of(doc.child_text(e, "duration"), 0))) * (division / divs));
                } else if (name == "forward") {
                    pos += uint64_t(std::max(0L, number_of(doc.child_text(e, "duration"), 0))) * (division / divs);
                }
                if (pos > kMaxTime) {
                    error = "a measure too long to time";
                    return false;
                }
                most = std::max(most, pos);
            }
            length[i] = std::max(length[i], most);
        }
    // Repeats and endings are the first part's bar lines; a jump or its
    // target may be written in any one part (exporters pick one) and holds
    // for the whole score.
    std::vector<MeasureMarks> marks;
    marks.reserve(n_measures);
    for (int32_t m : walks[0].measures)
        marks.push_back(read_measure_marks(doc, m));
    for (size_t k = 1; k < walks.size(); ++k)
        for (size_t i = 0; i < walks[k].measures.size() && i < n_measures; ++i) {
            const MeasureMarks o = read_measure_marks(doc, walks[k].measures[i]);
            MeasureMarks& m = marks[i];
            // Copies a mark only where none is set yet, so the earliest part that has it wins. The
            // label comes along with its mark, and a label already held is never overwritten.
            auto take = [](bool has, bool& mine, const std::string& label, std::string* my_label) {
                if (has && !mine) {
                    mine = true;
                    if (my_label)
                        *my_label = label;
                }
            };
            take(o.segno, m.segno, o.segno_label, &m.segno_label);
            take(o.coda, m.coda, o.coda_label, &m.coda_label);
            take(o.tocoda, m.tocoda, o.tocoda_label, &m.tocoda_label);
            take(o.dalsegno, m.dalsegno, o.dalsegno_label, &m.dalsegno_label);
            take(o.dacapo, m.dacapo, std::string(), nullptr);
            take(o.fine, m.fine, std::string(), nullptr);
        }
    const std::vector<int32_t> order = playback_order(marks);
    std::vector<uint64_t> starts;
    starts.reserve(order.size());
    uint64_t now = 0;
    // A measure index recurs here when it is repeated, so starts runs parallel to order, not to
    // the written measures.
    for (int32_t i : order) {
        starts.push_back(now);
        now += length[size_t(i)];
        if (now > kMaxTime) {
            error = "the score is too long to time";
            return false;
        }
    }

    song.format = 1;
    song.division = uint32_t(division);
    song.tracks = uint32_t(part_nodes.size());
    song.parts = true;
    song.last_tick = now;
    std::vector<MidiTempo> tempos;
    int next_channel = 0;
    uint64_t walked = 0;
    for (size_t k = 0; k < part_nodes.size(); ++k) {
        const std::string* pid = doc.attr(part_nodes[k], "id");
        const ScorePartInfo* pi = nullptr;
        for (const ScorePartInfo& p : info)
            if (pid && p.id == *pid)
                pi = &p;
        song.track_names.push_back(pi ? pi->name : std::string());
        int channel = pi ? pi->channel : -1;
        if (channel < 0) {
            // Parts without a channel are numbered in turn, stepping over 9, the General MIDI drum
            // channel counted from 0: the ninth such part gets 8 and the tenth gets 10.
            if (next_channel == 9)
                ++next_channel;
            channel = next_channel % 16;
            ++next_channel;
        }
        const uint8_t program = uint8_t(pi ? pi->program : 0), volume = uint8_t(pi ? pi->volume : 100);
        PartWalk& w = walks[k];
        // Carried on in played order from bar to bar, while divisions and transpose restart from
        // the recorded state.
        uint8_t velocity = 90; // MusicXML's default dynamics, 100 %
        // Holds indices into song.notes, which stay valid while the vector grows; the notes must
        // not be sorted until every part is done. There is one open tie per pitch, and the map
        // starts empty for each part.
        std::map<int, size_t> tied; // pitch -> the note a tie goes on from
        for (size_t played = 0; played < order.size(); ++played) {
            const size_t i = size_t(order[played]);
            // A part shorter than the first is silent here, but later bars still start on time, as
            // starts is shared.
            if (i >= w.measures.size())
                continue;
            // A copy, so that a bar reached by a jump or a repeat gets the state it was written
            // under, not that of the bar played before it.
            PartState st = w.at_start[i];
            const uint64_t base = starts[played];
            uint64_t pos = 0, last_onset = 0;
            for (int32_t e = doc.child(w.measures[i], nullptr); e >= 0; e = doc.node(e).next_sibling) {
                const std::string& name = doc.node(e).name;
                // Counted over all parts together and on every replay of a bar.
                if (++walked > kMaxWalked) {
                    error = "too long once its repeats are played out";
                    return false;
                }
                // Worked out afresh for each element, so a change of divisions takes effect from
                // the next one.
                const uint64_t scale = division / st.divisions;
                if (name == "attributes") {
                    const long d = number_of(doc.child_text(e, "divisions"), 0);
                    if (d > 0)
                        st.divisions = uint64_t(d);
                    st.transpose = transpose_of(doc, e, st.transpose);
                } else if (name == "backup") {
                    pos -= std::min(pos, uint64_t(std::max(0L, number_of(doc.child_text(e, "duration"), 0))) * scale);
                } else if (name == "forward") {
                    pos += uint64_t(std::max(0L, number_of(doc.child_text(e, "duration"), 0))) * scale;
                } else if (name == "direction" || name == "sound") {
                    // Stored as microseconds per quarter note: 120 per minute gives 60e6 / 120 =
                    // 500000. Tempos are gathered from every part and put in order at the end.
                    if (const std::string* t = sound_attr(doc, e, "tempo")) {
                        const double bpm = real_of(*t, 0);
                        if (bpm > 0 && bpm < 10000)
                            tempos.push_back({base + pos, uint32_t(std::lround(60e6 / bpm))});
                    }
                    // A percentage of the default velocity 90, so 50 gives 45. The lower bound is
                    // 1 because a MIDI note-on with velocity 0 means note off.
                    if (const std::string* d = sound_attr(doc, e, "dynamics"))
                        velocity = uint8_t(std::clamp(std::lround(real_of(*d, 100) * 0.9), 1L, 127L));
                } else if (name == "note") {
                    const bool chord = doc.child(e, "chord") >= 0;
                    const uint64_t dur = duration_of(doc, e) * scale;
                    // A chord note starts with the note before it and leaves pos alone, so the
                    // next plain note follows the first note of the chord.
                    const uint64_t onset = chord ? last_onset : pos;
                    if (!chord) {
                        last_onset = pos;
                        pos += dur;
                    }
                    // Must come after pos has moved: rests and cue notes make no sound but still
                    // take up their time.
                    if (dur == 0 || doc.child(e, "rest") >= 0 || doc.child(e, "cue") >= 0)
                        continue;
                    int pitch = note_pitch(doc, e, st.transpose);
                    // An unpitched note gets its key from the instrument it names, in this part's
                    // table. Without an instrument, an entry or a key in 0..127 it is dropped.
                    if (const int32_t u = doc.child(e, "unpitched"); u >= 0) {
                        const int32_t ins = doc.child(e, "instrument");
                        const std::string* iid = ins >= 0 ? doc.attr(ins, "id") : nullptr;
                        const auto it = iid ? w.unpitched.find(*iid) : w.unpitched.end();
                        pitch = it != w.unpitched.end() && it->second >= 0 && it->second < 128 ? it->second : -1;
                    }
                    if (pitch < 0)
                        continue;
                    if (const std::string* d = doc.attr(e, "dynamics"))
                        velocity = uint8_t(std::clamp(std::lround(real_of(*d, 100) * 0.9), 1L, 127L));
                    bool tie_start = false, tie_stop = false;
                    // A note in the middle of a tied chain carries both types, so every tie
                    // element is read.
                    for (int32_t t = doc.child(e, "tie"); t >= 0; t = doc.next_named(t)) {
                        const std::string* type = doc.attr(t, "type");
                        tie_start = tie_start || (type && *type == "start");
                        tie_stop = tie_stop || (type && *type == "stop");
                    }
                    const uint64_t at = base + onset;
                    const auto open = tied.find(pitch);
                    // The open note must end exactly where this one starts. A note from 0 to 4 met
                    // by a stop at 4 lasting 2 ends at 6, and its map entry stays only if this
                    // note ties onward as well.
                    if (tie_stop && open != tied.end() && song.notes[open->second].off == at) {
                        // The tied note sounds on: one note, longer.
                        song.notes[open->second].off = at + dur;
                        if (!tie_start)
                            tied.erase(open);
                        continue;
                    }
                    if (tie_stop) {
                        // Reached by a repeat or a jump from elsewhere: the note
                        // it continues is not sounding, and MuseScore plays none.
                        if (open != tied.end())
                            tied.erase(open);
                        continue;
                    }
                    if (song.notes.size() >= kMaxMidiNotes) {
                        error = "more than " + std::to_string(kMaxMidiNotes) + " notes";
                        return false;
                    }
                    MidiNote m;
                    m.on = at;
                    m.off = at + dur;
                    m.channel = uint8_t(channel);
                    m.pitch = uint8_t(pitch);
                    m.velocity = velocity;
                    m.program = program;
                    m.volume = volume;
                    m.track = uint16_t(k + 1);
                    // A missing voice reads as 1.
                    m.voice = uint16_t(std::clamp(number_of(doc.child_text(e, "voice"), 1), 1L, 999L));
                    // Taken before push_back, so the size is the index the new note will have. A
                    // note that starts no tie clears any stale entry at its pitch, so that a later
                    // stop cannot lengthen the older note.
                    if (tie_start)
                        tied[pitch] = song.notes.size();
                    else if (open != tied.end())
                        tied.erase(open);
                    song.notes.push_back(m);
                }
            }
        }
    }
    // Sorting has to come first, as std::unique drops only adjacent equals. Tempos were added part
    // by part, and the stable sort keeps that order within a tick, so the one kept is from the
    // earliest part.
    std::stable_sort(tempos.begin(), tempos.end(),
                     [](const MidiTempo& a, const MidiTempo& b) { return a.tick < b.tick; });
    // At one time the first part's mark counts.
    tempos.erase(std::unique(tempos.begin(), tempos.end(),
                             [](const MidiTempo& a, const MidiTempo& b) { return a.tick == b.tick; }),
                 tempos.end());
    // Guarantees a tempo at tick 0; 500000 microseconds per quarter is MIDI's default of 120 per
    // minute.
    if (tempos.empty() || tempos.front().tick != 0)
        tempos.insert(tempos.begin(), {0, 500000});
    song.tempos = std::move(tempos);
    // Safe only now that no tie index is in use. Notes with the same onset keep the order of their
    // parts, and within a part the order they were walked.
    std::stable_sort(song.notes.begin(), song.notes.end(),
                     [](const MidiNote& a, const MidiNote& b) { return a.on < b.on; });
    return true;
}

bool read_score_notes(const uint8_t* data, size_t size, MidiSong& song, std::string& error)
{
    // Declared outside the branch because text views its buffer until parsing is done.
    std::string inflated;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (size >= 4 && std::memcmp(data, "PK\3\4", 4) == 0) {
        if (!read_mxl(data, size, inflated, error))
            return false;
        text = inflated;
    }
    // Tested on the text to be parsed, so a zipped score is held to the limit at its unpacked
    // size.
    if (text.size() > kMaxXmlInput) {
        error = "too large for a score (at most " + std::to_string(kMaxXmlInput) + " bytes)";
        return false;
    }
    XmlDoc doc;
    // If parsing fails the conversion is not run, so song keeps whatever it held before.
    return doc.parse(text, error) && musicxml_notes(doc, song, error);
}

} // namespace lyrovane::music
