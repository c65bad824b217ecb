// The selection commands, transposition of the selection, cut and paste.
#include <cstring>
#include <utility>

#include "editor/core/private/editing_shared.h"

namespace lyrovane {

using editing::ElementStarts;
using editing::in_range;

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
    if (has_selection() && cursor == sel_start && sel_end - sel_start == clipboard_len
        && std::memcmp(music + sel_start, clipboard, clipboard_len) == 0) {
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

} // namespace lyrovane
