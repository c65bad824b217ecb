/*
 * Plays whole runs of the setup program on scripted keys and checks the ports probed, the saves
 * made and the screens shown. Constructing a SetupRun plays the script to its end, so the tests
 * read a finished run: screen copies taken at the waits for a key, and calls recorded by the fake
 * platform. An index into waits is tied to the script, so a key added in front shifts the later
 * ones.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/setup/setup_fakes.h"

namespace lyrovane {
namespace {

using namespace test;

// Compared character for character with row 25, so it must match what the program paints. Its 43
// characters are the count passed to text_at below; a new length means new counts there.
const char* const kMessage = "SOUND BLASTER NOT DETECTED WHITH THIS SETUP";

// fm_ports are the ports where the fake card answers, so detection fails at a port left out. An
// empty saves list means the run must end without saving.
struct FlowCase {
    const char* name;
    SetupSettings start;
    bool chosen;
    std::set<uint16_t> fm_ports;
    std::vector<Keys> keys;
    std::vector<uint16_t> detected_at;
    std::vector<Save> saves;
};

class FlowTest : public ::testing::TestWithParam<FlowCase> {};

TEST_P(FlowTest, DetectsAndSaves)
{
    const FlowCase& tc = GetParam();
    Options o;
    o.start = tc.start;
    o.chosen = tc.chosen;
    o.fm_ports = tc.fm_ports;
    SetupRun run(tc.keys, o);
    EXPECT_EQ(run.rc, 0);
    // The two key checks bound the run from both sides: all_read fails if the program ended before
    // the script did, ran_out if it wanted more keys.
    EXPECT_TRUE(run.keys.all_read());
    EXPECT_FALSE(run.keys.ran_out);
    EXPECT_EQ(run.platform.reads, 1);
    EXPECT_EQ(run.platform.detected_at, tc.detected_at);
    // Fatal on a mismatch, because the loop indexes the recorded saves by the expected count.
    ASSERT_EQ(run.platform.saves.size(), tc.saves.size());
    for (size_t i = 0; i < tc.saves.size(); ++i) {
        const Save& got = run.platform.saves[i];
        const Save& want = tc.saves[i];
        // Compared apart from the settings, since a save can carry a port and type and still say
        // that no card is chosen.
        EXPECT_EQ(got.card_chosen, want.card_chosen);
        EXPECT_EQ(got.settings.port, want.settings.port);
        EXPECT_EQ(got.settings.irq, want.settings.irq);
        EXPECT_EQ(got.settings.dma, want.settings.dma);
        EXPECT_EQ(got.settings.card_type, want.settings.card_type);
    }
    EXPECT_TRUE(run.platform.lines.empty());
}

// Port first, card type last. A type is one less than its digit in the card menu: key 2 gives type
// 1, key 4 type 3.
const SetupSettings kDefaults{0x220, 7, 1, 1};

// In enter_picks_pro_at_current_port two Downs go from None to Sound Blaster Pro, one Enter opens
// the port menu on 220h and the next accepts it; detection succeeds and 5 saves type 2. Esc in the
// port menu keeps the old port and type but still detects: from 230h and type 2, keys 2 and Esc
// leave type 2, and card_chosen turns false if 230h does not answer. None clears card_chosen and
// leaves the settings as read.
INSTANTIATE_TEST_SUITE_P(
    Setup, FlowTest,
    ::testing::Values(
        FlowCase{"sound_blaster_at_240",
                 kDefaults,
                 false,
                 {0x240},
                 {key('2'), key('4'), key('5')},
                 {0x240},
                 {{true, {0x240, 7, 1, 1}}}},
        FlowCase{"enter_picks_pro_at_current_port",
                 kDefaults,
                 false,
                 {0x220},
                 {kDown, kDown, kEnter, kEnter, key('5')},
                 {0x220},
                 {{true, {0x220, 7, 1, 2}}}},
        FlowCase{"sb20_at_260_by_end",
                 kDefaults,
                 false,
                 {0x260},
                 {key('4'), kEnd, kEnter, key('5')},
                 {0x260},
                 {{true, {0x260, 7, 1, 3}}}},
        FlowCase{"esc_in_port_menu_keeps_port_and_type",
                 {0x230, 5, 3, 2},
                 true,
                 {0x230},
                 {key('2'), kDown, kEsc, key('5')},
                 {0x230},
                 {{true, {0x230, 5, 3, 2}}}},
        FlowCase{"esc_in_port_menu_still_detects",
                 {0x230, 5, 3, 2},
                 true,
                 {0x220},
                 {key('2'), kEsc, key('5')},
                 {0x230},
                 {{false, {0x230, 5, 3, 2}}}},
        FlowCase{"failed_detection_then_save_writes_no_card",
                 kDefaults,
                 false,
                 {0x220},
                 {key('2'), key('3'), key('5')},
                 {0x230},
                 {{false, {0x230, 7, 1, 1}}}},
        FlowCase{"retry_after_failure",
                 kDefaults,
                 false,
                 {0x240},
                 {key('2'), key('3'), key('2'), key('4'), key('5')},
                 {0x230, 0x240},
                 {{true, {0x240, 7, 1, 1}}}},
        FlowCase{
            "none_then_save", {0x240, 5, 1, 3}, true, {0x240}, {key('1'), key('5')}, {}, {{false, {0x240, 5, 1, 3}}}},
        FlowCase{"none_by_enter",
                 {0x240, 5, 1, 3},
                 true,
                 {0x240},
                 {kHome, kEnter, key('5')},
                 {},
                 {{false, {0x240, 5, 1, 3}}}},
        FlowCase{
            "valid_config_saved_as_read", {0x240, 5, 1, 3}, true, {0x240}, {key('5')}, {}, {{true, {0x240, 5, 1, 3}}}},
        FlowCase{"enter_on_exit_save", kDefaults, false, {0x220}, {kEnd, kUp, kEnter}, {}, {{false, kDefaults}}},
        FlowCase{"exit_no_save", {0x240, 5, 1, 3}, true, {0x240}, {key('6')}, {}, {}},
        FlowCase{"enter_on_exit_no_save", {0x240, 5, 1, 3}, true, {0x240}, {kEnd, kEnter}, {}, {}},
        FlowCase{"esc", {0x240, 5, 1, 3}, true, {0x240}, {kEsc}, {}, {}},
        FlowCase{
            "chosen_card_then_exit_no_save", kDefaults, false, {0x220}, {key('3'), key('2'), key('6')}, {0x220}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Wait 0 is the card menu, 1 the port menu, 2 the card menu after 230h failed, 3 the card menu
// after None.
TEST(SetupFlow, FailedDetectionMessageAndNextMenu)
{
    Options o;
    o.fm_ports = {0x220};
    SetupRun run({key('2'), key('3'), key('1'), key('6')}, o);
    ASSERT_EQ(run.keys.waits.size(), 4u);
    const TextScreen& after = run.keys.waits[2];
    EXPECT_EQ(text_at(after, 19, 25, 43), kMessage);
    EXPECT_TRUE(attr_is(after, 19, 25, 43, 0x8E));
    // The choice is dropped, but the box still shows what failed.
    EXPECT_EQ(selected_row(after, 29, 13, 18), 13);
    EXPECT_EQ(text_at(after, 32, 23, 15), "  SOUND BLASTER");
    EXPECT_EQ(text_at(after, 38, 24, 4), "230H");
    // Reads 17 columns, the width of SOUND BLASTER PRO, so remains of a longer name behind this
    // 15-character one would show.
    EXPECT_EQ(text_at(after, 32, 23, 17), "  SOUND BLASTER  ");
    // The next choice clears the message; "None" now shows.
    const TextScreen& next = run.keys.waits[3];
    EXPECT_EQ(text_at(next, 19, 25, 43), std::string(43, ' '));
    EXPECT_TRUE(attr_is(next, 19, 25, 43, 0x0F));
    EXPECT_EQ(text_at(next, 38, 23, 4), "None");
    EXPECT_EQ(text_at(next, 38, 24, 4), "    ");
    EXPECT_EQ(selected_row(next, 29, 13, 18), 13);
}

// Waits 1 and 3 are the port menu, 2 and 4 the card menu after a failed detection.
TEST(SetupFlow, PortMenuClearsMessage)
{
    SetupRun run({key('2'), key('3'), key('2'), kEsc, key('6')});
    ASSERT_EQ(run.keys.waits.size(), 5u);
    EXPECT_EQ(text_at(run.keys.waits[2], 19, 25, 43), kMessage);
    EXPECT_EQ(text_at(run.keys.waits[3], 19, 25, 43), std::string(43, ' '));
    // Esc kept the 230h of the failed choice; it fails there again.
    EXPECT_EQ(run.platform.detected_at, (std::vector<uint16_t>{0x230, 0x230}));
    EXPECT_EQ(text_at(run.keys.waits[4], 19, 25, 43), kMessage);
    EXPECT_TRUE(run.platform.saves.empty());
}

TEST(SetupFlow, SuccessfulDetectionShowsNoMessage)
{
    SetupRun run({key('2'), key('2'), key('6')});
    ASSERT_EQ(run.keys.waits.size(), 3u);
    EXPECT_EQ(text_at(run.keys.waits[2], 19, 25, 43), std::string(43, ' '));
    // Row 14 is the chosen card; after a failure the selection falls back to row 13.
    EXPECT_EQ(selected_row(run.keys.waits[2], 29, 13, 18), 14);
    EXPECT_EQ(text_at(run.keys.waits[2], 32, 23, 15), "  SOUND BLASTER");
    EXPECT_EQ(text_at(run.keys.waits[2], 38, 24, 4), "220H");
}

TEST(SetupFlow, SaveFailurePrintsFourLinesThenWaitsForAKey)
{
    Options o;
    o.save_ok = false;
    // The x answers the extra wait after the lines. The exit code stays 0 although the save
    // failed.
    SetupRun run({key('5'), key('x')}, o);
    EXPECT_EQ(run.rc, 0);
    const std::vector<std::string> want{
        "Failure saving configuration file.  Disk may be full or maximum number",
        "of files may have been reached.  You can still use Sound Blaster by",
        "setting the Environment Variables BLASTER and SOUND in your autoexec.bat",
        "file.  See your Sound Blaster manual for more details.",
    };
    EXPECT_EQ(run.platform.lines, want);
    ASSERT_EQ(run.platform.saves.size(), 1u);
    ASSERT_EQ(run.lines_at_wait.size(), 2u);
    // Counted as the wait begins, so all four lines were out before the program asked for the key.
    EXPECT_EQ(run.lines_at_wait[1], 4u);
    EXPECT_TRUE(run.keys.all_read());
    EXPECT_FALSE(run.keys.ran_out);
    // The screen was cleared before the lines.
    const TextScreen& s = run.keys.waits[1];
    // The fake print_line records the text without drawing it, so all 25 rows are expected blank.
    for (int row = 1; row <= 25; ++row)
        EXPECT_EQ(text_at(s, 1, row, 80), std::string(80, ' ')) << row;
}

TEST(SetupFlow, SaveWithoutFailureWaitsForNothing)
{
    SetupRun run({key('5')});
    EXPECT_EQ(run.keys.waits.size(), 1u);
    EXPECT_TRUE(run.platform.lines.empty());
}

// attr is what the cleared screen is left with: 0x0F on leaving without a save, 0x07 once a save
// was tried, whether it worked or not.
struct EndCase {
    const char* name;
    std::vector<Keys> keys;
    bool save_ok;
    uint8_t attr;
};

class EndTest : public ::testing::TestWithParam<EndCase> {};

TEST_P(EndTest, ClearedScreenCursorRestored)
{
    const EndCase& tc = GetParam();
    Options o;
    o.save_ok = tc.save_ok;
    SetupRun run(tc.keys, o);
    EXPECT_EQ(run.rc, 0);
    // The cursor must be hidden before the configuration is read, not just by the first menu.
    EXPECT_TRUE(run.platform.hidden_at_read);
    for (const TextScreen& w : run.keys.waits) {
        EXPECT_EQ(w.cursor_start(), 0x20);
        // Hiding changes the start to 0x20 and leaves the end at the 7 set by SetupRun.
        EXPECT_EQ(w.cursor_end(), 7);
    }
    const TextScreen& s = run.screen;
    for (int row = 1; row <= 25; ++row) {
        EXPECT_EQ(text_at(s, 1, row, 80), std::string(80, ' ')) << row;
        EXPECT_TRUE(attr_is(s, 1, row, 80, tc.attr)) << row;
    }
    EXPECT_EQ(s.cursor_col(), 1);
    EXPECT_EQ(s.cursor_row(), 1);
    EXPECT_EQ(s.cursor_start(), 6);
    EXPECT_EQ(s.cursor_end(), 7);
    EXPECT_EQ(s.attribute(), tc.attr);
    EXPECT_FALSE(run.keys.ran_out);
}

INSTANTIATE_TEST_SUITE_P(
    Setup, EndTest,
    ::testing::Values(EndCase{"exit_no_save", {key('6')}, true, 0x0F}, EndCase{"esc", {kEsc}, true, 0x0F},
                      EndCase{"after_failed_detection", {key('2'), key('3'), key('6')}, true, 0x0F},
                      EndCase{"after_save", {key('5')}, true, 0x07},
                      EndCase{"after_failed_save", {key('5'), key('x')}, false, 0x07}),
    [](const auto& info) { return std::string(info.param.name); });

// Closing the window (or losing the terminal) reads as Esc, and ends setup
// there and then: in the port menu it is not one Esc that brings the card
// menu back (and a detection at the old port with it).
struct QuitCase {
    const char* name;
    std::vector<Keys> keys; // the last is the Esc the close reads as
    // Counted from 1. The quit is raised as the wait begins, so the key that answers it is read
    // with quit_requested already true.
    int quit_at_wait;
    std::vector<uint16_t> detected_at;
};

class QuitTest : public ::testing::TestWithParam<QuitCase> {};

TEST_P(QuitTest, EndsAtOnceWithoutSaving)
{
    const QuitCase& tc = GetParam();
    Options o;
    o.quit_at_wait = tc.quit_at_wait;
    o.fm_ports = {0x220, 0x240};
    SetupRun run(tc.keys, o);
    EXPECT_EQ(run.rc, 0);
    EXPECT_TRUE(run.keys.all_read());
    EXPECT_FALSE(run.keys.ran_out) << "a menu came back after the close";
    // One wait for one batch; a menu drawn again after the close would add another.
    EXPECT_EQ(run.keys.waits.size(), tc.keys.size());
    EXPECT_EQ(run.platform.detected_at, tc.detected_at);
    EXPECT_TRUE(run.platform.saves.empty());
    // Row 11 is in use in both menus, as the card menu's heading and the port menu's top frame, so
    // this one row shows either being left behind.
    EXPECT_EQ(text_at(run.screen, 1, 11, 80), std::string(80, ' ')) << "the screen is cleared";
    EXPECT_EQ(run.screen.cursor_start(), 6) << "the cursor shape is restored";
}

// Without the quit, the Esc of in_the_port_menu would detect at 220h, and the 5 of
// in_the_card_menu_on_a_digit would save. There 240h stays in the list because its detection came
// before the quit.
INSTANTIATE_TEST_SUITE_P(
    Setup, QuitTest,
    ::testing::Values(QuitCase{"in_the_card_menu", {kEsc}, 1, {}},
                      QuitCase{"in_the_port_menu", {key('2'), kEsc}, 2, {}},
                      QuitCase{"in_the_port_menu_after_moving", {key('3'), kDown, kEsc}, 3, {}},
                      QuitCase{"in_the_card_menu_after_a_detection", {key('2'), key('4'), kEsc}, 3, {0x240}},
                      QuitCase{"in_the_card_menu_on_a_digit", {key('2'), key('4'), key('5')}, 3, {0x240}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace lyrovane
