/*
 * Checks three things: a character screen with a window, an attribute and a cursor; the conversion
 * between code page 437 and Unicode; and a console that shows such a screen on a terminal and
 * reads PC key codes from it. The screen tests drive a fresh TextScreen and read single cells back
 * by absolute position. The console tests run on a pseudo-terminal: keys are written to the master
 * side, the console works on the slave side, and what it draws is read back from the master. There
 * the size has to be set before the console is opened, and a screen that lives in a test body has
 * to be detached before the fixture closes the console.
 */
#include "host/devices/text_screen.h"
#include "host/platform/text_console.h"
#include "base/cp437.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <set>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace lyrovane {
namespace {

// The characters of one absolute row, columns from..to inclusive.
std::string row_text(const TextScreen& s, int row, int from = 1, int to = TextScreen::kCols)
{
    // Positions are absolute, so a window set on the screen does not shift the result. Tests often
    // ask for one column more on each side of a window to catch a write that spills over its edge.
    std::string out;
    for (int c = from; c <= to; ++c)
        out += static_cast<char>(s.cell(c, row).ch);
    return out;
}

// Fills every cell with a marker so that untouched cells are visible.
void fill_with(TextScreen& s, char ch, uint8_t attr)
{
    // Both the attribute and the full-screen window stay in force after the call, so a test that
    // needs others has to set them after filling, not before.
    s.set_attribute(attr);
    s.set_window(1, 1, TextScreen::kCols, TextScreen::kRows);
    for (int r = 1; r <= TextScreen::kRows; ++r) {
        s.go_to(1, r);
        // The last row gets 79 characters instead of 80. An 80th would land in the bottom right
        // cell and scroll the whole screen up at once, so cell (80, 25) keeps what it held.
        s.write(std::string(TextScreen::kCols - (r == TextScreen::kRows ? 1 : 0), ch).c_str());
    }
}

TEST(TextScreen, StartsInTextModeWithUnderlineCursor)
{
    TextScreen s;
    EXPECT_EQ(s.attribute(), 0x07);
    EXPECT_EQ(s.cursor_col(), 1);
    EXPECT_EQ(s.cursor_row(), 1);
    EXPECT_EQ(s.cursor_start(), 6);
    EXPECT_EQ(s.cursor_end(), 7);
    EXPECT_FALSE(s.cursor_hidden());
    for (int r = 1; r <= TextScreen::kRows; ++r)
        for (int c = 1; c <= TextScreen::kCols; ++c) {
            EXPECT_EQ(s.cell(c, r).ch, ' ');
            EXPECT_EQ(s.cell(c, r).attr, 0x07);
        }
}

// Every piece of state is moved off its default first, so a value that the reset forgets shows up.
// The cursor shape is the exception: it has to come through unchanged.
TEST(TextScreen, SetTextModeResetsAllButTheCursorShape)
{
    TextScreen s;
    fill_with(s, 'x', 0x4E);
    s.set_window(10, 5, 20, 8);
    s.go_to(3, 2);
    // A start line of 0x20 hides the cursor. Since the mode reset keeps the shape, a program that
    // hid the cursor and then resets the mode still has it hidden.
    s.set_cursor_shape(0x20, 7);
    s.set_text_mode();
    EXPECT_EQ(s.attribute(), 0x07);
    EXPECT_EQ(s.cursor_col(), 1);
    EXPECT_EQ(s.cursor_row(), 1);
    EXPECT_EQ(s.window_left(), 1);
    EXPECT_EQ(s.window_top(), 1);
    EXPECT_EQ(s.window_right(), 80);
    EXPECT_EQ(s.window_bottom(), 25);
    EXPECT_TRUE(s.cursor_hidden());
    EXPECT_EQ(s.cursor_start(), 0x20);
    for (int r = 1; r <= TextScreen::kRows; ++r)
        for (int c = 1; c <= TextScreen::kCols; ++c) {
            // ASSERT stops at the first wrong cell; with EXPECT a broken reset could print up to
            // 4000 failures, two for each of the 2000 cells.
            ASSERT_EQ(s.cell(c, r).ch, ' ') << c << "," << r;
            ASSERT_EQ(s.cell(c, r).attr, 0x07) << c << "," << r;
        }
}

// One change to an attribute byte: the byte to start from, the colours to set, and the byte that
// must result. Black is colour 0, so "leave it" needs a negative value.
struct AttrCase {
    const char* name;
    uint8_t start;
    int foreground; // -1: leave
    int background; // -1: leave
    // The low four bits are the foreground, bits 4 to 6 the background and bit 7 is blink.
    uint8_t expected;
};

class AttributeComposition : public ::testing::TestWithParam<AttrCase> {};

// Sets the foreground before the background, then writes a character to prove that the composed
// byte is also what lands in the cell.
TEST_P(AttributeComposition, Composes)
{
    const AttrCase& c = GetParam();
    TextScreen s;
    s.set_attribute(c.start);
    // The test is for >= 0 and not for nonzero, or the black_on_black case would change nothing
    // and leave 0x7F.
    if (c.foreground >= 0)
        s.set_foreground(c.foreground);
    if (c.background >= 0)
        s.set_background(c.background);
    EXPECT_EQ(s.attribute(), c.expected);
    s.write("A");
    EXPECT_EQ(s.cell(1, 1).attr, c.expected);
}

// Each setter replaces its own bits and keeps the rest. From 0x8E, background 1 gives 0x80 + 0x10
// + 0x0E = 0x9E, blink included. Values too large are masked: background 15 becomes 7, and
// foreground 0x1C becomes 0x0C without spilling into the background.
INSTANTIATE_TEST_SUITE_P(TextScreen, AttributeComposition,
                         ::testing::Values(AttrCase{"white_on_blue", 0x07, 15, 1, 0x1F},
                                           AttrCase{"light_red_on_red", 0x1F, 12, 4, 0x4C},
                                           AttrCase{"foreground_keeps_background", 0x40, 15, -1, 0x4F},
                                           AttrCase{"background_keeps_foreground", 0x0E, -1, 4, 0x4E},
                                           AttrCase{"foreground_keeps_blink", 0x8E, 15, -1, 0x8F},
                                           AttrCase{"background_keeps_blink", 0x8E, -1, 1, 0x9E},
                                           AttrCase{"background_is_three_bits", 0x07, -1, 15, 0x77},
                                           AttrCase{"foreground_is_four_bits", 0x00, 0x1C, -1, 0x0C},
                                           AttrCase{"black_on_black", 0x7F, 0, 0, 0x00}),
                         [](const auto& info) { return std::string(info.param.name); });

// Unlike the two colour setters, this one replaces the blink bit as well: 0x8E turns it on and
// 0x0F turns it off again.
TEST(TextScreen, SetAttributeSetsAllEightBits)
{
    TextScreen s;
    s.set_attribute(0x8E);
    EXPECT_EQ(s.attribute(), 0x8E);
    s.set_attribute(0x0F);
    EXPECT_EQ(s.attribute(), 0x0F);
}

TEST(TextScreen, ClearWindowTouchesOnlyTheWindow)
{
    TextScreen s;
    // Filling comes before set_window because fill_with sets the window to the full screen itself.
    fill_with(s, 'x', 0x07);
    s.set_window(23, 9, 58, 24);
    s.set_attribute(0x40);
    s.clear_window();
    for (int r = 1; r <= TextScreen::kRows; ++r)
        for (int c = 1; c <= TextScreen::kCols; ++c) {
            // Window edges are inclusive on all four sides, so this window is 36 columns by 16
            // rows.
            const bool inside = c >= 23 && c <= 58 && r >= 9 && r <= 24;
            const TextCell& cell = s.cell(c, r);
            if (r == 25 && c == 80)
                continue; // fill_with leaves it blank
            ASSERT_EQ(cell.ch, inside ? ' ' : 'x') << c << "," << r;
            ASSERT_EQ(cell.attr, inside ? 0x40 : 0x07) << c << "," << r;
        }
    // Clearing also sends the cursor to the window's top left corner, reported here in absolute
    // coordinates.
    EXPECT_EQ(s.cursor_col(), 23);
    EXPECT_EQ(s.cursor_row(), 9);
}

// go_to counts from 1 at the window's corner while cursor_col and cursor_row report absolute
// positions: column 23 + 7 - 1 = 29, row 9 + 5 - 1 = 13.
TEST(TextScreen, GoToIsRelativeToTheWindow)
{
    TextScreen s;
    s.set_window(23, 9, 58, 20);
    EXPECT_EQ(s.cursor_col(), 23);
    EXPECT_EQ(s.cursor_row(), 9);
    s.go_to(7, 5);
    EXPECT_EQ(s.cursor_col(), 29);
    EXPECT_EQ(s.cursor_row(), 13);
    s.write("ab");
    EXPECT_EQ(row_text(s, 13, 29, 30), "ab");
}

// The window is 10 columns by 5 rows. go_to(2, 2) lands on absolute (11, 11); the next three calls
// each have one coordinate just out of range and must be dropped whole. Applying the valid half of
// go_to(11, 1) would move the cursor to row 10.
TEST(TextScreen, GoToOutsideTheWindowIsIgnored)
{
    TextScreen s;
    s.set_window(10, 10, 19, 14);
    s.go_to(2, 2);
    s.go_to(11, 1);
    s.go_to(1, 6);
    s.go_to(0, 1);
    EXPECT_EQ(s.cursor_col(), 11);
    EXPECT_EQ(s.cursor_row(), 11);
}

// Each edge is clamped by itself, and the call as a whole still takes effect, whereas go_to
// ignores a position out of range.
TEST(TextScreen, WindowIsClampedToTheScreen)
{
    TextScreen s;
    s.set_window(-5, 0, 200, 30);
    EXPECT_EQ(s.window_left(), 1);
    EXPECT_EQ(s.window_top(), 1);
    EXPECT_EQ(s.window_right(), 80);
    EXPECT_EQ(s.window_bottom(), 25);
}

// Five columns hold "abcde", the other three letters go to the next row, and the cursor ends in
// window column 4, which is absolute column 14.
TEST(TextScreen, WriteWrapsAtTheWindowsRightEdge)
{
    TextScreen s;
    s.set_window(11, 3, 15, 6);
    s.write("abcdefgh");
    EXPECT_EQ(row_text(s, 3, 10, 16), " abcde ");
    EXPECT_EQ(row_text(s, 4, 10, 16), " fgh   ");
    EXPECT_EQ(s.cursor_col(), 14);
    EXPECT_EQ(s.cursor_row(), 4);
}

TEST(TextScreen, WriteScrollsOnlyTheWindow)
{
    TextScreen s;
    // The dots around the window would reveal a scroll that moves cells outside it.
    fill_with(s, '.', 0x07);
    s.set_window(11, 3, 15, 5);
    s.set_attribute(0x1F);
    s.clear_window();
    // 17 characters in a window of five columns by three rows: the fifteenth fills the bottom
    // right cell and scrolls the 1s out, and the two 4s then start the fresh bottom row, leaving
    // the cursor at 11 + 2 = 13.
    s.write("11111222223333344");
    // Three rows held 1, 2, 3; the fourth line scrolled them up by one.
    EXPECT_EQ(row_text(s, 2, 10, 16), ".......");
    EXPECT_EQ(row_text(s, 3, 10, 16), ".22222.");
    EXPECT_EQ(row_text(s, 4, 10, 16), ".33333.");
    EXPECT_EQ(row_text(s, 5, 10, 16), ".44   .");
    EXPECT_EQ(row_text(s, 6, 10, 16), ".......");
    // The new line is blank in the current attribute.
    EXPECT_EQ(s.cell(15, 5).attr, 0x1F);
    EXPECT_EQ(s.cell(16, 5).attr, 0x07);
    EXPECT_EQ(s.cursor_col(), 13);
    EXPECT_EQ(s.cursor_row(), 5);
}

TEST(TextScreen, WritingTheBottomRightCellScrollsAtOnce)
{
    TextScreen s;
    s.set_window(1, 1, 4, 2);
    s.write("abcdefgh"); // ends at the bottom right: scrolls at once
    // The first row is already gone although nothing was written after "h". A caller that wants to
    // fill a window completely has to leave the last cell out, as fill_with does, or write it with
    // write_at_cursor.
    EXPECT_EQ(row_text(s, 1, 1, 4), "efgh");
    EXPECT_EQ(row_text(s, 2, 1, 4), "    ");
    EXPECT_EQ(s.cursor_col(), 1);
    EXPECT_EQ(s.cursor_row(), 2);
}

// A newline both moves down a row and returns to the window's first column, so no carriage return
// is needed. "ab" starts at absolute column 5 + 4 - 1 = 8, while "cd" and "ef" start at column 5.
TEST(TextScreen, NewlineGoesToColumnOneOfTheNextRow)
{
    TextScreen s;
    s.set_window(5, 2, 20, 4);
    s.go_to(4, 1);
    s.write("ab\ncd\nef");
    EXPECT_EQ(row_text(s, 2, 5, 10), "   ab ");
    EXPECT_EQ(row_text(s, 3, 5, 10), "cd    ");
    EXPECT_EQ(row_text(s, 4, 5, 10), "ef    ");
    EXPECT_EQ(s.cursor_col(), 7);
    EXPECT_EQ(s.cursor_row(), 4);
    // On the bottom row it scrolls.
    s.write("\ngh");
    // The scroll moved "cd" from row 3 to row 2 and "ef" to row 3; row 1, above the window, must
    // stay blank.
    EXPECT_EQ(row_text(s, 2, 5, 10), "cd    ");
    EXPECT_EQ(row_text(s, 4, 5, 10), "gh    ");
    EXPECT_EQ(row_text(s, 1, 1, 80), std::string(80, ' '));
}

// Cells hold the raw byte, and the comparison works only while it is unsigned: as a signed char,
// 0xC9 would read as -55. Conversion to Unicode comes later, when the console presents the screen.
TEST(TextScreen, WriteKeepsCodePage437Bytes)
{
    TextScreen s;
    s.write("\xC9\xCD\xBB");
    EXPECT_EQ(s.cell(1, 1).ch, 0xC9);
    EXPECT_EQ(s.cell(2, 1).ch, 0xCD);
    EXPECT_EQ(s.cell(3, 1).ch, 0xBB);
}

TEST(TextScreen, WriteAtCursorDoesNotMoveTheCursor)
{
    TextScreen s;
    s.set_window(20, 10, 40, 12);
    s.set_cursor(29, 13); // absolute, outside the window
    // The attribute comes with the call, and the write ignores the window: row 13 lies below its
    // last row, 12. Since the cursor stays put, read_at_cursor returns the same cell straight
    // after.
    s.write_at_cursor('Q', 0x4F);
    EXPECT_EQ(s.cursor_col(), 29);
    EXPECT_EQ(s.cursor_row(), 13);
    EXPECT_EQ(s.cell(29, 13).ch, 'Q');
    EXPECT_EQ(s.cell(29, 13).attr, 0x4F);
    const TextCell read = s.read_at_cursor();
    EXPECT_EQ(read.ch, 'Q');
    EXPECT_EQ(read.attr, 0x4F);
    // The current attribute is not touched by it.
    EXPECT_EQ(s.attribute(), 0x07);
}

// Recolours a menu line from its first character up to two blanks in a row. The text fills columns
// 29 to 44; the single blanks in columns 31 and 37 count as one and are reset by the next letter.
// The blanks in 45 and 46 end the loop after being repainted themselves, so the x in 47 keeps
// 0x4C.
TEST(TextScreen, RepaintingARunOfCellsWithReadAndWriteAtCursor)
{
    TextScreen s;
    s.set_attribute(0x4C);
    s.go_to(29, 14);
    s.write("2) Sound Blaster  x");
    s.set_cursor(29, 14);
    int blanks = 0;
    // The loop relies on a double blank somewhere to the right of the start.
    while (blanks < 2) {
        const TextCell c = s.read_at_cursor();
        s.write_at_cursor(c.ch, 0x4F);
        blanks = c.ch == ' ' ? blanks + 1 : 0;
        // Neither the read nor the write moves the cursor, so it has to be stepped by hand.
        s.set_cursor(s.cursor_col() + 1, s.cursor_row());
    }
    EXPECT_EQ(s.cell(45, 14).attr, 0x4F);
    EXPECT_EQ(s.cell(46, 14).attr, 0x4F);
    EXPECT_EQ(s.cell(47, 14).attr, 0x4C);
    EXPECT_EQ(s.cell(47, 14).ch, 'x');
}

// The window plays no part here: (5, 3) lies outside it and is accepted. Positions off the screen
// are pulled to the nearest edge, so (100, 0) becomes (80, 1).
TEST(TextScreen, SetCursorIsAbsoluteAndClamped)
{
    TextScreen s;
    s.set_window(10, 10, 20, 20);
    s.set_cursor(5, 3);
    EXPECT_EQ(s.cursor_col(), 5);
    EXPECT_EQ(s.cursor_row(), 3);
    s.set_cursor(100, 0);
    EXPECT_EQ(s.cursor_col(), 80);
    EXPECT_EQ(s.cursor_row(), 1);
}

// The way a program hides the cursor for a while: remember both lines, set the start to 0x20,
// later put the old pair back. The end line has to survive hiding.
TEST(TextScreen, CursorShapeHideAndRestore)
{
    TextScreen s;
    const uint8_t start = s.cursor_start();
    const uint8_t end = s.cursor_end();
    s.set_cursor_shape(0x20, end);
    EXPECT_TRUE(s.cursor_hidden());
    EXPECT_EQ(s.cursor_end(), end);
    s.set_cursor_shape(start, end);
    EXPECT_FALSE(s.cursor_hidden());
    EXPECT_EQ(s.cursor_start(), 6);
    EXPECT_EQ(s.cursor_end(), 7);
    s.set_cursor_shape(0, 7); // a block cursor is still shown
    EXPECT_FALSE(s.cursor_hidden());
}

// The version number lets a reader of the screen tell whether it has to draw again, so cursor and
// window changes count as much as written cells.
TEST(TextScreen, VersionChangesOnEveryChange)
{
    TextScreen s;
    uint64_t v = s.version();
    // Compares with the last version seen and then remembers the new one, so each check covers
    // just the calls since the check before it.
    auto changed = [&] {
        const bool c = s.version() != v;
        v = s.version();
        return c;
    };
    s.write("x");
    EXPECT_TRUE(changed());
    s.write_at_cursor('y', 0x07);
    EXPECT_TRUE(changed());
    s.set_cursor(3, 3);
    EXPECT_TRUE(changed());
    s.set_cursor_shape(0x20, 7);
    EXPECT_TRUE(changed());
    s.set_window(2, 2, 9, 9);
    EXPECT_TRUE(changed());
    s.clear_window();
    EXPECT_TRUE(changed());
    // A real move: clear_window left the cursor at the window corner, absolute (2, 2), and this
    // takes it to (3, 3).
    s.go_to(2, 2);
    EXPECT_TRUE(changed());
    s.set_text_mode();
    EXPECT_TRUE(changed());
    (void)s.read_at_cursor();
    (void)s.cell(1, 1);
    // Reads must leave the version alone, or looking at the screen would look like a change to it.
    EXPECT_FALSE(changed());
}

// The whole screen is given attribute 0x1F first, so a 0x07 can only be the default blank and not
// a neighbouring cell read by a bad index. The positions lie one step past the left, right and
// bottom edges.
TEST(TextScreen, CellOutsideTheScreenReadsBlank)
{
    TextScreen s;
    s.set_attribute(0x1F);
    s.clear_window();
    EXPECT_EQ(s.cell(0, 1).ch, ' ');
    EXPECT_EQ(s.cell(81, 1).attr, 0x07);
    EXPECT_EQ(s.cell(1, 26).attr, 0x07);
}

// A code page 437 byte and the Unicode character it must become.
struct Cp437Case {
    uint8_t ch;
    char32_t cp;
};

class Cp437ToUnicode : public ::testing::TestWithParam<Cp437Case> {};

// Checks the way to Unicode for each case and the way back where it is expected to work. Bytes
// below 0x20 are left out of the way back: 0x00 and 0x20 both become a space, so a space cannot
// tell which it was. 0xFF is left out too.
TEST_P(Cp437ToUnicode, Maps)
{
    EXPECT_EQ(cp437_to_unicode(GetParam().ch), GetParam().cp);
    // None of the bytes converted back is 0, so a conversion that reports success without storing
    // a result is caught.
    uint8_t back = 0;
    if (GetParam().ch >= 0x20 && GetParam().ch != 0xFF) {
        ASSERT_TRUE(unicode_to_cp437(GetParam().cp, back));
        EXPECT_EQ(back, GetParam().ch);
    }
}

// Frame and block characters, plus the places where a table is easily off: the ends of the ranges,
// 0xE1 as sharp s and 0xE6 as the micro sign.
INSTANTIATE_TEST_SUITE_P(
    TextConsole, Cp437ToUnicode,
    ::testing::Values(Cp437Case{0xC9, U'\u2554'}, Cp437Case{0xCD, U'\u2550'}, Cp437Case{0xBB, U'\u2557'},
                      Cp437Case{0xC8, U'\u255A'}, Cp437Case{0xBC, U'\u255D'}, Cp437Case{0xBA, U'\u2551'},
                      Cp437Case{0xDA, U'\u250C'}, Cp437Case{0xC4, U'\u2500'}, Cp437Case{0xB3, U'\u2502'},
                      Cp437Case{0xD9, U'\u2518'}, Cp437Case{0xC5, U'\u253C'}, Cp437Case{0xB0, U'\u2591'},
                      Cp437Case{0xDB, U'\u2588'}, Cp437Case{0xDF, U'\u2580'}, Cp437Case{0x41, U'A'},
                      Cp437Case{0x20, U' '}, Cp437Case{0x00, U' '}, Cp437Case{0x01, U'\u263A'},
                      Cp437Case{0x7F, U'\u2302'}, Cp437Case{0x80, U'\u00C7'}, Cp437Case{0x9E, U'\u20A7'},
                      Cp437Case{0xE1, U'\u00DF'}, Cp437Case{0xE6, U'\u00B5'}, Cp437Case{0xFE, U'\u25A0'},
                      Cp437Case{0xFF, U'\u00A0'}));

TEST(TextConsole, Cp437HighHalfIsOneToOne)
{
    std::set<char32_t> seen;
    // The counter is an int because a uint8_t would wrap from 255 to 0 and never reach 0x100.
    for (int i = 0x20; i < 0x100; ++i)
        seen.insert(cp437_to_unicode(static_cast<uint8_t>(i)));
    // The set drops duplicates, so it reaches 0x100 - 0x20 = 0xE0 entries only if no two bytes
    // share a character.
    EXPECT_EQ(seen.size(), 0xE0u);
}

// A screen attribute, the number of colours the terminal has, and the look it must get there.
struct StyleCase {
    uint8_t attr;
    int colours;
    TerminalStyle style; // fg, bg, bold, reverse, blink
};

class TerminalStyles : public ::testing::TestWithParam<StyleCase> {};

// Colours in the style keep the attribute's numbering: 0x1F gives background 1. With 8 colours,
// 0x4C would be bold red on red, so its foreground becomes 0, while 0x4F becomes 7 with bold. 0x11
// stays 1 on 1, because there the text has the background's colour to begin with.
TEST_P(TerminalStyles, Map)
{
    const StyleCase& c = GetParam();
    const TerminalStyle got = terminal_style(c.attr, c.colours);
    // The attribute is cast to int because a uint8_t would be printed as a character.
    EXPECT_EQ(got, c.style) << std::hex << "attr " << int(c.attr) << std::dec << ", " << c.colours
                            << " colours: got fg " << got.fg << " bg " << got.bg << " bold " << got.bold << " reverse "
                            << got.reverse << " blink " << got.blink;
}

// Setup's selected item is 4Fh (white on red), the others 4Ch (light red on
// red): on every terminal the two must look different and both be readable.
INSTANTIATE_TEST_SUITE_P(
    TextConsole, TerminalStyles,
    ::testing::Values(StyleCase{0x4F, 16, {15, 4, false, false, false}},
                      StyleCase{0x4C, 16, {12, 4, false, false, false}},
                      StyleCase{0x8E, 16, {14, 0, false, false, true}},
                      // 8 colours: bright is bold; light red on red would be red on red.
                      StyleCase{0x4F, 8, {7, 4, true, false, false}}, StyleCase{0x4C, 8, {0, 4, false, false, false}},
                      StyleCase{0x1F, 8, {7, 1, true, false, false}}, StyleCase{0x17, 8, {7, 1, false, false, false}},
                      StyleCase{0x08, 8, {7, 0, false, false, false}}, StyleCase{0x19, 8, {0, 1, false, false, false}},
                      StyleCase{0x8E, 8, {6, 0, true, false, true}}, StyleCase{0x11, 8, {1, 1, false, false, false}},
                      // No colours: white or grey on a colour is reverse video.
                      StyleCase{0x4F, 0, {7, 0, true, true, false}}, StyleCase{0x4C, 0, {7, 0, true, false, false}},
                      StyleCase{0x1F, 0, {7, 0, true, true, false}}, StyleCase{0x17, 0, {7, 0, false, true, false}},
                      StyleCase{0x70, 0, {7, 0, false, true, false}}, StyleCase{0x0F, 0, {7, 0, true, false, false}},
                      StyleCase{0x07, 0, {7, 0, false, false, false}}, StyleCase{0x8E, 0, {7, 0, true, false, true}}));

// A console on a pseudo-terminal of the given size, as a program under tmux has.
class ConsoleOnPty : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running, but TearDown still runs and has to
    // cope with whatever was not opened.
    void SetUp() override
    {
        // The console sends Unicode frame characters, which needs a UTF-8 character type in the
        // locale.
        std::setlocale(LC_CTYPE, "C.UTF-8");
        // ncurses lets LINES and COLUMNS override the terminal's own size, which would defeat
        // resize().
        unsetenv("LINES");
        unsetenv("COLUMNS");
        // O_NOCTTY keeps the pseudo-terminal from becoming the test process's controlling
        // terminal.
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master_, 0);
        // The slave side can be opened only after grantpt and unlockpt.
        ASSERT_EQ(grantpt(master_), 0);
        ASSERT_EQ(unlockpt(master_), 0);
        slave_ = ::open(ptsname(master_), O_RDWR | O_NOCTTY);
        ASSERT_GE(slave_, 0);
        // Adds the flag to those already set instead of replacing them.
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    void TearDown() override
    {
        // A test's screen lived in its body and is gone: close must not present it.
        console_.attach(nullptr);
        // The console comes first, while the slave descriptor it works on is still open. Some
        // tests get here with it closed already or never opened.
        console_.close();
        if (slave_ >= 0)
            ::close(slave_);
        if (master_ >= 0)
            ::close(master_);
    }
    // To be called before open_on, which looks at the size. A failed ASSERT inside this helper
    // leaves just the helper, not the calling test.
    void resize(int cols, int rows)
    {
        winsize ws{};
        ws.ws_col = static_cast<unsigned short>(cols);
        ws.ws_row = static_cast<unsigned short>(rows);
        ASSERT_EQ(ioctl(slave_, TIOCSWINSZ, &ws), 0);
    }
    // What is written to the master arrives as keyboard input on the slave. The tests type after
    // open_on, because a terminal in its default mode acts on bytes such as 0x03 itself instead of
    // passing them on.
    void type(const std::string& keys)
    {
        ASSERT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }
    // What the console sent to the terminal, up to and including marker.
    // The pty passes bytes on asynchronously, so wait for the marker (a
    // missing one fails the test after a few quiet seconds, never hangs it).
    std::string output_until(const std::string& marker)
    {
        std::string out;
        char buf[4096];
        // The whole text is searched again after each read because a marker can be split between
        // two of them. Whole chunks are appended, so the result may run past the marker.
        while (out.find(marker) == std::string::npos) {
            pollfd p{master_, POLLIN, 0};
            // The three seconds start anew with each chunk, so slow output does not end the wait,
            // only silence does.
            if (::poll(&p, 1, 3000) <= 0)
                break;
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0)
                break;
            out.append(buf, static_cast<size_t>(n));
        }
        return out;
    }
    // Key codes up to the 'z' that ends the typed input.
    std::vector<int> keys_until_z() { return keys_until_z_or('z'); }
    std::vector<int> keys_until_z_or(int last)
    {
        std::vector<int> got;
        // An extended key comes as two reads, 0 and then its scan code. The scan codes tested stay
        // at or below 0x53, so none is mistaken for the closing 'z' (0x7A), which is not part of
        // the result.
        for (int k; (k = console_.read_key()) != last;)
            got.push_back(k);
        return got;
    }

    // -1 means there is nothing to close.
    int master_ = -1;
    int slave_ = -1;
    TextConsole console_;
};

