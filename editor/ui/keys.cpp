/*
 * Turns one key press into calls on the editor, its undo history or the program's actions. A key
 * enters through handle_key, which deals with undo and redo itself and passes the rest to
 * dispatch_key between the history's before_key and after_key. dispatch_key picks one of three
 * tables: Shift held, extended code, or plain character. The result travels back as a bool that
 * tells the caller to ask the exit question; nothing here asks it. A pitch is previewed only when
 * after_key returns true, sounds_note lists the key and the cursor is on a pitch.
 */
#include "editor/ui/keys.h"
#include "base/pc_keys.h"

namespace lyrovane::ui {

namespace {

// 255 is what -1 becomes in a uint8_t, so the two modes mirror the 1 and -1 that sharp_or_flat
// gives to key_add.
constexpr uint8_t kSharps = 1, kFlats = 255;

// Sets the accidental mode wherever the cursor is; at kStartPos the same key press also goes to
// key_add, so there it does two things.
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
    // Extended codes and characters are separate number ranges that may overlap, so this branch
    // returns before the character switch can see an extended code.
    if (k.extended) {
        switch (c) {
        case kKeyCtrlRight: ed.select_forward(false); break;
        case kKeyCtrlLeft: ed.select_back(false); break;
        case kKeyRight: ed.select_right(); break;
        case kKeyLeft: ed.select_left(); break;
        case kKeyIns: ed.paste_clipboard(); break;
        case kKeyDel: ed.cut_selection(); break;
        case kKeyHome: ed.transpose_selection(12); break;
        case kKeyEnd: ed.transpose_selection(-12); break;
        // Up passes a fixed 2 and PgUp 1, unlike the unshifted Up, which goes through pitch_step.
        // The digits 8 and 9 below must keep the same amounts.
        case kKeyUp: ed.transpose_selection(2); break;
        case kKeyDown: ed.transpose_selection(-2); break;
        case kKeyPgUp: ed.transpose_selection(1); break;
        case kKeyPgDn: ed.transpose_selection(-1); break;
        case kKeyShiftF11: ed.select_back(true); break;
        case kKeyShiftF12: ed.select_forward(true); break;
        default: break;
        }
        return;
    }
    // Digits here select or transpose and do not reach build_chord: with Shift, '7' transposes by
    // 12, while without it plain builds chord 6.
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
    // Del, Up and Down have a second meaning at the start position, where they act on the key
    // instead of on a pitch. The other keys make the same call at either place.
    const bool at_start = ed.cursor == kStartPos;
    switch (c) {
    case kKeyF11: ed.go_start(); break;
    case kKeyF12: ed.go_end(); break;
    case kKeyF1: actions.show_help(); break;
    case kKeyF2: ed.save_music(prompts); break;
    case kKeyF3: ed.load_music(prompts); break;
    case kKeyF4: ed.save_key(prompts); break;
    case kKeyF5: ed.load_key(prompts); break;
    case kKeyF6: actions.play_music(); break;
    case kKeyF7: actions.stop_music(); break;
    case kKeyF9: break; // F9
    case kKeyF10: ed.clear_music(prompts); break;
    case kKeyAltV: ed.insert_rest(); break;
    case kKeyCentre: ed.insert_note(); break; // keypad 5
    case kKeyCtrlIns: // Ctrl+Ins
    case kKeyCtrlCentre: // Ctrl+keypad 5
        ed.duplicate_element();
        break;
    case kKeyIns: ed.add_chord_pitch(); break; // Ins
    case kKeyCtrlDel: ed.delete_chord(); break;
    case kKeyDel: // Del
        if (at_start)
            ed.key_remove();
        else
            ed.remove_at_cursor();
        break;
    case kKeyCtrlRight: ed.page_forward(); break;
    case kKeyCtrlLeft: ed.page_back(); break;
    case kKeyCtrlPgUp: ed.chord_semitone(1); break;
    case kKeyCtrlPgDn: ed.chord_semitone(-1); break;
    case kKeyCtrlUp: ed.chord_step(1); break;
    case kKeyCtrlDown: ed.chord_step(-1); break;
    case kKeyCtrlEnd: ed.chord_octave(-1); break;
    case kKeyCtrlHome: ed.chord_octave(1); break;
    case kKeyPgUp: ed.pitch_semitone(1); break;
    case kKeyPgDn: ed.pitch_semitone(-1); break;
    case kKeyUp:
        if (at_start)
            ed.key_move_up();
        else
            ed.pitch_step(1);
        break;
    case kKeyDown:
        if (at_start)
            ed.key_move_down();
        else
            ed.pitch_step(-1);
        break;
    case kKeyEnd: ed.pitch_octave(-1); break;
    case kKeyHome: ed.pitch_octave(1); break;
    case kKeyRight: ed.cursor_right(); break;
    case kKeyLeft: ed.cursor_left(); break;
    case kKeyF8: actions.toggle_preview(); break; // F8
    default: break; // Alt combinations: nothing
    }
}

// Capitals are listed beside small letters because Shift is a separate argument: with Caps Lock
// on, 'R' can arrive here with shift false.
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
        // Chords are numbered from 0, so '1' gives 0 and '9' gives 8; '0' falls through and does
        // nothing.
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
    // Tested after the tables have run, and whether or not Shift was held. The extended check
    // keeps a function or arrow key whose code happens to equal one of these characters from
    // raising the exit question.
    return !key.extended && (key.code == kKeyEsc || key.code == 'q' || key.code == 'Q');
}

