// What the capture targets share: the input read as one format, its notes
// imported with options from the first bytes. The body must be one the
// engine plays as written, every note's instrument one of the bank's
// sixteen, and no instrument without a note.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/song_body.h"
#include "fuzz/song_body_check.h"
#include "music/capture/capture_import.h"
#include "music/capture/capture_read.h"

namespace lyrovane::capture {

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
