// libFuzzer target: any bytes as a MIDI file, read and imported with options
// taken from the first bytes. The song body that comes out must be one the
// engine plays as written: it fits the buffer, its table points inside it,
// every stream holds whole chords of 1..127 ticks and ends with STREAM_END.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/song_body.h"
#include "music/midi_import.h"
#include "music/midi_read.h"

using namespace lyrovane;
using namespace lyrovane::music;

namespace {

void check_body(const std::vector<uint8_t>& body)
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    ImportOptions o;
    o.tracks = 1 + data[0] % 6;
    o.transpose = int(data[1] % 25) - 12;
    o.quantize = 1 + data[2] % 16;
    o.drums = data[3] & 0x80 ? data[3] % 16 : -1;
    if (data[3] & 0x40)
        o.start = (data[3] & 7) * 0.5, o.length = (data[3] >> 3 & 7) * 2.0;
    MidiSong song;
    std::string error;
    if (!read_midi(data + 4, size - 4, song, error))
        return 0;
    ImportResult r;
    if (!import_midi(song, o, r, error))
        return 0;
    check_body(r.body);
    return 0;
}
