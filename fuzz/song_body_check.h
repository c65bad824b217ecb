// What every importing fuzz target asks of the song body that comes out:
// one the engine plays as written. It fits the buffer, its table points
// inside it, every stream holds whole chords of 1..127 ticks and ends with
// STREAM_END, and it has a track.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/song_body.h"

namespace lyrovane {

inline void check_body(const std::vector<uint8_t>& body)
{
    if (body.empty() || body.size() > kMaxSongBuffer)
        __builtin_trap();
    const SongBody b{body.data(), uint32_t(body.size())};
    int tracks = 0;
    for (; tracks < kMaxTracks && track_entry(b, tracks).offset; ++tracks) {
        const TrackEntry e = track_entry(b, tracks);
        if (e.channel > 15 || e.volume < 1 || e.volume > 127)
            __builtin_trap();
        uint32_t p = e.offset;
        while (b.at(p) != STREAM_END) {
            while (b.at(p) > 10 && b.at(p) < 128)
                ++p;
            if (b.at(p) != CHORD_END || b.at(p + 1) < 1 || b.at(p + 1) > 127 || p + 1 >= b.size)
                __builtin_trap();
            p += 2;
        }
        if (p >= b.size)
            __builtin_trap(); // a STREAM_END read past the body
    }
    if (tracks == 0)
        __builtin_trap();
}

} // namespace lyrovane
