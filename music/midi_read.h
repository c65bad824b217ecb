// A bounded reader of Standard MIDI Files (type 0 and 1): every chunk and
// event length is checked against the data, running status is followed,
// meta and system exclusive events are stepped over (tempo kept), and the
// notes come out paired with their note-offs. It never reads past the data,
// never recurses, and refuses files past its limits with a one-line reason.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lyrovane::music {

inline constexpr size_t kMaxMidiFile = 64u << 20; // bytes read at most
inline constexpr size_t kMaxMidiNotes = 4u << 20; // notes in one file
inline constexpr uint32_t kMaxMidiTracks = 1024; // track chunks

struct MidiNote {
    uint64_t on = 0, off = 0; // MIDI ticks from the start of the file
    uint8_t channel = 0; // 0..15; 9 is GM percussion
    uint8_t pitch = 0;
    uint8_t velocity = 0;
    uint8_t program = 0; // the channel's program at the note-on
    uint8_t volume = 100; // controller 7 at the note-on
    uint8_t expression = 127; // controller 11 at the note-on
};

struct MidiTempo {
    uint64_t tick;
    uint32_t us_per_quarter;
};

struct MidiSong {
    int format = 0;
    uint32_t tracks = 0;
    // Ticks per quarter, or for SMPTE time ticks per second as
    // smpte_per_second_num / smpte_per_second_den.
    uint32_t division = 0;
    bool smpte = false;
    uint64_t smpte_num = 0, smpte_den = 1;
    std::vector<MidiTempo> tempos; // sorted by tick, the first at 0
    std::vector<MidiNote> notes; // in order of their note-on
    uint64_t last_tick = 0; // the latest event of any track
    uint32_t skipped_events = 0; // meta, sysex and channel events not used
};

// False with the reason in error ("truncated track 2", "not a MIDI file").
bool read_midi(const uint8_t* data, size_t size, MidiSong& song, std::string& error);

// Exact time of a MIDI tick in engine ticks (1193182/65536 Hz) as a fraction
// num/den with den fixed for the song: the importer rounds absolute times.
class MidiClock {
public:
    explicit MidiClock(const MidiSong& song);
    // Engine ticks, rounded to the nearest.
    uint64_t engine_ticks(uint64_t midi_tick) const;
    // The same, unrounded.
    long double engine_ticks_exact(uint64_t midi_tick) const;

private:
    // Time in units of 1/den engine ticks: num(t) = base[i] + (t - tick[i]) * rate[i].
    struct Segment {
        uint64_t tick;
        unsigned __int128 base;
        unsigned __int128 rate;
    };
    unsigned __int128 units(uint64_t midi_tick) const;
    std::vector<Segment> segments_;
    unsigned __int128 den_ = 1;
};

} // namespace lyrovane::music
