/*
 * Checks the 8 by 16 font and the SDL window that draws a character screen with it and turns key
 * events into PC key codes. The font tests look at the glyph bytes directly, above all at cell
 * edges, where frame characters have to meet. The drawing tests change a TextScreen, call present
 * and then read the window's pixels. The key tests push SDL events and drain the codes they
 * become. SDL runs on its dummy video driver, so no display is needed, and the window tests are
 * skipped if the window cannot be opened.
 */
#include "host/platform/text_window.h"
#include "host/platform/pc_keyboard.h"
#include "host/devices/text_screen.h"

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace lyrovane {
namespace {

#include "host/devices/font8x16.inc"

// A glyph is 16 bytes, one for each row from the top, and the leftmost pixel is the highest bit: a
// row byte of 0x80 has ink at x = 0 and nowhere else.
bool ink(uint8_t ch, int x, int y)
{
    return (kFont8x16[ch][y] >> (7 - x)) & 1;
}

// Lists the rows with ink in one pixel column, from the top down, so that two lists can be
// compared directly. With x = 0 or 7 it tells where a glyph touches its left or right neighbour.
std::vector<int> edge_rows(uint8_t ch, int x)
{
    std::vector<int> rows;
    for (int y = 0; y < 16; ++y)
        if (ink(ch, x, y))
            rows.push_back(y);
    return rows;
}

// The same for one pixel row: y = 0 or 15 gives the columns in which a glyph touches the cell
// above or below.
std::vector<int> edge_cols(uint8_t ch, int y)
{
    std::vector<int> cols;
    for (int x = 0; x < 8; ++x)
        if (ink(ch, x, y))
            cols.push_back(x);
    return cols;
}

TEST(Font8x16, PrintableAsciiHasInkAndTheBlankHasNone)
{
    for (int ch = 0x21; ch <= 0x7E; ++ch) {
        int pixels = 0;
        for (int y = 0; y < 16; ++y)
            pixels += __builtin_popcount(kFont8x16[ch][y]);
        EXPECT_GT(pixels, 0) << "character " << ch;
    }
    for (int y = 0; y < 16; ++y)
        EXPECT_EQ(kFont8x16[0x20][y], 0) << "row " << y;
}

// Each pair is compared once, since b starts after a: 94 characters make 4371 pairs. It catches a
// glyph copied into the wrong place.
TEST(Font8x16, LettersDiffer)
{
    for (int a = 0x21; a <= 0x7E; ++a)
        for (int b = a + 1; b <= 0x7E; ++b)
            EXPECT_NE(std::memcmp(kFont8x16[a], kFont8x16[b], 16), 0) << a << " and " << b;
}

// With the same two rows on both edges, a run of these characters forms an unbroken double line.
// The outermost rows have to be empty, so the line stays inside its cell.
TEST(Font8x16, DoubleHorizontalLineTouchesBothEdgesInTwoRows)
{
    const std::vector<int> left = edge_rows(0xCD, 0);
    EXPECT_EQ(left.size(), 2u);
    EXPECT_EQ(left, edge_rows(0xCD, 7));
    EXPECT_TRUE(edge_cols(0xCD, 0).empty());
    EXPECT_TRUE(edge_cols(0xCD, 15).empty());
}

// Neighbouring frame characters meet on their shared edge.
TEST(Font8x16, FrameLinesJoinAcrossCells)
{
    // The right edge of the left character has to match the left edge of the right one.
    struct Pair {
        uint8_t left, right; // side by side
    };
    for (const Pair& p : {Pair{0xC9, 0xCD}, Pair{0xCD, 0xBB}, Pair{0xC8, 0xCD}, Pair{0xCD, 0xBC}, Pair{0xDA, 0xC4},
                          Pair{0xC4, 0xBF}, Pair{0xC0, 0xC4}, Pair{0xC4, 0xD9}}) {
        // Checked first because two empty edges are equal as well and would pass the comparison
        // without any line there.
        EXPECT_FALSE(edge_rows(p.left, 7).empty()) << int(p.left);
        EXPECT_EQ(edge_rows(p.left, 7), edge_rows(p.right, 0)) << int(p.left) << " " << int(p.right);
    }
    // The same for characters on top of each other: pixel row 15 of the upper one against row 0 of
    // the lower.
    struct Stack {
        uint8_t top, bottom; // one above the other
    };
    for (const Stack& s :
         {Stack{0xC9, 0xBA}, Stack{0xBA, 0xBA}, Stack{0xBA, 0xC8}, Stack{0xBB, 0xBA}, Stack{0xBA, 0xBC},
          Stack{0xDA, 0xB3}, Stack{0xB3, 0xC0}, Stack{0xBF, 0xB3}, Stack{0xB3, 0xD9}}) {
        EXPECT_FALSE(edge_cols(s.top, 15).empty()) << int(s.top);
        EXPECT_EQ(edge_cols(s.top, 15), edge_cols(s.bottom, 0)) << int(s.top) << " " << int(s.bottom);
    }
    // A corner has no line on its outer sides.
    EXPECT_TRUE(edge_cols(0xC9, 0).empty());
    // 0xC9 is the top left corner, open to the right and downwards; 0xBC is the bottom right one,
    // open to the left and upwards.
    EXPECT_TRUE(edge_rows(0xC9, 0).empty());
    EXPECT_TRUE(edge_cols(0xBC, 15).empty());
    EXPECT_TRUE(edge_rows(0xBC, 7).empty());
}

// The three shades 0xB0 to 0xB2 must get denser step by step and stay below the 8 * 16 = 128
// pixels of the full block.
TEST(Font8x16, FullBlockAndShades)
{
    int shades[3] = {};
    for (int y = 0; y < 16; ++y) {
        EXPECT_EQ(kFont8x16[0xDB][y], 0xFF);
        for (int i = 0; i < 3; ++i)
            shades[i] += __builtin_popcount(kFont8x16[0xB0 + i][y]);
    }
    EXPECT_GT(shades[0], 0);
    EXPECT_LT(shades[0], shades[1]);
    EXPECT_LT(shades[1], shades[2]);
    EXPECT_LT(shades[2], 128);
}

// Pixels are 0xAARRGGBB and opaque. These are the colours 1, 15 and 14 of a screen attribute.
constexpr uint32_t kBlue = 0xFF0000AA;
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kYellow = 0xFFFFFF55;

// Holds a screen and a window attached to it. The screen is declared first and so outlives the
// window that refers to it.
class TextWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to be set before the window is opened, because SDL reads it when its video part
        // starts.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        std::string why;
        if (!window_.open(why))
            GTEST_SKIP() << why;
        screen_.set_text_mode();
        window_.attach(&screen_);
        // Phase 1 is the one in which blinking characters are visible.
        window_.set_blink_phase(1);
    }
    void TearDown() override { window_.close(); }

    // Cells count from 1 as on the screen, pixels within a cell from 0. Pixel (0, 3) of the cell
    // at column 20, row 1 is at index (0 * 16 + 3) * 640 + 19 * 8 = 2072.
    uint32_t pixel(int col, int row, int x, int y) const
    {
        return window_.pixels()[((row - 1) * 16 + y) * window_.width() + (col - 1) * 8 + x];
    }
    // Every pixel of a cell has this colour.
    bool cell_is(int col, int row, uint32_t colour) const
    {
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 8; ++x)
                if (pixel(col, row, x, y) != colour)
                    return false;
        return true;
    }
    // Counts the pixels of a cell that have this colour, 128 at most.
    int count(int col, int row, uint32_t colour) const
    {
        int n = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 8; ++x)
                n += pixel(col, row, x, y) == colour;
        return n;
    }
    // Uses the absolute cursor, so it works whatever the window is, and leaves the cursor on the
    // cell written. A test that shows the cursor has to place it again afterwards.
    void put(int col, int row, uint8_t ch, uint8_t attr)
    {
        screen_.set_cursor(col, row);
        screen_.write_at_cursor(ch, attr);
    }
    // White on blue with a double frame around columns 1-20, rows 1-5.
    void draw_frame()
    {
        screen_.set_attribute(0x1F);
        // The window is the full screen after set_text_mode, so this turns all 80 by 25 cells
        // blue.
        screen_.clear_window();
        put(1, 1, 0xC9, 0x1F);
        put(20, 1, 0xBB, 0x1F);
        put(1, 5, 0xC8, 0x1F);
        put(20, 5, 0xBC, 0x1F);
        // Stops short of columns 1 and 20, which hold the corners.
        for (int c = 2; c < 20; ++c) {
            put(c, 1, 0xCD, 0x1F);
            put(c, 5, 0xCD, 0x1F);
        }
        for (int r = 2; r < 5; ++r) {
            put(1, r, 0xBA, 0x1F);
            put(20, r, 0xBA, 0x1F);
        }
        screen_.go_to(3, 3);
        screen_.write("Hi");
        screen_.set_cursor_shape(0x20, 0); // hidden, so it hides no pixel below
    }

    TextScreen screen_;
    TextWindow window_;
};

