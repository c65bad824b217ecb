// Fonts and the one-line text input.
#include "tests/gfx/fakes.h"
#include "tests/gfx/font_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace lyrovane::test {
namespace {

// The font member is filled by its default initialiser before the constructor body runs, so
// INITFONT receives a finished font. As a member it also stays alive for the whole test body.
struct FontRig : Rig {
    FontRig() { g.INITFONT(font); }
    std::vector<uint8_t> font = tiny_font();
};

TEST(Font, SpaceWidthIsTheWidthOfA)
{
    FontRig r;
    // tiny_font() gives 'a' a width of 3 columns.
    EXPECT_EQ(r.g.space_width, 3);
}

// The expected lengths follow one sum: a glyph counts its width plus one blank column, a code
// without a glyph counts the space width of 3 and no blank, and one is taken off at the end. So
// "ab" is 4 + 3 - 1 = 6, "a a" is 4 + 3 + 4 - 1 = 10, "zzz" is 9 - 1 = 8, and an empty string
// comes out as -1.
TEST(Font, Length)
{
    struct Case {
        const char* text;
        int16_t length;
    };
    FontRig r;
    for (const Case& c : {Case{"a", 3}, Case{"b", 2}, Case{"", -1}, Case{"zzz", 8}, Case{"ab", 6}, Case{"a a", 10}})
        EXPECT_EQ(r.g.FONTLENGTH(c.text), c.length) << c.text;
}

TEST(Font, PrintPlacesGlyphsColumnByColumnWithOneBlankBetween)
{
    FontRig r;
    // A background other than 0 makes an untouched pixel differ from one that was painted with
    // colour 0.
    r.g.BACKGROUND(1);
    r.g.FONTPRINT("azb", 10, 20);
    // a: columns 10..12; blank 13; z: no glyph, 3; b: columns 17, 18.
    EXPECT_EQ(r.at(10, 20), 33);
    EXPECT_EQ(r.at(10, 21), 34);
    EXPECT_EQ(r.at(11, 20), 1); // transparent
    EXPECT_EQ(r.at(11, 21), 35);
    EXPECT_EQ(r.at(12, 20), 33);
    EXPECT_EQ(r.at(12, 21), 34);
    EXPECT_EQ(r.at(10, 22), 1);
    // Rows 19 to 23 reach above and below the glyphs, so a blank or missing glyph that painted
    // anything here would show.
    for (int x = 13; x < 17; ++x)
        for (int y = 19; y < 24; ++y)
            EXPECT_EQ(r.at(x, y), 1) << x << "," << y;
    EXPECT_EQ(r.at(17, 20), 35);
    EXPECT_EQ(r.at(17, 22), 35);
    EXPECT_EQ(r.at(18, 22), 34);
    EXPECT_EQ(r.at(19, 20), 1);
}

// The offset is added to each glyph code in eight bits: 33 + 238 = 271 becomes 15, and so does 33
// - 18. Of 256 + 36 just the low byte counts, which gives 33 + 36 = 69.
TEST(Font, ColourOffsetRecoloursEveryCode)
{
    struct Case {
        int colour;
        uint8_t first; // what 33 becomes
    };
    for (const Case& c : {Case{0, 33}, Case{18, 51}, Case{238, 15}, Case{-18, 15}, Case{256 + 36, 69}}) {
        FontRig r;
        r.g.CFONTPRINT("a", 10, 20, c.colour);
        EXPECT_EQ(r.at(10, 20), c.first) << c.colour;
        EXPECT_EQ(r.at(10, 21), c.first + 1) << c.colour;
        EXPECT_EQ(r.at(11, 21), c.first + 2) << c.colour;
    }
}

// The left limit is the first column that may be drawn and the right limit is the first that may
// not. With "ab" at 10, 'a' covers 10 to 12 and 'b' 14 and 15, so a right limit of 15 keeps column
// 14 and drops 15. Starting at -3 puts 'a' wholly off the page, while 'b' still lands on 1 and 2.
TEST(Font, ClippedLeftAndRight)
{
    struct Case {
        int16_t left, right, x;
        std::vector<int> columns; // lit columns
    };
    for (const Case& c : {Case{12, 320, 10, {12, 14, 15}}, // a's first two columns skipped, b in place
                          Case{1, 12, 10, {10, 11}}, // stops at the right limit: no b
                          Case{1, 15, 10, {10, 11, 12, 14}}, Case{1, 320, -3, {1, 2}}}) {
        FontRig r;
        r.g.SETLIMITS(c.left, 1, c.right, 200);
        r.g.FONTPRINT("ab", c.x, 20);
        std::vector<int> cols;
        // Each column of both glyphs has at least one visible pixel, so a column that was drawn is
        // sure to be found here.
        for (int x = 0; x < 320; ++x)
            if (!r.column(x).empty())
                cols.push_back(x);
        EXPECT_EQ(cols, c.columns) << c.left << " " << c.right << " " << c.x;
    }
}

struct InputRig : FontRig {
    // The two bytes beyond maxlen hold the cursor and the closing 0. Filling with AAh makes the
    // bytes that INITFONTINPUT writes stand out. The FontRig base has already set the font by this
    // point.
    InputRig(uint16_t maxlen = 8) : buffer(maxlen + 2, 0xAA) { g.INITFONTINPUT(buffer, 50, 60, maxlen, 0); }
    // Reads up to the first 0, or to the end of the buffer if there is none. While the input is
    // still open, the result includes the cursor code as its last character.
    std::string text() const
    {
        std::string s;
        for (uint8_t c : buffer) {
            if (c == 0)
                break;
            s.push_back(static_cast<char>(c));
        }
        return s;
    }
    std::vector<uint8_t> buffer;
};

TEST(TextInput, StartsWithTheCursorAlone)
{
    InputRig r;
    EXPECT_EQ(r.buffer[0], 0xFF);
    EXPECT_EQ(r.buffer[1], 0);
    EXPECT_EQ(r.g.input.length, 0);
}

// The cursor glyph of code F8h + n has colour 100 + n, so the pixel tells which frame was drawn.
// The first call shows FFh as 107, the eighth F8h as 100, and the ninth starts again at 107. With
// no key waiting each call returns 0.
TEST(TextInput, CursorTurnsThroughEightFrames)
{
    InputRig r;
    const int frames[9] = {7, 6, 5, 4, 3, 2, 1, 0, 7}; // FFh down to F8h, then FFh
    for (int call = 0; call < 9; ++call) {
        r.g.BACKGROUND(0);
        EXPECT_EQ(r.g.FONTINPUT(), 0);
        EXPECT_EQ(r.at(50, 60), 100 + frames[call]) << "call " << call + 1;
    }
}

// Each case feeds its keys one call at a time and compares the returned codes, the end state and
// the buffer. A key is returned even when it is not stored: the ninth digit comes back as 57
// although the text stays at eight. The left arrow, 0 then 4Bh, is reported as 8 like a backspace.
TEST(TextInput, Keys)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> codes; // one key a call; 0 x: extended
        std::vector<int16_t> returns;
        std::string text; // typed so far (without the cursor)
        bool finished;
    };
    const Case cases[] = {
        {"nine into eight",
         {'1', '2', '3', '4', '5', '6', '7', '8', '9'},
         {49, 50, 51, 52, 53, 54, 55, 56, 57},
         "12345678",
         false},
        {"backspace on empty", {8}, {8}, "", false},
        {"backspace", {'x', 'y', 8}, {'x', 'y', 8}, "x", false},
        {"left arrow", {'x', 'y', 0, 0x4B}, {'x', 'y', 8}, "x", false},
        {"enter on empty", {13}, {13}, "", true},
        {"escape keeps the text", {'o', 'k', 27}, {'o', 'k', 27}, "ok", true},
        {"enter", {'h', 'i', 13}, {'h', 'i', 13}, "hi", true},
        {"other extended keys are returned and ignored", {'q', 0, 0x48, 0, 0x1C}, {'q', 0x48, 0x1C}, "q", false},
        {"control codes are stored", {1, 200}, {1, 200}, "\x01\xC8", false},
    };
    for (const Case& c : cases) {
        InputRig r;
        std::vector<int16_t> got;
        for (size_t i = 0; i < c.codes.size(); ++i) {
            r.keys.codes.push_back(c.codes[i]);
            // An extended key is two bytes, and both must be queued before the call so that it can
            // read the pair as one key.
            if (c.codes[i] == 0)
                r.keys.codes.push_back(c.codes[++i]);
            got.push_back(r.g.FONTINPUT());
        }
        EXPECT_EQ(got, c.returns) << c.name;
        EXPECT_EQ(r.g.input.length == gfx::Gfx::kInputFinished, c.finished) << c.name;
        std::string text = r.text();
        if (!c.finished) {
            // This has to stop the test, because back() and pop_back() on an empty string are
            // undefined.
            ASSERT_FALSE(text.empty()) << c.name;
            EXPECT_GE(static_cast<uint8_t>(text.back()), 0xF8) << c.name; // the cursor
            text.pop_back();
        }
        EXPECT_EQ(text, c.text) << c.name;
        EXPECT_EQ(r.buffer.size(), 10u);
    }
}

