// The editor's playback: F6 compiles the score and plays it from the start in
// an endless loop, F7 stops, the exit shuts the engine down. Without a card
// (no engine) all three do nothing.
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

    bool has_engine() const { return seq_ != nullptr; }
    const uint8_t* playing() const { return track_.get(); }

private:
    Editor& ed_;
    EditorSequencer* seq_;
    TickSource* ticks_;
    std::unique_ptr<uint8_t[]> track_; // what the engine plays
};

} // namespace lyrovane::ui
