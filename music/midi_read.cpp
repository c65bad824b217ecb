#include "music/midi_read.h"

#include <algorithm>
#include <cstring>

namespace lyrovane::music {

namespace {

uint32_t be32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
uint16_t be16(const uint8_t* p)
{
    return uint16_t(p[0] << 8 | p[1]);
}

struct Cursor {
    const uint8_t* p;
    const uint8_t* end;
    bool has(size_t n) const { return size_t(end - p) >= n; }
    // A variable-length quantity of at most four bytes.
    bool vlq(uint32_t& v)
    {
        v = 0;
        for (int i = 0; i < 4; ++i) {
            if (p >= end)
                return false;
            const uint8_t b = *p++;
            v = (v << 7) | (b & 0x7F);
            if (!(b & 0x80))
                return true;
        }
        return false;
    }
};

struct ChannelState {
    uint8_t program = 0;
    uint8_t volume = 100;
    uint8_t expression = 127;
};

} // namespace

bool read_midi(const uint8_t* data, size_t size, MidiSong& song, std::string& error)
{
    song = MidiSong{};
    if (size < 14 || std::memcmp(data, "MThd", 4) != 0) {
        error = "not a MIDI file (no MThd header)";
        return false;
    }
    const uint32_t hlen = be32(data + 4);
    if (hlen < 6 || hlen > size - 8) {
        error = "not a MIDI file (bad header length)";
        return false;
    }
    song.format = be16(data + 8);
    const uint16_t div = be16(data + 12);
    if (song.format > 1) {
        error = "MIDI format " + std::to_string(song.format) + " is not read (only types 0 and 1)";
        return false;
    }
    if (div & 0x8000) {
        const int fps = -int8_t(div >> 8);
        const uint32_t tpf = div & 0xFF;
        if ((fps != 24 && fps != 25 && fps != 29 && fps != 30) || tpf == 0) {
            error = "bad SMPTE time division";
            return false;
        }
        song.smpte = true;
        song.division = tpf;
        song.smpte_num = fps == 29 ? 30000ull * tpf : uint64_t(fps) * tpf;
        song.smpte_den = fps == 29 ? 1001 : 1;
    } else {
        if (div == 0) {
            error = "zero time division";
            return false;
        }
        song.division = div;
    }

    std::vector<MidiTempo> tempos;
    const uint8_t* p = data + 8 + hlen;
    const uint8_t* const end = data + size;
    uint32_t track = 0;
    // Notes now sounding, by channel and pitch: indices into song.notes, the
    // oldest first (a note-off ends the oldest).
    struct Open {
        std::vector<uint32_t> v;
        size_t head = 0;
    };
    std::vector<Open> open(16 * 128);
    while (size_t(end - p) >= 8) {
        const uint32_t len = be32(p + 4);
        const bool is_track = std::memcmp(p, "MTrk", 4) == 0;
        if (len > size_t(end - p) - 8) {
            error = is_track ? "truncated track " + std::to_string(track + 1) : "truncated chunk";
            return false;
        }
        Cursor c{p + 8, p + 8 + len};
        p += 8 + size_t(len);
        if (!is_track)
            continue; // an unknown chunk is stepped over
        if (++track > kMaxMidiTracks) {
            error = "too many tracks";
            return false;
        }
        ChannelState ch[16];
        uint64_t now = 0;
        uint8_t status = 0;
        const std::string where = " in track " + std::to_string(track);
        bool ended = false;
        while (c.p < c.end && !ended) {
            uint32_t delta;
            if (!c.vlq(delta)) {
                error = "bad or truncated delta time" + where;
                return false;
            }
            now += delta;
            if (!c.has(1)) {
                error = "truncated event" + where;
                return false;
            }
            uint8_t b = *c.p;
            if (b & 0x80) {
                ++c.p;
                if (b < 0xF0)
                    status = b;
                else if (b <= 0xF7)
                    status = 0; // system messages cancel running status
            } else {
                if (!status) {
                    error = "running status without a status byte" + where;
                    return false;
                }
                b = status;
            }
            if (b == 0xFF) {
                if (!c.has(1)) {
                    error = "truncated meta event" + where;
                    return false;
                }
                const uint8_t type = *c.p++;
                uint32_t mlen;
                if (!c.vlq(mlen) || !c.has(mlen)) {
                    error = "meta event longer than its track" + where;
                    return false;
                }
                if (type == 0x51 && mlen == 3) {
                    const uint32_t us = uint32_t(c.p[0]) << 16 | uint32_t(c.p[1]) << 8 | c.p[2];
                    if (us > 0)
                        tempos.push_back({now, us});
                } else if (type == 0x2F) {
                    ended = true;
                } else {
                    ++song.skipped_events;
                }
                c.p += mlen;
                continue;
            }
            if (b == 0xF0 || b == 0xF7) {
                uint32_t slen;
                if (!c.vlq(slen) || !c.has(slen)) {
                    error = "system exclusive event longer than its track" + where;
                    return false;
                }
                c.p += slen;
                ++song.skipped_events;
                continue;
            }
            if (b >= 0xF0) {
                // System common or real-time bytes have no place in a file;
                // step over their data bytes as the status says.
                const int n = b == 0xF2 ? 2 : (b == 0xF1 || b == 0xF3) ? 1 : 0;
                if (!c.has(size_t(n))) {
                    error = "truncated event" + where;
                    return false;
                }
                c.p += n;
                ++song.skipped_events;
                continue;
            }
            const uint8_t kind = b & 0xF0, chan = b & 0x0F;
            const int n = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
            if (!c.has(size_t(n))) {
                error = "truncated event" + where;
                return false;
            }
            const uint8_t d1 = c.p[0], d2 = n == 2 ? c.p[1] : 0;
            c.p += n;
            if ((d1 | d2) & 0x80) {
                error = "data byte above 127" + where;
                return false;
            }
            song.last_tick = std::max(song.last_tick, now);
            if (kind == 0x90 && d2 > 0) {
                if (song.notes.size() >= kMaxMidiNotes) {
                    error = "more than " + std::to_string(kMaxMidiNotes) + " notes";
                    return false;
                }
                MidiNote m;
                m.on = m.off = now;
                m.channel = chan;
                m.pitch = d1;
                m.velocity = d2;
                m.program = ch[chan].program;
                m.volume = ch[chan].volume;
                m.expression = ch[chan].expression;
                open[chan * 128u + d1].v.push_back(uint32_t(song.notes.size()));
                song.notes.push_back(m);
            } else if (kind == 0x80 || kind == 0x90) {
                Open& o = open[chan * 128u + d1];
                if (o.head < o.v.size()) {
                    song.notes[o.v[o.head++]].off = now;
                    if (o.head == o.v.size()) {
                        o.v.clear();
                        o.head = 0;
                    }
                }
            } else if (kind == 0xC0) {
                ch[chan].program = d1;
            } else if (kind == 0xB0 && d1 == 7) {
                ch[chan].volume = d2;
            } else if (kind == 0xB0 && d1 == 11) {
                ch[chan].expression = d2;
            } else {
                ++song.skipped_events;
            }
        }
        song.last_tick = std::max(song.last_tick, now);
        // Notes a track leaves sounding end with it.
        for (Open& o : open) {
            for (size_t i = o.head; i < o.v.size(); ++i)
                song.notes[o.v[i]].off = now;
            o.v.clear();
            o.head = 0;
        }
    }
    if (track == 0) {
        error = "no track in the MIDI file";
        return false;
    }
    song.tracks = track;
    std::stable_sort(tempos.begin(), tempos.end(),
                     [](const MidiTempo& a, const MidiTempo& b) { return a.tick < b.tick; });
    if (tempos.empty() || tempos.front().tick != 0)
        tempos.insert(tempos.begin(), {0, 500000});
    song.tempos = std::move(tempos);
    std::stable_sort(song.notes.begin(), song.notes.end(),
                     [](const MidiNote& a, const MidiNote& b) { return a.on < b.on; });
    return true;
}

MidiClock::MidiClock(const MidiSong& song)
{
    // engine ticks = seconds * 1193182 / 65536.
    if (song.smpte) {
        // seconds = t * den / num
        den_ = static_cast<unsigned __int128>(song.smpte_num) * 65536;
        segments_.push_back({0, 0, static_cast<unsigned __int128>(song.smpte_den) * 1193182});
        return;
    }
    // seconds = sum(dt * us) / (division * 1e6)
    den_ = static_cast<unsigned __int128>(song.division) * 1000000u * 65536u;
    unsigned __int128 base = 0;
    uint64_t at = 0;
    unsigned __int128 rate = 0;
    for (const MidiTempo& t : song.tempos) {
        if (!segments_.empty())
            base += static_cast<unsigned __int128>(t.tick - at) * rate;
        rate = static_cast<unsigned __int128>(t.us_per_quarter) * 1193182u;
        at = t.tick;
        if (!segments_.empty() && segments_.back().tick == t.tick)
            segments_.back().rate = rate; // the last of several at one tick wins
        else
            segments_.push_back({at, base, rate});
    }
}

unsigned __int128 MidiClock::units(uint64_t t) const
{
    auto it = std::upper_bound(segments_.begin(), segments_.end(), t,
                               [](uint64_t v, const Segment& s) { return v < s.tick; });
    const Segment& s = *(it - 1);
    return s.base + static_cast<unsigned __int128>(t - s.tick) * s.rate;
}

uint64_t MidiClock::engine_ticks(uint64_t t) const
{
    const unsigned __int128 u = units(t);
    return uint64_t((u + den_ / 2) / den_);
}

long double MidiClock::engine_ticks_exact(uint64_t t) const
{
    const unsigned __int128 u = units(t);
    const unsigned __int128 whole = u / den_;
    return (long double)(uint64_t(whole)) + (long double)(uint64_t(u % den_)) / (long double)den_;
}

} // namespace lyrovane::music