// The first two calls take "a" and the return key, which ends the input. The third must leave the
// waiting key alone.
TEST(TextInput, AfterTheEndReturnsMinusOneAndDrawsNothing)
{
    InputRig r;
    r.keys.type("a\r");
    r.g.FONTINPUT();
    r.g.FONTINPUT();
    // Wipes what the first two calls drew, so that lit() reports the third call alone.
    r.g.BACKGROUND(0);
    r.keys.type("b");
    EXPECT_EQ(r.g.FONTINPUT(), -1);
    EXPECT_TRUE(r.lit().empty());
    EXPECT_EQ(r.keys.codes.size(), 1u); // the key stays for someone else
    EXPECT_EQ(r.text(), "a");
}

TEST(TextInput, DrawsTheTextWithItsColourBeforeTakingTheKey)
{
    InputRig r;
    // Starts the input afresh on the same buffer, now with a colour offset of 18.
    r.g.INITFONTINPUT(r.buffer, 50, 60, 8, 18);
    r.keys.type("a");
    r.g.FONTINPUT(); // draws the cursor only, then takes "a"
    EXPECT_EQ(r.at(50, 60), 100 + 7 + 18);
    r.g.BACKGROUND(0);
    r.g.FONTINPUT();
    EXPECT_EQ(r.at(50, 60), 33 + 18);
    // 'a' takes columns 50 to 52 and its blank 53. The cursor has moved on one frame, to FEh, so
    // its colour is 106 + 18 = 124.
    EXPECT_EQ(r.at(54, 60), 100 + 6 + 18); // the cursor after "a" and its blank column
}

// A buffer of 4 bytes leaves room for 4 - 2 = 2 characters whatever maximum is asked for. 'c' and
// 'd' are taken from the queue but not stored, and the cursor and the closing 0 fill the rest.
TEST(TextInput, ASmallBufferLowersTheMaximum)
{
    FontRig r;
    std::vector<uint8_t> buf(4, 0xAA);
    r.g.INITFONTINPUT(buf, 10, 10, 100, 0);
    r.keys.type("abcd");
    for (int i = 0; i < 4; ++i)
        r.g.FONTINPUT();
    EXPECT_EQ(buf[0], 'a');
    EXPECT_EQ(buf[1], 'b');
    EXPECT_GE(buf[2], 0xF8);
    EXPECT_EQ(buf[3], 0);
}

} // namespace
} // namespace lyrovane::test
