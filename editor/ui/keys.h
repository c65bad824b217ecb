// The editor's key table: which key reaches which operation, with Shift and
// without, in the order the table tests them.
#pragma once
#include <cstdint>
#include "editor/core/editor.h"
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
};

// Dispatches one key. shift: a Shift key is down. True when the key asks for
// the exit question (a plain Esc, q or Q, with Shift or without).
bool dispatch_key(Editor& ed, EditorKey key, bool shift, EditorPrompts& prompts, EditorActions& actions);

} // namespace lyrovane::ui
