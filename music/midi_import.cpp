/*
 * Turns the notes of a MIDI file or a score into a song body, a track table followed by one byte
 * stream per kept track. import_midi runs the stages in a fixed order: resolve_keep,
 * quantize_notes, chord_streams, merge_streams, keep_streams, part_unisons, fitting_length and
 * write_body. Between them travel ImportStreams whose chords are sorted by start and do not
 * overlap; merging, unison repair and encoding all lean on that. NoteCounts, filled while
 * quantizing, and the dropped streams go on to report_lines, source_lines and summary_line, which
 * account for the notes.
 */
#include "music/midi_import.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "engine/song_body.h"
#include "music/gm_map.h"
#include "music/midi_import_stages.h"
#include "base/pit.h"

namespace lyrovane::music {

namespace {

constexpr long double kTicksPerSecond = (long double)kPitHz / kPitTickDivisor;
// A duration is written as one byte after CHORD_END. Notes longer than this are cut in
// quantize_notes, while longer rests are split by put_rests.
constexpr uint32_t kMaxDuration = 127;
// No song body can hold more time than this: a stream of rests only.
constexpr uint64_t kMaxTicks = uint64_t(kMaxSongBuffer / 2) * kMaxDuration;

// Chords of b fit into a: every chord of b that overlaps one of a starts and
// ends with it.
bool compatible(const ImportStream& a, const ImportStream& b)
{
    // One walk over both lists, which works because each is sorted by start and free of overlaps:
    // a chord of a that ended before this c cannot meet a later one. Chords that only touch are no
    // overlap. Against a chord 0..4 in a, b may hold 0..4 or 4..6, but not 2..4.
    size_t i = 0;
    for (const ImportChord& c : b.chords) {
        while (i < a.chords.size() && a.chords[i].end <= c.start)
            ++i;
        for (size_t j = i; j < a.chords.size() && a.chords[j].start < c.end; ++j)
            if (a.chords[j].start != c.start || a.chords[j].end != c.end)
                return false;
    }
    return true;
}

// Needs compatible(a, b) to have said yes. The two sorted lists are then zipped by start, and the
// result is again sorted and without overlaps.
void merge_into(ImportStream& a, const ImportStream& b)
{
    std::vector<ImportChord> out;
    out.reserve(a.chords.size() + b.chords.size());
    size_t i = 0, j = 0;
    while (i < a.chords.size() || j < b.chords.size()) {
        if (j == b.chords.size() || (i < a.chords.size() && a.chords[i].start < b.chords[j].start)) {
            out.push_back(std::move(a.chords[i++]));
        } else if (i == a.chords.size() || b.chords[j].start < a.chords[i].start) {
            out.push_back(b.chords[j++]);
        } else {
            // Equal starts mean equal ends here, since compatible refused any other overlap, so
            // the two chords become one and only the pitches need joining.
            ImportChord c = std::move(a.chords[i++]);
            for (uint8_t p : b.chords[j].pitches)
                if (std::find(c.pitches.begin(), c.pitches.end(), p) == c.pitches.end())
                    c.pitches.push_back(p);
            // Reverse iterators sort downwards: highest pitch first, the order voice_chords gives
            // its chords.
            std::sort(c.pitches.rbegin(), c.pitches.rend());
            ++j;
            out.push_back(std::move(c));
        }
    }
    a.chords = std::move(out);
    // Counted afresh rather than added, because a pitch that both chords held is now there once.
    a.notes = 0;
    for (const ImportChord& c : a.chords)
        a.notes += uint32_t(c.pitches.size());
    a.pitch_sum += b.pitch_sum;
    a.loud_sum += b.loud_sum;
    for (const auto& [track, n] : b.track_notes)
        a.track_notes[track] += n;
}

// A rest is a chord without pitches, CHORD_END and a duration. 300 ticks become rests of 127, 127
// and 46, six bytes; zero ticks write nothing.
void put_rests(std::vector<uint8_t>* out, size_t& size, uint64_t ticks)
{
    while (ticks > 0) {
        const uint64_t d = std::min<uint64_t>(ticks, kMaxDuration);
        if (out) {
            out->push_back(CHORD_END);
            out->push_back(uint8_t(d));
        }
        size += 2;
        ticks -= d;
    }
}

// The stream up to time t (chords reaching past t end there), padded with
// rests to t, closed by STREAM_END. Only counts when out is null.
size_t encode(const ImportStream& s, uint64_t t, std::vector<uint8_t>* out, uint32_t* notes = nullptr)
{
    size_t size = 0;
    uint64_t now = 0;
    for (const ImportChord& c : s.chords) {
        if (c.start >= t)
            break;
        // The subtraction is unsigned, so a chord that began before the previous one ended would
        // wrap to an enormous rest. The streams' freedom from overlaps prevents that.
        put_rests(out, size, c.start - now);
        // At least 1, as the chord starts before t, and at most 127, as no stage after
        // quantize_notes lengthens a chord.
        const uint64_t d = std::min(c.end, t) - c.start;
        if (out) {
            out->insert(out->end(), c.pitches.begin(), c.pitches.end());
            out->push_back(CHORD_END);
            out->push_back(uint8_t(d));
        }
        // Added to the caller's count. Chords starting at t or later are not in it, which is how
        // summary_line finds the notes after the cut.
        if (notes)
            *notes += uint32_t(c.pitches.size());
        // The size is kept up by hand so that the counting run and the writing run agree: a chord
        // of three pitches takes five bytes, with or without out.
        size += c.pitches.size() + 2;
        now = c.start + d;
    }
    put_rests(out, size, t - now);
    if (out)
        out->push_back(STREAM_END);
    return size + 1;
}

// One entry more than there are streams, which write_body leaves all zero. With kMaxTracks streams
// the table is full and has no such entry.
size_t table_size(size_t n)
{
    return kTrackEntrySize * std::min<size_t>(n + 1, kMaxTracks);
}

// The bytes write_body would produce for the same streams and length, found without writing them,
// so fitting_length can try many lengths. Table layout and encoding must stay the same in both.
size_t body_size(const std::vector<ImportStream>& kept, uint64_t t)
{
    size_t n = table_size(kept.size());
    for (const ImportStream& s : kept)
        n += encode(s, t, nullptr);
    return n;
}

// Minutes and seconds to a tenth, the seconds padded: 75 s is "1:15.0" and 5 s is "0:05.0".
std::string clock_text(uint64_t ticks)
{
    const double s = double(ticks) / double(kTicksPerSecond);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d:%04.1f", int(s / 60), s - 60 * int(s / 60));
    return buf;
}

// The numbers 0..n-1, to be sorted in place of the streams or chords themselves, so that an index
// still finds its element and the lists that run beside it.
std::vector<size_t> identity(size_t n)
{
    std::vector<size_t> order(n);
    for (size_t i = 0; i < n; ++i)
        order[i] = i;
    return order;
}

// The source tracks of a voice's chords: each chord's first note's, and
// the few notes from another track (a channel two tracks share).
struct ChordTracks {
    // Runs parallel to the chords, one entry for each.
    std::vector<uint16_t> first;
    // Filled while the chords are made, so it is sorted by chord number, and chord_streams can
    // search it by halves.
    std::vector<std::pair<uint32_t, uint16_t>> others; // chord, track; in chord order
};

// One voice's notes as chords, each with the loudness of its notes.
void voice_chords(std::vector<ImportNote>& notes, std::vector<ImportChord>& chords, std::vector<double>& loud,
                  ChordTracks& tracks)
{
    // Notes with the same start and end come to lie side by side, which is what lets the loop
    // compare with the last chord only. Pitches fall within such a group, so the front of a chord
    // is its highest note.
    std::sort(notes.begin(), notes.end(), [](const ImportNote& a, const ImportNote& b) {
        return a.start != b.start ? a.start < b.start : a.end != b.end ? a.end < b.end : a.pitch > b.pitch;
    });
    for (const ImportNote& n : notes) {
        // Start and end must both match. Two notes struck together but released at 4 and at 8 make
        // two chords, which chord_streams then puts in different streams.
        if (chords.empty() || chords.back().start != n.start || chords.back().end != n.end) {
            chords.push_back({n.start, n.end, {}});
            loud.push_back(0);
            tracks.first.push_back(n.track);
        }
        ImportChord& c = chords.back();
        // A pitch that is there already adds neither loudness nor a track entry. Such notes are in
        // no counter; summary_line finds them as the remainder.
        if (std::find(c.pitches.begin(), c.pitches.end(), n.pitch) == c.pitches.end()) {
            c.pitches.push_back(n.pitch);
            loud.back() += n.loudness;
            if (n.track != tracks.first.back())
                tracks.others.push_back({uint32_t(chords.size() - 1), n.track});
        }
    }
}

// One merge of the smallest stream that fits into another; false when none.
bool merge_one(std::vector<ImportStream>& streams, std::vector<std::string>& lines)
{
    // Few notes first for the stream to be merged, many notes first for the one that takes it in,
    // so the smallest stream that fits goes into the largest that can hold it.
    std::vector<size_t> by_size = identity(streams.size());
    std::stable_sort(by_size.begin(), by_size.end(),
                     [&](size_t a, size_t b) { return streams[a].notes < streams[b].notes; });
    for (size_t bi = 0; bi < by_size.size(); ++bi) {
        const size_t b = by_size[bi];
        for (size_t ai = by_size.size(); ai-- > 0;) {
            const size_t a = by_size[ai];
            // Only streams of one bank instrument may join, since a track has a single instrument
            // in its table entry.
            if (a == b || streams[a].bank != streams[b].bank || !compatible(streams[a], streams[b]))
                continue;
            // Written before the merge, which changes the target's note count and takes the other
            // stream away.
            lines.push_back("merged  " + streams[b].name() + ", " + std::to_string(streams[b].notes) + " notes, into "
                            + streams[a].name());
            merge_into(streams[a], streams[b]);
            // The erase shifts the streams behind it, so the sorted indices are stale from here
            // on. Hence one merge per call, and a new ordering at the next.
            streams.erase(streams.begin() + long(b));
            return true;
        }
    }
    return false;
}

// The stream kept first: the highest of those with a real share of the notes.
size_t top_stream(const std::vector<ImportStream>& streams)
{
    // A real share is a quarter of the busiest stream's notes: where that has 100, a stream needs
    // 25. Multiplying instead of dividing avoids rounding the limit down.
    uint32_t most = 0;
    for (const ImportStream& s : streams)
        most = std::max(most, s.notes);
    // Stream 0 is only a starting point and may itself lack the share; the first stream that has
    // it then takes its place whatever its pitch. On equal pitch the earlier stream stays.
    size_t top = 0;
    for (size_t i = 0; i < streams.size(); ++i)
        if (streams[i].notes * 4 >= most
            && (streams[top].notes * 4 < most || streams[i].mean_pitch() > streams[top].mean_pitch()))
            top = i;
    return top;
}

// The stream kept second: the lowest line, even a sparse one (a bass in
// whole notes under a melody in sixteenths), but not a stray note or two.
size_t bottom_stream(const std::vector<ImportStream>& streams, size_t top)
{
    // The share asked is a thirty-second of the busiest stream's notes: 10 where that has 320.
    uint32_t most = 0;
    for (const ImportStream& s : streams)
        most = std::max(most, s.notes);
    // Equal to top means none found yet, and the same value is returned when no candidate lies
    // below the top line. keep_streams then ranks the rest by activity alone.
    size_t bottom = top;
    for (size_t i = 0; i < streams.size(); ++i)
        if (i != top && streams[i].notes * 32 >= most
            && (bottom == top || streams[i].mean_pitch() < streams[bottom].mean_pitch()))
            bottom = i;
    return bottom != top && streams[bottom].mean_pitch() < streams[top].mean_pitch() ? bottom : top;
}

// What the later stages left out, gathered by import_midi for summary_line; NoteCounts has only
// the losses of quantize_notes.
struct LeftOut {
    uint32_t dropped_notes = 0, dropped = 0, unisons = 0;
    size_t limit = 0;
};

bool shares_pitch(const ImportChord& a, const ImportChord& b)
{
    for (uint8_t p : a.pitches)
        if (std::find(b.pitches.begin(), b.pitches.end(), p) != b.pitches.end())
            return true;
    return false;
}

// One pass over the releases of a against the notes of b on the same channel;
// a_first: a's track comes before b's in the table, so at one tick a's
// release is sent before b's start. True when a changed.
bool part_pair(ImportStream& a, ImportStream& b, bool a_first, UnisonFixes& f)
{
    bool changed = false;
    size_t j = 0;
    for (size_t i = 0; i < a.chords.size();) {
        ImportChord& c = a.chords[i];
        const uint64_t t = c.end;
        // The first chord of b still sounding after t. Searched anew for each chord because b may
        // have been changed just before; its ends stay in order, as they are only ever moved
        // earlier.
        j = size_t(std::lower_bound(b.chords.begin(), b.chords.end(), t,
                                    [](const ImportChord& x, uint64_t v) { return x.end <= v; })
                   - b.chords.begin());
        // Nothing to mend when b is silent at the release, when b's chord starts at that tick but
        // is sent after it, or when no pitch is shared.
        if (j == b.chords.size() || b.chords[j].start > t || (b.chords[j].start == t && a_first)
            || !shares_pitch(c, b.chords[j])) {
            ++i;
            continue;
        }
        ImportChord& other = b.chords[j];
        changed = true;
        // The last tick at which a's release still comes before b's start. For a chord 10..20
        // against 15..30 that is 15 if a is first in the table, and 14 if b is, since b's start
        // would then go out ahead of a's release in tick 15.
        const uint64_t end = a_first ? other.start : other.start - 1;
        // The first test also guards the unsigned subtraction above: with other.start at 0 it
        // fails before the wrapped end is looked at.
        if (other.start > c.start && end > c.start) {
            c.end = end;
            ++f.shortened;
            ++i;
            continue;
        }
        // Reached only with b first and starting one tick after c. A chord 10..11 against 11..30
        // leaves the other at 12..30; the length of 2 or more keeps the moved chord from becoming
        // empty.
        if (other.start > c.start && other.end - other.start >= 2) {
            // A one-tick chord ends where the other starts: that start waits a tick.
            ++other.start;
            ++f.delayed;
            ++i;
            continue;
        }
        // The other note sounds all through this chord. Struck again here:
        // the other ends where this starts, so the onset is heard.
        const uint64_t other_end = a_first ? c.start - 1 : c.start;
        // For c at 10..20 inside 5..30 the other now ends at 9 if a is first, else at 10. If it
        // began at 9 and would have to end at 9, nothing would be left of it, so c loses the
        // shared pitches instead.
        if (other.start < c.start && other_end > other.start) {
            other.end = other_end;
            ++f.shortened;
            ++i;
            continue;
        }
        // Struck together: the pitch is doubled, and the other holds it.
        const size_t before = c.pitches.size();
        // Only the shared pitches go; the rest of the chord stays. The stream's own note count is
        // put right later, in part_unisons.
        c.pitches.erase(std::remove_if(c.pitches.begin(), c.pitches.end(),
                                       [&](uint8_t p) {
                                           return std::find(other.pitches.begin(), other.pitches.end(), p)
                                               != other.pitches.end();
                                       }),
                        c.pitches.end());
        f.doubled += uint32_t(before - c.pitches.size());
        // An empty chord would be written as a rest and has no place in a stream. After the erase,
        // i already stands at the next chord, so it is not advanced.
        if (c.pitches.empty())
            a.chords.erase(a.chords.begin() + long(i));
        else
            ++i;
    }
    return changed;
}

// Takes the lines of the earlier stages and adds the losses that are not zero, the cut and the
// timing error. That error covers the notes quantize_notes let through, those of streams dropped
// later among them.
std::vector<std::string> report_lines(std::vector<std::string> lines, const NoteCounts& n, const ImportResult& r,
                                      uint64_t grid)
{
    auto count = [&](uint32_t k, const char* what) {
        if (k)
            lines.push_back("left out " + std::to_string(k) + " " + what);
    };
    count(n.drums, "percussion notes (channel 10; --drums N maps them)");
    count(n.out_of_range, "notes outside pitches 11..127");
    count(n.outside, "notes outside --start/--length");
    count(n.too_late, "notes later than any song can reach");
    if (n.shortened)
        lines.push_back("shortened " + std::to_string(n.shortened) + " notes longer than 127 ticks (7 s)");
    if (!r.cut.empty())
        lines.push_back(r.cut);
    char buf[160];
    std::snprintf(buf, sizeof buf, "largest timing error: %.1f ms (%.2f ticks) on a note start, against a %u-tick grid",
                  r.max_onset_error_ms, double(n.worst), unsigned(grid));
    lines.push_back(buf);
    return lines;
}

std::string summary_line(const NoteCounts& n, const ImportResult& r, const std::vector<ImportStream>& kept,
                         const LeftOut& lo)
{
    char buf[160];
    std::snprintf(buf, sizeof buf, "%u track%s, %u of %u notes, %s, %zu bytes", r.tracks, r.tracks == 1 ? "" : "s",
                  r.notes_kept, r.notes_read, clock_text(r.length_ticks).c_str(), r.body.size());
    std::string summary = buf;
    std::string left;
    auto add = [&](uint32_t k, const std::string& what) {
        if (k)
            left += (left.empty() ? "" : ", ") + std::to_string(k) + " " + what;
    };
    add(n.drums, "percussion notes");
    add(lo.dropped_notes,
        "notes of " + std::to_string(lo.dropped) + (lo.dropped == 1 ? " stream" : " streams") + " over the "
            + std::to_string(lo.limit) + " kept");
    add(n.out_of_range + n.outside + n.too_late, "notes out of range or window");
    add(n.by_keep, "notes of tracks --keep left out");
    // The streams' counts are taken after part_unisons, r.notes_kept after encoding up to the cut,
    // so the difference is the notes that start at or after the cut.
    uint32_t in_kept = 0;
    for (const ImportStream& s : kept)
        in_kept += s.notes;
    add(in_kept - r.notes_kept, "notes after the cut");
    add(lo.unisons, "unison notes another track sounds already");
    // What no counter explains must be doubled pitches. Of 100 notes read, with 10 of percussion,
    // 85 in the kept streams and 80 written, 5 came after the cut and the last 5 were doubled. A
    // new way of losing notes needs its own term here, or it is reported as doubling.
    const uint32_t accounted = r.notes_kept + (in_kept - r.notes_kept) + n.drums + lo.dropped_notes + lo.unisons
        + n.out_of_range + n.outside + n.too_late + n.by_keep;
    add(r.notes_read > accounted ? r.notes_read - accounted : 0, "doubled notes (one pitch twice in a chord)");
    if (!left.empty())
        summary += "; left out: " + left;
    return summary;
}

// Digits from position from to the end, one to six of them, so the value stays below a million and
// cannot overflow. After false, out may hold part of a number.
bool whole_number(const std::string& s, size_t from, long& out)
{
    if (from >= s.size() || s.size() - from > 6)
        return false;
    out = 0;
    for (size_t i = from; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
        out = out * 10 + (s[i] - '0');
    }
    return true;
}

std::string list_text(const std::vector<int>& v)
{
    std::string t;
    for (const int x : v)
        t += (t.empty() ? "" : ", ") + std::to_string(x);
    return t;
}

// Printable, so a name from the file cannot reach the terminal raw.
std::string name_text(const std::string& raw)
{
    // Control bytes and DEL become '?'. Bytes from 128 up pass unchanged, so names in UTF-8 stay
    // readable.
    std::string t;
    for (const char ch : raw)
        t += (static_cast<unsigned char>(ch) < 32 || ch == 127) ? '?' : ch;
    return t;
}

} // namespace

// Turns the --keep items into channel bits and track flags, adding up over the items. An item that
// would choose no notes is an error, not silently ignored; keep is then filled only in part and
// must not be used.
bool resolve_keep(const MidiSong& song, const std::vector<std::string>& items, KeepSet& keep, std::string& error)
{
    keep = KeepSet{};
    if (items.empty())
        return true;
    keep.all = false;
    // Tracks are numbered from 1 here and in the notes, so the lists have one place more and place
    // 0 answers to no item.
    keep.tracks.assign(size_t(song.tracks) + 1, false);
    std::vector<uint32_t> notes(size_t(song.tracks) + 1, 0);
    uint32_t channels = 0;
    for (const MidiNote& m : song.notes) {
        if (m.track < notes.size())
            ++notes[m.track];
        channels |= 1u << (m.channel & 15);
    }
    const char* const track = song.parts ? "part" : "track";
    for (const std::string& item : items) {
        long n = 0;
        // Tried in this order: "c3" is channel 3, "3" and "t3" are track 3, and anything else is a
        // name. A track that is itself named "3" can therefore be chosen only by its number.
        const bool by_channel = item.size() > 1 && (item[0] == 'c' || item[0] == 'C') && whole_number(item, 1, n);
        const bool by_number = !by_channel
            && (whole_number(item, 0, n)
                || (item.size() > 1 && (item[0] == 't' || item[0] == 'T') && whole_number(item, 1, n)));
        const std::string shown = "--keep " + name_text(item) + ": ";
        if (by_channel) {
            if (n < 1 || n > 16) {
                error = shown + "a channel is 1..16";
                return false;
            }
            if (!(channels >> (n - 1) & 1)) {
                error = shown + "no notes on channel " + std::to_string(n);
                return false;
            }
            keep.channels |= 1u << (n - 1);
        } else if (by_number) {
            if (n < 1 || n > long(song.tracks)) {
                error = shown + "no " + track + " " + std::to_string(n) + " (the file has " + track + "s 1.."
                    + std::to_string(song.tracks) + ")";
                return false;
            }
            if (!notes[size_t(n)]) {
                error = shown + track + " " + std::to_string(n) + " has no notes";
                return false;
            }
            keep.tracks[size_t(n)] = true;
        } else {
            bool found = false;
            // The names count from 0, the tracks from 1. Names are compared exactly, and if
            // several tracks with notes share one, all of them are chosen.
            for (size_t t = 0; t < song.track_names.size() && t < song.tracks; ++t)
                if (song.track_names[t] == item && notes[t + 1]) {
                    keep.tracks[t + 1] = true;
                    found = true;
                }
            if (!found) {
                error = shown + "no " + track + " with notes is named so";
                return false;
            }
        }
    }
    return true;
}

// One line for each source track, saying where its notes ended up. It reads each stream's why and
// track_notes, so keep_streams must have run; kept must be in table order, because its positions
// are printed as track numbers.
std::vector<std::string> source_lines(const MidiSong& song, const NoteCounts& counts,
                                      const std::vector<ImportStream>& kept, const std::vector<ImportStream>& dropped)
{
    std::vector<std::string> lines;
    const char* const word = song.parts ? "part" : "track";
    for (uint32_t t = 1; t <= song.tracks; ++t) {
        const TrackTally none;
        const TrackTally& tally = t < counts.tracks.size() ? counts.tracks[t] : none;
        std::string line = std::string(word) + " " + std::to_string(t);
        if (t <= song.track_names.size() && !song.track_names[t - 1].empty())
            line += " \"" + name_text(song.track_names[t - 1]) + "\"";
        std::vector<int> chans;
        for (int c = 0; c < 16; ++c)
            if (tally.channels >> c & 1)
                chans.push_back(c + 1);
        line += " (";
        if (!chans.empty())
            line += (chans.size() == 1 ? "channel " : "channels ") + list_text(chans) + "; ";
        if (!tally.voices.empty()) {
            std::vector<int> v = tally.voices;
            std::sort(v.begin(), v.end());
            line += (v.size() == 1 ? "voice " : "voices ") + list_text(v) + "; ";
        }
        line += std::to_string(tally.read) + (tally.read == 1 ? " note): " : " notes): ");
        if (!tally.read) {
            lines.push_back(line + "empty, no notes");
            continue;
        }
        std::vector<std::string> parts;
        uint32_t placed = 0;
        std::string in_tracks;
        size_t n_in = 0;
        for (size_t k = 0; k < kept.size(); ++k) {
            const auto it = kept[k].track_notes.find(int(t));
            if (it == kept[k].track_notes.end())
                continue;
            // Notes found in some stream, kept or dropped, added up so that the end of the loop
            // can tell whether any are unexplained.
            placed += it->second;
            in_tracks += (n_in++ ? ", " : "") + std::to_string(k + 1) + " (" + kept[k].why + ")";
        }
        if (n_in)
            parts.push_back((n_in == 1 ? "kept in track " : "kept in tracks ") + in_tracks);
        for (const ImportStream& s : dropped) {
            const auto it = s.track_notes.find(int(t));
            if (it == s.track_notes.end())
                continue;
            // The number is named only when part of the track went this way; a track lost whole to
            // one cause just gets the cause.
            placed += it->second;
            parts.push_back(it->second == tally.read ? "dropped: " + s.why
                                                     : "dropped " + std::to_string(it->second) + " notes: " + s.why);
        }
        auto left = [&](uint32_t k, const char* what) {
            if (k)
                parts.push_back(k == tally.read ? std::string("dropped: ") + what
                                                : "dropped " + std::to_string(k) + " notes: " + what);
        };
        left(tally.by_keep, "not chosen by --keep");
        left(tally.drums, "percussion (channel 10; --drums N plays it)");
        left(tally.outside, "outside the pitch range or the --start/--length window");
        // What the first stage let through but no stream holds: doubled pitches.
        const uint32_t through = tally.read - tally.by_keep - tally.drums - tally.outside;
        if (through > placed && parts.empty())
            parts.push_back("dropped: every note doubles another's pitch");
        std::string joined;
        for (const std::string& p : parts)
            joined += (joined.empty() ? "" : "; ") + p;
        lines.push_back(line + joined);
    }
    return lines;
}

std::string ImportStream::name() const
{
    char buf[200];
    // A part number is set only for notes that carry a voice, as a score's do; streams from plain
    // MIDI are named by their channel.
    if (part > 0)
        std::snprintf(buf, sizeof buf, "part %d voice %d%s (GM %d %s -> %s, instrument %d)", part, part_voice,
                      voice > 1 ? (" stream " + std::to_string(voice)).c_str() : "", program,
                      channel == 9 ? "percussion" : gm_name(program), bank_name(bank), bank);
    else
        std::snprintf(buf, sizeof buf, "channel %d voice %d (GM %d %s -> %s, instrument %d)", channel + 1, voice,
                      program, channel == 9 ? "percussion" : gm_name(program), bank_name(bank), bank);
    return buf;
}

// Sends each note to its voice or to one loss counter, the first test that refuses it deciding. No
// note is counted twice, and summary_line's arithmetic depends on that.
VoiceNotes quantize_notes(const MidiSong& song, const ImportOptions& o, NoteCounts& n, const KeepSet& keep)
{
    const MidiClock clock(song);
    const long double win_start = (long double)o.start * kTicksPerSecond;
    // A negative length means no end; the huge number then stands in for one in the comparisons
    // below.
    const long double win_end = o.length >= 0 ? win_start + (long double)o.length * kTicksPerSecond : 1e30L;
    const uint64_t grid = std::max<uint32_t>(o.quantize, 1);
    VoiceNotes v;
    n.tracks.resize(size_t(song.tracks) + 1);
    for (const MidiNote& m : song.notes) {
        ++n.read;
        // A note may name a track beyond song.tracks, so the tallies grow to hold it.
        if (m.track >= n.tracks.size())
            n.tracks.resize(size_t(m.track) + 1);
        TrackTally& tally = n.tracks[m.track];
        ++tally.read;
        tally.channels |= 1u << (m.channel & 15);
        if (m.voice && std::find(tally.voices.begin(), tally.voices.end(), m.voice) == tally.voices.end())
            tally.voices.push_back(m.voice);
        if (!keep.wants(m)) {
            ++n.by_keep;
            ++tally.by_keep;
            continue;
        }
        if (m.channel == 9 && o.drums < 0) {
            ++n.drums;
            ++tally.drums;
            continue;
        }
        const int pitch = int(m.pitch) + o.transpose;
        if (pitch < 11 || pitch > 127) {
            ++n.out_of_range;
            ++tally.outside;
            continue;
        }
        const long double on = clock.engine_ticks_exact(m.on);
        // The window is tested against the exact start, before rounding, so the grid cannot move a
        // note in or out of it. The end of the window is outside.
        if (on < win_start || on >= win_end) {
            ++n.outside;
            ++tally.outside;
            continue;
        }
        const long double off = std::min(clock.engine_ticks_exact(m.off), win_end);
        const long double rel = on - win_start;
        // The nearest grid line, counted from the window's start: on a grid of 4, a start at 9.6
        // goes to 8, an error of 1.6 ticks.
        const uint64_t start = uint64_t(std::llround(rel / (long double)grid)) * grid;
        if (start >= kMaxTicks) {
            ++n.too_late;
            ++tally.outside;
            continue;
        }
        // The end is rounded to a whole tick, not to the grid, so the start may land behind it. On
        // a grid of 4, a note 10.5..11 starts at 12 and would end at 11; the next line makes it
        // 12..13.
        uint64_t end = uint64_t(std::max(0LL, (long long)std::llround(off - win_start)));
        end = std::max(end, start + 1);
        if (end - start > kMaxDuration) {
            end = start + kMaxDuration;
            ++n.shortened;
        }
        n.worst = std::max(n.worst, std::fabs((long double)start - rel));
        // For percussion, --drums names the instrument. For other channels a map entry of 0 or
        // more overrides the GM table.
        const int bank = m.channel == 9 ? o.drums : (o.map[m.program] >= 0 ? o.map[m.program] : gm_to_bank(m.program));
        // Velocity scaled by channel volume and expression, 127 standing for full: velocity 100 at
        // volume 127 and expression 64 gives about 50.4.
        const double loud = double(m.velocity) * m.volume * m.expression / (127.0 * 127.0);
        // A score's voices are lines of their own; a MIDI channel's tracks are one.
        const VoiceKey key{m.channel, bank, m.voice ? int(m.track) : 0, m.voice};
        v.notes[key].push_back({start, end, uint8_t(pitch), loud, m.track});
        // The first note's program stays, for the name in the report. Programs that map to one
        // bank instrument, such as 24 and 25 on the nylon guitar, share a voice unless the user's
        // map parts them.
        v.program.emplace(key, m.program);
    }
    return v;
}

// Splits each voice into as many streams as it has chords sounding at once. This is where the
// streams gain the property the later stages need, chords in order of start with no overlap.
std::vector<ImportStream> chord_streams(VoiceNotes& voices)
{
    std::vector<ImportStream> streams;
    for (auto& [key, notes] : voices.notes) {
        std::vector<ImportChord> chords;
        std::vector<double> chord_loud;
        ChordTracks chord_tracks;
        voice_chords(notes, chords, chord_loud, chord_tracks);
        std::vector<size_t> order = identity(chords.size());
        // Among chords that start together the one with the highest top note comes first, and so
        // gets the lowest-numbered free stream; this helps keep a melody in one stream.
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            return chords[a].start != chords[b].start ? chords[a].start < chords[b].start
                                                      : chords[a].pitches.front() > chords[b].pitches.front();
        });
        const size_t first = streams.size();
        for (size_t i : order) {
            ImportChord& c = chords[i];
            size_t s = first;
            // The first of this voice's streams that is free at c.start. Chords 0..8, 4..6 and
            // 8..12 go to streams 1, 2 and 1: an end at 8 leaves room for a start at 8.
            while (s < streams.size() && streams[s].chords.back().end > c.start)
                ++s;
            if (s == streams.size()) {
                streams.push_back({key.channel, key.bank, voices.program[key], int(s - first) + 1, {}, 0, 0, 0});
                streams.back().part = key.part;
                streams.back().part_voice = key.voice;
            }
            ImportStream& st = streams[s];
            st.notes += uint32_t(c.pitches.size());
            // Begins as the whole chord and loses one for each note of another track; what remains
            // belongs to the track of the chord's first note.
            uint32_t own = uint32_t(c.pitches.size());
            auto o = std::lower_bound(chord_tracks.others.begin(), chord_tracks.others.end(),
                                      std::make_pair(uint32_t(i), uint16_t(0)));
            for (; o != chord_tracks.others.end() && o->first == i; ++o, --own)
                ++st.track_notes[o->second];
            if (own)
                st.track_notes[chord_tracks.first[i]] += own;
            for (uint8_t p : c.pitches)
                st.pitch_sum += p;
            st.loud_sum += chord_loud[i];
            // Last, because the move empties the pitches that the sums above read.
            st.chords.push_back(std::move(c));
        }
    }
    return streams;
}

