#include "music/midi_import.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "engine/song_body.h"
#include "music/gm_map.h"

namespace lyrovane::music {

namespace {

constexpr long double kTicksPerSecond = 1193182.0L / 65536.0L;
constexpr uint32_t kMaxDuration = 127;
// No song body can hold more time than this: a stream of rests only.
constexpr uint64_t kMaxTicks = uint64_t(kMaxSongBuffer / 2) * kMaxDuration;

struct Note {
    uint64_t start, end;
    uint8_t pitch;
    double loudness; // velocity scaled by channel volume and expression
};

struct Chord {
    uint64_t start, end;
    std::vector<uint8_t> pitches; // highest first
};

struct Stream {
    int channel, bank, program;
    int voice; // 1.. within its channel
    std::vector<Chord> chords;
    uint32_t notes = 0;
    double pitch_sum = 0, loud_sum = 0;
    double mean_pitch() const { return notes ? pitch_sum / notes : 0; }
    std::string name() const
    {
        char buf[160];
        std::snprintf(buf, sizeof buf, "channel %d voice %d (GM %d %s -> %s, instrument %d)", channel + 1, voice,
                      program, channel == 9 ? "percussion" : gm_name(program), bank_name(bank), bank);
        return buf;
    }
};

// Chords of b fit into a: every chord of b that overlaps one of a starts and
// ends with it.
bool compatible(const Stream& a, const Stream& b)
{
    size_t i = 0;
    for (const Chord& c : b.chords) {
        while (i < a.chords.size() && a.chords[i].end <= c.start)
            ++i;
        for (size_t j = i; j < a.chords.size() && a.chords[j].start < c.end; ++j)
            if (a.chords[j].start != c.start || a.chords[j].end != c.end)
                return false;
    }
    return true;
}

void merge_into(Stream& a, const Stream& b)
{
    std::vector<Chord> out;
    out.reserve(a.chords.size() + b.chords.size());
    size_t i = 0, j = 0;
    while (i < a.chords.size() || j < b.chords.size()) {
        if (j == b.chords.size() || (i < a.chords.size() && a.chords[i].start < b.chords[j].start)) {
            out.push_back(std::move(a.chords[i++]));
        } else if (i == a.chords.size() || b.chords[j].start < a.chords[i].start) {
            out.push_back(b.chords[j++]);
        } else {
            Chord c = std::move(a.chords[i++]);
            for (uint8_t p : b.chords[j].pitches)
                if (std::find(c.pitches.begin(), c.pitches.end(), p) == c.pitches.end())
                    c.pitches.push_back(p);
            std::sort(c.pitches.rbegin(), c.pitches.rend());
            ++j;
            out.push_back(std::move(c));
        }
    }
    a.chords = std::move(out);
    a.notes = 0;
    for (const Chord& c : a.chords)
        a.notes += uint32_t(c.pitches.size());
    a.pitch_sum += b.pitch_sum;
    a.loud_sum += b.loud_sum;
}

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
size_t encode(const Stream& s, uint64_t t, std::vector<uint8_t>* out, uint32_t* notes = nullptr)
{
    size_t size = 0;
    uint64_t now = 0;
    for (const Chord& c : s.chords) {
        if (c.start >= t)
            break;
        put_rests(out, size, c.start - now);
        const uint64_t d = std::min(c.end, t) - c.start;
        if (out) {
            out->insert(out->end(), c.pitches.begin(), c.pitches.end());
            out->push_back(CHORD_END);
            out->push_back(uint8_t(d));
        }
        if (notes)
            *notes += uint32_t(c.pitches.size());
        size += c.pitches.size() + 2;
        now = c.start + d;
    }
    put_rests(out, size, t - now);
    if (out)
        out->push_back(STREAM_END);
    return size + 1;
}

size_t table_size(size_t n)
{
    return kTrackEntrySize * std::min<size_t>(n + 1, kMaxTracks);
}

size_t body_size(const std::vector<Stream>& kept, uint64_t t)
{
    size_t n = table_size(kept.size());
    for (const Stream& s : kept)
        n += encode(s, t, nullptr);
    return n;
}

std::string clock_text(uint64_t ticks)
{
    const double s = double(ticks) / double(kTicksPerSecond);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d:%04.1f", int(s / 60), s - 60 * int(s / 60));
    return buf;
}

} // namespace

bool import_midi(const MidiSong& song, const ImportOptions& o, ImportResult& r, std::string& error)
{
    r = ImportResult{};
    const MidiClock clock(song);
    const long double win_start = (long double)o.start * kTicksPerSecond;
    const long double win_end = o.length >= 0 ? win_start + (long double)o.length * kTicksPerSecond : 1e30L;
    const uint64_t grid = std::max<uint32_t>(o.quantize, 1);
    uint32_t drums = 0, out_of_range = 0, outside = 0, shortened = 0, too_late = 0;
    long double worst = 0;

    std::map<std::pair<int, int>, std::vector<Note>> by_voice; // (channel, bank)
    std::map<std::pair<int, int>, int> program_of;
    for (const MidiNote& m : song.notes) {
        ++r.notes_read;
        if (m.channel == 9 && o.drums < 0) {
            ++drums;
            continue;
        }
        const int pitch = int(m.pitch) + o.transpose;
        if (pitch < 11 || pitch > 127) {
            ++out_of_range;
            continue;
        }
        const long double on = clock.engine_ticks_exact(m.on);
        if (on < win_start || on >= win_end) {
            ++outside;
            continue;
        }
        const long double off = std::min(clock.engine_ticks_exact(m.off), win_end);
        const long double rel = on - win_start;
        // Absolute times are rounded, never the lengths, so nothing drifts.
        const uint64_t start = uint64_t(std::llround(rel / (long double)grid)) * grid;
        if (start >= kMaxTicks) {
            ++too_late;
            continue;
        }
        uint64_t end = uint64_t(std::max(0LL, (long long)std::llround(off - win_start)));
        end = std::max(end, start + 1);
        if (end - start > kMaxDuration) {
            end = start + kMaxDuration;
            ++shortened;
        }
        worst = std::max(worst, std::fabs((long double)start - rel));
        const int bank = m.channel == 9 ? o.drums : (o.map[m.program] >= 0 ? o.map[m.program] : gm_to_bank(m.program));
        const double loud = double(m.velocity) * m.volume * m.expression / (127.0 * 127.0);
        by_voice[{m.channel, bank}].push_back({start, end, uint8_t(pitch), loud});
        program_of.emplace(std::make_pair(int(m.channel), bank), m.program);
    }

    // Chord streams: notes of one channel and instrument that start and end
    // together are a chord; a chord overlapping another goes to another stream.
    std::vector<Stream> streams;
    for (auto& [key, notes] : by_voice) {
        std::sort(notes.begin(), notes.end(), [](const Note& a, const Note& b) {
            return a.start != b.start ? a.start < b.start : a.end != b.end ? a.end < b.end : a.pitch > b.pitch;
        });
        std::vector<Chord> chords;
        std::vector<double> chord_loud;
        for (const Note& n : notes) {
            if (chords.empty() || chords.back().start != n.start || chords.back().end != n.end) {
                chords.push_back({n.start, n.end, {}});
                chord_loud.push_back(0);
            }
            Chord& c = chords.back();
            if (std::find(c.pitches.begin(), c.pitches.end(), n.pitch) == c.pitches.end()) {
                c.pitches.push_back(n.pitch);
                chord_loud.back() += n.loudness;
            }
        }
        std::vector<size_t> order(chords.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            return chords[a].start != chords[b].start ? chords[a].start < chords[b].start
                                                      : chords[a].pitches.front() > chords[b].pitches.front();
        });
        const size_t first = streams.size();
        for (size_t i : order) {
            Chord& c = chords[i];
            size_t s = first;
            while (s < streams.size() && streams[s].chords.back().end > c.start)
                ++s;
            if (s == streams.size())
                streams.push_back({key.first, key.second, program_of[key], int(s - first) + 1, {}, 0, 0, 0});
            Stream& st = streams[s];
            st.notes += uint32_t(c.pitches.size());
            for (uint8_t p : c.pitches)
                st.pitch_sum += p;
            st.loud_sum += chord_loud[i];
            st.chords.push_back(std::move(c));
        }
    }
    if (streams.empty()) {
        error = "no notes to import";
        if (drums)
            error += " (percussion on channel 10 is left out unless --drums N maps it)";
        return false;
    }

