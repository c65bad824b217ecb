/*
 * Turns the byte streams of a song body into notation parts. song_parts walks the track table up
 * to its first entry without an offset and, for each track, has stream_items decode the chords up
 * to the song's end and song_measures cut them into bars. The items of a stream add up to end
 * ticks, a rest filling what is left, so the parts stay level with each other.
 */
#include "music/song_score.h"

#include <algorithm>

#include "music/gm_map.h"

namespace lyrovane::music {

std::vector<ExportItem> stream_items(const SongBody& body, uint32_t offset, uint64_t end)
{
    std::vector<ExportItem> out;
    uint64_t now = 0;
    uint32_t p = offset;
    bool any = false; // a chord since the stream's start: else it plays nothing
    while (now < end) {
        if (body.at(p) == STREAM_END) {
            // Starting a stream without a chord again would loop here for good, so its whole time
            // is left to the closing rest.
            if (!any)
                break;
            p = offset, any = false;
            continue;
        }
        ExportItem it{true, {}, 0};
        for (; body.at(p) > CHORD_END; ++p)
            it.pitches.push_back(body.at(p));
        if (body.at(p) != CHORD_END)
            break;
        it.rest = it.pitches.empty();
        // Cut at end: a chord of 16 ticks starting at 90 of 100 is kept for 10.
        it.duration = uint32_t(std::min<uint64_t>(uint32_t(chord_ticks(body.at(p + 1))), end - now));
        p += 2;
        now += it.duration;
        any = true;
        out.push_back(std::move(it));
    }
    if (now < end)
        out.push_back({true, {}, uint32_t(end - now)});
    return out;
}

std::vector<ExportMeasure> song_measures(const std::vector<ExportItem>& items)
{
    std::vector<ExportMeasure> out(1);
    uint32_t in_bar = 0;
    for (const ExportItem& whole : items) {
        uint32_t left = whole.duration;
        while (left > 0) {
            if (in_bar == kSongBar) {
                out.emplace_back();
                out.back().tied_in = out[out.size() - 2].items.back().tie_next;
                in_bar = 0;
            }
            ExportItem it = whole;
            // An item of 40 ticks starting 24 into a bar gives 8, tied, then 32 that fill the next
            // bar.
            it.duration = std::min(left, kSongBar - in_bar);
            left -= it.duration;
            it.tie_next = !it.rest && left > 0;
            in_bar += it.duration;
            out.back().items.push_back(std::move(it));
        }
    }
    return out;
}

std::vector<ExportPart> song_parts(const SongBody& body, uint64_t end)
{
    std::vector<ExportPart> parts;
    bool used[16] = {};
    for (int i = 0; i < kMaxTracks && track_entry(body, i).offset; ++i)
        used[track_entry(body, i).channel & 15] = true;
    int free9 = 9;
    // Searched from 15 down, and just when channel 9 is in use; with all 16 taken, free9 stays 9.
    for (int c = 15; c >= 0 && used[9]; --c)
        if (c != 9 && !used[c]) {
            free9 = c;
            break;
        }
    for (int i = 0; i < kMaxTracks; ++i) {
        const TrackEntry e = track_entry(body, i);
        if (!e.offset)
            break;
        const int ch = e.channel & 15;
        ExportPart p;
        p.name = bank_name(uint8_t(ch));
        p.instrument = p.name;
        p.channel = ch == 9 ? free9 : ch;
        p.program = bank_to_gm(uint8_t(ch));
        p.measures = song_measures(stream_items(body, e.offset, end));
        parts.push_back(std::move(p));
    }
    return parts;
}

} // namespace lyrovane::music
