// The music buffer, its positions and the primitives that move over elements
// and open space.
#include <cstring>

#include "editor/core/editor.h"

namespace lyrovane {

Editor::Editor()
{
    std::memset(music, 0, sizeof music);
    std::memset(clipboard, 0, sizeof clipboard);
    std::memset(key_table, 0, sizeof key_table);
    std::memset(staff_pos, 0, sizeof staff_pos);
    std::memset(starts, 0, sizeof starts);
    std::memset(file_buffer, 0, sizeof file_buffer);
    std::memset(compiled, 0, sizeof compiled);
    // Track table of a one-track song: offset 36, channel 14, volume 255.
    const uint8_t header[6] = {36, 0, 14, 0, 255, 0};
    std::memcpy(music, header, sizeof header);
    std::memcpy(compiled, header, sizeof header);
    reset_score();
    build_pitch_tables();
}

void Editor::build_pitch_tables()
{
    staff_pos[0] = 0;
    int y = 59, cls = 0;
    for (int p = 60; p >= 1; --p) {
        if (kBlackKeys[cls]) {
            staff_pos[p] = int16_t(-y);
        } else {
            staff_pos[p] = int16_t(y);
            y += 3;
        }
        cls = cls == 0 ? 11 : cls - 1;
    }
    int e = 59;
    cls = 0;
    for (int p = 60; p <= 255; ++p) {
        if (kBlackKeys[cls]) {
            staff_pos[p] = int16_t(e < 0 ? 0 : -(e + 3));
        } else {
            staff_pos[p] = int16_t(e < 0 ? 0 : e);
            e -= 3;
        }
        cls = cls == 11 ? 0 : cls + 1;
    }
}

uint32_t Editor::next_element(uint32_t p) const
{
    if (p < kStreamStart)
        return kStreamStart;
    const uint8_t b = at(p);
    if (is_pitch(b) || b == CHORD_END) {
        while (at(p) != CHORD_END && at(p) != STREAM_END)
            ++p;
        // Past the buffer's end every byte reads as STREAM_END: stay there.
        return p >= kMusicSize ? p : p + 2;
    }
    return b == STREAM_END ? p : p + 1;
}

uint16_t Editor::stream_end() const
{
    uint32_t p = kStreamStart;
    while (p < kMusicSize && at(p) != STREAM_END)
        p = next_element(p);
    return uint16_t(p < kMusicSize ? p : kMusicSize - 1);
}

uint16_t Editor::step_forward()
{
    cursor = uint16_t(next_element(cursor));
    if (at(cursor) == STREAM_END) {
        step_back();
        return 1;
    }
    return 0;
}

namespace {

// The walk of a backward step: the start of the last element that begins
// before pos, from the start of the stream; the end marker when pos lies past
// it; 35 from the first element.
uint16_t walk_back(const Editor& ed, uint16_t pos)
{
    uint32_t a = kStartPos, previous = kStartPos;
    uint32_t limit = pos;
    while (a < limit) {
        previous = a;
        if (a == kStartPos)
            a = kStreamStart;
        else if (ed.at(a) == STREAM_END)
            limit = a;
        else
            a = ed.next_element(a);
    }
    return uint16_t(previous);
}

} // namespace

void Editor::step_back()
{
    cursor = walk_back(*this, cursor);
}

void Editor::to_element_start()
{
    if (step_forward() == 0)
        step_back();
}

void Editor::view_forward()
{
    view_start = uint16_t(next_element(view_start));
}

void Editor::view_back()
{
    view_start = walk_back(*this, view_start);
}

uint16_t Editor::last_fitting_element() const
{
    int x = 15;
    uint32_t p = view_start;
    uint16_t result = cursor;
    while (x < 300) {
        // Byte 35 belongs to the track table, never the end marker.
        if (p >= kStreamStart && at(p) == STREAM_END)
            break;
        result = uint16_t(p);
        if (p == kStartPos) {
            p = kStreamStart;
            x += 90;
        } else {
            p = next_element(p);
            x += slot_width;
        }
    }
    return result;
}

uint16_t Editor::open_gap(uint16_t n)
{
    return open_gap_for(n, UINT32_MAX);
}

uint16_t Editor::open_gap_for(uint16_t n, uint32_t owner)
{
    if (n == 0)
        return 1;
    if (step_forward() == 1) {
        // The last element: step over it by hand to the end marker. From the
        // start position that is 36, whatever the track table's byte 35 holds.
        // A chord is stepped over as next_element does: a loaded chord may
        // hold other codes among its pitches, and a gap opened inside it
        // would split it (and K would copy from before the buffer).
        cursor = uint16_t(next_element(cursor));
    }
    const uint32_t gap = cursor;
    uint32_t end = gap;
    while (end < 39999 && at(end) != STREAM_END)
        end = next_element(end);
    if (end >= 39999 || at(end) != STREAM_END || end + n >= 39999 || end <= kStartPos) {
        step_back();
        return 1;
    }
    std::memmove(music + gap + n, music + gap, end - gap + 1);
    // Selection bounds stay on element starts: bytes that belong before the
    // selection move both bounds, bytes inside it move the end.
    if (has_selection()) {
        const uint32_t at_ = owner == UINT32_MAX ? gap : owner;
        if (at_ < sel_start) {
            sel_start = uint16_t(sel_start + n);
            sel_end = uint16_t(sel_end + n);
        } else if (at_ < sel_end) {
            sel_end = uint16_t(sel_end + n);
        }
    }
    return 0;
}

void Editor::remove_bytes(uint32_t p, uint32_t n)
{
    if (p >= kMusicSize || n == 0)
        return;
    if (n > kMusicSize - p)
        n = kMusicSize - p;
    std::memmove(music + p, music + p + n, kMusicSize - p - n);
}

void Editor::reset_score()
{
    const uint8_t start[4] = {60, CHORD_END, 8, STREAM_END};
    std::memcpy(music + kStreamStart, start, sizeof start);
    cursor = view_start = last_shown = kStartPos;
    cursor_x = 15;
    cursor_mark_y = 150;
    selected_key = 0;
    key_column = 0;
    current_duration = 8;
    current_pitch = 60;
    std::memset(key_table, 0, sizeof key_table);
    modified = 0;
    clipboard_len = 0;
    sel_start = sel_end = 0;
}

void Editor::update_screen_state()
{
    selection_visible = 0;
    int x = 15;
    uint32_t p = view_start;
    uint16_t last = cursor;
    while (x < 300) {
        if (p >= kStreamStart && at(p) == STREAM_END)
            break;
        last = uint16_t(p);
        const uint32_t next = p == kStartPos ? kStreamStart : next_element(p);
        if (cursor >= p && cursor < next)
            cursor_x = int16_t(x);
        if (has_selection() && p >= sel_start && p < sel_end)
            selection_visible = 1;
        x += p == kStartPos ? 90 : slot_width;
        p = next;
    }
    last_shown = last;
    if (view_start >= kStreamStart && at(view_start) == STREAM_END)
        view_back();
}

} // namespace lyrovane