// One row too few is enough for a refusal, and the message has to name both the size found and the
// size needed.
TEST_F(ConsoleOnPty, RefusesATerminalSmallerThan80x25)
{
    resize(80, 24);
    std::string why;
    EXPECT_FALSE(console_.open_on(slave_, slave_, "xterm-256color", why));
    EXPECT_NE(why.find("80x24"), std::string::npos) << why;
    EXPECT_NE(why.find("80x25"), std::string::npos) << why;
    EXPECT_FALSE(console_.is_open());
}

TEST_F(ConsoleOnPty, RefusesAnUnknownTerminalType)
{
    // The size is good, so the type is the one reason left to refuse.
    resize(80, 25);
    std::string why;
    EXPECT_FALSE(console_.open_on(slave_, slave_, "no-such-terminal-type", why));
    EXPECT_NE(why.find("no-such-terminal-type"), std::string::npos) << why;
    EXPECT_EQ(console_.refusal(), ConsoleRefusal::terminal_type);
}

// A type that cannot address the cursor (dumb, the only one installed) is
// refused like an unknown one;
// those that can (with colours or without) are taken.
TEST_F(ConsoleOnPty, RefusesTerminalTypesWithoutCursorAddressing)
{
    resize(80, 25);
    for (const char* type : {"dumb"}) {
        std::string why;
        EXPECT_FALSE(console_.open_on(slave_, slave_, type, why)) << type;
        EXPECT_EQ(console_.refusal(), ConsoleRefusal::terminal_type) << type << ": " << why;
        EXPECT_NE(why.find(type), std::string::npos) << why;
    }
    for (const char* type : {"vt100", "xterm", "tmux-256color"}) {
        std::string why;
        EXPECT_TRUE(console_.open_on(slave_, slave_, type, why)) << type << ": " << why;
        // The same console is opened three times in this loop, so closing has to leave it ready
        // for another open_on.
        console_.close();
    }
}

