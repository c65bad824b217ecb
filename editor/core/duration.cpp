// Durations and dots of the element at the cursor.
#include "editor/core/editor.h"

namespace lyrovane {

uint32_t Editor::duration_pos() const
{
    uint32_t p = cursor;
    while (at(p) != CHORD_END && at(p) != STREAM_END)
        ++p;
    return p + 1;
}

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

void Editor::duration_longer()
{
    change_duration(*this, true);
}

void Editor::duration_shorter()
{
    change_duration(*this, false);
}

} // namespace lyrovane