TEST_F(TextWindowTest, FrameTextAndBackground)
{
    draw_frame();
    window_.present();
    // 80 columns of 8 pixels by 25 rows of 16.
    ASSERT_EQ(window_.width(), 640);
    ASSERT_EQ(window_.height(), 400);

    EXPECT_TRUE(cell_is(15, 3, kBlue));
    EXPECT_TRUE(cell_is(40, 20, kBlue));
    // 'H' in white on blue, nothing else.
    EXPECT_GT(count(3, 3, kWhite), 10);
    // White and blue together make up all 128 pixels, so no third colour, such as a blended edge,
    // can be in the cell.
    EXPECT_EQ(count(3, 3, kWhite) + count(3, 3, kBlue), 128);
    EXPECT_GT(count(4, 3, kWhite), 5);

    // The top line runs edge to edge, in the same rows from corner to corner.
    std::vector<int> rows;
    for (int y = 0; y < 16; ++y)
        if (pixel(5, 1, 0, y) == kWhite)
            rows.push_back(y);
    // The loop below needs these rows: with an empty list it would check nothing and still pass.
    ASSERT_EQ(rows.size(), 2u);
    for (int y : rows) {
        EXPECT_EQ(pixel(1, 1, 7, y), kWhite) << y;
        EXPECT_EQ(pixel(5, 1, 7, y), kWhite) << y;
        EXPECT_EQ(pixel(20, 1, 0, y), kWhite) << y;
        EXPECT_EQ(pixel(10, 5, 0, y), kWhite) << y;
    }
    // The side lines run from the top of a cell to its bottom and into the corners.
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(pixel(1, 3, x, 0), pixel(1, 3, x, 15)) << x;
        // Crosses a cell border: the first pixel row of the side line in row 2 must equal the last
        // one of the corner above it.
        EXPECT_EQ(pixel(1, 2, x, 0), pixel(1, 1, x, 15)) << x;
        EXPECT_EQ(pixel(20, 4, x, 15), pixel(20, 5, x, 0)) << x;
    }
    int side = 0;
    for (int x = 0; x < 8; ++x)
        side += pixel(1, 3, x, 0) == kWhite;
    EXPECT_EQ(side, 2);
}