// Bytes as a terminal sends them and the codes read_key must return for them; an extended key
// takes two entries, 0 and the scan code.
struct KeyCase {
    const char* name;
    const char* typed;
    std::vector<int> codes;
};

// Takes the parameter interface alone, because TestWithParam would bring in a second
// ::testing::Test base beside the fixture's.
class ConsoleKeys : public ConsoleOnPty, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(ConsoleKeys, ReadAsPcKeyCodes)
{
    resize(80, 25);
    std::string why;
    ASSERT_TRUE(console_.open_on(slave_, slave_, "tmux-256color", why)) << why;
    // The added z makes "no key" testable: read_key blocks, so input that yields nothing can be
    // recognised only by the next key coming first.
    type(std::string(GetParam().typed) + "z");
    EXPECT_EQ(keys_until_z(), GetParam().codes);
}

// Both spellings of an arrow, Esc O A and Esc [ A, must give 0, 0x48. The alt_digit literal is
// split because a hex escape takes every hex digit that follows: unsplit, \x1b5b would be read as
// a single escape.
INSTANTIATE_TEST_SUITE_P(
    TextConsole, ConsoleKeys,
    ::testing::Values(KeyCase{"plain", "a1P", {'a', '1', 'P'}}, KeyCase{"enter", "\r", {0x0D}},
                      KeyCase{"backspace", "\x7f", {0x08}}, KeyCase{"tab", "\t", {0x09}},
                      KeyCase{"ctrl_c", "\x03", {0x03}},
                      KeyCase{"arrows", "\x1bOA\x1bOB\x1bOD\x1bOC", {0, 0x48, 0, 0x50, 0, 0x4B, 0, 0x4D}},
                      KeyCase{"csi_arrows", "\x1b[A\x1b[B", {0, 0x48, 0, 0x50}},
                      KeyCase{"home_end", "\x1b[1~\x1b[4~", {0, 0x47, 0, 0x4F}},
                      KeyCase{"pages_ins_del", "\x1b[5~\x1b[6~\x1b[2~\x1b[3~", {0, 0x49, 0, 0x51, 0, 0x52, 0, 0x53}},
                      KeyCase{"function_keys", "\x1bOP\x1b[21~", {0, 0x3B, 0, 0x44}},
                      KeyCase{
                          "keypad_without_num_lock",
                          "\x1bOx\x1bOr\x1bOw\x1bOq\x1bOt\x1bOv\x1bOy\x1bOs\x1bOp\x1bOn",
                          {0, 0x48, 0, 0x50, 0, 0x47, 0, 0x4F, 0, 0x4B, 0, 0x4D, 0, 0x49, 0, 0x51, 0, 0x52, 0, 0x53}},
                      KeyCase{"keypad_5_is_no_key", "\x1bOu", {}},
                      KeyCase{"keypad_enter_and_operators", "\x1bOM\x1bOk\x1bOm", {0x0D, '+', '-'}},
                      KeyCase{"utf8_letter_as_cp437", "\xc3\xa9", {0x82}},
                      // Alt+key comes as Esc and the key at once, and a sequence ncurses
                      // does not know as Esc and its bytes: no key, never an Esc.
                      KeyCase{"alt_letter_is_no_key", "\x1bx\x1bX", {}},
                      KeyCase{"alt_digit_between_keys",
                              "a\x1b"
                              "5b",
                              {'a', 'b'}},
                      KeyCase{"alt_utf8_letter", "\x1b\xc3\xa9", {}}, KeyCase{"alt_arrow_is_no_key", "\x1b\x1b[A", {}},
                      KeyCase{"unknown_csi_sequences", "\x1b[99~\x1b[12;34x\x1b[?1;2c", {}},
                      KeyCase{"unknown_ss3_sequence", "\x1bO~", {}},
                      KeyCase{"known_key_after_an_unknown_sequence", "\x1b[99~\x1b[A", {0, 0x48}}),
    [](const auto& info) { return std::string(info.param.name); });