// Tells which keys enter or change a pitch worth hearing. It repeats knowledge held in the
// dispatch tables, so a key moved there must be moved here too. Shifted transposing and pasting
// stay silent.
bool sounds_note(EditorKey key, bool shift)
{
    const uint16_t c = key.code;
    if (shift)
        return !key.extended && (c == 'N' || c == 'C');
    if (!key.extended)
        return c == 'n' || c == 'N' || c == 'c' || c == 'C' || (c >= '1' && c <= '9');
    // These are the extended keys that insert a note, add a chord pitch, or shift a pitch or
    // chord. Ctrl+Ins, which duplicates an element, is not among them and gives no preview.
    switch (c) {
    case kKeyCentre: // keypad 5: a note
    case kKeyIns: // Ins: a pitch
    case kKeyPgUp:
    case kKeyPgDn:
    case kKeyUp:
    case kKeyDown:
    case kKeyEnd:
    case kKeyHome: // PgUp PgDn Up Down End Home
    case kKeyCtrlPgUp:
    case kKeyCtrlPgDn:
    case kKeyCtrlUp:
    case kKeyCtrlDown:
    case kKeyCtrlEnd:
    case kKeyCtrlHome: // the same with Ctrl
        return true;
    default: return false;
    }
}

bool handle_key(Editor& ed, EditHistory& history, EditorKey key, bool shift, EditorPrompts& prompts,
                EditorActions& actions)
{
    // Undo and redo return before before_key is reached, so they are not bracketed as edits of
    // their own. Shift is not looked at, and neither leads to a preview or the exit question.
    if (!key.extended && key.code == kUndoCode) {
        history.undo(ed);
        return false;
    }
    if (!key.extended && key.code == kRedoCode) {
        history.redo(ed);
        return false;
    }
    // Must come before the dispatch, while the editor is still unchanged by the key. Its partner
    // after_key stands first in the condition below because && stops at the first false: placed
    // after sounds_note, it would be skipped for every silent key, such as Del.
    history.before_key(ed);
    const bool ask = dispatch_key(ed, key, shift, prompts, actions);
    // At the start position Up and Down move a key accidental: nothing to hear.
    if (history.after_key(ed) && sounds_note(key, shift) && ed.on_pitch())
        actions.preview_note();
    return ask;
}

} // namespace lyrovane::ui
