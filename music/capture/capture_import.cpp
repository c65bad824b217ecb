/*
 * Turns a stream of OPL register writes into notes and the notes into a song. The collector keeps
 * an image of the first register set, opens a note when a voice's key bit rises and closes it when
 * the bit falls, filing the registers in force under a distinct voice. The import runs once all
 * writes are in: it ends open notes itself, ranks the voices by use, gives the first sixteen a
 * bank place and hands the notes to the MIDI importer. Notes refer to voices by index, so the
 * lists of voices, loudest registers and loudest levels must grow together.
 */
#include "music/capture/capture_import.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include "sound/fm/fm_tables.h"
#include "music/midi_read.h"
#include "base/pit.h"

namespace lyrovane::capture {

namespace {

// Operator offset of each voice's modulator; the carrier sits 3 higher. Voice 3 has 08h and 0Bh,
// so its level registers are 48h and 4Bh.
constexpr uint8_t kModulator[9] = {0x00, 0x01, 0x02, 0x08, 0x09, 0x0A, 0x10, 0x11, 0x12};
constexpr size_t kMaxVoices = 4096; // distinct voices followed; more count as the last
constexpr long double kTicksPerSecond = (long double)kPitHz / kPitTickDivisor;

// The voice an operator belongs to, and whether it is the carrier.
int voice_of_operator(int op, bool& carrier)
{
    for (int v = 0; v < 9; ++v) {
        if (op == kModulator[v] || op == kModulator[v] + 3) {
            carrier = op != kModulator[v];
            return v;
        }
    }
    // Offsets 06h, 07h, 0Eh and 0Fh lie in the gaps between the operator groups and belong to no
    // voice.
    return -1;
}

// Register distance: the fields that shape the sound, each by how far apart.
int distance(const Voice& a, const Voice& b)
{
    auto field = [](uint8_t x, uint8_t y, int shift, int mask) {
        return std::abs(((x >> shift) & mask) - ((y >> shift) & mask));
    };
    int d = 0;
    for (int op = 0; op < 2; ++op) {
        const uint8_t* x = &a[0];
        const uint8_t* y = &b[0];
        d += field(x[0 + op], y[0 + op], 4, 0xF) + field(x[0 + op], y[0 + op], 0, 0xF); // flags, MULT
        // The level difference is divided by 4 so that its 63 steps weigh at most 15, like a
        // four-bit field; differences below 4 count as nothing.
        d += field(x[2 + op], y[2 + op], 6, 3) + field(x[2 + op], y[2 + op], 0, 0x3F) / 4; // KSL, TL
        d += field(x[4 + op], y[4 + op], 4, 0xF) + field(x[4 + op], y[4 + op], 0, 0xF); // AR, DR
        d += field(x[6 + op], y[6 + op], 4, 0xF) + field(x[6 + op], y[6 + op], 0, 0xF); // SL, RR
        d += 4 * field(x[8 + op], y[8 + op], 0, 3); // waveform
    }
    // The connection bit weighs 8 because it decides whether the modulator shapes the carrier or
    // is heard beside it.
    d += field(a[10], b[10], 1, 7) + 8 * field(a[10], b[10], 0, 1); // feedback, connection
    return d;
}

// The MIDI velocity whose attenuation in the driver is closest to steps.
uint8_t velocity_for(int steps)
{
    // Counting down with a strict comparison keeps the higher velocity on a tie. Velocity 0 is
    // left out, as MIDI reads it as a note-off.
    int best = 127;
    for (int v = 127; v >= 1; --v)
        if (std::abs(kFmVelocityAtten.e[v] - steps) < std::abs(kFmVelocityAtten.e[best] - steps))
            best = v;
    return uint8_t(best);
}

std::string clock_text(long double seconds)
{
    char buf[32];
    // The width of 4 includes the point and the decimal, so 125 seconds gives "2:05.0".
    std::snprintf(buf, sizeof buf, "%d:%04.1f", int(seconds / 60), double(seconds - 60 * int(seconds / 60)));
    return buf;
}

// The MIDI importer's stream names, "channel C voice V (GM P name -> bank,
// instrument I)": here a channel is an OPL voice and the program is no GM's.
std::string voice_names(const std::string& line)
{
    const size_t at = line.find("channel ");
    // A search that starts at npos finds nothing, so a missing part carries through to the one
    // test below.
    const size_t gm = line.find(" (GM ", at);
    const size_t ins = line.find(", instrument ", gm);
    const size_t close = line.find(')', ins);
    if (at == std::string::npos || gm == std::string::npos || ins == std::string::npos || close == std::string::npos)
        return line;
    int channel = 0, stream = 0;
    if (std::sscanf(line.c_str() + at, "channel %d voice %d", &channel, &stream) != 2)
        return line;
    // 13 is the length of ", instrument ", so the copy starts at the number and stops before the
    // bracket. Text before and after the name is kept.
    return line.substr(0, at) + "OPL voice " + std::to_string(channel) + " stream " + std::to_string(stream)
        + " (instrument " + line.substr(ins + 13, close - ins - 13) + ")" + line.substr(close + 1);
}

} // namespace

// Each branch compares the new value with the register image, so the image must be updated after
// the comparison. Key-on registers store their value in their own branch and return; the others
// reach the store at the end.
void NoteCollector::write(uint64_t time, uint16_t reg, uint8_t value)
{
    // The second set never yields notes: its key bits are remembered just to count each rise once.
    if (reg & 0x100) {
        const uint8_t r = uint8_t(reg);
        if (r >= 0xB0 && r <= 0xB8) {
            if (!(second_b0_[r - 0xB0] & 0x20) && (value & 0x20))
                ++second_set_notes;
            second_b0_[r - 0xB0] = value;
        } else if ((r == 0x04 || r == 0x05) && value) {
            ++opl3_bits; // four-operator voices, the OPL3's own mode
        }
        return;
    }
    const uint8_t r = uint8_t(reg);
    // Bits beyond the OPL2 are counted and masked off before the value is compared or stored, so
    // they cannot split one instrument into two.
    if (r >= 0xE0 && (value & 0xFC)) {
        ++opl3_bits; // waveforms 4..7
        value &= 3;
    } else if (r >= 0xC0 && r <= 0xC8 && (value & 0xF0)) {
        ++opl3_bits; // output channels
        value &= 0x0F;
    }
    // A level write marks a fade when the operator is heard: the carrier, or the modulator too
    // when the connection bit is set. The mask 3Fh leaves out key scaling, which shares the
    // register.
    if (r >= 0x40 && r <= 0x55) {
        bool carrier = false;
        const int v = voice_of_operator(r - 0x40, carrier);
        if (v >= 0 && open_[v] >= 0 && (carrier || (chip_[0xC0 + v] & 1)) && ((value ^ chip_[r]) & 0x3F))
            notes[size_t(open_[v])].fade = true;
    } else if (r >= 0xA0 && r <= 0xA8) {
        const int v = r - 0xA0;
        if (open_[v] >= 0 && value != chip_[r])
            notes[size_t(open_[v])].bent = true;
    } else if (r >= 0xB0 && r <= 0xB8) {
        const int v = r - 0xB0;
        const bool was = chip_[r] & 0x20, is = value & 0x20;
        // The low five bits hold the block and the top of the F-number. A change counts as a bend
        // just while the key stays down; a write that also releases the key ends the note.
        if (open_[v] >= 0 && is && ((value ^ chip_[r]) & 0x1F))
            notes[size_t(open_[v])].bent = true;
        if (was && !is && open_[v] >= 0) {
            notes[size_t(open_[v])].off = time;
            open_[v] = -1;
        }
        // Stored before the early returns below: a key-on that yields no note must still be
        // remembered, or the next write with the key held would look like a new one.
        chip_[r] = value;
        if (!was && is) {
            // In percussion mode voices 6 to 8 serve the drums, so a key-on there is counted but
            // not collected.
            if ((chip_[0xBD] & 0x20) && v >= 6) {
                ++percussion_notes;
                return;
            }
            const unsigned fnum = chip_[0xA0 + v] | (value & 3u) << 8;
            const unsigned block = (value >> 2) & 7u;
            // At a chip rate of 49716 Hz, F-number 580 in block 4 gives 580 * 49716 / 65536, about
            // 440 Hz, which is note 69. F-number 0 gives -1 and drops out at the range check.
            const double hz = fnum * chip_rate_ / double(1u << (20 - block));
            const double exact = hz > 0 ? 69 + 12 * std::log2(hz / 440.0) : -1;
            const long pitch = std::lround(exact);
            if (pitch < 11 || pitch > 127) {
                ++silent_notes;
                return;
            }
            if (notes.size() >= music::kMaxMidiNotes) {
                ++too_many;
                return;
            }
            const uint8_t m = kModulator[v], c = uint8_t(m + 3);
            Voice full = {chip_[0x20 + m], chip_[0x20 + c], chip_[0x40 + m], chip_[0x40 + c],
                          chip_[0x60 + m], chip_[0x60 + c], chip_[0x80 + m], chip_[0x80 + c],
                          chip_[0xE0 + m], chip_[0xE0 + c], chip_[0xC0 + v]};
            // The key masks the levels that set loudness, so that loud and soft notes share an
            // instrument: carrier levels 10h and 18h make one voice. The modulator's level
            // normally shapes the timbre and stays in the key, unless the connection bit makes
            // that operator heard directly.
            Voice key = full;
            key[3] &= 0xC0;
            if (full[10] & 1)
                key[2] &= 0xC0;
            const uint8_t level = full[3] & 0x3F;
            auto [it, added] = index_.emplace(key, uint32_t(voices.size()));
            // Past the limit the entry just added is taken out again and the note goes to the last
            // voice. That lookup succeeds because the voices list holds the same masked keys as
            // the index.
            if (added && voices.size() >= kMaxVoices) {
                index_.erase(it);
                it = index_.find(voices.back());
            } else if (added) {
                voices.push_back(key);
                loudest.push_back(full);
                loudest_level.push_back(level);
            }
            const size_t index = it->second;
            // A smaller level is louder, as it counts attenuation. Keeping the loudest registers
            // lets the softer notes be expressed by velocity alone.
            if (level < loudest_level[index]) {
                loudest_level[index] = level;
                loudest[index] = full;
            }
            CaptureNote n;
            n.on = n.off = time;
            n.voice = uint8_t(v);
            n.pitch = uint8_t(pitch);
            // The pitch is rounded to the nearest semitone, so the rest lies within -50..50 cents
            // and fits the type.
            n.cents = int8_t(std::lround((exact - double(pitch)) * 100));
            n.level = level;
            n.instrument = uint32_t(index);
            // Taken before the note is appended, so the size is the index the note is about to
            // get.
            open_[v] = int(notes.size());
            notes.push_back(n);
        }
        return;
    } else if (r == 0xBD) {
        // Counts drum bits that rise, clearing the lowest one each turn. From 21h to 2Bh the new
        // bits are 0Ah: two hits.
        if (value & 0x20)
            for (uint8_t hit = value & ~chip_[r] & 0x1F; hit; hit &= uint8_t(hit - 1))
                ++percussion_notes;
    }
    chip_[r] = value;
}

void NoteCollector::finish(uint64_t end)
{
    for (int& o : open_) {
        if (o >= 0)
            notes[size_t(o)].off = end;
        // With the voice marked free, a second call changes nothing, so notes ended earlier keep
        // their end.
        o = -1;
    }
}

std::array<uint8_t, 52> sbi_bytes(const Voice& v, const std::string& name)
{
    // Starts zero-filled: a name cut to 31 bytes always leaves byte 35 as its terminator, and the
    // bytes after the eleven registers at 36 stay 0.
    std::array<uint8_t, 52> out{};
    std::memcpy(out.data(), "SBI\x1A", 4);
    std::memcpy(out.data() + 4, name.data(), std::min<size_t>(name.size(), 31));
    std::memcpy(out.data() + 36, v.data(), v.size());
    return out;
}

// Ends the collector's open notes, so it changes its second argument. After a failure the result
// may already hold the first report line and the instruments.
bool import_capture(const CaptureInfo& info, NoteCollector& c, const music::ImportOptions& options, CaptureResult& r,
                    std::string& error)
{
    r = CaptureResult{};
    c.finish(info.end);
    std::vector<std::string>& lines = r.report;
    const long double seconds = info.rate ? (long double)info.end / info.rate : 0;
    lines.push_back(std::string("read ") + format_name(info.format) + ": " + std::to_string(info.writes)
                    + " register writes, " + std::to_string(c.notes.size()) + " notes, " + clock_text(seconds));

    // The most used voices take the bank's sixteen places.
    const size_t n = c.voices.size();
    std::vector<uint32_t> uses(n, 0);
    for (const CaptureNote& note : c.notes)
        ++uses[note.instrument];
    std::vector<size_t> order(n);
    for (size_t i = 0; i < n; ++i)
        order[i] = i;
    // The stable sort keeps voices with equal use in order of first appearance, so the same
    // capture gives the same bank.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return uses[a] > uses[b]; });
    std::vector<size_t> rank(n);
    for (size_t k = 0; k < n; ++k) {
        // This is the inverse of the order: uses of 2, 9 and 5 give order 1, 2, 0 and rank 2, 0,
        // 1. Notes need it to find their instrument by voice index.
        rank[order[k]] = k;
        Instrument ins;
        ins.regs = c.loudest[order[k]];
        ins.notes = uses[order[k]];
        ins.slot = k < 16 ? int(k) : -1;
        r.instruments.push_back(ins);
    }
    // Runs just when there are more than sixteen voices, so all sixteen places are filled for the
    // comparison. On a tie the lower slot, the more used one, wins.
    for (size_t k = 16; k < n; ++k) {
        Instrument& ins = r.instruments[k];
        int best = 0, best_d = distance(ins.regs, r.instruments[0].regs);
        for (int s = 1; s < 16; ++s) {
            const int d = distance(ins.regs, r.instruments[size_t(s)].regs);
            if (d < best_d)
                best = s, best_d = d;
        }
        ins.slot = best;
        ins.distance = best_d;
    }

    const long double per_tick = (long double)info.rate / kTicksPerSecond; // capture clock per engine tick
    music::MidiSong song;
    song.format = 0;
    song.tracks = 1;
    // One quarter note lasts a second at the tempo below, so dividing it by the capture's rate
    // makes a MIDI tick 1/44100 s for a rate of 44100.
    song.division = info.rate ? info.rate : 1;
    song.tempos.push_back({0, 1000000}); // a MIDI tick is one tick of the capture's clock
    song.last_tick = info.end;
    // One engine tick in capture time, taken off both ends of a note. Lengths hold, except where a
    // time within the first tick is held at 0.
    const uint64_t lead = uint64_t(std::llround(per_tick));
    uint32_t too_short = 0, bent = 0, faded = 0, off_pitch = 0;
    int worst_cents = 0;
    for (const CaptureNote& note : c.notes) {
        // Both ends are rounded to engine ticks. With 100 clocks a tick, a note from 120 to 140
        // falls on tick 1 at both ends and is dropped, while 140 to 160 spans ticks 1 and 2 and
        // stays.
        if (std::llround((long double)note.on / per_tick) == std::llround((long double)note.off / per_tick)) {
            ++too_short;
            continue;
        }
        bent += note.bent;
        faded += note.fade;
        if (std::abs(note.cents) > 10) {
            ++off_pitch;
            worst_cents = std::max(worst_cents, std::abs(int(note.cents)));
        }
        const Instrument& ins = r.instruments[rank[note.instrument]];
        music::MidiNote m;
        // The player sounds a song's first chord one tick after it starts.
        m.on = note.on > lead ? note.on - lead : 0;
        m.off = note.off > lead ? note.off - lead : 0;
        // One channel an instrument, not an OPL voice: a driver that spreads
        // its notes over idle voices would make every voice a stream of its
        // own, while the notes of one instrument make one line (or a few, by
        // their overlaps). Channel 10 is the MIDI importer's drums: skipped.
        m.channel = uint8_t(std::min(ins.slot < 9 ? ins.slot : ins.slot + 1, 15));
        m.pitch = note.pitch;
        m.program = uint8_t(ins.slot);
        m.volume = 127;
        m.expression = 127;
        // The instrument's loudest level is its minimum, so the difference is never negative. A
        // loudest level of 08h and a note at 10h ask for the velocity nearest 8 steps of
        // attenuation.
        m.velocity = velocity_for(int(note.level) - int(c.loudest_level[note.instrument]));
        song.notes.push_back(m);
    }
    if (song.notes.empty()) {
        error = "no notes to import";
        if (c.percussion_notes)
            error += " (" + std::to_string(c.percussion_notes) + " percussion-mode notes are left out)";
        return false;
    }
    // Works on a copy: the map, drums and volume choices are replaced below, while the caller's
    // other options pass through.
    music::ImportOptions o = options;
    // Program numbers are bank slots already, so the map must leave each as it is.
    for (int i = 0; i < 16; ++i)
        o.map[i] = i;
    o.drums = -1;
    // A capture's levels are the chip's own: they are kept as they sounded.
    o.keep_volume = true;
    if (!music::import_midi(song, o, r.song, error))
        return false;

    for (size_t k = 0; k < r.instruments.size(); ++k) {
        const Instrument& ins = r.instruments[k];
        char buf[160];
        if (k < 16)
            std::snprintf(buf, sizeof buf, "instrument %zu: %u notes", k, ins.notes);
        else
            std::snprintf(buf, sizeof buf,
                          "SBI %02zu (%u notes) is not in the bank: it plays as instrument %d, the nearest "
                          "(register distance %d)",
                          k + 1, ins.notes, ins.slot, ins.distance);
        lines.push_back(buf);
    }
    auto count = [&](uint64_t k, const std::string& what) {
        if (k)
            lines.push_back(std::to_string(k) + " " + what);
    };
    count(c.percussion_notes, "percussion-mode notes left out");
    count(c.second_set_notes, "notes on OPL3 voices (the second register set) left out");
    count(info.second_set_writes, "writes to the second register set ignored");
    count(c.opl3_bits, "writes with OPL3-only bits (waveforms 4-7, output channels, OPL3 mode) ignored");
    count(too_short, "notes too short for a tick left out");
    count(c.silent_notes, "key-ons without a pitch (F-number 0 or outside 11..127) left out");
    count(c.too_many, "notes past the limit of " + std::to_string(music::kMaxMidiNotes) + " left out");
    count(bent, "notes changed pitch while sounding (pitch bends): each keeps its pitch at the key-on");
    count(faded, "notes changed level while sounding (a fade): each keeps its level at the key-on");
    count(info.other_chip_commands, "commands for other chips stepped over");
    if (off_pitch)
        lines.push_back(std::to_string(off_pitch) + " notes more than 10 cents off their semitone (at most "
                        + std::to_string(worst_cents) + " cents)");
    lines.push_back("a track's volume is one for all its notes: the mean of their levels");
    for (const std::string& line : r.song.report)
        lines.push_back(voice_names(line));
    // The summary names just these three losses; the report above carries the full list.
    std::string left;
    auto add = [&](uint64_t k, const char* what) {
        if (k)
            left += (left.empty() ? "" : ", ") + std::to_string(k) + " " + what;
    };
    add(c.percussion_notes, "percussion-mode notes");
    add(c.second_set_notes, "OPL3 voice notes");
    add(too_short, "notes too short for a tick");
    r.song.summary += ", " + std::to_string(std::min<size_t>(n, 16)) + " instruments";
    if (!left.empty())
        r.song.summary += "; from the capture: " + left + " left out";
    return true;
}

} // namespace lyrovane::capture
