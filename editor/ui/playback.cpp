#include "editor/ui/playback.h"

#include <cstring>

namespace lyrovane::ui {

namespace {
// The editor's channel (its instrument) and velocity, as the compiled track has them.
constexpr uint8_t kChannel = 14;
constexpr uint8_t kVelocity = 255;
} // namespace

Playback::Playback(Editor& ed, EditorSequencer* seq, TickSource* ticks, MusicDriver* driver)
    : ed_(ed), seq_(seq), ticks_(ticks), driver_(driver), track_(new uint8_t[kCompiledSize]()),
      source_(new uint16_t[kCompiledSize / 3]()), start_(new uint32_t[kCompiledSize / 3]())
{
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

void Playback::map_played(uint32_t first_chord)
{
    // The walk of compile_score: a repeat end plays again what was written
    // since the last repeat start (or the last repeat end taken); every
    // repeat end is taken once.
    const uint32_t most = kCompiledSize / 3;
    std::unique_ptr<uint16_t[]> all(new uint16_t[most]());
    uint32_t n = 0, pass_start = 0;
    for (uint32_t r = kStreamStart; ed_.at(r) != STREAM_END && n < most;) {
        const uint8_t b = ed_.at(r);
        if (is_pitch(b) || b == CHORD_END) {
            all[n++] = uint16_t(r);
        } else if (b == REPEAT_END) {
            const uint32_t from = pass_start, to = n;
            pass_start = n;
            for (uint32_t i = from; i < to && n < most; ++i)
                all[n++] = all[i];
        } else if (b == REPEAT_START) {
            pass_start = n;
        }
        r = ed_.next_element(r);
    }
    // The chords the compile wrote, with their durations; a map that does
    // not agree with them (a cut score) shows no position.
    chords_ = 0;
    loop_ticks_ = 0;
    uint32_t k = 0;
    for (uint32_t c = kStreamStart; c < ed_.compiled_end && ed_.compiled[c] != STREAM_END; ++k) {
        while (c < ed_.compiled_end && ed_.compiled[c] != CHORD_END)
            ++c;
        if (c + 1 >= ed_.compiled_end || k >= n) {
            chords_ = 0;
            return;
        }
        if (k >= first_chord) {
            source_[chords_] = all[k];
            start_[chords_] = loop_ticks_;
            loop_ticks_ += ed_.compiled[c + 1];
            ++chords_;
        }
        c += 2;
    }
}

void Playback::play_music(bool from_cursor)
{
    ed_.compile_score();
    if (!seq_)
        return;
    const uint32_t size = ed_.compiled_end <= kCompiledSize ? ed_.compiled_end : kCompiledSize;
    // From the cursor: the first compiled chord that comes from the element
    // at the cursor or one after it.
    uint32_t skip_to = kStreamStart, first_chord = 0;
    if (from_cursor && ed_.cursor >= kStreamStart) {
        map_played(0);
        const uint16_t cursor = ed_.cursor;
        ed_.to_element_start();
        const uint32_t element = ed_.cursor;
        ed_.cursor = cursor;
        uint32_t c = kStreamStart;
        for (uint32_t i = 0; i < chords_ && source_[i] < element; ++i) {
            while (ed_.compiled[c] != CHORD_END)
                ++c;
            c += 2;
            first_chord = i + 1;
        }
        skip_to = c;
    }
    map_played(first_chord);
    ticks_->lock_tick();
    end_preview();
    std::memcpy(track_.get(), ed_.compiled, kStreamStart);
    std::memcpy(track_.get() + kStreamStart, ed_.compiled + skip_to, size + 1 - skip_to);
    seq_->seq_start(SongBody{track_.get(), size + kStreamStart - skip_to}, 255, 1);
    started_at_ = *seq_->tick_counter();
    ticks_->unlock_tick();
    playing_ = true;
}

int32_t Playback::play_element()
{
    if (!seq_ || !playing_ || chords_ == 0 || loop_ticks_ == 0)
        return -1;
    ticks_->lock_tick();
    const uint32_t now = *seq_->tick_counter();
    ticks_->unlock_tick();
    // The first chord sounds from the tick after the start.
    const uint32_t since = now - started_at_;
    const uint32_t t = since == 0 ? 0 : (since - 1) % loop_ticks_;
    uint32_t lo = 0, hi = chords_;
    while (hi - lo > 1) {
        const uint32_t mid = (lo + hi) / 2;
        if (start_[mid] <= t)
            lo = mid;
        else
            hi = mid;
    }
    return source_[lo];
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
