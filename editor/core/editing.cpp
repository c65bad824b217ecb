// Note entry and editing: cursor and view movement, insertions, deletions,
// pitch and duration changes, the selection and the clipboard.
#include <algorithm>
#include <cstring>

#include "editor/core/editor.h"

namespace lyrovane {

namespace {

// The element starts of the stream, end marker included, found in one walk.
// A backward step is then a search instead of a walk from the start, which
// keeps the operations that step back over many elements linear. Each use
// builds it afresh and changes no byte while it holds it.
class ElementStarts {
public:
    explicit ElementStarts(Editor& ed) : list_(ed.starts)
    {
        uint32_t p = kStreamStart;
        while (count_ < kMusicSize) {
            list_[count_++] = uint16_t(p);
            if (ed.at(p) == STREAM_END)
                break;
            p = ed.next_element(p);
            if (p >= kMusicSize)
                break;
        }
    }
    // What a backward step from pos gives.
    uint16_t back(uint16_t pos) const { return at(index_before(pos)); }
    // Index of the last start before pos; -1 stands for the start position.
    int32_t index_before(uint16_t pos) const
    {
        return int32_t(std::lower_bound(list_, list_ + count_, pos) - list_) - 1;
    }
    // Index of the start at pos (or the last before it); -1 for 35.
    int32_t index_of(uint16_t pos) const
    {
        return int32_t(std::upper_bound(list_, list_ + count_, pos) - list_) - 1;
    }
    uint16_t at(int32_t i) const { return i < 0 ? kStartPos : list_[i]; }
    // Index of the last element (the one before the end marker); -1 when
    // the stream is empty.
    int32_t last() const { return int32_t(count_) - 2; }

private:
    uint16_t* list_;
    uint32_t count_ = 0;
};

int clamp_into_range(int p)
{
    if (p < kLowPitch)
        return p + 12;
    if (p > kHighPitch)
        return p - 12;
    return p;
}

bool in_range(int p) { return p >= kLowPitch && p <= kHighPitch; }

// The staff step above (dir 1) or below (dir -1) pitch n, or n when that
// leaves the editable range.
int step_target(int n, int dir)
{
    int cls = n % 12, v = n;
    bool sharp = false;
    if (kBlackKeys[cls]) {
        v = n - 1;
        cls = cls == 0 ? 11 : cls - 1;
        sharp = true;
    }
    if (dir > 0) {
        v += 1;
        if (kBlackKeys[cls == 11 ? 0 : cls + 1])
            v += 1;
    } else {
        v -= 1;
        if (kBlackKeys[cls == 0 ? 11 : cls - 1])
            v -= 1;
    }
    if (sharp)
        v += 1;
    return in_range(v) ? v : n;
}

} // namespace

uint32_t Editor::duration_pos() const
{
    uint32_t p = cursor;
    while (at(p) != CHORD_END && at(p) != STREAM_END)
        ++p;
    return p + 1;
}

// --- cursor and view ----------------------------------------------------------

void Editor::cursor_right()
{
    step_forward();
    if (cursor > last_shown)
        view_forward();
}

void Editor::cursor_left()
{
    if (step_forward() == 0)
        step_back();
    step_back();
    if (cursor < view_start)
        view_back();
}

void Editor::next_chord_pitch()
{
    if (!on_pitch())
        return;
    // Over any other codes a loaded chord holds among its pitches: the
    // cursor inside a chord stays on a pitch, so that a delete there never
    // takes a code or the CHORD_END out of the chord.
    do
        ++cursor;
    while (!is_pitch(at(cursor)) && at(cursor) != CHORD_END && at(cursor) != STREAM_END);
    if (at(cursor) == CHORD_END)
        step_back();
}

void Editor::go_start()
{
    cursor = kStartPos;
    // Stepping the view back one element at a time ends here too.
    view_start = kStartPos;
}

void Editor::go_end()
{
    // One walk over the stream, then the moves of stepping forward to the
    // last element and of the view following it, taken on its indexes.
    const ElementStarts starts(*this);
    const int32_t here = starts.index_of(cursor), last = starts.last();
    if (last < 0)
        return; // empty: the cursor stays at the start position
    cursor = starts.at(last);
    if (here == last)
        return; // already on the last element: the view stays
    // A screen shows at most ten elements, so every view more than ten
    // elements before the cursor is one the loop below steps over: skip them.
    if (last - 10 > 0 && view_start < starts.at(last - 10))
        view_start = starts.at(last - 10);
    while (last_fitting_element() < cursor)
        view_forward();
}

void Editor::page_forward()
{
    if (step_forward() == 1)
        return;
    step_back();
    // last_shown comes from the last screen update; past the end of a score
    // shortened since, these loops stop at the last element.
    while (cursor < last_shown)
        if (step_forward() == 1)
            break;
    while (view_start < last_shown) {
        const uint16_t was = view_start;
        view_forward();
        if (view_start == was || at(view_start) == STREAM_END)
            break;
    }
}

void Editor::page_back()
{
    const ElementStarts starts(*this);
    bool remembered = false;
    if (view_start == last_shown) {
        cursor = starts.back(cursor);
        view_start = starts.back(view_start);
        remembered = true;
    }
    while (cursor > view_start)
        cursor = starts.back(cursor);
    while (last_fitting_element() > cursor && view_start > kStartPos)
        view_start = starts.back(view_start);
    if (remembered && step_forward() == 0)
        view_forward();
}

// --- insertions -------------------------------------------------------------

namespace {

void scroll_after_insert(Editor& ed)
{
    if (ed.cursor_x > 160)
        ed.view_forward();
}

} // namespace

void Editor::insert_note()
{
    modified = 1;
    if (open_gap(3) != 0)
        return;
    music[cursor] = current_pitch;
    music[cursor + 1] = CHORD_END;
    music[cursor + 2] = current_duration;
    scroll_after_insert(*this);
}

void Editor::insert_rest()
{
    modified = 1;
    if (open_gap(2) != 0)
        return;
    music[cursor] = CHORD_END;
    music[cursor + 1] = current_duration;
    scroll_after_insert(*this);
}

void Editor::insert_mark(uint8_t code)
{
    modified = 1;
    if (open_gap(1) != 0)
        return;
    music[cursor] = code;
    scroll_after_insert(*this);
}

void Editor::duplicate_element()
{
    if (cursor == kStartPos)
        return;
    modified = 1;
    to_element_start();
    const uint32_t len = next_element(cursor) - cursor;
    if (len == 0 || len > 0xFFFF || open_gap(uint16_t(len)) != 0)
        return;
    std::memmove(music + cursor, music + cursor - len, len);
    scroll_after_insert(*this);
}

void Editor::add_chord_pitch()
{
    modified = 1;
    if (!on_pitch())
        return;
    to_element_start();
    const uint32_t chord = cursor;
    // The byte belongs to this chord: the selection moves as for the chord.
    if (open_gap_for(1, chord) != 0)
        return;
    const uint32_t g = cursor;
    music[g] = music[g - 1];
    music[g - 1] = music[g - 2];
    music[g - 2] = current_pitch;
    cursor = uint16_t(g - 2);
}

void Editor::build_chord(int row)
{
    if (!on_pitch() || row < 0 || row > 8)
        return;
    modified = 1;
    const int8_t* offsets = kChordTable[row];
    int running = clamp_into_range(music[cursor] + offsets[0]);
    music[cursor] = uint8_t(running);
    for (int k = 1; k < 4 && offsets[k] != 0; ++k) {
        to_element_start();
        step_back();
        if (open_gap(1) != 0)
            break;
        running = clamp_into_range(running + offsets[k]);
        music[cursor] = uint8_t(running);
    }
}

// --- deleting ---------------------------------------------------------------

namespace {

// Bytes removed at an element start p: a selection behind p moves down, one
// holding p shrinks; emptied, it is no selection (0, 0) again.
void shrink_selection(Editor& ed, uint32_t p, uint16_t removed)
{
    if (!ed.has_selection() || removed == 0)
        return;
    if (p < ed.sel_start) {
        ed.sel_start = uint16_t(ed.sel_start - removed);
        ed.sel_end = uint16_t(ed.sel_end - removed);
    } else if (p < ed.sel_end) {
        ed.sel_end = uint16_t(ed.sel_end - removed);
    }
    if (ed.sel_start == ed.sel_end)
        ed.sel_start = ed.sel_end = 0;
}

} // namespace

uint16_t Editor::remove_at_cursor()
{
    modified = 1;
    if (cursor < kStreamStart)
        return 0;
    uint16_t removed;
    if (on_pitch()) {
        remove_bytes(cursor, 1);
        to_element_start();
        if (at(cursor) == CHORD_END) {
            remove_bytes(cursor, 2);
            removed = 3;
        } else {
            removed = 1;
        }
    } else if (at(cursor) == CHORD_END) {
        remove_bytes(cursor, 2);
        removed = 2;
    } else if (at(cursor) == STREAM_END) {
        removed = 0;
    } else {
        remove_bytes(cursor, 1);
        removed = 1;
    }
    shrink_selection(*this, cursor, removed);
    if (at(cursor) == STREAM_END)
        step_back();
    return removed;
}

void Editor::delete_chord()
{
    if (cursor == kStartPos)
        return;
    if (on_pitch()) {
        to_element_start();
        // Pitch by pitch, the last removal takes the chord's CHORD_END and
        // duration too: for a chord of pitches only, that is the chord at
        // once (a long chord would cost a walk per pitch).
        uint32_t end = cursor;
        while (is_pitch(at(end)))
            ++end;
        if (at(end) == CHORD_END && end + 2 < kMusicSize) {
            const uint16_t len = uint16_t(end + 2 - cursor);
            modified = 1;
            remove_bytes(cursor, len);
            shrink_selection(*this, cursor, len);
            if (at(cursor) == STREAM_END)
                step_back();
            return;
        }
        while (remove_at_cursor() == 1) {
        }
    } else {
        remove_at_cursor();
    }
}

// --- pitches ----------------------------------------------------------------

void Editor::pitch_semitone(int dir)
{
    if (!on_pitch())
        return;
    const uint8_t p = music[cursor];
    if (dir > 0 && p >= kLowPitch && p <= kHighPitch - 1) {
        music[cursor] = uint8_t(p + 1);
        modified = 1;
    } else if (dir < 0 && p >= kLowPitch + 1 && p <= kHighPitch) {
        music[cursor] = uint8_t(p - 1);
        modified = 1;
    }
    current_pitch = music[cursor];
}

void Editor::pitch_octave(int dir)
{
    if (!on_pitch())
        return;
    modified = 1;
    const int v = music[cursor] + (dir > 0 ? 12 : -12);
    if (in_range(v))
        music[cursor] = uint8_t(v);
    current_pitch = music[cursor];
}

void Editor::pitch_step(int dir)
{
    modified = 1;
    if (!on_pitch())
        return;
    const int n = music[cursor];
    const int d = step_target(n, dir);
    if (d != n) {
        music[cursor] = uint8_t(d);
        current_pitch = uint8_t(d);
    }
}

namespace {

// Adds delta to every pitch of the chord from start to its CHORD_END, unless
// one of them would leave the pitch bytes (11-127) or, when the whole chord
// is checked, the editable range. Changes nothing in that case; false then.
bool shift_chord(Editor& ed, uint32_t start, int delta, bool check_all_in_range)
{
    for (uint32_t p = start; ed.at(p) != CHORD_END && ed.at(p) != STREAM_END; ++p) {
        if (!is_pitch(ed.at(p)))
            continue;
        const int v = ed.at(p) + delta;
        if (v < 11 || v > 127 || (check_all_in_range && !in_range(v)))
            return false;
    }
    for (uint32_t p = start; ed.at(p) != CHORD_END && ed.at(p) != STREAM_END; ++p)
        if (is_pitch(ed.at(p)))
            ed.music[p] = uint8_t(ed.music[p] + delta);
    return true;
}

uint32_t chord_start(Editor& ed)
{
    const uint16_t was = ed.cursor;
    ed.to_element_start();
    const uint32_t start = ed.cursor;
    ed.cursor = was;
    return start;
}

} // namespace

void Editor::chord_semitone(int dir)
{
    if (!on_pitch())
        return;
    const uint8_t p = music[cursor];
    const bool allowed = dir > 0 ? (p >= kLowPitch && p <= kHighPitch - 1) : (p >= kLowPitch + 1 && p <= kHighPitch);
    if (allowed && shift_chord(*this, chord_start(*this), dir > 0 ? 1 : -1, false))
        modified = 1;
    current_pitch = music[cursor];
}

void Editor::chord_octave(int dir)
{
    if (!on_pitch())
        return;
    modified = 1;
    shift_chord(*this, chord_start(*this), dir > 0 ? 12 : -12, true);
    current_pitch = music[cursor];
}

void Editor::chord_step(int dir)
{
    modified = 1;
    if (!on_pitch())
        return;
    const int n = music[cursor];
    const int d = step_target(n, dir);
    if (d == n)
        return;
    if (shift_chord(*this, chord_start(*this), d - n, false))
        current_pitch = uint8_t(d);
}

// --- durations --------------------------------------------------------------

uint16_t Editor::toggle_dot()
{
    modified = 1;
    if (!on_pitch())
        return 0;
    const uint32_t pos = duration_pos();
    if (pos >= kMusicSize)
        return 0;
    const uint8_t d = music[pos];
    if (d == 2 || d == 4 || d == 8 || d == 16 || d == 32) {
        music[pos] = uint8_t(d * 3 / 2);
        return 1;
    }
    if (d != 1)
        music[pos] = uint8_t(d * 2 / 3);
    return 0;
}

namespace {

// The dot is taken off before the value changes and put back afterwards.
// longer: double up to 32; else halve down to 1.
void change_duration(Editor& ed, bool longer)
{
    ed.modified = 1;
    bool dotted = false;
    if (ed.on_pitch()) {
        if (ed.toggle_dot() == 1)
            ed.toggle_dot();
        else
            dotted = true;
    }
    const bool on_rest = ed.cursor >= kStreamStart && ed.at(ed.cursor) == CHORD_END;
    if (!ed.on_pitch() && !on_rest)
        return;
    const uint32_t pos = ed.duration_pos();
    if (pos >= kMusicSize)
        return;
    const uint8_t before = ed.music[pos];
    if (longer && before < 32)
        ed.music[pos] = uint8_t(before * 2);
    else if (!longer && before >= 2)
        ed.music[pos] = uint8_t(before / 2);
    ed.current_duration = ed.music[pos];
    if (dotted && (!longer || before != 1))
        ed.toggle_dot();
}

} // namespace

void Editor::duration_longer() { change_duration(*this, true); }

void Editor::duration_shorter() { change_duration(*this, false); }

// --- selection --------------------------------------------------------------

namespace {

// The start of the element after E (the element holding the cursor), or 0
// when E is the last one; the cursor ends on E's start. For the leftward
// commands, a last element inside the selection gives the selection end.
// False when the rightward commands have nothing to extend.
bool find_next(Editor& ed, bool leftward, uint32_t& next)
{
    if (ed.step_forward() == 1) {
        // (An emptied selection's stale end does not count.)
        if (ed.has_selection() && ed.cursor < ed.sel_end) {
            if (!leftward)
                return false;
            next = ed.sel_end;
        } else {
            next = 0;
        }
    } else {
        next = ed.cursor;
        ed.step_back();
    }
    return true;
}

bool at_neither_end(const Editor& ed, uint32_t next)
{
    return !ed.has_selection() || (ed.cursor != ed.sel_start && next != ed.sel_end);
}

void keep_start_in_stream(Editor& ed)
{
    if (ed.has_selection() && ed.sel_start < kStreamStart)
        ed.sel_start = kStreamStart;
}

} // namespace

void Editor::select_right()
{
    if (cursor == kStartPos) {
        step_forward();
        return;
    }
    uint32_t next;
    if (!find_next(*this, false, next))
        return;
    if (at_neither_end(*this, next)) {
        sel_start = cursor;
        sel_end = uint16_t(next_element(cursor));
    } else if (step_forward() == 0) {
        if (sel_end == cursor)
            sel_end = uint16_t(next_element(cursor));
        else
            sel_start = cursor;
    }
    if (cursor > last_shown)
        view_forward();
    keep_start_in_stream(*this);
}

void Editor::select_left()
{
    if (cursor == kStartPos)
        return;
    uint32_t next;
    find_next(*this, true, next);
    const uint16_t e = cursor;
    if (at_neither_end(*this, next)) {
        sel_start = e;
        sel_end = uint16_t(next_element(e));
    } else {
        step_back();
        if (cursor > kStartPos) {
            if (e != sel_start && next == sel_end)
                sel_end = e;
            else
                sel_start = cursor;
        }
    }
    if (cursor < view_start)
        view_back();
    if (sel_start < kStreamStart)
        sel_start = kStreamStart;
}

void Editor::select_forward(bool to_end)
{
    if (cursor == kStartPos) {
        // An empty score has nothing to select.
        if (at(kStreamStart) == STREAM_END)
            return;
        cursor = kStreamStart;
    }
    auto move = [&] {
        if (to_end)
            go_end();
        else
            page_forward();
    };
    uint32_t next;
    if (!find_next(*this, false, next))
        return;
    if (at_neither_end(*this, next)) {
        sel_start = cursor;
        move();
        sel_end = uint16_t(next_element(cursor));
    } else if (step_forward() == 0) {
        const bool was_last = sel_end == cursor;
        step_back();
        move();
        if (was_last)
            sel_end = uint16_t(next_element(cursor));
        else
            sel_start = cursor;
    }
    if (sel_start > sel_end) {
        std::swap(sel_start, sel_end);
        if (cursor >= sel_end)
            sel_end = uint16_t(next_element(cursor));
    }
    keep_start_in_stream(*this);
}

void Editor::select_back(bool to_start)
{
    if (cursor == kStartPos)
        return;
    auto move = [&] {
        if (to_start)
            go_start();
        else
            page_back();
    };
    uint32_t next;
    find_next(*this, true, next);
    const uint16_t e = cursor;
    if (at_neither_end(*this, next)) {
        sel_end = uint16_t(next_element(e));
        move();
        sel_start = cursor;
    } else if (cursor > kStartPos) {
        if (e != sel_start && next == sel_end) {
            move();
            sel_end = uint16_t(next_element(cursor));
            if (sel_start > sel_end) {
                std::swap(sel_start, sel_end);
                if (cursor < sel_start)
                    sel_start = cursor;
            }
        } else {
            move();
            sel_start = cursor;
        }
    }
    if (sel_start < kStreamStart)
        sel_start = kStreamStart;
}

void Editor::transpose_selection(int semitones)
{
    if (!selection_visible || sel_start >= sel_end)
        return;
    // Checked before anything is written, so a refused transposition leaves
    // every byte as it was (an undo walk would misread a pitch moved out of
    // the pitch bytes).
    auto walk = [&](auto&& on_pitch_byte) {
        uint32_t p = sel_start;
        while (p < sel_end) {
            while (p < sel_end && is_pitch(at(p)))
                on_pitch_byte(p++);
            p += at(p) == CHORD_END ? 2 : 1;
        }
    };
    bool out = false;
    walk([&](uint32_t p) { out = out || !in_range(music[p] + semitones); });
    if (out)
        return;
    walk([&](uint32_t p) { music[p] = uint8_t(music[p] + semitones); });
    modified = 1;
}

void Editor::cut_selection()
{
    if (!selection_visible || sel_start >= sel_end)
        return;
    modified = 1;
    const uint16_t len = uint16_t(sel_end - sel_start);
    std::memcpy(clipboard, music + sel_start, len);
    clipboard_len = len;
    // One walk over the stream; the cursor goes to its element's start,
    // back to the selection start one element at a time with the view
    // following when the cursor passes it, all counted on element indexes.
    const ElementStarts starts(*this);
    int32_t c = starts.index_of(cursor), v = starts.index_of(view_start);
    while (starts.at(c) > sel_start) {
        --c;
        if (starts.at(c) < starts.at(v))
            --v;
    }
    cursor = starts.at(c);
    view_start = starts.at(v);
    if (cursor < sel_start)
        cursor = sel_start;
    // A view inside or behind the removed bytes keeps its element.
    if (view_start > cursor)
        view_start = uint16_t(view_start >= cursor + len ? view_start - len : cursor);
    remove_bytes(cursor, len);
    sel_start = sel_end = 0;
    // The elements up to the cut are where they were: step back on the same
    // indexes (a view behind the cut steps back on the new bytes).
    const uint16_t cut_at = cursor;
    cursor = starts.back(cut_at);
    if (cursor < view_start) {
        if (view_start <= cut_at)
            view_start = starts.back(view_start);
        else
            view_back();
    }
}

void Editor::paste_clipboard()
{
    if (clipboard_len == 0)
        return;
    const uint16_t saved = cursor;
    to_element_start();
    // Pasting onto the copy just pasted (the cursor on its first element,
    // the selection holding the clipboard's bytes) puts the next copy behind
    // it, so two pastes give two copies one after the other.
    if (has_selection() && cursor == sel_start && sel_end - sel_start == clipboard_len &&
        std::memcmp(music + sel_start, clipboard, clipboard_len) == 0) {
        cursor = sel_end;
        step_back();
    }
    if (open_gap(clipboard_len) != 0) {
        cursor = saved;
        return;
    }
    modified = 1;
    sel_start = cursor;
    sel_end = uint16_t(cursor + clipboard_len);
    std::memcpy(music + cursor, clipboard, clipboard_len);
    while (last_fitting_element() < sel_start) {
        const uint16_t was = view_start;
        view_forward();
        if (view_start == was)
            break;
    }
}

void Editor::clear_music(EditorPrompts& prompts)
{
    if (modified && prompts.ask_unsaved("Clear Memory Anyway") != 1)
        return;
    reset_score();
}

} // namespace lyrovane