// Merges only while there are more streams than tracks, so a song that fits keeps its voices
// apart. It can stop above the limit when nothing more fits; keep_streams then drops the rest.
void merge_streams(std::vector<ImportStream>& streams, size_t limit, std::vector<std::string>& lines)
{
    while (streams.size() > limit && merge_one(streams, lines)) {
    }
}

// Ranks the streams with the top line first, the bottom line second and the others by their notes,
// and returns the first limit of them. The others stay behind in streams for source_lines. With a
// limit of 1 only the top line is kept.
std::vector<ImportStream> keep_streams(std::vector<ImportStream>& streams, size_t limit,
                                       std::vector<std::string>& lines, uint32_t& dropped_notes, uint32_t& dropped)
{
    const size_t top = top_stream(streams);
    const size_t bottom = bottom_stream(streams, top);
    std::vector<size_t> order = identity(streams.size());
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if ((a == top) != (b == top))
            return a == top;
        if ((a == bottom) != (b == bottom))
            return a == bottom;
        return streams[a].notes > streams[b].notes;
    });
    std::vector<ImportStream> kept;
    std::vector<ImportStream> left;
    const std::string of = " of " + std::to_string(order.size());
    for (size_t k = 0; k < order.size(); ++k) {
        ImportStream& s = streams[order[k]];
        // The reason is set before the stream is moved to either list, and the rank counts from 1
        // with the top and bottom lines included.
        s.why = order[k] == top  ? "the top line"
            : order[k] == bottom ? "the bottom line"
                                 : "activity rank " + std::to_string(k + 1) + of;
        if (k < limit) {
            kept.push_back(std::move(s));
        } else {
            s.why += ", over the " + std::to_string(limit) + " kept";
            lines.push_back("dropped " + s.name() + ", " + std::to_string(s.notes)
                            + " notes: neither the top nor the bottom line, and fewer notes than the "
                            + std::to_string(limit) + " kept");
            dropped_notes += s.notes;
            ++dropped;
            left.push_back(std::move(s));
        }
    }
    streams = std::move(left);
    // Highest voice first in the table.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const ImportStream& a, const ImportStream& b) { return a.mean_pitch() > b.mean_pitch(); });
    return kept;
}