// Esc alone, with nothing behind it within the escape delay, is Esc; so is
// each of two Escs typed while the console waits for a key.
TEST_F(ConsoleOnPty, EscAloneIsEsc)
{
    resize(80, 25);
    std::string why;
    ASSERT_TRUE(console_.open_on(slave_, slave_, "tmux-256color", why)) << why;
    // The second Esc is typed only after the first was read, so neither has anything behind it.
    for (int i = 0; i < 2; ++i) {
        type("\x1b");
        EXPECT_EQ(console_.read_key(), 0x1B);
    }
    // A plain x must still be an x here: an Esc left over from before would turn it into Alt+x,
    // which is no key.
    type("x");
    EXPECT_EQ(console_.read_key(), 'x');
}

// The terminal hanging up (the other side of the pty closed) ends a blocking
// read with Esc, and the console says it is gone.
TEST_F(ConsoleOnPty, AHungUpTerminalReadsAsEscAndIsGone)
{
    resize(80, 25);
    std::string why;
    ASSERT_TRUE(console_.open_on(slave_, slave_, "tmux-256color", why)) << why;
    EXPECT_FALSE(console_.gone());
    ::close(master_);
    // Keeps TearDown from closing the same descriptor number a second time.
    master_ = -1;
    EXPECT_EQ(console_.read_key(), 0x1B);
    EXPECT_TRUE(console_.gone());
    // The state lasts: later reads return Esc too instead of blocking, so a caller's key loop can
    // come to its end.
    EXPECT_EQ(console_.read_key(), 0x1B);
}

