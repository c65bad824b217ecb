// Cursor and view movement: one element, one chord pitch, a page, the ends.
#include "editor/core/private/editing_shared.h"

namespace lyrovane {

using editing::ElementStarts;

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

} // namespace lyrovane
