/*
 * Parses the bytes of a MIDI file into a MidiSong and converts its ticks to engine ticks.
 * read_midi checks the header, then hands each track chunk to one MidiTrackReader, which appends
 * notes to the song and tempo changes to a list shared by the tracks. Both lists are sorted only
 * after the last track, because the reader refers to notes by index until then. MidiClock comes
 * last: it relies on the tempos being sorted with the first at tick 0.
 */
#include "music/midi_read.h"

#include <algorithm>
#include <cstring>
#include "base/pit.h"

namespace lyrovane::music {

namespace {

uint32_t be32(const uint8_t* p)
{
    // The casts come before the shifts so that a top byte of 0x80 or more does not shift into an
    // int's sign bit.
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
uint16_t be16(const uint8_t* p)
{
    return uint16_t(p[0] << 8 | p[1]);
}

} // namespace

// Each byte gives seven bits, high group first, and a set high bit means another follows: 81 48
// gives (1 << 7) | 0x48 = 200. Four bytes make 28 bits, so v cannot overflow. Fails when the data
// ends early or the fourth byte still asks for more.
bool MidiCursor::vlq(uint32_t& v)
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

bool read_midi_header(const uint8_t* data, size_t size, MidiSong& song, uint32_t& header_len, std::string& error)
{
    // The size test comes first, so the compare and the fixed reads up to byte 13 stay inside the
    // data.
    if (size < 14 || std::memcmp(data, "MThd", 4) != 0) {
        error = "not a MIDI file (no MThd header)";
        return false;
    }
    header_len = be32(data + 4);
    // size is at least 14 here, so size - 8 cannot wrap. A header longer than six bytes is
    // accepted, and read_midi steps over the extra.
    if (header_len < 6 || header_len > size - 8) {
        error = "not a MIDI file (bad header length)";
        return false;
    }
    song.format = be16(data + 8);
    const uint16_t div = be16(data + 12);
    if (song.format > 1) {
        error = "MIDI format " + std::to_string(song.format) + " is not read (only types 0 and 1)";
        return false;
    }
    // With the top bit set, the high byte is a negated frame rate and the low byte the ticks per
    // frame: 0xE728 is 25 frames of 40 ticks, or 1000 ticks a second.
    if (div & 0x8000) {
        const int fps = -int8_t(div >> 8);
        const uint32_t tpf = div & 0xFF;
        if ((fps != 24 && fps != 25 && fps != 29 && fps != 30) || tpf == 0) {
            error = "bad SMPTE time division";
            return false;
        }
        song.smpte = true;
        song.division = tpf;
        // 29 stands for 30000/1001 frames a second, kept as a fraction so that long times do not
        // drift.
        song.smpte_num = fps == 29 ? 30000ull * tpf : uint64_t(fps) * tpf;
        song.smpte_den = fps == 29 ? 1001 : 1;
        return true;
    }
    if (div == 0) {
        error = "zero time division";
        return false;
    }
    song.division = div;
    return true;
}

// One queue for each channel and pitch, found at chan * 128 + pitch. The song and tempo list are
// held by reference and must outlive the reader.
MidiTrackReader::MidiTrackReader(MidiSong& song, std::vector<MidiTempo>& tempos)
    : song_(song), tempos_(tempos), sounding_(16 * 128)
{
}

// Adding a name for each track keeps track n's name at index n - 1. Programs, controllers and
// running status start afresh, so nothing set in one track reaches the next.
void MidiTrackReader::begin_track()
{
    ++track_;
    song_.track_names.emplace_back();
    for (ChannelState& c : ch_)
        c = ChannelState{};
    now_ = 0;
    status_ = 0;
    ended_ = false;
}

// Stops at an end-of-track event or when the bytes run out, whichever is first, so that event is
// not required. On failure end_track is not run and the song stays partly filled.
bool MidiTrackReader::read_track(MidiCursor c, std::string& error)
{
    begin_track();
    while (c.p < c.end && !ended_)
        if (!read_event(c, error))
            return false;
    end_track();
    return true;
}

void MidiTrackReader::end_track()
{
    song_.last_tick = std::max(song_.last_tick, now_);
    // Notes a track leaves sounding end with it.
    for (Sounding& o : sounding_) {
        // Entries before head already have their note-off.
        for (size_t i = o.head; i < o.v.size(); ++i)
            song_.notes[o.v[i]].off = now_;
        o.v.clear();
        o.head = 0;
    }
}

bool MidiTrackReader::read_event(MidiCursor& c, std::string& error)
{
    uint32_t delta;
    if (!c.vlq(delta)) {
        error = "bad or truncated delta time" + where();
        return false;
    }
    now_ += delta;
    if (!c.has(1)) {
        error = "truncated event" + where();
        return false;
    }
    // Only looked at here: under running status this is the first data byte and must stay for
    // read_channel.
    uint8_t b = *c.p;
    if (b & 0x80) {
        ++c.p;
        // Bytes from F8 up, meta events included, leave the running status as it was. Zero can
        // mean "none" because a stored status has its high bit set.
        if (b < 0xF0)
            status_ = b;
        else if (b <= 0xF7)
            status_ = 0; // system messages cancel running status
    } else {
        if (!status_) {
            error = "running status without a status byte" + where();
            return false;
        }
        b = status_;
    }
    if (b == 0xFF)
        return read_meta(c, error);
    if (b == 0xF0 || b == 0xF7)
        return read_sysex(c, error);
    if (b >= 0xF0)
        return read_system(b, c, error);
    return read_channel(b, c, error);
}

bool MidiTrackReader::read_meta(MidiCursor& c, std::string& error)
{
    if (!c.has(1)) {
        error = "truncated meta event" + where();
        return false;
    }
    const uint8_t type = *c.p++;
    uint32_t mlen;
    // This check covers the payload reads below and the final step over it.
    if (!c.vlq(mlen) || !c.has(mlen)) {
        error = "meta event longer than its track" + where();
        return false;
    }
    if (type == 0x51 && mlen == 3) {
        // 07 A1 20 gives 500000 microseconds a quarter. A zero tempo is dropped.
        const uint32_t us = uint32_t(c.p[0]) << 16 | uint32_t(c.p[1]) << 8 | c.p[2];
        if (us > 0)
            tempos_.push_back({now_, us});
    } else if (type == 0x2F) {
        ended_ = true;
    } else {
        // The first non-empty name wins, cut to 256 bytes. It still counts as a skipped event.
        if (type == 0x03 && !song_.track_names.empty() && song_.track_names.back().empty())
            song_.track_names.back().assign(reinterpret_cast<const char*>(c.p), std::min<size_t>(mlen, 256));
        ++song_.skipped_events;
    }
    c.p += mlen;
    return true;
}

bool MidiTrackReader::read_sysex(MidiCursor& c, std::string& error)
{
    uint32_t slen;
    if (!c.vlq(slen) || !c.has(slen)) {
        error = "system exclusive event longer than its track" + where();
        return false;
    }
    c.p += slen;
    ++song_.skipped_events;
    return true;
}

bool MidiTrackReader::read_system(uint8_t status, MidiCursor& c, std::string& error)
{
    // System common or real-time bytes have no place in a file; step over
    // their data bytes as the status says.
    const int n = status == 0xF2 ? 2 : (status == 0xF1 || status == 0xF3) ? 1 : 0;
    if (!c.has(size_t(n))) {
        error = "truncated event" + where();
        return false;
    }
    c.p += n;
    ++song_.skipped_events;
    return true;
}

bool MidiTrackReader::read_channel(uint8_t status, MidiCursor& c, std::string& error)
{
    const uint8_t kind = status & 0xF0, chan = status & 0x0F;
    const int n = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
    if (!c.has(size_t(n))) {
        error = "truncated event" + where();
        return false;
    }
    const uint8_t d1 = c.p[0], d2 = n == 2 ? c.p[1] : 0;
    c.p += n;
    // One test covers both bytes, since a high bit in either survives the OR.
    if ((d1 | d2) & 0x80) {
        error = "data byte above 127" + where();
        return false;
    }
    song_.last_tick = std::max(song_.last_tick, now_);
    if (kind == 0x90 && d2 > 0)
        return note_on(chan, d1, d2, error);
    // A 0x90 that gets here has velocity 0, which MIDI treats as a note-off.
    if (kind == 0x80 || kind == 0x90)
        note_off(chan, d1);
    else if (kind == 0xC0)
        ch_[chan].program = d1;
    else if (kind == 0xB0 && d1 == 7)
        ch_[chan].volume = d2;
    else if (kind == 0xB0 && d1 == 11)
        ch_[chan].expression = d2;
    else
        ++song_.skipped_events;
    return true;
}

// The note keeps the channel's program, volume and expression as they are now, so later changes do
// not touch it.
bool MidiTrackReader::note_on(uint8_t chan, uint8_t pitch, uint8_t velocity, std::string& error)
{
    if (song_.notes.size() >= kMaxMidiNotes) {
        error = "more than " + std::to_string(kMaxMidiNotes) + " notes";
        return false;
    }
    MidiNote m;
    m.on = m.off = now_;
    m.channel = chan;
    m.pitch = pitch;
    m.velocity = velocity;
    m.program = ch_[chan].program;
    m.volume = ch_[chan].volume;
    m.expression = ch_[chan].expression;
    m.track = uint16_t(track_);
    // Taken before the push, so it is the new note's own index. An index stays good when the
    // vector grows.
    sounding_[chan * 128u + pitch].v.push_back(uint32_t(song_.notes.size()));
    song_.notes.push_back(m);
    return true;
}

// Note-ons at 0 and 10 with offs at 20 and 30 give notes 0 to 20 and 10 to 30. An off with nothing
// sounding is ignored. A drained queue is reset so it does not grow through the track.
void MidiTrackReader::note_off(uint8_t chan, uint8_t pitch)
{
    Sounding& o = sounding_[chan * 128u + pitch];
    if (o.head < o.v.size()) {
        song_.notes[o.v[o.head++]].off = now_;
        if (o.head == o.v.size()) {
            o.v.clear();
            o.head = 0;
        }
    }
}

bool read_midi(const uint8_t* data, size_t size, MidiSong& song, std::string& error)
{
    song = MidiSong{};
    uint32_t hlen = 0;
    if (!read_midi_header(data, size, song, hlen, error))
        return false;
    std::vector<MidiTempo> tempos;
    MidiTrackReader reader(song, tempos);
    const uint8_t* p = data + 8 + hlen;
    const uint8_t* const end = data + size;
    // Fewer than eight bytes left cannot hold a chunk header and are ignored.
    while (size_t(end - p) >= 8) {
        const uint32_t len = be32(p + 4);
        const bool is_track = std::memcmp(p, "MTrk", 4) == 0;
        if (len > size_t(end - p) - 8) {
            error = is_track ? "truncated track " + std::to_string(reader.track() + 1) : "truncated chunk";
            return false;
        }
        const MidiCursor c{p + 8, p + 8 + len};
        p += 8 + size_t(len);
        if (!is_track)
            continue; // an unknown chunk is stepped over
        if (reader.track() >= kMaxMidiTracks) {
            error = "too many tracks";
            return false;
        }
        if (!reader.read_track(c, error))
            return false;
    }
    if (reader.track() == 0) {
        error = "no track in the MIDI file";
        return false;
    }
    song.tracks = reader.track();
    // Tracks were read one after another, so ticks restart with each. The stable sort keeps file
    // order at equal ticks, which decides the tempo MidiClock uses there.
    std::stable_sort(tempos.begin(), tempos.end(),
                     [](const MidiTempo& a, const MidiTempo& b) { return a.tick < b.tick; });
    // Until the first tempo event the MIDI default of 120 quarters a minute holds.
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
        den_ = static_cast<unsigned __int128>(song.smpte_num) * kPitTickDivisor;
        // SMPTE ticks have a fixed length, so one segment serves and tempos are not used.
        segments_.push_back({0, 0, static_cast<unsigned __int128>(song.smpte_den) * kPitHz});
        return;
    }
    // seconds = sum(dt * us) / (division * 1e6)
    den_ = static_cast<unsigned __int128>(song.division) * 1000000u * kPitTickDivisor;
    unsigned __int128 base = 0;
    uint64_t at = 0;
    unsigned __int128 rate = 0;
    for (const MidiTempo& t : song.tempos) {
        // Adds the stretch just ended at its old rate, so this must come before rate is replaced.
        if (!segments_.empty())
            base += static_cast<unsigned __int128>(t.tick - at) * rate;
        rate = static_cast<unsigned __int128>(t.us_per_quarter) * kPitHz;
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
    // upper_bound finds the first segment after t. The one before it exists because the first
    // starts at tick 0.
    const Segment& s = *(it - 1);
    return s.base + static_cast<unsigned __int128>(t - s.tick) * s.rate;
}

// Adding half of den_ rounds to nearest, halves up. At 480 ticks a quarter and 500000 us, tick 480
// is 0.5 s, or 9.10 engine ticks, giving 9.
uint64_t MidiClock::engine_ticks(uint64_t t) const
{
    const unsigned __int128 u = units(t);
    return uint64_t((u + den_ / 2) / den_);
}

long double MidiClock::engine_ticks_exact(uint64_t t) const
{
    const unsigned __int128 u = units(t);
    const unsigned __int128 whole = u / den_;
    // The whole part is split off first so the fraction keeps its precision. den_ stays far below
    // 64 bits for a division read from a file, so the remainder fits the cast.
    return (long double)(uint64_t(whole)) + (long double)(uint64_t(u % den_)) / (long double)den_;
}

} // namespace lyrovane::music
