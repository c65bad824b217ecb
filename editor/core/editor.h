// The editor's core: the 40000-byte music buffer (a one-track song image),
// the positions into it, the key signature, and every operation behind the
// editing keys and the file keys. No screen, no sound: the editor's screen
// draws from this state and calls these operations, the tests drive them
// directly.
//
// The stream from 36 is a sequence of elements (chords of pitch bytes closed
// by CHORD_END and a duration byte, rests, bar lines, repeat marks), closed by
// one STREAM_END at 39998 or below. Every operation keeps it so, and every
// scan stops at the end of the buffer whatever the bytes hold.
#pragma once
#include <cstddef>
#include <cstdint>

#include "editor/core/prompts.h"
#include "engine/song_body.h"

namespace lyrovane {

inline constexpr uint32_t kMusicSize = 40000;
inline constexpr uint16_t kStartPos = 35; // before the first element: the key signature
inline constexpr uint16_t kStreamStart = 36; // first byte of the track stream
inline constexpr uint16_t kLastEnd = 39998; // highest position of the end marker
inline constexpr uint8_t kLowPitch = 28; // editable pitch range, E1 ..
inline constexpr uint8_t kHighPitch = 93; // .. A6
// The compiled track: a body of at most kMaxSongBuffer bytes of stream plus
// room for one more chord, which the compile writes and then drops.
inline constexpr uint32_t kCompiledSize = kMaxSongBuffer + 512;
inline constexpr uint16_t kKeyFileSize = 256; // key table entries 0-127
inline constexpr uint16_t kKeySlotLow = 65; // key signature slots: white keys 65 ..
inline constexpr uint16_t kKeySlotHigh = 76; // .. 76

// A byte is a pitch when, read as signed, it is above 10.
inline bool is_pitch(uint8_t b)
{
    return int8_t(b) > 10;
}

// 1 = black key, by pitch class from C over two octaves.
inline constexpr int16_t kBlackKeys[24] = {0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0};
inline bool is_black_key(int pitch)
{
    return kBlackKeys[((pitch % 12) + 12) % 12] != 0;
}

// Offsets of the chords on the digit keys 1-9 (row = digit - 1).
inline constexpr int8_t kChordTable[9][4] = {
    {0, 4, -9, 0}, {0, 3, -8, 0}, {0, 4, -8, 0}, {0, 3, -9, 3}, {0, 3, -8, 3},
    {0, 4, -9, 2}, {0, 4, -9, 3}, {4, -9, 4, 0}, {2, 2, -9, 3},
};

// The whole editing state. About 260 KB: make it with new, not on the stack.
struct Editor {
    Editor();

    // --- state -----------------------------------------------------------
    uint8_t music[kMusicSize];
    uint16_t cursor = kStartPos;
    uint16_t view_start = kStartPos;
    uint16_t last_shown = kStartPos; // set by every screen update
    int16_t cursor_x = 15; // set by every screen update
    int16_t cursor_mark_y = 150;
    uint8_t current_pitch = 60;
    uint8_t current_duration = 8;
    uint8_t modified = 0;
    uint16_t sel_start = 0, sel_end = 0; // [start, end); none when equal
    uint8_t selection_visible = 0; // set by every screen update
    uint8_t clipboard[kMusicSize];
    uint16_t clipboard_len = 0;
    uint16_t score_end = 0, compiled_end = 0;
    int16_t key_table[256];
    int16_t selected_key = 0; // 0 or a pitch 65-76 whose entry is set
    uint8_t accidental_mode = 1; // 1 sharps, 255 flats
    uint8_t blink_phase = 0;
    uint16_t cursor_colour = 30;
    uint16_t normal_colour = 0, highlight_colour = 30, selection_colour = 18;
    int16_t key_column = 0; // key signature column counter of the staff drawing
    // The width of an element's slot on the screen: 30, or 15 zoomed out.
    // The staff drawing and the layout here share it.
    uint8_t slot_width = 30;
    int16_t staff_pos[256];
    // The score's name: the one it was last saved under or loaded from (the
    // file name without .lvx), empty for a new or cleared score.
    char score_name[kPromptNameSize] = {};
    // Scratch: the element starts of the stream, for operations that walk
    // back over many elements (see ElementStarts in editing_shared.h).
    uint16_t starts[kMusicSize];
    // What a load reads before it replaces anything.
    uint8_t file_buffer[kKeyFileSize + kMusicSize];
    // Last member, so that a test can place a guard right behind it.
    uint8_t compiled[kCompiledSize];

