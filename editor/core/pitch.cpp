// Pitch changes of one note or a whole chord: by semitone, octave and staff step.
#include "editor/core/private/editing_shared.h"

namespace lyrovane {

using editing::in_range;

namespace {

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

} // namespace lyrovane
