#include "editor/ui/keys.h"

namespace lyrovane::ui {

namespace {

constexpr uint8_t kSharps = 1, kFlats = 255;

void sharp_or_flat(Editor& ed, bool sharp)
{
    ed.set_accidental_mode(sharp ? kSharps : kFlats);
    if (ed.cursor == kStartPos)
        ed.key_add(sharp ? 1 : -1);
}

// With Shift held. The keypad digits arrive as digits with Shift when Num
// Lock is off and act as the arrows of their place.
void shifted(Editor& ed, EditorKey k)
{
    const uint16_t c = k.code;
    if (k.extended) {
        switch (c) {
        case 116: ed.select_forward(false); break;
        case 115: ed.select_back(false); break;
        case 77: ed.select_right(); break;
        case 75: ed.select_left(); break;
        case 82: ed.paste_clipboard(); break;
        case 83: ed.cut_selection(); break;
        case 71: ed.transpose_selection(12); break;
        case 79: ed.transpose_selection(-12); break;
        case 72: ed.transpose_selection(2); break;
        case 80: ed.transpose_selection(-2); break;
        case 73: ed.transpose_selection(1); break;
        case 81: ed.transpose_selection(-1); break;
        case 135: ed.select_back(true); break;
        case 136: ed.select_forward(true); break;
        default: break;
        }
        return;
    }
    switch (c) {
    case '6': ed.select_right(); break;
    case '4': ed.select_left(); break;
    case '7': ed.transpose_selection(12); break;
    case '1': ed.transpose_selection(-12); break;
    case '8': ed.transpose_selection(2); break;
    case '2': ed.transpose_selection(-2); break;
    case '9': ed.transpose_selection(1); break;
    case '3': ed.transpose_selection(-1); break;
    case '<': ed.insert_mark(REPEAT_END); break;
    case '>': ed.insert_mark(REPEAT_START); break;
    case '|': ed.insert_mark(BAR_LINE); break;
    case 'R': ed.insert_rest(); break;
    case 'N': ed.insert_note(); break;
    case 'K': ed.duplicate_element(); break;
    case 'C': ed.add_chord_pitch(); break;
    case 'S': sharp_or_flat(ed, true); break;
    case 'F': sharp_or_flat(ed, false); break;
    case '+': ed.duration_longer(); break;
    case '_': ed.duration_shorter(); break;
    default: break; // Q: the exit question, after the dispatch
    }
}

void extended(Editor& ed, uint16_t c, EditorPrompts& prompts, EditorActions& actions)
{
    const bool at_start = ed.cursor == kStartPos;
    switch (c) {
    case 133: ed.go_start(); break;
    case 134: ed.go_end(); break;
    case 59: actions.show_help(); break;
    case 60: ed.save_music(prompts); break;
    case 61: ed.load_music(prompts); break;
    case 62: ed.save_key(prompts); break;
    case 63: ed.load_key(prompts); break;
    case 64: actions.play_music(); break;
    case 65: actions.stop_music(); break;
    case 67: break; // F9
    case 68: ed.clear_music(prompts); break;
    case 47: ed.insert_rest(); break;
    case 76: ed.insert_note(); break; // keypad 5
    case 146: // Ctrl+Ins
    case 143: // Ctrl+keypad 5
        ed.duplicate_element();
        break;
    case 82: ed.add_chord_pitch(); break; // Ins
    case 147: ed.delete_chord(); break;
    case 83: // Del
        if (at_start)
            ed.key_remove();
        else
            ed.remove_at_cursor();
        break;
    case 116: ed.page_forward(); break;
    case 115: ed.page_back(); break;
    case 132: ed.chord_semitone(1); break;
    case 118: ed.chord_semitone(-1); break;
    case 141: ed.chord_step(1); break;
    case 145: ed.chord_step(-1); break;
    case 117: ed.chord_octave(-1); break;
    case 119: ed.chord_octave(1); break;
    case 73: ed.pitch_semitone(1); break;
    case 81: ed.pitch_semitone(-1); break;
    case 72:
        if (at_start)
            ed.key_move_up();
        else
            ed.pitch_step(1);
        break;
    case 80:
        if (at_start)
            ed.key_move_down();
        else
            ed.pitch_step(-1);
        break;
    case 79: ed.pitch_octave(-1); break;
    case 71: ed.pitch_octave(1); break;
    case 77: ed.cursor_right(); break;
    case 75: ed.cursor_left(); break;
    case 66: actions.toggle_preview(); break; // F8
    default: break; // Alt combinations: nothing
    }
}

void plain(Editor& ed, uint16_t c, EditorActions& actions)
{
    switch (c) {
    case '|':
    case '\\': ed.insert_mark(BAR_LINE); break;
    case '/':
    case 'R':
    case 'r': ed.insert_rest(); break;
    case 'n':
    case 'N': ed.insert_note(); break;
    case '*':
    case 'k':
    case 'K': ed.duplicate_element(); break;
    case 'c':
    case 'C': ed.add_chord_pitch(); break;
    case 's':
    case 'S': sharp_or_flat(ed, true); break;
    case 'f':
    case 'F': sharp_or_flat(ed, false); break;
    case '\t':
        if (ed.cursor == kStartPos)
            ed.key_next();
        else
            ed.next_chord_pitch();
        break;
    case '=':
    case '+': ed.duration_longer(); break;
    case '-':
    case '_': ed.duration_shorter(); break;
    case '.': ed.toggle_dot(); break;
    case 'p':
    case 'P': actions.play_from_cursor(); break;
    case 'i':
    case 'I': actions.toggle_note_entry(); break;
    case 'z':
    case 'Z': actions.toggle_zoom(); break;
    case 'e':
    case 'E': actions.engrave(); break;
    default:
        if (c >= '1' && c <= '9')
            ed.build_chord(c - '1');
        break; // Esc, q, Q: the exit question, after the dispatch; others: nothing
    }
}

} // namespace

bool dispatch_key(Editor& ed, EditorKey key, bool shift, EditorPrompts& prompts, EditorActions& actions)
{
    if (shift)
        shifted(ed, key);
    else if (key.extended)
        extended(ed, key.code, prompts, actions);
    else
        plain(ed, key.code, actions);
    return !key.extended && (key.code == 27 || key.code == 'q' || key.code == 'Q');
}

bool sounds_note(EditorKey key, bool shift)
{
    const uint16_t c = key.code;
    if (shift)
        return !key.extended && (c == 'N' || c == 'C');
    if (!key.extended)
        return c == 'n' || c == 'N' || c == 'c' || c == 'C' || (c >= '1' && c <= '9');
    switch (c) {
    case 76: // keypad 5: a note
    case 82: // Ins: a pitch
    case 73:
    case 81:
    case 72:
    case 80:
    case 79:
    case 71: // PgUp PgDn Up Down End Home
    case 132:
    case 118:
    case 141:
    case 145:
    case 117:
    case 119: // the same with Ctrl
        return true;
    default: return false;
    }
}

bool handle_key(Editor& ed, EditHistory& history, EditorKey key, bool shift, EditorPrompts& prompts,
                EditorActions& actions)
{
    if (!key.extended && key.code == kUndoCode) {
        history.undo(ed);
        return false;
    }
    if (!key.extended && key.code == kRedoCode) {
        history.redo(ed);
        return false;
    }
    history.before_key(ed);
    const bool ask = dispatch_key(ed, key, shift, prompts, actions);
    // At the start position Up and Down move a key accidental: nothing to hear.
    if (history.after_key(ed) && sounds_note(key, shift) && ed.on_pitch())
        actions.preview_note();
    return ask;
}

} // namespace lyrovane::ui