    const size_t limit = size_t(std::clamp(o.tracks, 1, kMaxTracks));
    std::vector<std::string> lines;
    // Merge streams of one instrument whose chords fit together, smallest
    // first, while there are more than can be kept.
    bool merged = true;
    while (streams.size() > limit && merged) {
        merged = false;
        std::vector<size_t> by_size(streams.size());
        for (size_t i = 0; i < by_size.size(); ++i)
            by_size[i] = i;
        std::stable_sort(by_size.begin(), by_size.end(),
                         [&](size_t a, size_t b) { return streams[a].notes < streams[b].notes; });
        for (size_t bi = 0; bi < by_size.size() && !merged; ++bi) {
            const size_t b = by_size[bi];
            for (size_t ai = by_size.size(); ai-- > 0 && !merged;) {
                const size_t a = by_size[ai];
                if (a == b || streams[a].bank != streams[b].bank || !compatible(streams[a], streams[b]))
                    continue;
                lines.push_back("merged  " + streams[b].name() + ", " + std::to_string(streams[b].notes)
                                + " notes, into " + streams[a].name());
                merge_into(streams[a], streams[b]);
                streams.erase(streams.begin() + long(b));
                merged = true;
            }
        }
    }
    // Keep the highest voice (of those that carry a real share of the
    // notes), then the ones with the most notes.
    std::vector<Stream> kept;
    uint32_t dropped_notes = 0, dropped = 0;
    {
        uint32_t most = 0;
        for (const Stream& s : streams)
            most = std::max(most, s.notes);
        size_t top = 0;
        for (size_t i = 0; i < streams.size(); ++i)
            if (streams[i].notes * 4 >= most
                && (streams[top].notes * 4 < most || streams[i].mean_pitch() > streams[top].mean_pitch()))
                top = i;
        std::vector<size_t> order(streams.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            if ((a == top) != (b == top))
                return a == top;
            return streams[a].notes > streams[b].notes;
        });
        for (size_t k = 0; k < order.size(); ++k) {
            Stream& s = streams[order[k]];
            if (k < limit) {
                kept.push_back(std::move(s));
            } else {
                lines.push_back("dropped " + s.name() + ", " + std::to_string(s.notes) + " notes");
                dropped_notes += s.notes;
                ++dropped;
            }
        }
    }
    // Highest voice first in the table.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const Stream& a, const Stream& b) { return a.mean_pitch() > b.mean_pitch(); });

    uint64_t length = 1;
    for (const Stream& s : kept)
        length = std::max(length, s.chords.back().end);
    uint64_t t = length;
    if (body_size(kept, t) > kMaxSongBuffer) {
        // The largest length that fits; the size only grows with it.
        uint64_t lo = 0, hi = length;
        while (hi - lo > 1) {
            const uint64_t mid = lo + (hi - lo) / 2;
            (body_size(kept, mid) <= kMaxSongBuffer ? lo : hi) = mid;
        }
        t = std::max<uint64_t>(lo, 1);
        r.cut = "too long for a song (" + std::to_string(body_size(kept, length)) + " bytes, a song holds "
            + std::to_string(kMaxSongBuffer) + "): cut at " + clock_text(t) + " of " + clock_text(length);
    }

    // The body: the table, then the streams one after another.
    std::vector<uint8_t>& body = r.body;
    body.assign(table_size(kept.size()), 0);
    for (size_t i = 0; i < kept.size(); ++i) {
        const Stream& s = kept[i];
        const size_t offset = body.size();
        uint32_t notes = 0;
        encode(s, t, &body, &notes);
        r.notes_kept += notes;
        const int volume = int(std::clamp(std::lround(s.notes ? s.loud_sum / s.notes : 100.0), 1L, 127L));
        uint8_t* e = body.data() + i * kTrackEntrySize;
        e[0] = uint8_t(offset);
        e[1] = uint8_t(offset >> 8);
        e[2] = uint8_t(s.bank);
        e[4] = uint8_t(volume);
        lines.insert(lines.begin() + long(i),
                     "kept    track " + std::to_string(i + 1) + ": " + s.name() + ", " + std::to_string(notes)
                         + " notes, volume " + std::to_string(volume));
    }
    r.tracks = uint32_t(kept.size());
    r.length_ticks = t;
    r.max_onset_error_ms = double(worst / kTicksPerSecond * 1000.0L);

    auto count = [&](uint32_t n, const char* what) {
        if (n)
            lines.push_back("left out " + std::to_string(n) + " " + what);
    };
    count(drums, "percussion notes (channel 10; --drums N maps them)");
    count(out_of_range, "notes outside pitches 11..127");
    count(outside, "notes outside --start/--length");
    count(too_late, "notes later than any song can reach");
    if (shortened)
        lines.push_back("shortened " + std::to_string(shortened) + " notes longer than 127 ticks (7 s)");
    if (!r.cut.empty())
        lines.push_back(r.cut);
    char buf[160];
    std::snprintf(buf, sizeof buf, "largest timing error: %.1f ms (%.2f ticks) on a note start, against a %u-tick grid",
                  r.max_onset_error_ms, double(worst), unsigned(grid));
    lines.push_back(buf);
    r.report = std::move(lines);

    std::snprintf(buf, sizeof buf, "%u track%s, %u of %u notes, %s, %zu bytes", r.tracks, r.tracks == 1 ? "" : "s",
                  r.notes_kept, r.notes_read, clock_text(t).c_str(), body.size());
    r.summary = buf;
    std::string left;
    auto add = [&](uint32_t n, const std::string& what) {
        if (n)
            left += (left.empty() ? "" : ", ") + std::to_string(n) + " " + what;
    };
    add(drums, "percussion notes");
    add(dropped_notes,
        "notes of " + std::to_string(dropped) + (dropped == 1 ? " stream" : " streams") + " over the "
            + std::to_string(limit) + " kept");
    add(out_of_range + outside + too_late, "notes out of range or window");
    uint32_t in_kept = 0;
    for (const Stream& s : kept)
        in_kept += s.notes;
    add(in_kept - r.notes_kept, "notes after the cut");
    const uint32_t accounted =
        r.notes_kept + (in_kept - r.notes_kept) + drums + dropped_notes + out_of_range + outside + too_late;
    add(r.notes_read > accounted ? r.notes_read - accounted : 0, "doubled notes (one pitch twice in a chord)");
    if (!left.empty())
        r.summary += "; left out: " + left;
    return true;
}

} // namespace lyrovane::music
