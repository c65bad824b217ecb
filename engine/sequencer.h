// The sequencer: plays a song body from the timer tick through the FM music
// driver. One source, two builds: the player build (song change and commands
// from the control block inside the tick, global volume) and the editor build
// (pause, resume, stop, shutdown).
//
// Threading: seq_tick runs from the timer-tick vector (the audio thread in live
// play). Every other operation runs on the main line and holds the tick out
// through TickSource::lock_tick, besides clearing seq_running while it rebuilds
// the slots, so no operation ever runs in the middle of a tick.
#pragma once
#include <cstdint>
#include <type_traits>
#include "engine/seq_ports.h"
#include "engine/song_body.h"

namespace lyrovane {

struct PlayerBuild {};
struct EditorBuild {};

// One voice of the song. Cursors are offsets into the body; kNone is the null
// cursor.
struct TrackSlot {
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    uint32_t trk_start = kNone; // first chord; kNone marks an empty slot
    uint32_t trk_sounding = kNone; // chord now sounding; kNone before the first
    uint32_t trk_next = kNone; // next chord to start
    int16_t trk_ticks = 0; // ticks left of the sounding chord
    uint16_t trk_channel = 0;
    uint16_t trk_velocity = 0;
    // The chord at trk_sounding has been started and not yet released.
    bool trk_keyed = false;
};

template <class Build>
class Sequencer {
    static_assert(std::is_same_v<Build, PlayerBuild> || std::is_same_v<Build, EditorBuild>);

public:
    static constexpr bool kPlayer = std::is_same_v<Build, PlayerBuild>;

    // commands: player build only; may be null (no control block).
    Sequencer(MusicDriver& driver, TickSource& ticks, CommandPort* commands = nullptr);
    ~Sequencer();
    Sequencer(const Sequencer&) = delete;
    Sequencer& operator=(const Sequencer&) = delete;

    uint16_t seq_init(uint16_t port);
    uint16_t seq_program_reset();
    uint16_t seq_start(SongBody body, int16_t volume, uint8_t repeat);
    uint16_t seq_set_volume(int16_t volume);
    void seq_tick();

    // Player build. seq_change is called from the tick only.
    uint16_t seq_change(SongBody body, int16_t volume, int16_t repeat) requires kPlayer
    {
        change_song(body, volume, repeat);
        return 0;
    }
    uint16_t seq_all_notes_off() requires kPlayer
    {
        all_notes_off();
        return 0;
    }

    // Editor build.
    uint16_t seq_pause() requires(!kPlayer) { return pause(); }
    uint16_t seq_resume() requires(!kPlayer) { return resume(); }
    uint16_t seq_stop() requires(!kPlayer) { return stop(); }
    uint16_t seq_shutdown() requires(!kPlayer) { return shutdown(); }
    uint16_t seq_set_repeat(uint8_t repeat) requires(!kPlayer) { return set_repeat(repeat); }

    // State, read by the programs (idle hook, editor) and tests.
    uint16_t seq_running = 0;
    uint8_t seq_repeat = 0;
    int16_t seq_volume = 255; // player build
    uint8_t seq_saved_repeat = 0; // player build
    uint8_t seq_ended = 0; // player build
    uint16_t seq_paused = 0; // editor build
    TrackSlot slots[kMaxTracks];
    SongBody song;

    // Ticks since seq_init, counted at the start of each tick (the trace's T).
    const uint32_t* tick_counter() const { return &ticks_seen_; }

private:
    struct TickLock;
    static void tick_entry(void* self);

    void program_reset();
    void start_song(SongBody body, int16_t volume, uint8_t repeat);
    void change_song(SongBody body, int16_t volume, int16_t repeat);
    void set_volume(int16_t volume);
    void all_notes_off();
    void empty_slots();
    void fill_slot(TrackSlot& slot, const TrackEntry& entry, int16_t volume);
    // False: the song ended or stopped in this slot; the tick returns at once.
    bool step_slot(TrackSlot& slot);
    bool take_command();
    // No filled slot holds a whole chord: no chord boundary will ever come.
    bool nothing_to_play() const;
    uint16_t pause();
    uint16_t resume();
    uint16_t stop();
    uint16_t shutdown();
    uint16_t set_repeat(uint8_t repeat);

    // The chord at `at` lies whole inside the body: pitches, CHORD_END and a
    // duration byte. Anything else (STREAM_END, the body's end) ends the stream.
    bool chord_at(uint32_t at) const;
    uint32_t after_chord(uint32_t at) const;
    void release(const TrackSlot& slot);

    MusicDriver& driver_;
    TickSource& ticks_;
    CommandPort* commands_;
    TickHandler previous_{};
    bool hooked_ = false;
    bool ever_started_ = false;
    uint16_t port_ = 0;
    uint32_t ticks_seen_ = 0;
};

extern template class Sequencer<PlayerBuild>;
extern template class Sequencer<EditorBuild>;

using PlayerSequencer = Sequencer<PlayerBuild>;
using EditorSequencer = Sequencer<EditorBuild>;

// Velocity of a track: table volume less the attenuation 255 - volume (never
// below 0 either), in 16-bit signed arithmetic.
int16_t track_velocity(int16_t table_volume, int16_t volume);

} // namespace lyrovane
