/*
 * Checks how keys move the selection in the card and port menus, and that codes typed ahead are
 * dropped. The table-driven suites play some keys, then Esc to leave, and look for the selected
 * row in the screen copy taken at the wait after the last key. The other tests put several codes
 * into one batch: the first is read at the wait, the rest are already waiting.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/setup/setup_fakes.h"

namespace lyrovane {
namespace {

using namespace test;

// card_type sets the first row when chosen is true: type 2 starts on row 15. Otherwise the menu
// starts on None, row 13, whatever the type.
struct MoveCase {
    const char* name;
    bool chosen;
    uint16_t card_type;
    std::vector<Keys> keys;
    int row; // selected when the next key is awaited
};

class CardMenuMoveTest : public ::testing::TestWithParam<MoveCase> {};

TEST_P(CardMenuMoveTest, Selection)
{
    const MoveCase& tc = GetParam();
    Options o;
    o.chosen = tc.chosen;
    o.start.card_type = tc.card_type;
    std::vector<Keys> script = tc.keys;
    script.push_back(kEsc);
    SetupRun run(script, o);
    // The added Esc has a wait of its own, so back() is the menu after the last key under test.
    ASSERT_EQ(run.keys.waits.size(), tc.keys.size() + 1);
    EXPECT_EQ(selected_row(run.keys.waits.back(), 29, 13, 18), tc.row);
    EXPECT_TRUE(run.platform.saves.empty());
    EXPECT_FALSE(run.keys.ran_out);
}

// Down arrives as 0, 0x50, and 0x50 is also the letter P, so a plain capital P, H, G or O moves
// like Down, Up, Home or End. The cases where nothing may happen start on row 15, where any of
// those moves would show. In typed_ahead_thrown_away three Downs in one batch move one row, 13 to
// 14.
INSTANTIATE_TEST_SUITE_P(
    Setup, CardMenuMoveTest,
    ::testing::Values(
        MoveCase{"starts_on_none", false, 1, {}, 13}, MoveCase{"down", false, 1, {kDown}, 14},
        MoveCase{"up_wraps_to_last", false, 1, {kUp}, 18}, MoveCase{"down_wraps_to_first", false, 1, {kEnd, kDown}, 13},
        MoveCase{"down_five_times", false, 1, {kDown, kDown, kDown, kDown, kDown}, 18},
        MoveCase{"up_twice", false, 1, {kUp, kUp}, 17}, MoveCase{"home", false, 1, {kDown, kDown, kHome}, 13},
        MoveCase{"end", false, 1, {kEnd}, 18}, MoveCase{"plain_P_is_down", false, 1, {key('P')}, 14},
        MoveCase{"plain_H_is_up", false, 1, {key('H')}, 18},
        MoveCase{"plain_G_is_home", false, 1, {kDown, kDown, key('G')}, 13},
        MoveCase{"plain_O_is_end", false, 1, {key('O')}, 18}, MoveCase{"lower_p_nothing", true, 2, {key('p')}, 15},
        MoveCase{"lower_h_nothing", true, 2, {key('h')}, 15}, MoveCase{"lower_g_nothing", true, 2, {key('g')}, 15},
        MoveCase{"lower_o_nothing", true, 2, {key('o')}, 15},
        MoveCase{"other_keys_nothing", true, 2, {key('x'), key('0'), key('7'), Keys{0, 0x4B}}, 15},
        MoveCase{"chosen_sound_blaster", true, 1, {}, 14}, MoveCase{"chosen_pro", true, 2, {}, 15},
        MoveCase{"chosen_2_0", true, 3, {}, 16}, MoveCase{"not_chosen_ignores_type", false, 3, {}, 13},
        MoveCase{"typed_ahead_thrown_away", false, 1, {Keys{0, 0x50, 0, 0x50, 0, 0x50}}, 14}),
    [](const auto& info) { return std::string(info.param.name); });

struct PortMoveCase {
    const char* name;
    uint16_t port;
    std::vector<Keys> keys;
    int row;
};

class PortMenuMoveTest : public ::testing::TestWithParam<PortMoveCase> {};

TEST_P(PortMenuMoveTest, Selection)
{
    const PortMoveCase& tc = GetParam();
    Options o;
    o.start.port = tc.port;
    std::vector<Keys> script{key('2')};
    script.insert(script.end(), tc.keys.begin(), tc.keys.end());
    script.push_back(kEsc);
    script.push_back(kEsc);
    SetupRun run(script, o);
    // Three waits come on top of the keys: the card menu, the port menu as opened, and the card
    // menu after the first Esc. With one key under test, waits[2] is the port menu after it.
    ASSERT_EQ(run.keys.waits.size(), tc.keys.size() + 3);
    EXPECT_EQ(selected_row(run.keys.waits[tc.keys.size() + 1], 36, 15, 20), tc.row);
    // Esc in the port menu: detection at the port read at the start.
    EXPECT_EQ(run.platform.detected_at, std::vector<uint16_t>{tc.port});
}

// Ports 210h to 260h lie on rows 15 to 20, one row for each 10h, so 240h starts on row 18.
INSTANTIATE_TEST_SUITE_P(
    Setup, PortMenuMoveTest,
    ::testing::Values(PortMoveCase{"starts_210", 0x210, {}, 15}, PortMoveCase{"starts_220", 0x220, {}, 16},
                      PortMoveCase{"starts_230", 0x230, {}, 17}, PortMoveCase{"starts_240", 0x240, {}, 18},
                      PortMoveCase{"starts_250", 0x250, {}, 19}, PortMoveCase{"starts_260", 0x260, {}, 20},
                      PortMoveCase{"up", 0x220, {kUp}, 15}, PortMoveCase{"up_wraps", 0x210, {kUp}, 20},
                      PortMoveCase{"down_wraps", 0x260, {kDown}, 15}, PortMoveCase{"home", 0x250, {kHome}, 15},
                      PortMoveCase{"end", 0x220, {kEnd}, 20}, PortMoveCase{"plain_P", 0x220, {key('P')}, 17},
                      PortMoveCase{"plain_H", 0x220, {key('H')}, 15}, PortMoveCase{"plain_G", 0x240, {key('G')}, 15},
                      PortMoveCase{"plain_O", 0x220, {key('O')}, 20},
                      PortMoveCase{"lower_case_nothing", 0x230, {key('p'), key('h'), key('g'), key('o')}, 17}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SetupKeys, TypedAheadDigitDoesNotChoose)
{
    // Down then a '5' typed ahead: the '5' is thrown away, so Enter picks row 14.
    SetupRun run({Keys{0, 0x50, '5'}, kEnter, kEsc, kEsc});
    // Card menu, card menu after Down, port menu, card menu after Esc. An obeyed 5 would have
    // saved and ended the run early.
    ASSERT_EQ(run.keys.waits.size(), 4u);
    EXPECT_EQ(text_at(run.keys.waits[2], 24, 13, 34), "    SELECT SOUND BLASTER PORT     ");
    EXPECT_TRUE(run.platform.saves.empty());
    EXPECT_FALSE(run.keys.ran_out);
}

TEST(SetupKeys, TypedAheadInPortMenu)
{
    Options o;
    o.fm_ports = {0x230};
    // From 220h one Down reaches 230h. If all three counted, Enter would pick 250h, where the fake
    // card does not answer.
    SetupRun run({key('2'), Keys{0, 0x50, 0, 0x50, 0, 0x50}, kEnter, key('5')}, o);
    EXPECT_EQ(run.platform.detected_at, std::vector<uint16_t>{0x230});
    ASSERT_EQ(run.platform.saves.size(), 1u);
    EXPECT_EQ(run.platform.saves[0].settings.port, 0x230);
    EXPECT_TRUE(run.keys.all_read());
}

} // namespace
} // namespace lyrovane
