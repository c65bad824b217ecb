/*
 * Checks the music buffer at byte level: how the cursor steps over elements, how insertions make
 * room and shift the selection, and what the screen state derives from cursor and view. Most tests
 * lay down a stream with set_stream() or fill_notes(), set the cursor, view_start or the selection
 * by hand, run an operation and compare positions. Positions are absolute indexes into music,
 * where the track table takes bytes 0 to 35 and the stream starts at 36, so a cursor of 35 stands
 * before the first element.
 */
#include "tests/editor/editor_fixture.h"

namespace lyrovane::test {
namespace {

TEST(MusicBuffer, StartsWithOneQuarterNoteAndTheOneTrackHeader)
{
    auto ed = make_editor();
    EXPECT_EQ(stream(*ed), bytes({60, 1, 8, 2}));
    const uint8_t header[6] = {36, 0, 14, 0, 255, 0};
    EXPECT_EQ(std::memcmp(ed->music, header, 6), 0);
    for (int i = 6; i < 36; ++i)
        EXPECT_EQ(ed->music[i], 0) << i;
    EXPECT_EQ(ed->cursor, 35);
    EXPECT_EQ(ed->view_start, 35);
    EXPECT_EQ(ed->cursor_x, 15);
    EXPECT_EQ(ed->cursor_mark_y, 150);
    EXPECT_EQ(ed->current_pitch, 60);
    EXPECT_EQ(ed->current_duration, 8);
    EXPECT_EQ(ed->accidental_mode, 1);
    EXPECT_EQ(ed->modified, 0);
    EXPECT_EQ(ed->sel_start, 0);
    EXPECT_EQ(ed->sel_end, 0);
    EXPECT_EQ(std::memcmp(ed->compiled, header, 6), 0);
}

TEST(MusicBuffer, StaffPositions)
{
    // Pitches one natural step apart lie 3 apart, so 60 at 59 and 72 at 38 are seven steps. A
    // pitch between two naturals takes the position of the lower one with its sign turned, as 61
    // gives -59. After 93 at 2 the next step would fall below 0, and the table holds 0 instead.
    auto ed = make_editor();
    const struct {
        int pitch, pos;
    } rows[] = {{0, 0},   {28, 116}, {43, 89},  {57, 65}, {58, -65}, {59, 62}, {60, 59}, {61, -59}, {62, 56},
                {64, 53}, {65, 50},  {66, -50}, {72, 38}, {76, 32},  {93, 2},  {94, 0},  {127, 0},  {255, 0}};
    for (const auto& r : rows)
        EXPECT_EQ(ed->staff_pos[r.pitch], r.pos) << "pitch " << r.pitch;
}

TEST(MusicBuffer, StepsOverElements)
{
    auto ed = make_editor();
    // chord 60 64, rest, bar line, note 67
    set_stream(*ed, {60, 64, 1, 8, 1, 4, 4, 67, 1, 2, 2});
    // The stream puts the chord's pitches at 36 and 37, the rest at 40, the bar line at 42, the
    // last note at 43 and the end marker at 46. A result of 1 means that the cursor could not move
    // on.
    struct Case {
        uint16_t from;
        uint16_t forward;
        uint16_t forward_result;
        uint16_t back;
    } cases[] = {
        {35, 36, 0, 35}, {36, 40, 0, 35}, {37, 40, 0, 36}, {40, 42, 0, 36}, {42, 43, 0, 40}, {43, 43, 1, 42},
    };
    for (const Case& c : cases) {
        ed->cursor = c.from;
        EXPECT_EQ(ed->step_forward(), c.forward_result) << "from " << c.from;
        EXPECT_EQ(ed->cursor, c.forward) << "forward from " << c.from;
        ed->cursor = c.from;
        ed->step_back();
        EXPECT_EQ(ed->cursor, c.back) << "back from " << c.from;
    }
}

TEST(MusicBuffer, EmptyStreamKeepsTheCursorAtTheStart)
{
    auto ed = make_editor();
    set_stream(*ed, {2});
    EXPECT_EQ(ed->step_forward(), 1);
    EXPECT_EQ(ed->cursor, 35);
    ed->insert_note();
    EXPECT_EQ(stream(*ed), bytes({60, 1, 8, 2}));
    EXPECT_EQ(ed->cursor, 36);
}

TEST(MusicBuffer, StartPositionIgnoresTheTableByte35)
{
    // Byte 35 belongs to the track table; whatever it holds, it is no music.
    for (uint8_t b35 : {uint8_t(0), uint8_t(1), uint8_t(2), uint8_t(60)}) {
        auto ed = make_editor();
        // These values would read as a stray code, a chord end, an end marker and a pitch if byte
        // 35 were taken for part of the stream.
        ed->music[35] = b35;
        set_stream(*ed, {2});
        EXPECT_EQ(ed->last_fitting_element(), 35);
        ed->insert_rest();
        EXPECT_EQ(stream(*ed), bytes({1, 8, 2})) << int(b35);
        EXPECT_EQ(ed->music[35], b35);
    }
}

TEST(MusicBuffer, OpenGapOnTheLastElementMovesTheEndMarker)
{
    auto ed = make_editor();
    set_stream(*ed, {60, 1, 8, 64, 1, 8, 2});
    ed->cursor = 39;
    // The gap opens behind the element under the cursor, at 42, and the cursor moves there for the
    // caller to write.
    ASSERT_EQ(ed->open_gap(3), 0);
    EXPECT_EQ(ed->cursor, 42);
    EXPECT_EQ(ed->music[45], STREAM_END);
    EXPECT_EQ(ed->open_gap(0), 1);
}

TEST(MusicBuffer, OpenGapRefusesWhatWouldPassTheLastEndPosition)
{
    struct Case {
        uint16_t n;
        uint16_t result;
        uint16_t end_after;
    } cases[] = {{3, 1, 39996}, {2, 0, 39998}, {1, 0, 39997}};
    for (const Case& c : cases) {
        auto ed = make_editor();
        // bar lines from 36 to 39995, end marker at 39996
        for (uint32_t p = 36; p < 39996; ++p)
            ed->music[p] = BAR_LINE;
        // With the end at 39996, two more bytes reach 39998, the last place an end marker may
        // stand, and three would put it at 39999.
        ed->music[39996] = STREAM_END;
        ed->cursor = 39995;
        EXPECT_EQ(ed->open_gap(c.n), c.result) << "n " << c.n;
        if (c.result == 0)
            std::memset(ed->music + ed->cursor, BAR_LINE, c.n); // what the caller writes
        EXPECT_EQ(ed->stream_end(), c.end_after) << "n " << c.n;
        if (c.result == 1) {
            EXPECT_EQ(ed->cursor, 39995) << "back on its element";
        }
    }
}

TEST(MusicBuffer, InsertionsMoveTheSelectionBounds)
{
    // Notes at 36, 39, ...; selection [42, 48) is the notes at 42 and 45.
    struct Case {
        uint16_t cursor; // the note after which the insertion goes
        uint16_t start, end;
    } cases[] = {
        {36, 45, 51}, // at 39, before the selection: both bounds move
        {39, 42, 51}, // at 42, its start: the end moves
        {42, 42, 51}, // at 45, inside
        {45, 42, 48}, // at 48, its end: after it
        {48, 42, 48}, {35, 45, 51}, // at 36
    };
    for (const Case& c : cases) {
        auto ed = make_editor();
        fill_notes(*ed, 6);
        ed->sel_start = 42;
        ed->sel_end = 48;
        ed->cursor = c.cursor;
        // A bound moves by the note's 3 bytes only if the insertion point lies strictly below it.
        ed->insert_note();
        EXPECT_EQ(ed->sel_start, c.start) << "after " << c.cursor;
        EXPECT_EQ(ed->sel_end, c.end) << "after " << c.cursor;
    }
}

TEST(MusicBuffer, LastFittingElement)
{
    auto ed = make_editor();
    fill_notes(*ed, 30);
    // At the start position the key area takes the width of three elements, which leaves room for
    // 7 of 10.
    ed->view_start = 35;
    EXPECT_EQ(ed->last_fitting_element(), 36 + 6 * 3) << "7 elements after the key area";
    ed->view_start = 36 + 3 * 3;
    EXPECT_EQ(ed->last_fitting_element(), 36 + 12 * 3) << "10 elements from the view's own";
    fill_notes(*ed, 2);
    ed->view_start = 36;
    ed->cursor = 36;
    EXPECT_EQ(ed->last_fitting_element(), 39) << "stops before the end marker";
}

TEST(MusicBuffer, ResetKeepsTheAccidentalModeAndTheHeader)
{
    auto ed = make_editor();
    ed->music[3] = 9;
    ed->accidental_mode = 255;
    ed->key_add(1);
    fill_notes(*ed, 5);
    ed->cursor = 39;
    ed->sel_start = 36;
    ed->sel_end = 39;
    ed->clipboard_len = 3;
    ed->current_pitch = 70;
    ed->reset_score();
    EXPECT_EQ(stream(*ed), bytes({60, 1, 8, 2}));
    EXPECT_EQ(ed->music[3], 9);
    EXPECT_EQ(ed->accidental_mode, 255);
    EXPECT_EQ(ed->selected_key, 0);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(ed->key_table[i], 0) << i;
    EXPECT_EQ(ed->cursor, 35);
    EXPECT_EQ(ed->sel_start, ed->sel_end);
    EXPECT_EQ(ed->clipboard_len, 0);
    EXPECT_EQ(ed->current_pitch, 60);
    EXPECT_EQ(ed->modified, 0);
}

TEST(MusicBuffer, ScreenStateFollowsTheLayout)
{
    auto ed = make_editor();
    fill_notes(*ed, 20);
    ed->cursor = 36 + 3 * 3; // 4th note: x = 15 + 90 + 3 * 30
    // Elements 10 and 11, counted from 0, are selected. The view from 35 ends at element 6, while
    // the view from element 5 reaches 14 and shows both.
    ed->sel_start = 36 + 10 * 3;
    ed->sel_end = 36 + 12 * 3;
    ed->update_screen_state();
    EXPECT_EQ(ed->cursor_x, 195);
    EXPECT_EQ(ed->last_shown, 36 + 6 * 3);
    EXPECT_EQ(ed->selection_visible, 0);
    ed->view_start = 36 + 5 * 3;
    ed->update_screen_state();
    EXPECT_EQ(ed->selection_visible, 1);
    // A view left on the end marker goes back one element.
    fill_notes(*ed, 2);
    ed->cursor = 39;
    ed->view_start = 42;
    ed->update_screen_state();
    EXPECT_EQ(ed->view_start, 39);
}

} // namespace
} // namespace lyrovane::test