    // --- music buffer and cursor model ------------------------------------
    void build_pitch_tables();
    uint16_t step_forward();
    void step_back();
    void to_element_start();
    void view_forward();
    void view_back();
    uint16_t last_fitting_element() const;
    uint16_t open_gap(uint16_t n);
    void reset_score();

    // Byte at p; STREAM_END past the buffer, so every scan stops there.
    uint8_t at(uint32_t p) const { return p < kMusicSize ? music[p] : STREAM_END; }
    // Start of the element after the one starting at p (p itself on the end
    // marker; 36 from the start position).
    uint32_t next_element(uint32_t p) const;
    // Position of the end marker.
    uint16_t stream_end() const;
    bool on_pitch() const { return cursor != kStartPos && is_pitch(at(cursor)); }
    bool has_selection() const { return sel_start != sel_end; }

    // What a screen update works out besides the pixels, with the same layout
    // as last_fitting_element: the last shown element, the cursor's x and
    // whether a selected element is shown; then the main loop's correction of
    // a view standing on the end marker.
    void update_screen_state();

    // --- editing (each sets the modified flag as its key does) ------------
    void cursor_right();
    void cursor_left();
    void next_chord_pitch();
    void go_start();
    void go_end();
    void page_forward();
    void page_back();
    void insert_note();
    void insert_rest();
    void insert_mark(uint8_t code);
    void duplicate_element();
    void add_chord_pitch();
    void build_chord(int row);
    uint16_t remove_at_cursor();
    void delete_chord();
    void pitch_semitone(int dir);
    void pitch_octave(int dir);
    void pitch_step(int dir);
    void chord_semitone(int dir);
    void chord_octave(int dir);
    void chord_step(int dir);
    uint16_t toggle_dot();
    void duration_longer();
    void duration_shorter();
    void select_right();
    void select_left();
    void select_forward(bool to_end);
    void select_back(bool to_start);
    void transpose_selection(int semitones);
    void cut_selection();
    void paste_clipboard();
    // F10: clear after asking about unsaved music.
    void clear_music(EditorPrompts& prompts);

    // --- key signature ----------------------------------------------------
    void set_accidental_mode(uint8_t mode); // S: 1, F: 255
    void key_add(int16_t v);
    void key_next();
    void key_remove();
    void key_move_up();
    void key_move_down();
    void save_key(EditorPrompts& prompts);
    void load_key(EditorPrompts& prompts);

    // --- score files ------------------------------------------------------
    uint16_t compile_score();
    void save_music(EditorPrompts& prompts);
    void load_music(EditorPrompts& prompts);

    // --- used by the operations above and their tests ----------------------
    // open_gap with the selection moved as if the n bytes belonged to the
    // element at owner.
    uint16_t open_gap_for(uint16_t n, uint32_t owner);
    // Removes n bytes at p, moving the rest of the buffer down.
    void remove_bytes(uint32_t p, uint32_t n);
    // Position of the duration byte of the chord or rest holding the cursor.
    uint32_t duration_pos() const;
    void set_key_class(int pitch, int16_t v);
    void clear_key_class(int pitch);
    void select_lowest_key();
    // Key table bytes (entries 0-127, little-endian) from a file; entries
    // above 127 follow their pitch class.
    void key_table_from_file(const uint8_t* bytes, size_t n);
    void key_table_to_file(uint8_t* bytes) const;
    // Makes the loaded stream of `read` bytes well formed; true when it had
    // to change it.
    bool repair_stream(uint32_t read);
    // The load after the file is read: the first got bytes of file_buffer
    // (a score file's start) become the editing state.
    void take_score_file(size_t got);
};

// The typed name without space . \ / * ? : (the rest in order).
void filter_file_name(const char* typed, char (&out)[kPromptNameSize]);
// True when a typed name leaves a file name once filtered: an empty one
// would save the hidden files .lvx and .mus.
bool usable_file_name(const char* typed);

} // namespace lyrovane