TEST_F(TextWindowTest, SixteenColours)
{
    // The PC text colours in attribute order. Number 6 is brown, with half the green that the
    // pattern of the others would give it.
    const uint32_t want[16] = {0xFF000000, 0xFF0000AA, 0xFF00AA00, 0xFF00AAAA, 0xFFAA0000, 0xFFAA00AA,
                               0xFFAA5500, 0xFFAAAAAA, 0xFF555555, 0xFF5555FF, 0xFF55FF55, 0xFF55FFFF,
                               0xFFFF5555, 0xFFFF55FF, 0xFFFFFF55, 0xFFFFFFFF};
    screen_.set_cursor_shape(0x20, 0);
    for (int i = 0; i < 16; ++i)
        put(1 + i, 2, 0xDB, static_cast<uint8_t>(i)); // full block: foreground
    // Only eight backgrounds, because bit 7 of the attribute is blink. A blank has no ink, so the
    // white foreground must not show.
    for (int i = 0; i < 8; ++i)
        put(1 + i, 3, ' ', static_cast<uint8_t>(i << 4 | 0x0F)); // background
    window_.present();
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(cell_is(1 + i, 2, want[i])) << "foreground " << i;
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(cell_is(1 + i, 3, want[i])) << "background " << i;
}

// The first present makes sure that the window has already drawn the old content, so the second
// has to notice the change and draw the cell again.
TEST_F(TextWindowTest, RedrawsWhenTheScreenChanges)
{
    draw_frame();
    window_.present();
    EXPECT_TRUE(cell_is(15, 3, kBlue));
    put(15, 3, 0xDB, 0x1E);
    window_.present();
    EXPECT_TRUE(cell_is(15, 3, kYellow));
}

