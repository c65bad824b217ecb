// libFuzzer target: any bytes as a MIDI file, read and imported with options
// taken from the first bytes. The song body that comes out must be one the
// engine plays as written: it fits the buffer, its table points inside it,
// every stream holds whole chords of 1..127 ticks and ends with STREAM_END.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/song_body.h"
#include "fuzz/song_body_check.h"
#include "music/midi_import.h"
#include "music/midi_read.h"

using namespace lyrovane;
using namespace lyrovane::music;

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
