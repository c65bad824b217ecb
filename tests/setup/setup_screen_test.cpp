/*
 * Compares the painted title box, menus and settings box with the expected characters, attributes
 * and frames. The tests run the program on a short script ending in Esc and read the screen copies
 * taken at its waits, because the final screen is cleared on leaving. Columns and rows count from
 * 1. The title is checked twice, as the string setup_title returns and as the text centred in its
 * box.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/setup/setup_fakes.h"

namespace lyrovane {
namespace {

using namespace test;

// As wide as the inside of the boxes: columns 24 to 57, between frame columns 23 and 58.
const std::string kBlanks34(34, ' ');

// The four positions are the frame's own cells. Corners have their own characters, so both loops
// stop short of them; the inside is not looked at. The codes are the double-line characters of
// code page 437.
void expect_frame(const TextScreen& s, int l, int t, int r, int b, uint8_t attr)
{
    SCOPED_TRACE("frame " + std::to_string(l) + "," + std::to_string(t) + "-" + std::to_string(r) + ","
                 + std::to_string(b));
    auto expect_cell = [&](int col, int row, uint8_t ch) {
        EXPECT_EQ(s.cell(col, row).ch, ch) << "at " << col << "," << row;
        EXPECT_EQ(s.cell(col, row).attr, attr) << "at " << col << "," << row;
    };
    expect_cell(l, t, 0xC9);
    expect_cell(r, t, 0xBB);
    expect_cell(l, b, 0xC8);
    expect_cell(r, b, 0xBC);
    for (int c = l + 1; c < r; ++c) {
        expect_cell(c, t, 0xCD);
        expect_cell(c, b, 0xCD);
    }
    for (int row = t + 1; row < b; ++row) {
        expect_cell(l, row, 0xBA);
        expect_cell(r, row, 0xBA);
    }
}

struct TitleCase {
    const char* name;
    std::vector<std::string> args;
    // In code page 437, one byte a cell, cut at 32 characters with the joining blanks counted: 20
    // x, a blank and 11 y fill it, and the z is dropped.
    std::string title;
    // First column of the centred title: 41 minus half the length, rounded down. Hello has 5
    // characters, so 41 - 2 = 39, with 15 blanks on its left and 14 on its right.
    int col;
};

class TitleTest : public ::testing::TestWithParam<TitleCase> {};

TEST_P(TitleTest, TextAndColumn)
{
    const TitleCase& tc = GetParam();
    EXPECT_EQ(setup_title(tc.args), tc.title);
    Options o;
    o.args = tc.args;
    SetupRun run({kEsc}, o);
    ASSERT_EQ(run.keys.waits.size(), 1u);
    const TextScreen& s = run.keys.waits[0];
    std::string row3 = kBlanks34;
    // Screen column 24 is offset 0 here. Comparing all 34 cells also shows that nothing is painted
    // beside the title.
    row3.replace(static_cast<size_t>(tc.col - 24), tc.title.size(), tc.title);
    EXPECT_EQ(text_at(s, 24, 3, 34), row3);
    EXPECT_TRUE(attr_is(s, 24, 3, 34, 0x1F));
}

// Strings joined with append: GCC 12 at -O3 falsely reads "literal" + string
// as an overlapping copy.
INSTANTIATE_TEST_SUITE_P(
    Setup, TitleTest,
    ::testing::Values(TitleCase{"no_arguments", {}, "Lyrovane Setup Utility", 30},
                      TitleCase{"five_words", {"Sound", "Setup", "For", "My", "Game"}, "Sound Setup For My Game", 30},
                      TitleCase{"cut_after_the_joining_blank",
                                {std::string(31, 'a'), "Second"},
                                std::string(31, 'a').append(" "),
                                25},
                      TitleCase{"one_long_argument", {std::string(40, 'b')}, std::string(32, 'b'), 25},
                      TitleCase{"odd_length", {"Hello"}, "Hello", 39},
                      TitleCase{"third_argument_unused_once_full",
                                {std::string(20, 'x'), std::string(20, 'y'), "z"},
                                std::string(20, 'x').append(" ").append(11, 'y'),
                                25},
                      TitleCase{"help_is_just_text", {"--help"}, "--help", 38},
                      TitleCase{"empty_argument_still_joined", {"A", ""}, "A ", 40},
                      // UTF-8 arguments become code page 437, one cell a character.
                      TitleCase{"accents_in_code_page_437", {"Caf\u00e9", "M\u00fcller"}, "Caf\x82 M\x81ller", 36},
                      TitleCase{"box_and_greek_letters", {"\u2554\u03c0\u00df"}, "\xC9\xE3\xE1", 40},
                      TitleCase{"missing_characters_as_question_marks", {"\u20ac 5 \u65e5\U0001F3B5"}, "? 5 ??", 38},
                      TitleCase{"bad_utf8_as_question_marks", {"a\xff\xc3z"}, "a??z", 39},
                      TitleCase{"newline_and_tab_as_blanks", {"two\nlines\there"}, "two lines here", 34},
                      TitleCase{"cut_by_characters_not_bytes",
                                {std::string("\u00e9").append(40, 'a')},
                                std::string("\x82").append(31, 'a'),
                                25}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SetupScreen, TitleBox)
{
    SetupRun run({kEsc});
    ASSERT_EQ(run.keys.waits.size(), 1u);
    const TextScreen& s = run.keys.waits[0];
    for (int row : {2, 4}) {
        EXPECT_EQ(text_at(s, 24, row, 34), kBlanks34) << row;
        EXPECT_TRUE(attr_is(s, 24, row, 34, 0x1F)) << row;
    }
    // The wording is left open: the row must hold some text and no zero character, which would not
    // compare equal to a blank.
    const std::string notice = text_at(s, 24, 5, 34);
    EXPECT_NE(notice, kBlanks34);
    EXPECT_EQ(notice.find('\0'), std::string::npos);
    EXPECT_TRUE(attr_is(s, 24, 5, 34, 0x17));
    EXPECT_EQ(text_at(s, 24, 6, 34), kBlanks34);
    // On a blank row the foreground cannot be seen, so just the background half of the attribute
    // is compared.
    EXPECT_EQ(s.cell(24, 6).attr & 0xF0, 0x10);
    expect_frame(s, 23, 1, 58, 7, 0x1F);
    // Beside the box the screen is blank on black.
    for (int row = 1; row <= 7; ++row) {
        EXPECT_EQ(s.cell(22, row).ch, ' ');
        EXPECT_EQ(s.cell(22, row).attr & 0x70, 0);
        EXPECT_EQ(s.cell(59, row).ch, ' ');
        EXPECT_EQ(s.cell(59, row).attr & 0x70, 0);
    }
}

TEST(SetupScreen, CardMenu)
{
    SetupRun run({kEsc});
    ASSERT_EQ(run.keys.waits.size(), 1u);
    const TextScreen& s = run.keys.waits[0];
    // These are screen rows 10 to 19, inside frame rows 9 and 20. Item n is on row 12 + n, which
    // gives the rows 13 to 18 that other tests search for the selection.
    const char* const rows[] = {
        "                                  ", "        SELECT SOUND CARD         ",
        "                                  ", "     1) None                      ",
        "     2) Sound Blaster             ", "     3) Sound Blaster Pro         ",
        "     4) Sound Blaster 2.0         ", "     5) Exit, Save                ",
        "     6) Exit, No Save             ", "                                  ",
    };
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(text_at(s, 24, 10 + i, 34), rows[i]) << "row " << 10 + i;
    EXPECT_TRUE(attr_is(s, 24, 10, 34, 0x4F));
    EXPECT_TRUE(attr_is(s, 24, 11, 34, 0x4F));
    // "1) None" and the two blanks after it are the selected item.
    EXPECT_TRUE(attr_is(s, 24, 13, 5, 0x4C));
    // The bar covers the 7 characters of the item and two blanks. With 5 cells before it and 20
    // after, the three checks span the full 34.
    EXPECT_TRUE(attr_is(s, 29, 13, 9, 0x4F));
    EXPECT_TRUE(attr_is(s, 38, 13, 20, 0x4C));
    for (int row : {12, 14, 15, 16, 17, 18, 19})
        EXPECT_TRUE(attr_is(s, 24, row, 34, 0x4C)) << row;
    expect_frame(s, 23, 9, 58, 20, 0x4F);

    EXPECT_EQ(text_at(s, 32, 22, 17), "CURRENT  SETTINGS");
    EXPECT_TRUE(attr_is(s, 32, 22, 17, 0x0F));
    EXPECT_EQ(text_at(s, 38, 23, 4), "None");
    EXPECT_TRUE(attr_is(s, 38, 23, 4, 0x07));
    // With None chosen there is no port to show, so the port row stays blank.
    EXPECT_EQ(text_at(s, 23, 24, 36), std::string(36, ' '));
    EXPECT_EQ(text_at(s, 1, 25, 80), std::string(80, ' '));
}

TEST(SetupScreen, PortMenu)
{
    SetupRun run({key('2'), kEsc, kEsc});
    // Card menu, port menu, then the card menu again; the last Esc leaves the program.
    ASSERT_EQ(run.keys.waits.size(), 3u);
    const TextScreen& s = run.keys.waits[1];
    const char* const rows[] = {
        "                                  ", "    SELECT SOUND BLASTER PORT     ",
        "                                  ", "            1) 210H               ",
        "            2) 220H               ", "            3) 230H               ",
        "            4) 240H               ", "            5) 250H               ",
        "            6) 260H               ", "                                  ",
    };
    // The port box sits two rows lower than the card menu, with text on rows 12 to 21.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(text_at(s, 24, 12 + i, 34), rows[i]) << "row " << 12 + i;
    EXPECT_TRUE(attr_is(s, 24, 12, 34, 0x4F));
    EXPECT_TRUE(attr_is(s, 24, 13, 34, 0x4F));
    // The current port, 220h, is selected: "2) 220H" and two blanks.
    EXPECT_TRUE(attr_is(s, 24, 16, 12, 0x4C));
    // The bar is 9 cells wide as in the card menu, but starts at column 36, the column the port
    // menu tests probe for the selected row.
    EXPECT_TRUE(attr_is(s, 36, 16, 9, 0x4F));
    EXPECT_TRUE(attr_is(s, 45, 16, 13, 0x4C));
    for (int row : {14, 15, 17, 18, 19, 20, 21})
        EXPECT_TRUE(attr_is(s, 24, row, 34, 0x4C)) << row;
    expect_frame(s, 23, 11, 58, 22, 0x4F);
    // The card menu was cleared to black around it.
    for (int row : {9, 10, 23, 24}) {
        // Rows 9 and 10 held the top of the card menu and row 23 the settings, all outside the
        // port box, so remains of them would show here.
        EXPECT_EQ(text_at(s, 23, row, 36), std::string(36, ' ')) << row;
        EXPECT_EQ(s.cell(23, row).attr & 0x70, 0) << row;
    }
    // Back in the card menu after Esc: drawn again in full.
    EXPECT_EQ(text_at(run.keys.waits[2], 24, 11, 34), "        SELECT SOUND CARD         ");
    EXPECT_EQ(text_at(run.keys.waits[2], 32, 22, 17), "CURRENT  SETTINGS");
}

// card_name keeps the leading blanks that centre a shorter name in 17 columns: two blanks and
// SOUND BLASTER make 15.
struct SettingsCase {
    uint16_t port;
    uint16_t card_type;
    const char* card_name;
    const char* port_name;
};

class SettingsBoxTest : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(SettingsBoxTest, ShowsCardAndPort)
{
    const SettingsCase& tc = GetParam();
    Options o;
    o.start = {tc.port, 5, 1, tc.card_type};
    // Without a chosen card the box would show None and no port, whatever the start settings hold.
    o.chosen = true;
    SetupRun run({kEsc}, o);
    ASSERT_EQ(run.keys.waits.size(), 1u);
    const TextScreen& s = run.keys.waits[0];
    // Padded to 17, so the 15-character name must be followed by two blanks.
    EXPECT_EQ(text_at(s, 32, 23, 17),
              std::string(tc.card_name) + std::string(17 - std::string(tc.card_name).size(), ' '));
    EXPECT_TRUE(attr_is(s, 32, 23, 15, 0x07));
    EXPECT_EQ(text_at(s, 38, 24, 4), tc.port_name);
    EXPECT_TRUE(attr_is(s, 38, 24, 4, 0x07));
    EXPECT_EQ(text_at(s, 42, 24, 4), "    ");
}

// The six ports go with card types 1, 2, 3, 1, 2, 3, so each type is shown at two different ports.
INSTANTIATE_TEST_SUITE_P(Setup, SettingsBoxTest,
                         ::testing::Values(SettingsCase{0x210, 1, "  SOUND BLASTER", "210H"},
                                           SettingsCase{0x220, 2, "SOUND BLASTER PRO", "220H"},
                                           SettingsCase{0x230, 3, "SOUND BLASTER 2.0", "230H"},
                                           SettingsCase{0x240, 1, "  SOUND BLASTER", "240H"},
                                           SettingsCase{0x250, 2, "SOUND BLASTER PRO", "250H"},
                                           SettingsCase{0x260, 3, "SOUND BLASTER 2.0", "260H"}));

} // namespace
} // namespace lyrovane
