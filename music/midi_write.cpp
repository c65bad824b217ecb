/*
 * Makes a MIDI file from a song by playing it without sound. run_song steps the sequencer by hand
 * against a recorder that has no driver behind it, giving a list of calls stamped with the
 * sequencer's tick, and the time the music ends. midi_from_calls goes over that list once for each
 * sounding channel to build its track, and write_output stores the bytes. The list must stay in
 * tick order, since tracks hold time differences.
 */
#include "music/midi_write.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "engine/sequencer.h"
#include "base/shown_name.h"
#include "files/atomic_file.h"
#include "music/gm_map.h"
#include "base/pit.h"

namespace lyrovane::music {

uint16_t DriverRecorder::fm_init(uint16_t port)
{
    // Recorded as a reset, so midi_from_calls ends the sounding notes here as well.
    add(DriverCall::reset, 0, 0, 0);
    return inner_ ? inner_->fm_init(port) : 0;
}
uint16_t DriverRecorder::fm_all_notes_off()
{
    add(DriverCall::all_off, 0, 0, 0);
    return inner_ ? inner_->fm_all_notes_off() : 0;
}
uint16_t DriverRecorder::fm_reset()
{
    add(DriverCall::reset, 0, 0, 0);
    return inner_ ? inner_->fm_reset() : 0;
}
uint16_t DriverRecorder::fm_note_on(uint8_t channel, uint8_t note, uint8_t velocity)
{
    // The channel is masked because midi_from_calls uses it as an index into 16 entries. The inner
    // driver gets it unmasked.
    add(DriverCall::on, channel & 15, note, velocity);
    return inner_ ? inner_->fm_note_on(channel, note, velocity) : 0;
}
uint16_t DriverRecorder::fm_note_off(uint8_t channel, uint8_t note, uint8_t velocity)
{
    add(DriverCall::off, channel & 15, note, velocity);
    return inner_ ? inner_->fm_note_off(channel, note, velocity) : 0;
}
uint16_t DriverRecorder::fm_program_change(uint8_t channel, uint8_t program)
{
    add(DriverCall::prog, channel & 15, program, 0);
    return inner_ ? inner_->fm_program_change(channel, program) : 0;
}
// The counter is read at the moment of the call. Without one, the tick is 0.
void DriverRecorder::add(DriverCall::Op op, uint8_t ch, uint8_t a, uint8_t b)
{
    calls.push_back({ticks_ ? *ticks_ : 0, op, ch, a, b});
}

namespace {

// The timer-tick vector of a run without a clock: the caller fires the ticks.
class ManualTicks : public TickSource {
public:
    TickHandler tick_handler() const override { return handler_; }
    void set_tick_handler(TickHandler h) override { handler_ = h; }
    void lock_tick() override {}
    void unlock_tick() override {}
    // Runs the installed handler once, on the caller's thread, and does nothing when none is set.
    void fire() const
    {
        if (handler_.fn)
            handler_.fn(handler_.ctx);
    }

private:
    TickHandler handler_{};
};

// Groups are collected low end first and written in reverse, with the high bit on all but the
// last: 200 becomes 81 48. Zero still writes one byte, and five bytes hold any 32-bit value.
void put_vlq(std::vector<uint8_t>& out, uint32_t v)
{
    uint8_t tmp[5];
    int n = 0;
    tmp[n++] = uint8_t(v & 0x7F);
    while (v >>= 7)
        tmp[n++] = uint8_t(0x80 | (v & 0x7F));
    while (n)
        out.push_back(tmp[--n]);
}

void put_be(std::vector<uint8_t>& out, uint32_t v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// Callers give absolute times and the writer stores the differences. Times must not go backwards,
// since t - now is unsigned and would wrap.
struct TrackWriter {
    std::vector<uint8_t> data;
    uint64_t now = 0;
    void at(uint64_t t)
    {
        // 0x0FFFFFFF is the largest value that fits the four bytes MIDI allows a delta time.
        put_vlq(data, uint32_t(std::min<uint64_t>(t - now, 0x0FFFFFFF)));
        now = t;
    }
    void event(uint64_t t, std::initializer_list<uint8_t> bytes)
    {
        at(t);
        data.insert(data.end(), bytes);
    }
    void meta(uint64_t t, uint8_t type, const std::string& text)
    {
        at(t);
        data.push_back(0xFF);
        data.push_back(type);
        put_vlq(data, uint32_t(text.size()));
        data.insert(data.end(), text.begin(), text.end());
    }
    void end(uint64_t t) { event(t, {0xFF, 0x2F, 0x00}); }
};

// id needs at least four characters. The length counts the body only, not the eight bytes before
// it.
void put_chunk(std::vector<uint8_t>& out, const char* id, const std::vector<uint8_t>& body)
{
    out.insert(out.end(), id, id + 4);
    put_be(out, uint32_t(body.size()), 4);
    out.insert(out.end(), body.begin(), body.end());
}

} // namespace

std::vector<DriverCall> run_song(const SongBody& body, const SongRunOptions& o, uint64_t& end_midi)
{
    ManualTicks ticks;
    DriverRecorder rec(nullptr, nullptr);
    PlayerSequencer seq(rec, ticks, nullptr);
    // The counter belongs to the sequencer, which itself needs the recorder, so it is set
    // afterwards. It must come before seq_init so that calls made from there on carry a tick.
    rec.set_ticks(seq.tick_counter());
    seq.seq_init(0x220);
    seq.seq_start(body, o.volume, o.repeat ? 1 : 0);
    const uint64_t end_sample = uint64_t(std::llround(o.seconds * o.rate));
    uint64_t k = 0;
    bool ended = false;
    // Tick k + 1 is fired only if its sample falls before the cap, so k is the number of ticks
    // fired.
    while (pit_tick_sample(k + 1, o.rate) < end_sample) {
        ticks.fire();
        ++k;
        if (seq.seq_ended) {
            ended = true;
            break;
        }
    }
    // Song time 0 is tick 1. A song that ended stops on its last tick; a
    // capped render at the cap.
    if (ended || k == 0) {
        end_midi = k > 0 ? (k - 1) * kMidiPerTick : 0;
    } else {
        // A 600 s cap is 10923.91 ticks, less one is 10922.91, and times 12 rounds to 131075.
        const double song_ticks = o.seconds * double(kPitHz) / double(kPitTickDivisor) - 1.0;
        end_midi = uint64_t(std::max(0.0, std::floor(song_ticks * kMidiPerTick + 0.5)));
        // The end is never earlier than the last tick fired. k is at least 1 here, so k - 1 cannot
        // wrap.
        end_midi = std::max<uint64_t>(end_midi, (k - 1) * kMidiPerTick);
    }
    // calls is a member of rec, so without the move it would be copied.
    return std::move(rec.calls);
}

std::vector<uint8_t> midi_from_calls(const std::vector<DriverCall>& calls, uint64_t end_midi, const std::string& title)
{
    // Ticks 0 and 1 both land on time 0, and tick 3 lands on 24.
    auto when = [](uint32_t tick) -> uint64_t { return tick > 0 ? uint64_t(tick - 1) * kMidiPerTick : 0; };
    // The channels that sound, and where each goes: driver channel 9 is GM's
    // percussion channel, so it moves to a free channel when there is one.
    bool sounds[16] = {};
    for (const DriverCall& c : calls)
        if (c.op == DriverCall::on && (c.b & 0x7F))
            sounds[c.channel] = true;
    uint8_t out_ch[16];
    for (int i = 0; i < 16; ++i)
        out_ch[i] = uint8_t(i);
    // Searches from 15 down for a channel without notes, which has no track to clash with. If all
    // 16 sound, channel 9 stays where it is.
    if (sounds[9]) {
        for (int i = 15; i >= 0; --i)
            if (i != 9 && !sounds[i]) {
                out_ch[9] = uint8_t(i);
                break;
            }
    }
    std::vector<uint8_t> tracks_out;
    int ntracks = 1;
    {
        TrackWriter t;
        t.meta(0, 0x03, title);
        // The tempo goes out high byte first: 439405 is 06 B4 6D.
        t.event(0, {0xFF, 0x51, 0x03, uint8_t(kMidiTempo >> 16), uint8_t(kMidiTempo >> 8), uint8_t(kMidiTempo)});
        t.end(end_midi);
        put_chunk(tracks_out, "MTrk", t.data);
    }
    for (int ch = 0; ch < 16; ++ch) {
        if (!sounds[ch])
            continue;
        ++ntracks;
        const uint8_t mc = out_ch[ch];
        TrackWriter t;
        uint8_t program = uint8_t(ch); // the sequencer's program reset
        // The last program set by tick 1 becomes the track's opening one. The loop below leaves
        // those calls out, so it is written once.
        for (const DriverCall& c : calls)
            if (c.op == DriverCall::prog && c.channel == ch && c.tick <= 1)
                program = c.a;
        std::string name = "channel " + std::to_string(ch) + ": " + bank_name(program) + " (bank instrument "
            + std::to_string(program & 15) + ")";
        t.meta(0, 0x03, name);
        t.meta(0, 0x04, bank_name(program));
        t.event(0, {uint8_t(0xC0 | mc), bank_to_gm(program)});
        // The table volume is already in every velocity (the driver is told
        // it less the global attenuation); the channel volume at full keeps
        // it there, where a reader's default of 100 would take a fifth off.
        t.event(0, {uint8_t(0xB0 | mc), 7, 127});
        // Sounding notes by pitch, counted: the driver keys off a note of
        // the channel per note-off, and every note at an all-notes-off.
        uint16_t sounding[128] = {};
        // Writes one note-off for each note-on still counted and leaves the counts at zero, so a
        // repeated call writes nothing.
        auto off_all = [&](uint64_t at) {
            for (int n = 0; n < 128; ++n)
                for (; sounding[n]; --sounding[n])
                    t.event(at, {uint8_t(0x80 | mc), uint8_t(n), 0});
        };
        for (const DriverCall& c : calls) {
            // Held to end_midi because the track's end event is written at that time, and a later
            // event would make its delta negative.
            const uint64_t at = std::min(when(c.tick), end_midi);
            // Tested before the channel, since these calls are recorded on channel 0 but concern
            // every channel.
            if (c.op == DriverCall::all_off || c.op == DriverCall::reset) {
                off_all(at);
                continue;
            }
            if (c.channel != ch)
                continue;
            // The masks keep both values valid as MIDI data bytes and the note inside sounding.
            const uint8_t note = c.a & 0x7F, vel = c.b & 0x7F;
            if (c.op == DriverCall::prog) {
                if (c.tick > 1)
                    t.event(at, {uint8_t(0xC0 | mc), bank_to_gm(c.a)});
            } else if (c.op == DriverCall::on && vel) {
                t.event(at, {uint8_t(0x90 | mc), note, vel});
                // The same pitch struck twice counts 2 and takes two note-offs. An off with a
                // count of zero writes nothing.
                ++sounding[note];
            } else if (sounding[note]) {
                // A note-off, or a note-on whose velocity the driver takes
                // as one.
                t.event(at, {uint8_t(0x80 | mc), note, vel});
                --sounding[note];
            }
        }
        off_all(end_midi);
        t.end(end_midi);
        put_chunk(tracks_out, "MTrk", t.data);
    }
    // The header is built last because the number of tracks is known only now.
    std::vector<uint8_t> out;
    std::vector<uint8_t> header;
    put_be(header, 1, 2);
    put_be(header, uint32_t(ntracks), 2);
    put_be(header, kMidiDivision, 2);
    put_chunk(out, "MThd", header);
    out.insert(out.end(), tracks_out.begin(), tracks_out.end());
    return out;
}

bool write_output(const std::string& path, const void* data, size_t n, std::string& error)
{
    AtomicFile f;
    if (!f.open(path) || std::fwrite(data, 1, n, f.file()) != n || !f.commit()) {
        // EIO stands in when errno is 0, so a failure is not reported as a success.
        error = shown_name(path) + ": cannot write: " + std::strerror(errno ? errno : EIO);
        return false;
    }
    return true;
}

bool write_song_midi(const SongBody& body, const SongRunOptions& options, const std::string& title,
                     const std::string& path, std::string& error)
{
    uint64_t end = 0;
    // run_song also sets end, so it must finish before the next call uses it.
    const std::vector<DriverCall> calls = run_song(body, options, end);
    const std::vector<uint8_t> bytes = midi_from_calls(calls, end, title);
    return write_output(path, bytes.data(), bytes.size(), error);
}

} // namespace lyrovane::music
