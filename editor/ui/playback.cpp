#include "editor/ui/playback.h"

#include <cstring>

namespace lyrovane::ui {

Playback::Playback(Editor& ed, EditorSequencer* seq, TickSource* ticks)
    : ed_(ed), seq_(seq), ticks_(ticks), track_(new uint8_t[kCompiledSize]())
{
}

void Playback::play_music()
{
    ed_.compile_score();
    if (!seq_)
        return;
    const uint32_t size = ed_.compiled_end <= kCompiledSize ? ed_.compiled_end : kCompiledSize;
    ticks_->lock_tick();
    std::memcpy(track_.get(), ed_.compiled, size);
    seq_->seq_start(SongBody{track_.get(), size}, 255, 1);
    ticks_->unlock_tick();
    playing_ = true;
}

void Playback::preview(Editor& ed)
{
    if (!seq_ || playing_ || !preview_on_ || !ed.on_pitch())
        return;
    const uint16_t cursor = ed.cursor;
    ed.to_element_start();
    uint32_t p = ed.cursor;
    ed.cursor = cursor;
    // Built aside: the engine may still be playing the last preview.
    uint8_t song[sizeof preview_song_] = {36, 0, 14, 0, 255, 0};
    uint32_t w = kStreamStart;
    while (is_pitch(ed.at(p))) {
        if (w < kStreamStart + kPreviewPitches)
            song[w++] = ed.at(p);
        ++p;
    }
    if (ed.at(p) != CHORD_END || w == kStreamStart)
        return;
    const uint8_t ticks = ed.current_duration < kPreviewTicks ? ed.current_duration : kPreviewTicks;
    song[w++] = CHORD_END;
    song[w++] = ticks ? ticks : 1;
    song[w++] = STREAM_END;
    // One track on the editor's channel, as the compiled track has it.
    ticks_->lock_tick();
    std::memcpy(preview_song_, song, w);
    seq_->seq_start(SongBody{preview_song_, w}, 255, 0);
    ticks_->unlock_tick();
}

void Playback::stop_music()
{
    if (seq_)
        seq_->seq_stop();
    playing_ = false;
}

void Playback::shutdown()
{
    if (seq_)
        seq_->seq_shutdown();
}

} // namespace lyrovane::ui