// 0x9E is blink (0x80) with background 1 and foreground 14. Between the calls of present the
// screen itself does not change, so the phase alone has to cause the redraw. In phase 0 the cell
// is plain background.
TEST_F(TextWindowTest, BlinkHidesTheForegroundInOnePhase)
{
    draw_frame();
    put(10, 3, 'X', 0x9E); // blinking yellow on blue
    window_.set_blink_phase(1);
    window_.present();
    EXPECT_GT(count(10, 3, kYellow), 10);
    window_.set_blink_phase(0);
    window_.present();
    EXPECT_TRUE(cell_is(10, 3, kBlue));
    EXPECT_GT(count(3, 3, kWhite), 10); // steady text stays
    window_.set_blink_phase(1);
    window_.present();
    EXPECT_GT(count(10, 3, kYellow), 10);
}

// Cursor lines count on a scale of eight over a cell 16 pixels high: 6 to 7 reaches the bottom row
// and 0 to 7 fills the cell. The cursor is drawn in the cell's foreground colour, here white.
TEST_F(TextWindowTest, CursorIsAnUnderlineUnlessHidden)
{
    draw_frame();
    // After draw_frame, which hides the cursor and leaves it elsewhere.
    screen_.set_cursor(30, 10);
    screen_.set_cursor_shape(6, 7);
    window_.present();
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(pixel(30, 10, x, 15), kWhite) << x;
        EXPECT_EQ(pixel(30, 10, x, 0), kBlue) << x;
    }
    EXPECT_TRUE(cell_is(31, 10, kBlue));

    screen_.set_cursor_shape(0, 7); // block
    window_.present();
    EXPECT_TRUE(cell_is(30, 10, kWhite));

    screen_.set_cursor_shape(0x20, 7);
    window_.present();
    EXPECT_TRUE(cell_is(30, 10, kBlue));
}

