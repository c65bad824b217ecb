/*
 * Keeps a grid of character cells and moves a cursor through it inside an output window. Text
 * passes from write to put, which stores a cell and advances, and on to new_line, which steps down
 * or scrolls the window at its last row. Positions are held in absolute screen coordinates, and
 * go_to converts from window-relative ones. A public call that changes state bumps the version
 * once, however long its text.
 */
#include "host/devices/text_screen.h"

#include <algorithm>

namespace lyrovane {

namespace {

int clamp_col(int col)
{
    return std::clamp(col, 1, TextScreen::kCols);
}
int clamp_row(int row)
{
    return std::clamp(row, 1, TextScreen::kRows);
}

} // namespace

TextScreen::TextScreen()
{
    set_text_mode();
}

void TextScreen::set_text_mode()
{
    for (TextCell& c : cells_)
        c = TextCell{};
    // The cursor shape is not reset here, so a hidden cursor stays hidden.
    attr_ = 0x07;
    left_ = 1;
    top_ = 1;
    right_ = kCols;
    bottom_ = kRows;
    col_ = 1;
    row_ = 1;
    ++version_;
}

// Both colour setters keep the blink bit: only a whole attribute changes it,
// so a blinking message stays blinking until the program sets a new one.
void TextScreen::set_foreground(int colour)
{
    attr_ = static_cast<uint8_t>((attr_ & 0xF0) | (colour & 0x0F));
    ++version_;
}

void TextScreen::set_background(int colour)
{
    // 8Fh keeps blink and foreground: attribute 87h with colour 1 becomes 97h. Colour 9 gives the
    // same, as its bit 3 is masked off before it could reach the blink bit.
    attr_ = static_cast<uint8_t>((attr_ & 0x8F) | ((colour & 0x07) << 4));
    ++version_;
}

void TextScreen::set_attribute(uint8_t attr)
{
    attr_ = attr;
    ++version_;
}

uint8_t TextScreen::attribute() const
{
    return attr_;
}

void TextScreen::set_window(int left, int top, int right, int bottom)
{
    // Clamping comes before the test for an empty window, so columns 90 to 100 both become 80 and
    // give a window one column wide instead of a refusal.
    left = clamp_col(left);
    right = clamp_col(right);
    top = clamp_row(top);
    bottom = clamp_row(bottom);
    // An empty window is refused, as conio does; the old one stays.
    if (left > right || top > bottom)
        return;
    left_ = left;
    top_ = top;
    right_ = right;
    bottom_ = bottom;
    col_ = left_;
    row_ = top_;
    ++version_;
}

void TextScreen::clear_window()
{
    for (int r = top_; r <= bottom_; ++r)
        for (int c = left_; c <= right_; ++c)
            at(c, r) = TextCell{' ', attr_};
    col_ = left_;
    row_ = top_;
    ++version_;
}

void TextScreen::go_to(int col, int row)
{
    // A position outside the window is ignored, as conio does.
    if (col < 1 || row < 1 || col > right_ - left_ + 1 || row > bottom_ - top_ + 1)
        return;
    col_ = left_ + col - 1;
    row_ = top_ + row - 1;
    ++version_;
}

void TextScreen::scroll_window_up()
{
    // Top down, so each row is read before it is overwritten; bottom up would spread the last row
    // over the whole window. A window of one row skips the copy and is just blanked.
    for (int r = top_; r < bottom_; ++r)
        for (int c = left_; c <= right_; ++c)
            at(c, r) = at(c, r + 1);
    for (int c = left_; c <= right_; ++c)
        at(c, bottom_) = TextCell{' ', attr_};
}

void TextScreen::new_line()
{
    if (row_ < bottom_) {
        ++row_;
    } else {
        scroll_window_up();
    }
}

void TextScreen::put(uint8_t ch)
{
    at(col_, row_) = TextCell{ch, attr_};
    // The wrap comes as soon as the last column is filled, not with the next character. Filling
    // the bottom right cell therefore scrolls at once, and a newline straight after it moves down
    // once more.
    if (col_ < right_) {
        ++col_;
    } else {
        col_ = left_;
        new_line();
    }
}

void TextScreen::write(const char* text)
{
    if (text == nullptr)
        return;
    // The cursor may have been put outside the window by set_cursor.
    col_ = std::clamp(col_, left_, right_);
    row_ = std::clamp(row_, top_, bottom_);
    for (const char* p = text; *p != '\0'; ++p) {
        const auto ch = static_cast<uint8_t>(*p);
        if (ch == '\n') {
            col_ = left_;
            new_line();
        } else if (ch == '\r') {
            col_ = left_;
        } else {
            put(ch);
        }
    }
    ++version_;
}

int TextScreen::cursor_col() const
{
    return col_;
}
int TextScreen::cursor_row() const
{
    return row_;
}

void TextScreen::set_cursor(int col, int row)
{
    col_ = clamp_col(col);
    row_ = clamp_row(row);
    ++version_;
}

TextCell TextScreen::read_at_cursor() const
{
    return cells_[(row_ - 1) * kCols + (col_ - 1)];
}

void TextScreen::write_at_cursor(uint8_t ch, uint8_t attr)
{
    at(col_, row_) = TextCell{ch, attr};
    ++version_;
}

uint8_t TextScreen::cursor_start() const
{
    return cursor_start_;
}
uint8_t TextScreen::cursor_end() const
{
    return cursor_end_;
}

void TextScreen::set_cursor_shape(uint8_t start, uint8_t end)
{
    cursor_start_ = start;
    cursor_end_ = end;
    ++version_;
}

// Bit 5 of the start line switches the hardware cursor off.
bool TextScreen::cursor_hidden() const
{
    return (cursor_start_ & 0x20) != 0;
}

const TextCell& TextScreen::cell(int col, int row) const
{
    // Static because a reference is returned: it must outlive the call.
    static const TextCell blank{};
    if (col < 1 || col > kCols || row < 1 || row > kRows)
        return blank;
    return cells_[(row - 1) * kCols + (col - 1)];
}

uint64_t TextScreen::version() const
{
    return version_;
}

} // namespace lyrovane
