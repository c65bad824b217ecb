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
    uint16_t track = 0; // the track chunk it is in, 1-based (a score's part)
    uint16_t voice = 0; // a score part's voice, 1-based; 0 in a MIDI file
};

struct MidiTempo {
    uint64_t tick;
    uint32_t us_per_quarter;
};

struct MidiSong {
    int format = 0;
    uint32_t tracks = 0;
    bool parts = false; // the tracks are a score's parts
    // Ticks per quarter, or for SMPTE time ticks per second as
    // smpte_per_second_num / smpte_per_second_den.
    uint32_t division = 0;
    bool smpte = false;
    uint64_t smpte_num = 0, smpte_den = 1;
    std::vector<MidiTempo> tempos; // sorted by tick, the first at 0
    std::vector<MidiNote> notes; // in order of their note-on
    std::vector<std::string> track_names; // each track's first name event, raw bytes ("" when none)
    uint64_t last_tick = 0; // the latest event of any track
    uint32_t skipped_events = 0; // meta, sysex and channel events not used
};

// False with the reason in error ("truncated track 2", "not a MIDI file").
bool read_midi(const uint8_t* data, size_t size, MidiSong& song, std::string& error);

// The pieces of read_midi, each testable alone.

// A bounded view of one chunk's bytes.
struct MidiCursor {
    const uint8_t* p;
    const uint8_t* end;
    bool has(size_t n) const { return size_t(end - p) >= n; }
    // A variable-length quantity of at most four bytes.
    bool vlq(uint32_t& v);
};

// The MThd chunk: format and time division into song, the chunk's length in
// header_len.
bool read_midi_header(const uint8_t* data, size_t size, MidiSong& song, uint32_t& header_len, std::string& error);

// The track chunks, one after another, event by event, into one song: notes
// paired with their note-offs, tempo changes kept, the rest counted as skipped.
class MidiTrackReader {
public:
    MidiTrackReader(MidiSong& song, std::vector<MidiTempo>& tempos);
    // A whole track chunk; the notes it leaves sounding end with it.
    bool read_track(MidiCursor c, std::string& error);

    // The steps of read_track, for a track begun with begin_track.
    void begin_track();
    // One event: its delta time, its status (or the running one), its data.
    bool read_event(MidiCursor& c, std::string& error);
    // After the meta type byte.
    bool read_meta(MidiCursor& c, std::string& error);
    // After the F0 or F7 byte.
    bool read_sysex(MidiCursor& c, std::string& error);
    // After a system common or real-time status byte.
    bool read_system(uint8_t status, MidiCursor& c, std::string& error);
    // After a channel status byte (or under running status).
    bool read_channel(uint8_t status, MidiCursor& c, std::string& error);
    void end_track();

    uint32_t track() const { return track_; }
    uint64_t now() const { return now_; }
    bool ended() const { return ended_; }

private:
    struct ChannelState {
        uint8_t program = 0;
        uint8_t volume = 100;
        uint8_t expression = 127;
    };
    // Notes now sounding at one channel and pitch: indices into song.notes,
    // the oldest first (a note-off ends the oldest).
    struct Sounding {
        std::vector<uint32_t> v;
        size_t head = 0;
    };
    bool note_on(uint8_t chan, uint8_t pitch, uint8_t velocity, std::string& error);
    void note_off(uint8_t chan, uint8_t pitch);
    std::string where() const { return " in track " + std::to_string(track_); }

    MidiSong& song_;
    std::vector<MidiTempo>& tempos_;
    std::vector<Sounding> sounding_;
    ChannelState ch_[16];
    uint32_t track_ = 0;
    uint64_t now_ = 0;
    uint8_t status_ = 0;
    bool ended_ = false;
};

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
