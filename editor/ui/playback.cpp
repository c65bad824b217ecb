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
}

void Playback::stop_music()
{
    if (seq_)
        seq_->seq_stop();
}

void Playback::shutdown()
{
    if (seq_)
        seq_->seq_shutdown();
}

} // namespace lyrovane::ui
