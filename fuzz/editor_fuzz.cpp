// libFuzzer target: any bytes as a score file, loaded, then edited with keys
// taken from the same bytes. The sanitizers catch any access outside the
// editor's buffers; a broken stream, cursor or compile traps.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "editor/core/editor.h"

using namespace lyrovane;

namespace {

void check(const Editor& ed)
{
    const uint16_t end = ed.stream_end();
    if (ed.music[end] != STREAM_END || end > kLastEnd || ed.cursor > end || ed.view_start > end
        || ed.compiled_end > kMaxSongBuffer)
        __builtin_trap();
    if (ed.has_selection() && (ed.sel_start < kStreamStart || ed.sel_start > ed.sel_end || ed.sel_end > end))
        __builtin_trap();
}

void key(Editor& ed, uint8_t k)
{
    switch (k % 32) {
    case 0: ed.cursor_right(); break;
    case 1: ed.cursor_left(); break;
    case 2: ed.next_chord_pitch(); break;
    case 3: ed.go_start(); break;
    case 4: ed.go_end(); break;
    case 5: ed.page_forward(); break;
    case 6: ed.page_back(); break;
    case 7: ed.insert_note(); break;
    case 8: ed.insert_rest(); break;
    case 9: ed.insert_mark(uint8_t(4 + k / 32 % 3)); break;
    case 10: ed.duplicate_element(); break;
    case 11: ed.add_chord_pitch(); break;
    case 12: ed.build_chord(k / 32); break;
    case 13: ed.cursor == kStartPos ? ed.key_remove() : void(ed.remove_at_cursor()); break;
    case 14: ed.delete_chord(); break;
    case 15: ed.pitch_semitone(k & 32 ? 1 : -1); break;
    case 16: ed.pitch_octave(k & 32 ? 1 : -1); break;
    case 17: ed.pitch_step(k & 32 ? 1 : -1); break;
    case 18: ed.chord_semitone(k & 32 ? 1 : -1); break;
    case 19: ed.chord_octave(k & 32 ? 1 : -1); break;
    case 20: ed.chord_step(k & 32 ? 1 : -1); break;
    case 21: ed.duration_longer(); break;
    case 22: ed.duration_shorter(); break;
    case 23: ed.toggle_dot(); break;
    case 24: ed.select_right(); break;
    case 25: ed.select_left(); break;
    case 26: ed.select_forward((k & 32) != 0); break;
    case 27: ed.select_back((k & 32) != 0); break;
    case 28: ed.transpose_selection(k & 32 ? 2 : -12); break;
    case 29: ed.cut_selection(); break;
    case 30: ed.paste_clipboard(); break;
    case 31: ed.compile_score(); break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first byte: how many of the last bytes are keys, at most 64 (the
    // screen update and the checks after each key walk the whole stream).
    const size_t keys = size ? std::min<size_t>(data[0] % 65, size - 1) : 0;
    const size_t file = size ? size - 1 - keys : 0;
    // A fresh editor each run, built in place: a heap block this large
    // would be mapped and unmapped every run.
    alignas(Editor) static unsigned char storage[sizeof(Editor)];
    Editor* ed = new (storage) Editor();
    const size_t n = std::min(file, sizeof ed->file_buffer);
    std::memcpy(ed->file_buffer, data + 1, n);
    ed->take_score_file(n);
    check(*ed);
    for (size_t i = 0; i < keys; ++i) {
        key(*ed, data[1 + file + i]);
        ed->update_screen_state();
        check(*ed);
    }
    ed->compile_score();
    check(*ed);
    ed->~Editor();
    return 0;
}
