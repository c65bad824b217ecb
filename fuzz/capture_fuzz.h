// What the capture targets share: the input read as one format, its notes
// imported with options from the first bytes. The body must be one the
// engine plays as written, every note's instrument one of the bank's
// sixteen, and no instrument without a note.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/song_body.h"
#include "music/capture/capture_import.h"
#include "music/capture/capture_read.h"

namespace lyrovane::capture {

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
            __builtin_trap();
    }
    if (tracks == 0)
        __builtin_trap();
}

inline int fuzz_capture(Format as, const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    music::ImportOptions o;
    o.tracks = 1 + data[0] % 6;
    o.quantize = 1 + data[1] % 4;
    const uint32_t imf_rate = data[1] & 0x80 ? 700 : kImfRate;
    NoteCollector notes;
    CaptureInfo info;
    std::string error;
    if (!read_capture(data + 2, size - 2, imf_rate, notes, info, error, as)) {
        if (error.empty() || error.find('\n') != std::string::npos)
            __builtin_trap();
        return 0;
    }
    if (info.end > uint64_t(kMaxCaptureSeconds) * info.rate)
        __builtin_trap();
    CaptureResult r;
    if (!import_capture(info, notes, o, r, error))
        return 0;
    check_body(r.song.body);
    for (size_t k = 0; k < r.instruments.size(); ++k) {
        const Instrument& ins = r.instruments[k];
        if (ins.slot < 0 || ins.slot > 15 || (k < 16 && ins.slot != int(k)) || ins.notes == 0)
            __builtin_trap();
        if ((ins.regs[8] | ins.regs[9]) > 3 || ins.regs[10] > 15)
            __builtin_trap(); // OPL3-only bits reached an SBI
    }
    return 0;
}

} // namespace lyrovane::capture