// Tracks with the same bank instrument can silence each other: a release in one ends the same
// pitch in the other. Pairs are mended in both directions and repeated until a whole round changes
// nothing, since one repair can expose another. kept must already be in table order, which decides
// whose events go first within a tick.
UnisonFixes part_unisons(std::vector<ImportStream>& kept)
{
    UnisonFixes f;
    // Each change shortens a chord or takes a note away, so this ends.
    for (bool changed = true; changed;) {
        // Below, the call stands before the || so that every pair is treated even after a change
        // has been seen.
        changed = false;
        for (size_t a = 0; a < kept.size(); ++a)
            for (size_t b = 0; b < kept.size(); ++b)
                if (a != b && kept[a].bank == kept[b].bank)
                    changed = part_pair(kept[a], kept[b], a < b, f) || changed;
    }
    for (ImportStream& s : kept) {
        uint32_t notes = 0;
        double pitches = 0;
        for (const ImportChord& c : s.chords) {
            notes += uint32_t(c.pitches.size());
            for (uint8_t p : c.pitches)
                pitches += p;
        }
        if (notes != s.notes) {
            // Scaled with the notes, so the mean loudness, and with it the track's volume, stays
            // as it was: 40 notes with a sum of 4000 become 30 with 3000.
            s.loud_sum = s.notes ? s.loud_sum * notes / s.notes : 0;
            s.notes = notes;
            s.pitch_sum = pitches;
        }
    }
    return f;
}

