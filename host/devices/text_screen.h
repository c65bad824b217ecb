// The 80x25 colour text screen in memory: cells of a code page 437 character
// and an attribute (bit 7 blink, bits 6-4 background, bits 3-0 foreground),
// an output window, a cursor and a cursor shape. Pure: a console presents it
// (host/platform/text_console.h), tests read it directly. Columns and rows count from 1.
#pragma once
#include <cstdint>

namespace lyrovane {

struct TextCell {
    uint8_t ch = ' ';
    uint8_t attr = 0x07;
};

class TextScreen {
public:
    static constexpr int kCols = 80;
    static constexpr int kRows = 25;

    TextScreen();

    // The 80x25 colour text mode: every cell a blank in light grey on black,
    // the whole screen the window, the cursor at 1,1, attribute 07h.
    void set_text_mode();

    // Current colours for writing and clearing.
    void set_foreground(int colour); // 0..15
    void set_background(int colour); // 0..7
    void set_attribute(uint8_t attr);
    uint8_t attribute() const;

    // Output window, absolute columns/rows, inclusive; clamped to the screen.
    void set_window(int left, int top, int right, int bottom);
    // Fills the window with blanks in the current attribute; cursor to its top left.
    void clear_window();

    // Cursor, relative to the window (1,1 is its top left).
    void go_to(int col, int row);
    // Writes text at the cursor in the current attribute, advancing it; wraps
    // at the window's right edge and scrolls the window up past its bottom.
    void write(const char* text);

    // The cursor in absolute screen coordinates (BIOS position).
    int cursor_col() const;
    int cursor_row() const;
    void set_cursor(int col, int row);
    // Character and attribute at the cursor; writing one does not move it.
    TextCell read_at_cursor() const;
    void write_at_cursor(uint8_t ch, uint8_t attr);

    // Cursor shape as start and end scan lines; start 20h hides it.
    uint8_t cursor_start() const;
    uint8_t cursor_end() const;
    void set_cursor_shape(uint8_t start, uint8_t end);
    bool cursor_hidden() const;

    const TextCell& cell(int col, int row) const;
    // Bumped on every change, so a console redraws only when needed.
    uint64_t version() const;

    // The window in absolute coordinates.
    int window_left() const { return left_; }
    int window_top() const { return top_; }
    int window_right() const { return right_; }
    int window_bottom() const { return bottom_; }

private:
    TextCell& at(int col, int row) { return cells_[(row - 1) * kCols + (col - 1)]; }
    void put(uint8_t ch);
    void new_line();
    void scroll_window_up();

    TextCell cells_[kCols * kRows];
    uint8_t attr_ = 0x07;
    int left_ = 1, top_ = 1, right_ = kCols, bottom_ = kRows;
    int col_ = 1, row_ = 1; // absolute
    uint8_t cursor_start_ = 6, cursor_end_ = 7;
    uint64_t version_ = 0;
};

// Keys as a PC keyboard's BIOS gives them: a plain key reads as its character
// code, an extended key as 0 followed by its scan code (50h Down, 48h Up,
// 47h Home, 4Fh End, ...).
class KeySource {
public:
    virtual ~KeySource() = default;
    virtual bool key_waiting() = 0;
    // Blocks until a key code is there.
    virtual uint8_t read_key() = 0;
};

} // namespace lyrovane
