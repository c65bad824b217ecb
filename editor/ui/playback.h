// The editor's playback: F6 compiles the score and plays it from the start in
// an endless loop, F7 stops, the exit shuts the engine down. Without a card
// (no engine) all three do nothing.
//
// The preview: while nothing plays, the note or chord just entered or changed
// sounds once, for the current duration (at most a second), through the same
// driver; a new preview cuts the last one. F8 turns it off and on. It goes to
// the driver directly and is timed by the tick, because every start of the
// sequencer re-initialises the chip (frequencies to 0, instrument 0 loaded),
// which cuts the release of the last preview with an audible step.
//
// The engine plays a copy of the compiled track that only play_music
// replaces, with the tick locked out, so neither compiling (F6, or F2 which
// compiles before saving) nor editing can let the tick read a half-written
// track; what is heard changes at the next F6.
#pragma once
#include <cstdint>
#include <memory>
#include "editor/core/editor.h"
#include "engine/sequencer.h"

namespace lyrovane::ui {

class Playback {
public:
    // seq, ticks and driver may be null: no engine. driver is the one seq
    // plays through.
    Playback(Editor& ed, EditorSequencer* seq, TickSource* ticks, MusicDriver* driver);
    ~Playback();
    Playback(const Playback&) = delete;
    Playback& operator=(const Playback&) = delete;

    // From the start, or (from_cursor) from the element at the cursor: the
    // loop then runs from there.
    void play_music(bool from_cursor = false);
    void stop_music();
    // The element of the music buffer sounding now (its start), or -1 when
    // nothing plays; found from the ticks since the start and the unrolled
    // order of the compiled chords.
    int32_t play_element();
    void shutdown();

    // The chord holding the cursor, once; nothing at the start position, on
    // any other element, during playback or with the preview off.
    void preview(Editor& ed);
    // F8: the preview's new state.
    bool toggle_preview() { return preview_on_ = !preview_on_; }
    bool preview_on() const { return preview_on_; }
    bool is_playing() const { return playing_; }

    // The longest preview in ticks (18.2 a second) and the most pitches it
    // sounds (the chip's nine voices).
    static constexpr uint8_t kPreviewTicks = 18;
    static constexpr int kPreviewPitches = 9;

    bool has_engine() const { return seq_ != nullptr; }
    const uint8_t* playing() const { return track_.get(); }

private:
    static void tick_entry(void* self);
    // With the tick locked out: releases the sounding preview, if any.
    void end_preview();
    void unhook();

    Editor& ed_;
    EditorSequencer* seq_;
    TickSource* ticks_;
    MusicDriver* driver_;
    // Maps what plays to the music: per compiled chord played, the element
    // it came from and its first tick in the loop.
    void map_played(uint32_t first_chord);

    std::unique_ptr<uint8_t[]> track_; // what the engine plays
    std::unique_ptr<uint16_t[]> source_; // per chord played: its element
    std::unique_ptr<uint32_t[]> start_; // per chord played: its first tick
    uint32_t chords_ = 0; // chords played in a loop
    uint32_t loop_ticks_ = 0;
    uint32_t started_at_ = 0; // the tick counter at the start
    // The sounding preview: its pitches and the ticks left; read by the tick.
    uint8_t preview_notes_[kPreviewPitches] = {};
    int preview_count_ = 0;
    int preview_left_ = 0;
    TickHandler chained_{}; // the handler before ours, called first
    bool hooked_ = false;
    bool preview_on_ = true;
    bool playing_ = false;
};

} // namespace lyrovane::ui
