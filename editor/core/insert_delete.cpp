// Insertions (notes, rests, marks, copies, chord pitches, built chords),
// deletions and clearing the score.
#include <cstring>

#include "editor/core/editor.h"

namespace lyrovane {

namespace {

int clamp_into_range(int p)
{
    if (p < kLowPitch)
        return p + 12;
    if (p > kHighPitch)
        return p - 12;
    return p;
}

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

void Editor::clear_music(EditorPrompts& prompts)
{
    if (modified && prompts.ask_unsaved("Clear Memory Anyway") != 1)
        return;
    reset_score();
    score_name[0] = 0;
}

} // namespace lyrovane