// Queues a key press as SDL reports it: sym is the key without its modifiers, and Shift or Num
// Lock appear in mod alone. Clearing the event first gives the remaining fields, such as repeat, a
// known zero.
void push_key(SDL_Scancode scancode, SDL_Keycode sym, uint16_t mod)
{
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.scancode = scancode;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    // SDL_PushEvent returns 1 when the event was queued, 0 when a filter dropped it and a negative
    // number on an error.
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

void push_text(const char* utf8)
{
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_TEXTINPUT;
    // Copies one byte less than the field holds; the cleared last byte ends the string.
    std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

// Takes codes until none is waiting, so it never blocks. An extended key needs two reads, which
// means key_waiting has to stay true between its 0 and its scan code.
std::vector<int> drain(TextWindow& w)
{
    std::vector<int> codes;
    while (w.key_waiting())
        codes.push_back(w.read_key());
    return codes;
}

using Codes = std::vector<int>;

// A keypad key types its digit when exactly one of Num Lock and Shift is on, and acts as a cursor
// key otherwise. The four presses for each key cover the four combinations, once with each Shift
// key.
TEST_F(TextWindowTest, KeypadFollowsNumLockAndShift)
{
    struct Case {
        SDL_Scancode sc;
        SDL_Keycode sym;
        Codes with_num, without_num;
    };
    const Case cases[] = {
        {SDL_SCANCODE_KP_8, SDLK_KP_8, {'8'}, {0, 0x48}}, {SDL_SCANCODE_KP_2, SDLK_KP_2, {'2'}, {0, 0x50}},
        {SDL_SCANCODE_KP_4, SDLK_KP_4, {'4'}, {0, 0x4B}}, {SDL_SCANCODE_KP_6, SDLK_KP_6, {'6'}, {0, 0x4D}},
        {SDL_SCANCODE_KP_7, SDLK_KP_7, {'7'}, {0, 0x47}}, {SDL_SCANCODE_KP_1, SDLK_KP_1, {'1'}, {0, 0x4F}},
        {SDL_SCANCODE_KP_9, SDLK_KP_9, {'9'}, {0, 0x49}}, {SDL_SCANCODE_KP_3, SDLK_KP_3, {'3'}, {0, 0x51}},
        {SDL_SCANCODE_KP_0, SDLK_KP_0, {'0'}, {0, 0x52}}, {SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, {'.'}, {0, 0x53}},
        {SDL_SCANCODE_KP_5, SDLK_KP_5, {'5'}, {0, 0x4C}},
    };
    for (const Case& c : cases) {
        push_key(c.sc, c.sym, KMOD_NUM);
        EXPECT_EQ(drain(window_), c.with_num) << "Num Lock on, scancode " << c.sc;
        push_key(c.sc, c.sym, KMOD_NONE);
        EXPECT_EQ(drain(window_), c.without_num) << "Num Lock off, scancode " << c.sc;
        // Shift turns it the other way, as on a PC.
        push_key(c.sc, c.sym, KMOD_NUM | KMOD_LSHIFT);
        EXPECT_EQ(drain(window_), c.without_num) << "Num Lock on with Shift, scancode " << c.sc;
        push_key(c.sc, c.sym, KMOD_RSHIFT);
        EXPECT_EQ(drain(window_), c.with_num) << "Shift alone, scancode " << c.sc;
    }
}

// Letters come with the lower case sym, so Shift and Caps Lock have to be applied by the window.
// The Up case has Num Lock on to show that it affects the keypad but not the separate arrow keys,
// and Shift pressed alone gives no code.
TEST_F(TextWindowTest, KeysGiveBiosCodes)
{
    struct Case {
        SDL_Scancode sc;
        SDL_Keycode sym;
        uint16_t mod;
        Codes codes;
    };
    const Case cases[] = {
        {SDL_SCANCODE_A, SDLK_a, KMOD_NONE, {'a'}},
        {SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT, {'A'}},
        {SDL_SCANCODE_Z, SDLK_z, KMOD_CAPS, {'Z'}},
        {SDL_SCANCODE_1, SDLK_1, KMOD_NONE, {'1'}},
        {SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_NONE, {0x0D}},
        {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, KMOD_NUM, {0x0D}},
        {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, KMOD_NONE, {0x1B}},
        {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, KMOD_NONE, {0x08}},
        {SDL_SCANCODE_TAB, SDLK_TAB, KMOD_NONE, {0x09}},
        {SDL_SCANCODE_DOWN, SDLK_DOWN, KMOD_NONE, {0, 0x50}},
        {SDL_SCANCODE_UP, SDLK_UP, KMOD_NUM, {0, 0x48}},
        {SDL_SCANCODE_LEFT, SDLK_LEFT, KMOD_NONE, {0, 0x4B}},
        {SDL_SCANCODE_RIGHT, SDLK_RIGHT, KMOD_NONE, {0, 0x4D}},
        {SDL_SCANCODE_HOME, SDLK_HOME, KMOD_NONE, {0, 0x47}},
        {SDL_SCANCODE_END, SDLK_END, KMOD_NONE, {0, 0x4F}},
        {SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, KMOD_NONE, {0, 0x49}},
        {SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, KMOD_NONE, {0, 0x51}},
        {SDL_SCANCODE_INSERT, SDLK_INSERT, KMOD_NONE, {0, 0x52}},
        {SDL_SCANCODE_DELETE, SDLK_DELETE, KMOD_NONE, {0, 0x53}},
        {SDL_SCANCODE_F1, SDLK_F1, KMOD_NONE, {0, 0x3B}},
        {SDL_SCANCODE_F5, SDLK_F5, KMOD_NONE, {0, 0x3F}},
        {SDL_SCANCODE_F10, SDLK_F10, KMOD_NONE, {0, 0x44}},
        {SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT, {}},
    };
    for (const Case& c : cases) {
        push_key(c.sc, c.sym, c.mod);
        EXPECT_EQ(drain(window_), c.codes) << "scancode " << c.sc << " mod " << c.mod;
    }
}

// Closing the window arrives as a quit event and counts as one Esc, which a key loop can treat
// like the real key.
TEST_F(TextWindowTest, CloseReadsAsEsc)
{
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    EXPECT_EQ(drain(window_), Codes{0x1B});
}

// SDL reports a typing key twice, as a key press and as the text it produced. The two must give
// one code, and the text decides which: the E key with the text e acute gives 0x82, its code page
// 437 byte.
TEST_F(TextWindowTest, TextOfAKeyPressCountsOnce)
{
    // The layout's text replaces the character the key would give.
    push_key(SDL_SCANCODE_2, SDLK_2, KMOD_LSHIFT);
    push_text("\"");
    EXPECT_EQ(drain(window_), Codes{'"'});
    push_key(SDL_SCANCODE_E, SDLK_e, KMOD_NONE);
    push_text("\xC3\xA9"); // e acute
    EXPECT_EQ(drain(window_), Codes{0x82});
    push_key(SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NUM);
    push_text("8");
    EXPECT_EQ(drain(window_), Codes{'8'});
    // A key with a code of its own drops its text.
    push_key(SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NONE);
    push_text("8");
    // The extra parentheses keep the preprocessor from taking the comma inside the braces as the
    // start of another macro argument.
    EXPECT_EQ(drain(window_), (Codes{0, 0x48}));
    // Text with no key press before it (an input method) is typed as it is.
    push_text("ok");
    EXPECT_EQ(drain(window_), (Codes{'o', 'k'}));
}

// Keys beyond the sixteenth are dropped and the earlier ones kept. This needs the queued events to
// be taken in before the first key is read, otherwise all 20 would come through.
TEST_F(TextWindowTest, BufferHoldsSixteenKeys)
{
    for (int i = 0; i < 20; ++i)
        push_key(SDL_SCANCODE_B, SDLK_b, KMOD_NONE);
    // Round brackets make sixteen copies of 'b'; braces would make a list of two codes.
    EXPECT_EQ(drain(window_), Codes(16, 'b'));
    // An extended key is one key of the sixteen, as in the BIOS buffer.
    for (int i = 0; i < 15; ++i)
        push_key(SDL_SCANCODE_B, SDLK_b, KMOD_NONE);
    // The sixteenth key. It yields two codes, so 17 come out in all, while the C pushed after it
    // finds the buffer full.
    push_key(SDL_SCANCODE_DOWN, SDLK_DOWN, KMOD_NONE);
    push_key(SDL_SCANCODE_C, SDLK_c, KMOD_NONE);
    Codes want(15, 'b');
    want.push_back(0);
    want.push_back(0x50);
    EXPECT_EQ(drain(window_), want);
    // Room again once read.
    push_key(SDL_SCANCODE_DOWN, SDLK_DOWN, KMOD_NONE);
    EXPECT_EQ(drain(window_), (Codes{0, 0x50}));
}

// Both windows give one code for each press: the presses the two once read
// differently among them.
TEST_F(TextWindowTest, KeysAreTheVgaWindowsKeys)
{
    // A press with the codes that both windows must give for it; name is for the failure message.
    struct Press {
        const char* name;
        SDL_Scancode sc;
        SDL_Keycode sym;
        uint16_t mod;
        Codes codes;
    };
    // Modifiers change more than letters: Ctrl+Enter gives 0x0A where Enter alone gives 0x0D, Ctrl
    // on keypad 8 gives the code of Ctrl+Up, and Alt on keypad 8 gives nothing.
    const Press presses[] = {
        {"Ctrl+Up", SDL_SCANCODE_UP, SDLK_UP, KMOD_LCTRL, {0, 0x8D}},
        {"Ctrl+Down", SDL_SCANCODE_DOWN, SDLK_DOWN, KMOD_LCTRL, {0, 0x91}},
        {"Ctrl+Left", SDL_SCANCODE_LEFT, SDLK_LEFT, KMOD_RCTRL, {0, 0x73}},
        {"Ctrl+Ins", SDL_SCANCODE_INSERT, SDLK_INSERT, KMOD_LCTRL, {0, 0x92}},
        {"Alt+Up", SDL_SCANCODE_UP, SDLK_UP, KMOD_LALT, {0, 0x98}},
        {"Ctrl+Backspace", SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, KMOD_LCTRL, {0x7F}},
        {"Ctrl+Enter", SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LCTRL, {0x0A}},
        {"Ctrl+Tab", SDL_SCANCODE_TAB, SDLK_TAB, KMOD_LCTRL, {0, 0x94}},
        {"Alt+1", SDL_SCANCODE_1, SDLK_1, KMOD_LALT, {0, 0x78}},
        {"Alt+0", SDL_SCANCODE_0, SDLK_0, KMOD_LALT, {0, 0x81}},
        {"Alt+x", SDL_SCANCODE_X, SDLK_x, KMOD_LALT, {0, 0x2D}},
        {"Ctrl+keypad 8", SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_LCTRL, {0, 0x8D}},
        {"Alt+keypad 8", SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_LALT, {}},
        {"Shift+F11", SDL_SCANCODE_F11, SDLK_F11, KMOD_LSHIFT, {0, 0x87}},
    };
    // The press goes to the text window through SDL's event queue but straight into this keyboard,
    // and both results are held against the same expected codes.
    PcKeyboard vga_keys;
    for (const Press& p : presses) {
        push_key(p.sc, p.sym, p.mod);
        EXPECT_EQ(drain(window_), p.codes) << p.name;
        vga_keys.key_down(p.sc, p.sym, p.mod);
        Codes vga;
        while (vga_keys.key_waiting())
            vga.push_back(vga_keys.read_key());
        EXPECT_EQ(vga, p.codes) << p.name << " in the VGA window";
    }
}

// Nothing is waiting, yet read_key returns Esc at once instead of blocking for a key that can no
// longer come. TearDown then closes the window a second time.
TEST_F(TextWindowTest, ClosedWindowReadsAsEsc)
{
    window_.close();
    EXPECT_FALSE(window_.key_waiting());
    EXPECT_EQ(window_.read_key(), 0x1B);
}

// The press is used up by the window, so the program sees no Enter. Draining is what makes the
// window handle the event, so it has to come before fullscreen() is checked.
TEST_F(TextWindowTest, AltEnterTogglesFullscreenWithoutAKey)
{
    push_key(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT);
    EXPECT_TRUE(drain(window_).empty());
    EXPECT_TRUE(window_.fullscreen());
    push_key(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT);
    EXPECT_TRUE(drain(window_).empty());
    EXPECT_FALSE(window_.fullscreen());
}

} // namespace
} // namespace lyrovane