TEST_F(ConsoleOnPty, KeyWaitingAndFlush)
{
    resize(80, 25);
    std::string why;
    ASSERT_TRUE(console_.open_on(slave_, slave_, "tmux-256color", why)) << why;
    type("ab\x1bOB");
    // The pty may pass the bytes on a little later; the first read blocks for them.
    EXPECT_EQ(console_.read_key(), 'a');
    EXPECT_TRUE(console_.key_waiting());
    // Has to drop both the b and the three bytes of the Down key; a piece left behind would be
    // read before the z.
    console_.flush_keys();
    EXPECT_FALSE(console_.key_waiting());
    type("z");
    EXPECT_EQ(console_.read_key(), 'z');
}

TEST_F(ConsoleOnPty, PresentsFramesAsUnicodeAndHidesTheCursor)
{
    resize(80, 25);
    std::string why;
    ASSERT_TRUE(console_.open_on(slave_, slave_, "xterm-256color", why)) << why;
    TextScreen screen;
    // The console keeps using this local screen until it is detached, which TearDown does.
    console_.attach(&screen);
    screen.set_attribute(0x1F);
    screen.go_to(23, 1);
    screen.write("\xC9\xCD\xBB");
    screen.set_cursor_shape(0x20, 7);
    // Typed ahead so that read_key returns right after it has drawn instead of waiting.
    type("z");
    EXPECT_EQ(console_.read_key(), 'z'); // presents before it waits
    const std::string out = output_until("\u2554\u2550\u2557");
    EXPECT_NE(out.find("\u2554\u2550\u2557"), std::string::npos);
    EXPECT_NE(out.find("\x1b[?25l"), std::string::npos); // cursor invisible
    // Unchanged cells are not sent again.
    screen.write("x");
    type("z");
    EXPECT_EQ(console_.read_key(), 'z');
    const std::string second = output_until("x");
    EXPECT_NE(second.find('x'), std::string::npos);
    EXPECT_EQ(second.find("\u2554"), std::string::npos);
    // Nothing changed: nothing is sent until the next change, Q.
    type("z");
    EXPECT_EQ(console_.read_key(), 'z');
    screen.write("Q");
    type("z");
    EXPECT_EQ(console_.read_key(), 'z');
    const std::string third = output_until("Q");
    EXPECT_NE(third.find('Q'), std::string::npos);
    EXPECT_EQ(third.find('x'), std::string::npos);
    EXPECT_EQ(third.find("\u2550"), std::string::npos);
}

// No key is read between the write and the close, so "bye" can reach the terminal only if close
// itself presents the screen before it lets go of it.
TEST_F(ConsoleOnPty, CloseShowsTheLastChangesFirst)
{
    resize(80, 25);
    std::string why;
    ASSERT_TRUE(console_.open_on(slave_, slave_, "xterm-256color", why)) << why;
    TextScreen screen;
    console_.attach(&screen);
    screen.go_to(5, 5);
    screen.write("bye");
    console_.close();
    EXPECT_FALSE(console_.is_open());
    EXPECT_NE(output_until("bye").find("bye"), std::string::npos);
    console_.close(); // twice is harmless
}

} // namespace
} // namespace lyrovane
