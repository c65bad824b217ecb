// Songs as Standard MIDI Files: what the FM driver is told while the
// sequencer plays a song body, written as a type 1 file with one track per
// channel that sounds and a tempo track.
//
// Time is exact: a quarter note (8 engine ticks) is one MIDI quarter of
// kMidiDivision = 96 ticks, so an engine tick is 12 MIDI ticks. MIDI time 0 is
// the song's first tick (the tick on which its first chords start). The tempo,
// 439405 us a quarter, is the engine's 8 x 65536 / 1193182 s rounded to the
// microsecond (0.07 ppm fast: 40 us in ten minutes).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/seq_ports.h"
#include "engine/song_body.h"

namespace lyrovane::music {

inline constexpr uint16_t kMidiDivision = 96;
inline constexpr uint32_t kMidiPerTick = 12;
inline constexpr uint32_t kMidiTempo = 439405;

// One call the driver was given, on the sequencer's tick (the trace's T).
struct DriverCall {
    enum Op : uint8_t { on, off, prog, all_off, reset };
    uint32_t tick;
    Op op;
    uint8_t channel, a, b; // note and velocity, or the program
};

// A driver that records every call and hands it on to `inner` (may be null).
class DriverRecorder : public MusicDriver {
public:
    DriverRecorder(MusicDriver* inner, const uint32_t* ticks) : inner_(inner), ticks_(ticks) {}
    uint16_t fm_init(uint16_t port) override;
    uint16_t fm_all_notes_off() override;
    uint16_t fm_reset() override;
    uint16_t fm_note_on(uint8_t channel, uint8_t note, uint8_t velocity) override;
    uint16_t fm_note_off(uint8_t channel, uint8_t note, uint8_t velocity) override;
    uint16_t fm_program_change(uint8_t channel, uint8_t program) override;
    void set_ticks(const uint32_t* ticks) { ticks_ = ticks; }

    std::vector<DriverCall> calls;

private:
    void add(DriverCall::Op op, uint8_t ch, uint8_t a, uint8_t b);
    MusicDriver* inner_;
    const uint32_t* ticks_;
};

// How long a render runs, as lyrovane-render counts it.
struct SongRunOptions {
    int16_t volume = 255;
    bool repeat = false;
    double seconds = 600; // the render's cap
    uint32_t rate = 49716; // the render's sample rate: which ticks fit the cap
};

// The driver calls of a render of `body` (the sequencer on the same clock as
// lyrovane-render, without the card), and the song time in MIDI ticks at
// which the render's music ends (notes still sounding end there).
std::vector<DriverCall> run_song(const SongBody& body, const SongRunOptions& options, uint64_t& end_midi);

// The MIDI file of these calls. title names the file's first track.
std::vector<uint8_t> midi_from_calls(const std::vector<DriverCall>& calls, uint64_t end_midi, const std::string& title);

// run_song and midi_from_calls into `path` through the atomic writer; false
// with a one-line reason in error.
bool write_song_midi(const SongBody& body, const SongRunOptions& options, const std::string& title,
                     const std::string& path, std::string& error);

// Writes bytes to path through the atomic writer; false with a reason.
bool write_output(const std::string& path, const void* data, size_t n, std::string& error);

} // namespace lyrovane::music
