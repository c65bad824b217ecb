// The editor's key table: which key reaches which operation, with Shift and
// without, in the order the table tests them.
#pragma once
#include <cstdint>
#include "editor/core/editor.h"
#include "editor/core/history.h"
#include "editor/core/prompts.h"

namespace lyrovane::ui {

// A key as the keyboard gives it: a character code, or (extended) the second
// code after a 0.
struct EditorKey {
    uint16_t code = 0;
    bool extended = false;
};

// What a key starts beyond the editor core: the help, playback.
class EditorActions {
public:
    virtual ~EditorActions() = default;
    virtual void show_help() = 0;
    virtual void play_music() = 0;
    virtual void stop_music() = 0;
    // P: play from the element at the cursor.
    virtual void play_from_cursor() {}
    // I: clicks on the staff enter notes, or move the cursor again.
    virtual void toggle_note_entry() {}
    // Z: twice as many elements on the screen, or back.
    virtual void toggle_zoom() {}
    // E: the score as MusicXML and engraved as a PDF, beside its file.
    virtual void engrave() {}
    // F8: the preview off or on.
    virtual void toggle_preview() {}
    // The note or chord at the cursor, heard after a key that entered or
    // changed it.
    virtual void preview_note() {}
};

// Ctrl+Z and Ctrl+Y, with Shift or without: plain codes no other key uses.
inline constexpr uint16_t kUndoCode = 26, kRedoCode = 25;

// Dispatches one key. shift: a Shift key is down. True when the key asks for
// the exit question (a plain Esc, q or Q, with Shift or without).
bool dispatch_key(Editor& ed, EditorKey key, bool shift, EditorPrompts& prompts, EditorActions& actions);

// True for the keys whose result is heard when they change the music: a note
// inserted, a pitch added, a chord built, the pitch or chord at the cursor
// moved (Up, Down, PgUp, PgDn, Home, End, with or without Ctrl).
bool sounds_note(EditorKey key, bool shift);

// One key as the main loop handles it: Ctrl+Z undoes, Ctrl+Y redoes, every
// other key is dispatched inside a step of the history, and heard when it
// changed a note (sounds_note). True when it asks for the exit question.
bool handle_key(Editor& ed, EditHistory& history, EditorKey key, bool shift, EditorPrompts& prompts,
                EditorActions& actions);

} // namespace lyrovane::ui