uint64_t fitting_length(const std::vector<ImportStream>& kept, std::string& cut)
{
    // From 1, so even streams emptied by part_unisons get a length. The last chord of a stream has
    // its latest end, because chords do not overlap.
    uint64_t length = 1;
    for (const ImportStream& s : kept)
        if (!s.chords.empty())
            length = std::max(length, s.chords.back().end);
    if (body_size(kept, length) <= kMaxSongBuffer)
        return length;
    // The largest length that fits; the size only grows with it.
    uint64_t lo = 0, hi = length;
    // Halves the gap between lo, the longest length known to fit, and hi, the shortest known not
    // to. They end side by side, and lo is the answer.
    while (hi - lo > 1) {
        const uint64_t mid = lo + (hi - lo) / 2;
        (body_size(kept, mid) <= kMaxSongBuffer ? lo : hi) = mid;
    }
    const uint64_t t = std::max<uint64_t>(lo, 1);
    // A cut text that is not empty is also the sign to report_lines that the song was shortened.
    cut = "too long for a song (" + std::to_string(body_size(kept, length)) + " bytes, a song holds "
        + std::to_string(kMaxSongBuffer) + "): cut at " + clock_text(t) + " of " + clock_text(length);
    return t;
}

// The factor that brings the track with the loudest mean note to 127 and keeps the proportions:
// means of 80 and 20 give 1.5875, and volumes of 127 and 32. Without any loudness it is 1.
double full_level(const std::vector<ImportStream>& kept)
{
    double loudest = 0;
    for (const ImportStream& s : kept)
        if (s.notes)
            loudest = std::max(loudest, s.loud_sum / s.notes);
    return loudest > 0 ? 127.0 / loudest : 1.0;
}

