#include "engine/sequencer.h"
#include "engine/commands.h"

namespace lyrovane {

namespace {
constexpr int16_t kKeep = -1;
} // namespace

// At volume 255 or a little above, the table volume passes unchanged, since the attenuation is
// held at 0. Table volume 100 at volume 200 gives attenuation 55 and velocity 45; at volume 100 it
// gives 100 - 155, held at 0.
int16_t track_velocity(int16_t table_volume, int16_t volume)
{
    int16_t attenuation = int16_t(255 - volume);
    if (attenuation < 0)
        attenuation = 0;
    const int16_t v = int16_t(table_volume - attenuation);
    return v < 0 ? int16_t(0) : v;
}

template <class Build>
struct Sequencer<Build>::TickLock {
    explicit TickLock(TickSource& t) : ticks(t) { ticks.lock_tick(); }
    ~TickLock() { ticks.unlock_tick(); }
    TickSource& ticks;
};

template <class Build>
Sequencer<Build>::Sequencer(MusicDriver& driver, TickSource& ticks, CommandPort* commands)
    : driver_(driver), ticks_(ticks), commands_(kPlayer ? commands : nullptr)
{
}

template <class Build>
Sequencer<Build>::~Sequencer()
{
    // Never leave the vector pointing at a dead object.
    if (hooked_) {
        TickLock lock(ticks_);
        ticks_.set_tick_handler(previous_);
    }
}

template <class Build>
void Sequencer<Build>::tick_entry(void* self)
{
    static_cast<Sequencer*>(self)->seq_tick();
}

// --- chords -----------------------------------------------------------------

template <class Build>
bool Sequencer<Build>::chord_at(uint32_t at) const
{
    if (at >= song.size || song.data[at] == STREAM_END)
        return false;
    // A chord whose first byte is CHORD_END has no pitches but is still whole: the bytes 1, 24 are
    // a rest of 24 ticks.
    uint32_t i = at;
    while (i < song.size && song.data[i] > CHORD_END)
        ++i;
    return i + 1 < song.size; // the end mark and the duration byte are inside
}

// Needs a whole chord at `at`, which step_slot checks first. Pitches at 12 to 14, the end mark at
// 15 and the duration at 16 give 17.
template <class Build>
uint32_t Sequencer<Build>::after_chord(uint32_t at) const
{
    uint32_t i = at;
    while (i < song.size && song.data[i] > CHORD_END)
        ++i;
    return i + 2;
}

// Reads the pitches from the body again, so song must still be the one that started them. The
// chord_at check guarantees the loop an end mark inside the body.
template <class Build>
void Sequencer<Build>::release(const TrackSlot& slot)
{
    if (!chord_at(slot.trk_sounding))
        return;
    const uint8_t channel = uint8_t(slot.trk_channel & 0x0F);
    const uint8_t velocity = uint8_t(slot.trk_velocity);
    for (uint32_t i = slot.trk_sounding; song.data[i] > CHORD_END; ++i)
        driver_.fm_note_off(channel, song.data[i], velocity);
}

// --- slots ------------------------------------------------------------------

template <class Build>
void Sequencer<Build>::empty_slots()
{
    for (TrackSlot& s : slots)
        s = TrackSlot{};
}

// Leaves trk_sounding at kNone, which tells step_slot that there is nothing to release yet; with 0
// ticks left, the next tick to step the slot starts its chord.
template <class Build>
void Sequencer<Build>::fill_slot(TrackSlot& slot, const TrackEntry& entry, int16_t volume)
{
    slot.trk_start = slot.trk_next = entry.offset;
    slot.trk_sounding = TrackSlot::kNone;
    slot.trk_keyed = false;
    slot.trk_channel = entry.channel;
    slot.trk_velocity = uint16_t(track_velocity(entry.volume, volume));
    slot.trk_ticks = 0;
}

template <class Build>
void Sequencer<Build>::program_reset()
{
    driver_.fm_init(port_);
    for (uint8_t ch = 0; ch < 16; ++ch)
        driver_.fm_program_change(ch, ch);
}

template <class Build>
void Sequencer<Build>::start_song(SongBody body, int16_t volume, uint8_t repeat)
{
    seq_repeat = repeat;
    song = body;
    seq_running = 0;
    driver_.fm_all_notes_off();
    program_reset();
    int i = 0;
    for (; i < kMaxTracks; ++i) {
        const TrackEntry entry = track_entry(song, i);
        if (entry.offset == 0)
            break;
        fill_slot(slots[i], entry, volume);
    }
    for (; i < kMaxTracks; ++i)
        slots[i] = TrackSlot{};
    if constexpr (kPlayer) {
        seq_volume = volume;
        seq_saved_repeat = repeat;
    }
    ever_started_ = true;
    seq_running = 1;
}

template <class Build>
void Sequencer<Build>::change_song(SongBody body, int16_t volume, int16_t repeat)
{
    // A finish command zeroes seq_repeat but not the saved value, so keeping the saved one stops
    // that zero from carrying over into the new song.
    const uint8_t rep = repeat == kKeep ? seq_saved_repeat : uint8_t(repeat);
    const int16_t vol = volume == kKeep ? seq_volume : volume;
    seq_repeat = seq_saved_repeat = rep;
    seq_volume = vol;
    song = body;
    // A reset instead of note-offs: song already names the new body, so the pitches of the old
    // chords can no longer be read from it.
    driver_.fm_reset();
    for (uint8_t ch = 0; ch < 16; ++ch)
        driver_.fm_program_change(ch, ch);
    for (int i = 0; i < kMaxTracks; ++i) {
        const TrackEntry entry = track_entry(song, i);
        if (entry.offset != 0)
            fill_slot(slots[i], entry, vol);
        else
            slots[i] = TrackSlot{};
    }
    ever_started_ = true;
    if (seq_ended) {
        seq_ended = 0;
        seq_running = 1;
    }
}

// Releases exactly what sounds: a track's chord counts only from its start to
// its release, so a track that has just released its last chord (its cursor
// on STREAM_END, or a one-chord stream whose cursors coincide) sends nothing
// twice and nothing hangs.
template <class Build>
void Sequencer<Build>::all_notes_off()
{
    for (TrackSlot& slot : slots) {
        if (slot.trk_start == TrackSlot::kNone)
            continue;
        if (slot.trk_keyed)
            release(slot);
        slot.trk_keyed = false;
    }
}

// The player build releases the sounding chords before it changes the velocities, so those
// note-offs carry the velocity of their note-ons. The editor build leaves the notes sounding, and
// the new velocity first goes out with a track's next note-on.
template <class Build>
void Sequencer<Build>::set_volume(int16_t volume)
{
    if constexpr (kPlayer) {
        if (volume != kKeep)
            seq_volume = volume;
        all_notes_off();
        for (int i = 0; i < kMaxTracks; ++i) {
            const TrackEntry entry = track_entry(song, i);
            if (entry.offset != 0)
                slots[i].trk_velocity = uint16_t(track_velocity(entry.volume, seq_volume));
        }
    } else {
        for (int i = 0; i < kMaxTracks; ++i) {
            if (slots[i].trk_start == TrackSlot::kNone)
                continue;
            const TrackEntry entry = track_entry(song, i);
            slots[i].trk_channel = entry.channel;
            slots[i].trk_velocity = uint16_t(track_velocity(entry.volume, volume));
        }
    }
}

// --- operations -------------------------------------------------------------

template <class Build>
uint16_t Sequencer<Build>::seq_init(uint16_t port)
{
    // On success the sequencer runs with empty slots: ticks are counted but nothing plays, and
    // seq_start finds the seq_running of 1 it asks for.
    TickLock lock(ticks_);
    if (seq_running != 0 || (!kPlayer && seq_paused != 0))
        return 1;
    port_ = port;
    program_reset();
    // Hooking twice would save our own handler as previous_, and the tick would then call itself
    // without end.
    if (!hooked_) {
        previous_ = ticks_.tick_handler();
        ticks_.set_tick_handler({&Sequencer::tick_entry, this});
        hooked_ = true;
    }
    empty_slots();
    ticks_seen_ = 0;
    seq_running = 1;
    return 0;
}

template <class Build>
uint16_t Sequencer<Build>::seq_program_reset()
{
    TickLock lock(ticks_);
    program_reset();
    return 0;
}

// Returns 0 even when it starts nothing, as before seq_init. In the editor build it first lifts a
// pause, including the one left by a song's end.
template <class Build>
uint16_t Sequencer<Build>::seq_start(SongBody body, int16_t volume, uint8_t repeat)
{
    TickLock lock(ticks_);
    if constexpr (!kPlayer) {
        if (seq_paused) {
            seq_paused = 0;
            seq_running = 1;
        }
    }
    if (seq_running != 1)
        return 0;
    start_song(body, volume, repeat);
    return 0;
}

template <class Build>
uint16_t Sequencer<Build>::seq_set_volume(int16_t volume)
{
    TickLock lock(ticks_);
    if constexpr (!kPlayer) {
        if (!ever_started_)
            return 1;
    }
    set_volume(volume);
    return 0;
}

// The slots keep their cursors and remaining ticks, so resume goes on from the same place; the
// notes silenced here are not struck again.
template <class Build>
uint16_t Sequencer<Build>::pause()
{
    TickLock lock(ticks_);
    if (seq_running == 0 || seq_paused != 0)
        return 1;
    seq_running = 0;
    driver_.fm_all_notes_off();
    seq_paused = 1;
    return 0;
}

template <class Build>
uint16_t Sequencer<Build>::resume()
{
    TickLock lock(ticks_);
    if (seq_paused == 0)
        return 1;
    seq_paused = 0;
    seq_running = 1;
    return 0;
}

template <class Build>
uint16_t Sequencer<Build>::stop()
{
    TickLock lock(ticks_);
    if (seq_running == 0)
        return 1;
    seq_running = 0;
    driver_.fm_all_notes_off();
    empty_slots();
    seq_running = 1;
    return 0;
}

template <class Build>
uint16_t Sequencer<Build>::shutdown()
{
    TickLock lock(ticks_);
    if (seq_running == 0 && seq_paused == 0)
        return 1;
    seq_running = 0;
    seq_paused = 0;
    driver_.fm_all_notes_off();
    driver_.fm_reset();
    if (hooked_) {
        ticks_.set_tick_handler(previous_);
        hooked_ = false;
    }
    return 0;
}

template <class Build>
uint16_t Sequencer<Build>::set_repeat(uint8_t repeat)
{
    TickLock lock(ticks_);
    if (!ever_started_)
        return 1;
    seq_repeat = repeat;
    return 0;
}

// --- the tick ---------------------------------------------------------------

// Player build: a pending command at a chord boundary. False when it stopped
// the song.
template <class Build>
bool Sequencer<Build>::take_command()
{
    if constexpr (kPlayer) {
        if (!commands_)
            return true;
        const uint8_t cmd = commands_->command();
        if (cmd == 0)
            return true;
        switch (cmd) {
        case CB_STOP:
            commands_->clear_command();
            all_notes_off();
            seq_ended = 1;
            return false;
        case CB_FINISH: seq_repeat = 0; break;
        case CB_REPEAT: seq_repeat = 1; break;
        case CB_VOLUME: set_volume(commands_->volume_word()); break;
        default: break;
        }
        commands_->clear_command();
    }
    return true;
}

template <class Build>
bool Sequencer<Build>::nothing_to_play() const
{
    for (const TrackSlot& slot : slots) {
        if (slot.trk_start == TrackSlot::kNone)
            break;
        if (chord_at(slot.trk_start))
            return false;
    }
    return true;
}

// At 0 ticks the track is at a chord boundary. trk_next runs one chord ahead of trk_sounding,
// which catches up with it there. With one-pitch chords at 12 and 15 and STREAM_END at 18, the
// first tick leaves trk_sounding at 12 and trk_next at 15; the next boundary moves trk_sounding to
// 15 and wraps trk_next to 12.
template <class Build>
bool Sequencer<Build>::step_slot(TrackSlot& slot)
{
    if (slot.trk_ticks == 0) {
        bool attack = true;
        if (slot.trk_sounding == TrackSlot::kNone) {
            slot.trk_sounding = slot.trk_start;
            // An empty stream (STREAM_END first, or no whole chord) has
            // nothing to start: it is a track already at its end.
            attack = chord_at(slot.trk_start);
        } else {
            release(slot);
            slot.trk_keyed = false;
            if (chord_at(slot.trk_sounding))
                slot.trk_sounding = after_chord(slot.trk_sounding);
            // Taken between release and attack, so a new volume already counts for the chord that
            // starts below.
            if (!take_command())
                return false;
        }
        // With repeat off, the first track to reach its end stops the whole song, even if others
        // are in mid-chord. Otherwise this track alone goes back to its start, so tracks of
        // different lengths loop independently.
        if (!attack || !chord_at(slot.trk_sounding)) {
            slot.trk_sounding = slot.trk_start;
            if (seq_repeat == 0) {
                if constexpr (kPlayer) {
                    all_notes_off();
                    seq_ended = 1;
                } else {
                    driver_.fm_all_notes_off();
                    seq_paused = 1;
                    seq_running = 0;
                    empty_slots();
                }
                return false;
            }
        }
        if (chord_at(slot.trk_next)) {
            const uint8_t channel = uint8_t(slot.trk_channel & 0x0F);
            const uint8_t velocity = uint8_t(slot.trk_velocity);
            uint32_t i = slot.trk_next;
            for (; song.data[i] > CHORD_END; ++i)
                driver_.fm_note_on(channel, song.data[i], velocity);
            // The decrement below already counts this tick: 24 becomes 23 at once, and the release
            // comes 24 ticks after the attack.
            slot.trk_ticks = chord_ticks(song.data[i + 1]);
            slot.trk_next = i + 2;
            slot.trk_keyed = true;
            // Wraps as the last chord starts. trk_sounding still walks onto the stream's end
            // later, and that is how the end is noticed.
            if (!chord_at(slot.trk_next))
                slot.trk_next = slot.trk_start;
        } else {
            // Nothing to play: look again at the next tick.
            slot.trk_ticks = 1;
        }
    }
    slot.trk_ticks = int16_t(slot.trk_ticks - 1);
    return true;
}

template <class Build>
void Sequencer<Build>::seq_tick()
{
    ++ticks_seen_;
    if (previous_.fn)
        previous_.fn(previous_.ctx);

    if (seq_running == 0) {
        if constexpr (kPlayer) {
            if (seq_ended && commands_ && commands_->command() == CB_LOADED) {
                seq_ended = 0;
                seq_running = 1;
            }
        }
        return;
    }
    seq_running = 0;

    if constexpr (kPlayer) {
        if (commands_) {
            const uint8_t cmd = commands_->command();
            if (cmd == CB_LOADING) {
                seq_running = 1;
                return;
            }
            if (cmd == CB_LOADED) {
                uint32_t size = song.size;
                if (!commands_->load_song(size)) {
                    seq_running = 1;
                    return;
                }
                change_song({song.data, size}, commands_->volume_word(), commands_->repeat_word());
                commands_->clear_command();
            }
            // A song with no chord boundary to wait for (no track, or only
            // empty streams) takes its commands at the tick; finishing it
            // ends it, since its end is now.
            if (commands_->command() != 0 && nothing_to_play()) {
                if (commands_->command() == CB_FINISH) {
                    commands_->clear_command();
                    seq_repeat = 0;
                    all_notes_off();
                    seq_ended = 1;
                    return;
                }
                if (!take_command())
                    return;
            }
        }
    }

    for (TrackSlot& slot : slots) {
        if (slot.trk_start == TrackSlot::kNone)
            break;
        if (!step_slot(slot))
            return;
    }
    seq_running = 1;
}

// The member definitions live in this source, so both builds are instantiated here for the
// header's extern declarations.
template class Sequencer<PlayerBuild>;
template class Sequencer<EditorBuild>;

} // namespace lyrovane
