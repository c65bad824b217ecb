// The undo history: a ring of steps over a ring of bytes.
#include "editor/core/history.h"

#include <algorithm>
#include <cstring>

namespace lyrovane {

// The fields copied here and in apply must stay the same list: one missing from either is not
// restored by undo or redo.
EditPositions EditPositions::of(const Editor& ed)
{
    EditPositions p;
    p.cursor = ed.cursor;
    p.view_start = ed.view_start;
    p.sel_start = ed.sel_start;
    p.sel_end = ed.sel_end;
    p.current_pitch = ed.current_pitch;
    p.current_duration = ed.current_duration;
    p.selected_key = ed.selected_key;
    return p;
}

void EditPositions::apply(Editor& ed) const
{
    ed.cursor = cursor;
    ed.view_start = view_start;
    ed.sel_start = sel_start;
    ed.sel_end = sel_end;
    ed.current_pitch = current_pitch;
    ed.current_duration = current_duration;
    ed.selected_key = selected_key;
}

namespace {

// The bytes that count: the track table and the stream through its end
// marker (what follows is stale and never read).
uint32_t music_length(const Editor& ed)
{
    // stream_end is at most kMusicSize - 1, so the length is at most kMusicSize and fits
    // music_before_.
    return uint32_t(ed.stream_end()) + 1;
}

// The range in which a (old_total bytes) and b (new_total bytes) differ,
// with their common start and common end left out.
void changed_range(const uint8_t* a, uint32_t old_total, const uint8_t* b, uint32_t new_total, uint32_t& offset,
                   uint32_t& old_len, uint32_t& new_len)
{
    // Bytes 7 8 9 becoming 7 8 5 9 give p = 2 and s = 1: offset 2, old_len 0, new_len 1.
    const uint32_t shorter = std::min(old_total, new_total);
    uint32_t p = 0;
    while (p < shorter && a[p] == b[p])
        ++p;
    uint32_t s = 0;
    // Stopping at shorter - p keeps the common end off the common start. With 5 5 becoming 5 5 5,
    // p is 2 and s stays 0; a second match of the same bytes would take old_len below zero and
    // wrap it.
    while (s < shorter - p && a[old_total - 1 - s] == b[new_total - 1 - s])
        ++s;
    offset = p;
    old_len = old_total - p - s;
    new_len = new_total - p - s;
}

} // namespace

EditHistory::EditHistory()
    : pool_(new uint8_t[kMaxBytes]), steps_(new Step[kMaxSteps]), music_before_(new uint8_t[kMusicSize])
{
}

void EditHistory::clear(bool clean)
{
    // Slots and pool keep their old contents; with count_ at 0 none are reachable and make_room
    // starts again at position 0.
    first_ = count_ = done_ = 0;
    clean_ = clean ? 0 : -1;
}

// Counts undone steps too, but not pool bytes left unused where a step wrapped to the beginning.
size_t EditHistory::bytes_held() const
{
    size_t n = 0;
    for (uint32_t i = 0; i < count_; ++i)
        n += step(i).size;
    return n;
}

// Each call overwrites the last snapshot, which after_key compares with the editor, so the two
// calls must enclose exactly one key.
void EditHistory::before_key(const Editor& ed)
{
    music_len_before_ = music_length(ed);
    std::memcpy(music_before_.get(), ed.music, music_len_before_);
    std::memcpy(keys_before_, ed.key_table, sizeof keys_before_);
    std::memcpy(name_before_, ed.score_name, sizeof name_before_);
    pos_before_ = EditPositions::of(ed);
}

void EditHistory::drop_oldest()
{
    first_ = (first_ + 1) % kMaxSteps;
    --count_;
    --done_;
    // clean_ counts from the oldest held step, so 3 becomes 2. At 0 the saved state lay before the
    // dropped step, and no undo reaches it any more.
    clean_ = clean_ > 0 ? clean_ - 1 : -1;
}

// Called with count_ equal to done_, as after_key has cut the undone steps; drop_oldest lowers
// both and relies on that.
size_t EditHistory::make_room(size_t n)
{
    // With every slot taken, step(count_) would wrap round to the oldest step's slot, so one is
    // freed first.
    if (count_ == kMaxSteps)
        drop_oldest();
    size_t pos = 0;
    if (count_ > 0) {
        const Step& newest = step(count_ - 1);
        pos = newest.data + newest.size;
    }
    if (pos + n > kMaxBytes) {
        // No room before the end of the pool: the oldest steps behind the
        // newest go, and the step starts again at the pool's beginning.
        while (count_ > 0 && step(0).data >= pos)
            drop_oldest();
        pos = 0;
    }
    while (count_ > 0) {
        const Step& oldest = step(0);
        // Steps lie in the pool in age order, so once the oldest is clear of pos to pos + n, the
        // younger ones are too.
        if (oldest.data >= pos + n || oldest.data + oldest.size <= pos)
            break;
        drop_oldest();
    }
    return pos;
}

bool EditHistory::after_key(const Editor& ed)
{
    const uint32_t music_len = music_length(ed);
    Range m, k;
    changed_range(music_before_.get(), music_len_before_, ed.music, music_len, m.offset, m.old_len, m.new_len);
    m.old_total = music_len_before_;
    m.new_total = music_len;
    const auto* kb = reinterpret_cast<const uint8_t*>(keys_before_);
    const auto* ka = reinterpret_cast<const uint8_t*>(ed.key_table);
    changed_range(kb, sizeof keys_before_, ka, sizeof keys_before_, k.offset, k.old_len, k.new_len);
    k.old_total = k.new_total = sizeof keys_before_;
    // The key table never changes size, so k.old_len is zero exactly when k.new_len is. A changed
    // name alone makes no step.
    const bool changed = m.old_len || m.new_len || m.old_total != m.new_total || k.old_len;
    if (!changed) {
        // Nothing changed but the flag is 0: this position becomes the saved one, and the steps
        // that can be redone stay.
        if (ed.modified == 0)
            clean_ = done_;
        return false;
    }
    // A new change: what could be redone goes.
    count_ = done_;
    // Saved after 5 steps, undone to 3, then a new change: state 5 was among the steps just cut,
    // so it can't be reached.
    if (clean_ > int64_t(done_))
        clean_ = -1;

    const bool name_changed = std::strcmp(name_before_, ed.score_name) != 0;
    const auto name_old_len = uint16_t(name_changed ? strnlen(name_before_, kPromptNameSize - 1) : 0);
    const auto name_new_len = uint16_t(name_changed ? strnlen(ed.score_name, kPromptNameSize - 1) : 0);
    // The six pieces are stored without lengths or separators between them; apply finds them by
    // adding up the step's lengths in this same order.
    const size_t size = size_t(m.old_len) + m.new_len + k.old_len + k.new_len + name_old_len + name_new_len;
    const size_t pos = make_room(size);
    uint8_t* d = pool_.get() + pos;
    std::memcpy(d, music_before_.get() + m.offset, m.old_len);
    d += m.old_len;
    std::memcpy(d, ed.music + m.offset, m.new_len);
    d += m.new_len;
    std::memcpy(d, kb + k.offset, k.old_len);
    d += k.old_len;
    std::memcpy(d, ka + k.offset, k.new_len);
    d += k.new_len;
    std::memcpy(d, name_before_, name_old_len);
    d += name_old_len;
    std::memcpy(d, ed.score_name, name_new_len);

    // Taken only after make_room, which may have lowered count_ and moved first_.
    Step& s = step(count_);
    s.data = pos;
    s.size = size;
    s.music = m;
    s.keys = k;
    s.name_changed = name_changed;
    s.name_old_len = name_old_len;
    s.name_new_len = name_new_len;
    s.before = pos_before_;
    s.after = EditPositions::of(ed);
    ++count_;
    ++done_;
    // A key can change the music and still leave the flag at 0, as clear_music does through
    // reset_score.
    if (ed.modified == 0)
        clean_ = done_;
    return true;
}

// The editor must hold exactly the state on the step's other side, since only the changed range is
// rewritten and the rest is taken as it stands.
void EditHistory::apply(Editor& ed, const Step& s, bool forward)
{
    const uint8_t* d = pool_.get() + s.data;
    const uint8_t* music_old = d;
    const uint8_t* music_new = music_old + s.music.old_len;
    const uint8_t* keys_old = music_new + s.music.new_len;
    const uint8_t* keys_new = keys_old + s.keys.old_len;
    const uint8_t* name_old = keys_new + s.keys.new_len;
    const uint8_t* name_new = name_old + s.name_old_len;

    const Range& m = s.music;
    const uint32_t from_len = forward ? m.old_len : m.new_len;
    const uint32_t to_len = forward ? m.new_len : m.old_len;
    // The length of the music as it is now, before the change. With offset 40, from_len 3, to_len
    // 0 and total 50, the 7 bytes from 43 move down to 40.
    const uint32_t total = forward ? m.old_total : m.new_total;
    // The common end moves to its place behind the range, then the range's
    // bytes go in.
    std::memmove(ed.music + m.offset + to_len, ed.music + m.offset + from_len, total - m.offset - from_len);
    std::memcpy(ed.music + m.offset, forward ? music_new : music_old, to_len);

    auto* keys = reinterpret_cast<uint8_t*>(ed.key_table);
    // old_len serves both directions because both key ranges have the same length.
    std::memcpy(keys + s.keys.offset, forward ? keys_new : keys_old, s.keys.old_len);

    if (s.name_changed) {
        // The pool holds the name without its terminator, so the zeros put here end it.
        std::memset(ed.score_name, 0, sizeof ed.score_name);
        std::memcpy(ed.score_name, forward ? name_new : name_old, forward ? s.name_new_len : s.name_old_len);
    }

    (forward ? s.after : s.before).apply(ed);
}

bool EditHistory::undo(Editor& ed)
{
    if (done_ == 0)
        return false;
    // step(done_ - 1) is the last applied step and step(done_) the next to redo, so done_ changes
    // only after apply.
    apply(ed, step(done_ - 1), false);
    --done_;
    // Compared after done_ has moved, and replaces any flag value left by earlier keys; a negative
    // clean_ matches no position.
    ed.modified = clean_ == int64_t(done_) ? 0 : 1;
    return true;
}

bool EditHistory::redo(Editor& ed)
{
    if (done_ == count_)
        return false;
    apply(ed, step(done_), true);
    ++done_;
    ed.modified = clean_ == int64_t(done_) ? 0 : 1;
    return true;
}

} // namespace lyrovane
