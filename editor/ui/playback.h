// The editor's playback: F6 compiles the score and plays it from the start in
// an endless loop, F7 stops, the exit shuts the engine down. Without a card
// (no engine) all three do nothing.
//
// The preview: while nothing plays, the note or chord just entered or changed
// sounds once, for the current duration (at most a second), through the same
// engine and driver; a new preview cuts the last one. F8 turns it off and on.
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
    // seq and ticks may be null: no engine.
    Playback(Editor& ed, EditorSequencer* seq, TickSource* ticks);

    void play_music();
    void stop_music();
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
    Editor& ed_;
    EditorSequencer* seq_;
    TickSource* ticks_;
    std::unique_ptr<uint8_t[]> track_; // what the engine plays
    // A one-chord song: the track table, the chord, the end marker.
    uint8_t preview_song_[kStreamStart + kPreviewPitches + 3] = {};
    bool preview_on_ = true;
    bool playing_ = false;
};

} // namespace lyrovane::ui