void write_body(const std::vector<ImportStream>& kept, uint64_t t, ImportResult& r, std::vector<std::string>& lines,
                double level)
{
    std::vector<uint8_t>& body = r.body;
    // The table comes first, zeroed, and the streams are appended behind it; bytes not set below
    // stay 0.
    body.assign(table_size(kept.size()), 0);
    for (size_t i = 0; i < kept.size(); ++i) {
        const ImportStream& s = kept[i];
        const size_t offset = body.size();
        uint32_t notes = 0;
        encode(s, t, &body, &notes);
        r.notes_kept += notes;
        // A track with notes never falls to volume 0, however soft; one without notes gets 100.
        const int volume = int(std::clamp(std::lround(s.notes ? s.loud_sum / s.notes * level : 100.0), 1L, 127L));
        // Taken only after encode, which may have moved the body's memory while appending.
        uint8_t* e = body.data() + i * kTrackEntrySize;
        // The stream's distance from the start of the body, low byte first: 0x0123 is stored as
        // 0x23, 0x01.
        e[0] = uint8_t(offset);
        e[1] = uint8_t(offset >> 8);
        e[2] = uint8_t(s.bank);
        e[4] = uint8_t(volume);
        // Inserted at place i, so the kept tracks stand in table order ahead of the merged and
        // dropped lines.
        lines.insert(lines.begin() + long(i),
                     "kept    track " + std::to_string(i + 1) + ": " + s.name() + ", " + std::to_string(notes)
                         + " notes, volume " + std::to_string(volume));
    }
    r.tracks = uint32_t(kept.size());
}

