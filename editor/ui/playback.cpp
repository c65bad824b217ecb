/*
 * Sounds the music in two ways: the whole compiled score through the sequencer, or a short preview
 * of the pitches at the cursor sent straight to the driver. A handler hooked into the tick chain
 * counts the preview down and releases its notes. The tick shares that state, so the other methods
 * change it between lock_tick and unlock_tick.
 */
#include "editor/ui/playback.h"

#include <cstring>

namespace lyrovane::ui {

namespace {
// The editor's channel (its instrument) and velocity, as the compiled track has them.
constexpr uint8_t kChannel = 14;
constexpr uint8_t kVelocity = 255;
} // namespace

Playback::Playback(Editor& ed, EditorSequencer* seq, TickSource* ticks, MusicDriver* driver)
    : ed_(ed), seq_(seq), ticks_(ticks), driver_(driver), track_(new uint8_t[kCompiledSize]())
{
    // seq_ doubles as the flag for working sound: once it is set, the other methods use ticks_ and
    // driver_ unchecked.
    if (!ticks_ || !driver_)
        seq_ = nullptr;
}

Playback::~Playback()
{
    if (seq_) {
        ticks_->lock_tick();
        unhook();
        ticks_->unlock_tick();
    }
}

void Playback::tick_entry(void* self)
{
    auto* p = static_cast<Playback*>(self);
    if (p->chained_.fn)
        p->chained_.fn(p->chained_.ctx);
    // Zero means no preview and is tested first, so the count cannot wrap. A count of 3 releases
    // the notes on the third tick.
    if (p->preview_left_ > 0 && --p->preview_left_ == 0)
        p->end_preview();
}

void Playback::end_preview()
{
    for (int i = 0; i < preview_count_; ++i)
        driver_->fm_note_off(kChannel, preview_notes_[i], kVelocity);
    preview_count_ = 0;
    preview_left_ = 0;
}

// Only when ours is still the vector's entry: one hooked over it keeps its own
// chain.
void Playback::unhook()
{
    if (!hooked_)
        return;
    const TickHandler now = ticks_->tick_handler();
    if (now.fn == &Playback::tick_entry && now.ctx == this)
        ticks_->set_tick_handler(chained_);
    hooked_ = false;
}

void Playback::play_music()
{
    ed_.compile_score();
    if (!seq_)
        return;
    const uint32_t size = ed_.compiled_end <= kCompiledSize ? ed_.compiled_end : kCompiledSize;
    ticks_->lock_tick();
    end_preview();
    // The sequencer plays from this copy, so later edits leave it alone; the lock keeps a tick
    // from reading it half written.
    std::memcpy(track_.get(), ed_.compiled, size);
    seq_->seq_start(SongBody{track_.get(), size}, 255, 1);
    ticks_->unlock_tick();
    playing_ = true;
}

void Playback::preview(Editor& ed)
{
    if (!seq_ || playing_ || !preview_on_ || !ed.on_pitch())
        return;
    // to_element_start moves the real cursor, so it is put back once the start is known.
    const uint16_t cursor = ed.cursor;
    ed.to_element_start();
    uint32_t p = ed.cursor;
    ed.cursor = cursor;
    uint8_t notes[kPreviewPitches];
    int n = 0;
    while (is_pitch(ed.at(p))) {
        // Pitches beyond the limit are dropped but still stepped over, so that p reaches the
        // CHORD_END tested below.
        if (n < kPreviewPitches)
            notes[n++] = ed.at(p);
        ++p;
    }
    if (ed.at(p) != CHORD_END || n == 0)
        return;
    const uint8_t ticks = ed.current_duration < kPreviewTicks ? ed.current_duration : kPreviewTicks;
    ticks_->lock_tick();
    // Hooked once only: a second time chained_ could be our own entry, which would then call
    // itself.
    if (!hooked_) {
        chained_ = ticks_->tick_handler();
        ticks_->set_tick_handler({&Playback::tick_entry, this});
        hooked_ = true;
    }
    // The last preview is released first; the driver gives the new notes the
    // voices released longest ago, so its release rings out.
    end_preview();
    for (int i = 0; i < n; ++i) {
        preview_notes_[i] = notes[i];
        driver_->fm_note_on(kChannel, notes[i], kVelocity);
    }
    preview_count_ = n;
    // At least 1, as a count of 0 would never reach the release in tick_entry.
    preview_left_ = ticks ? ticks : 1;
    ticks_->unlock_tick();
}

void Playback::stop_music()
{
    if (seq_) {
        ticks_->lock_tick();
        end_preview();
        ticks_->unlock_tick();
        seq_->seq_stop();
    }
    playing_ = false;
}

void Playback::shutdown()
{
    if (!seq_)
        return;
    ticks_->lock_tick();
    end_preview();
    unhook();
    ticks_->unlock_tick();
    seq_->seq_shutdown();
}

} // namespace lyrovane::ui
