// Helpers shared by the benchmark programs: loading a song file, reading a VGM
// register stream back as timed writes, recording the writes of a render.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/song_body.h"
#include "bench/floor/bare_core.h"
#include "files/checked_file.h"
#include "host/card/opl_write_sink.h"
#include "base/mul_div.h"

namespace lyrovane::bench {

// A .SYP file's body, kept in `storage`. False (with a message) when unreadable.
inline bool load_song_file(const std::string& path, std::vector<uint8_t>& storage, SongBody& body)
{
    storage.assign(kSongHeaderSize + kMaxSongBuffer, 0);
    size_t got = 0;
    if (read_whole_file(path, storage.data(), storage.size(), got) != ReadStatus::ok || got < kSongHeaderSize
        || !has_song_magic(storage.data(), got)) {
        std::fprintf(stderr, "%s: not a readable song file\n", path.c_str());
        return false;
    }
    body = {storage.data() + kSongHeaderSize, uint32_t(got - kSongHeaderSize)};
    return true;
}

// A VGM register stream at its own 44100 Hz timing.
struct VgmStream {
    struct Write {
        uint64_t at44; // position in 44100 Hz samples
        uint8_t reg;
        uint8_t value;
    };
    std::vector<Write> writes;
    uint64_t total44 = 0; // the data's length in 44100 Hz samples

    // Writes and the length at another rate: a write lands on the first
    // sample at or after its time, as in the renderer.
    std::vector<BareWrite> at_rate(uint32_t rate) const
    {
        std::vector<BareWrite> out;
        out.reserve(writes.size());
        for (const Write& w : writes)
            out.push_back({(w.at44 * rate + 44099) / 44100, w.reg, w.value});
        return out;
    }
    uint64_t total_at_rate(uint32_t rate) const { return (total44 * rate + 44099) / 44100; }
};

// Parses YM3812 writes (0x5A) and waits (0x61 nn nn, 0x62, 0x63, 0x7n) up to
// 0x66. False for anything else.
inline bool read_vgm(const std::string& path, VgmStream& out)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    std::vector<uint8_t> d;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        d.insert(d.end(), buf, buf + n);
    std::fclose(f);
    if (d.size() < 0x40 || d[0] != 'V' || d[1] != 'g' || d[2] != 'm' || d[3] != ' ')
        return false;
    auto le32 = [&](size_t at) {
        return uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 | uint32_t(d[at + 3]) << 24;
    };
    size_t i = 0x34 + le32(0x34);
    uint64_t pos = 0;
    out = {};
    while (i < d.size()) {
        const uint8_t c = d[i];
        if (c == 0x5A && i + 2 < d.size()) {
            out.writes.push_back({pos, d[i + 1], d[i + 2]});
            i += 3;
        } else if (c == 0x61 && i + 2 < d.size()) {
            pos += uint32_t(d[i + 1]) | uint32_t(d[i + 2]) << 8;
            i += 3;
        } else if (c == 0x62) {
            pos += 735;
            ++i;
        } else if (c == 0x63) {
            pos += 882;
            ++i;
        } else if ((c & 0xF0) == 0x70) {
            pos += (c & 0x0F) + 1u;
            ++i;
        } else if (c == 0x66) {
            out.total44 = pos;
            return true;
        } else {
            return false;
        }
    }
    return false;
}

// Keeps every register write of a render with the sample it falls on.
class WriteRecorder : public OplWriteSink {
public:
    explicit WriteRecorder(uint32_t rate) : rate_(rate) {}
    void opl_write(uint64_t time_ns, uint8_t reg, uint8_t value) override
    {
        writes.push_back({mul_div_ceil(time_ns, rate_, 1000000000u), reg, value});
        ++count;
    }
    std::vector<BareWrite> writes;
    uint64_t count = 0;

private:
    uint32_t rate_;
};

} // namespace lyrovane::bench