bool import_midi(const MidiSong& song, const ImportOptions& o, ImportResult& r, std::string& error)
{
    r = ImportResult{};
    KeepSet keep;
    if (!resolve_keep(song, o.keep, keep, error))
        return false;
    NoteCounts counts;
    VoiceNotes voices = quantize_notes(song, o, counts, keep);
    r.notes_read = counts.read;
    std::vector<ImportStream> streams = chord_streams(voices);
    if (streams.empty()) {
        error = "no notes to import";
        if (counts.drums)
            error += " (percussion on channel 10 is left out unless --drums N maps it)";
        return false;
    }
    LeftOut lo;
    // Between 1 and kMaxTracks whatever the option says, so at least one stream is kept and the
    // table can hold them all.
    lo.limit = size_t(std::clamp(o.tracks, 1, kMaxTracks));
    std::vector<std::string> lines;
    merge_streams(streams, lo.limit, lines);
    std::vector<ImportStream> kept = keep_streams(streams, lo.limit, lines, lo.dropped_notes, lo.dropped);
    // If --keep chose the tracks and nothing had to be dropped, the choice is the real reason, not
    // the rank keep_streams wrote.
    if (!keep.all && streams.empty())
        for (ImportStream& s : kept)
            s.why = "by --keep";
    // After keep_streams, which settles the table order, and before fitting_length and full_level,
    // which use the ends and note counts this changes.
    const UnisonFixes unisons = part_unisons(kept);
    lo.unisons = unisons.doubled;
    if (unisons.shortened)
        lines.push_back("shortened " + std::to_string(unisons.shortened)
                        + " chords by their release, which would have silenced another track's note of that pitch");
    if (unisons.delayed)
        lines.push_back("started " + std::to_string(unisons.delayed)
                        + " chords a tick late, after a one-tick chord's release of the same pitch");
    if (unisons.doubled)
        lines.push_back("left out " + std::to_string(unisons.doubled)
                        + " notes that another track of the same instrument sounds all through them");
    const uint64_t t = fitting_length(kept, r.cut);
    const double level = o.keep_volume ? 1.0 : full_level(kept);
    write_body(kept, t, r, lines, level);
    // The small margin keeps a factor of 1 with rounding noise from being reported. A factor of
    // 1.5875 is told as 4.0 dB.
    if (level > 1.0 + 1e-9) {
        char buf[120];
        std::snprintf(buf, sizeof buf,
                      "raised the level by %.1f dB, the loudest track to volume 127 (--keep-volume keeps the file's)",
                      20 * std::log10(level));
        lines.push_back(buf);
    }
    // Set before summary_line, which prints it together with the body size, tracks and notes that
    // write_body stored in r.
    r.length_ticks = t;
    r.max_onset_error_ms = double(counts.worst / kTicksPerSecond * 1000.0L);
    r.report = report_lines(std::move(lines), counts, r, std::max<uint32_t>(o.quantize, 1));
    // The source tracks go ahead of the other lines. The streams passed as dropped are those
    // keep_streams left behind.
    if (song.tracks) {
        std::vector<std::string> sources = source_lines(song, counts, kept, streams);
        r.report.insert(r.report.begin(), sources.begin(), sources.end());
    }
    r.summary = summary_line(counts, r, kept, lo);
    return true;
}

} // namespace lyrovane::music
