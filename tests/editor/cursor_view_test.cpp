/*
 * Checks where cursor and view land when the editor moves through a score of byte-coded elements,
 * in which a plain note takes three bytes (pitch, chord end, duration) and note n, counted from 0,
 * starts at 36 + 3n. Position 35, just before the stream, is the leftmost stop for both. The first
 * tests state positions outright; the long-walk comparisons copy the editor before the call,
 * replay the move on the copy in one-element steps and compare. Paging works from last_shown, so
 * the tests refresh it with update_screen_state or set it by hand first.
 */
#include "tests/editor/editor_fixture.h"

namespace lyrovane::test {
namespace {

TEST(Movement, TabCyclesThroughTheChord)
{
    auto ed = make_editor();
    // The pitches lie at 36 to 38, the chord end at 39 and the duration at 40, so the step after
    // 38 must wrap to 36 rather than walk onto the chord end.
    set_stream(*ed, {60, 64, 67, 1, 8, 2});
    ed->cursor = 36;
    const uint16_t expected[] = {37, 38, 36, 37};
    for (uint16_t e : expected) {
        ed->next_chord_pitch();
        EXPECT_EQ(ed->cursor, e);
    }
}

TEST(Movement, LeftFromInsideAChordGoesToTheElementBefore)
{
    auto ed = make_editor();
    // The 4 at 36 is an element of one byte, and the chord starts at 37. From its second pitch at
    // 38, one step left skips 37 and lands on 36.
    set_stream(*ed, {4, 60, 64, 1, 8, 2});
    ed->cursor = 38;
    ed->cursor_left();
    EXPECT_EQ(ed->cursor, 36);
    ed->cursor_left();
    EXPECT_EQ(ed->cursor, 35);
    ed->cursor_left();
    EXPECT_EQ(ed->cursor, 35);
}

TEST(Movement, EndStartAndPages)
{
    auto ed = make_editor();
    fill_notes(*ed, 100);
    const uint16_t last = 36 + 99 * 3;
    ed->go_end();
    EXPECT_EQ(ed->cursor, last);
    EXPECT_EQ(ed->last_fitting_element(), last);
    EXPECT_EQ(ed->view_start, last - 9 * 3) << "the last element is the last that fits";
    ed->update_screen_state();
    ed->page_back();
    EXPECT_EQ(ed->cursor, last - 9 * 3) << "the first shown becomes the last shown";
    ed->update_screen_state();
    EXPECT_EQ(ed->last_shown, ed->cursor);
    ed->go_start();
    EXPECT_EQ(ed->cursor, 35);
    EXPECT_EQ(ed->view_start, 35);
    ed->update_screen_state();
    ed->page_forward();
    EXPECT_EQ(ed->cursor, 36 + 6 * 3);
    EXPECT_EQ(ed->view_start, 36 + 6 * 3) << "the last shown becomes the first shown";
}

TEST(Movement, PageForwardStopsAtTheEndOfAShortenedScore)
{
    auto ed = make_editor();
    fill_notes(*ed, 5);
    ed->cursor = 36;
    ed->view_start = 36;
    // The last of the five notes is at 48 and the end marker at 51, so this 96 points past the
    // score.
    ed->last_shown = 36 + 20 * 3; // from a screen drawn before a cut
    ed->page_forward();
    EXPECT_EQ(ed->cursor, 36 + 4 * 3);
}

} // namespace
} // namespace lyrovane::test

namespace lyrovane::test {
namespace {

// F12, Ctrl+Left and the cut walk back or forward over many elements at
// once; they land where the one-element steps would.
struct LongWalkCase {
    uint32_t notes;
    uint16_t cursor, view;
};

const LongWalkCase kLongWalks[] = {
    {40, 35, 35}, {40, 36, 35}, {40, 36 + 5 * 3, 36 + 3 * 3},      {40, 36 + 20 * 3, 36 + 15 * 3},
    {8, 35, 35},  {12, 39, 36}, {300, 36 + 250 * 3, 36 + 249 * 3}, {300, 36 + 100 * 3, 36 + 10 * 3},
};

TEST(LongWalks, EndLandsWhereSingleStepsWould)
{
    for (const LongWalkCase& c : kLongWalks) {
        auto ed = make_editor();
        fill_notes(*ed, c.notes);
        ed->cursor = c.cursor;
        ed->view_start = c.view;
        auto ref = std::make_unique<Editor>(*ed);
        ed->go_end();
        // The trial step tells whether anything lies ahead and is undone at once. With the cursor
        // already on the last element, the reference leaves the view where it was.
        if (ref->step_forward() == 0) {
            ref->step_back();
            while (ref->step_forward() == 0) {
            }
            while (ref->last_fitting_element() < ref->cursor)
                ref->view_forward();
        }
        EXPECT_EQ(ed->cursor, ref->cursor) << c.notes << " " << c.cursor << " " << c.view;
        EXPECT_EQ(ed->view_start, ref->view_start) << c.notes << " " << c.cursor << " " << c.view;
    }
}

TEST(LongWalks, PageBackLandsWhereSingleStepsWould)
{
    for (const LongWalkCase& c : kLongWalks) {
        for (bool drawn_to_view : {false, true}) {
            auto ed = make_editor();
            fill_notes(*ed, c.notes);
            ed->cursor = c.cursor;
            ed->view_start = c.view;
            ed->last_shown = drawn_to_view ? c.view : ed->last_fitting_element();
            auto ref = std::make_unique<Editor>(*ed);
            ed->page_back();
            bool remembered = false;
            // Here the screen ends on the element it starts with. The reference first moves cursor
            // and view back one element, and makes up for it with one step forward at the end.
            if (ref->view_start == ref->last_shown) {
                ref->step_back();
                ref->view_back();
                remembered = true;
            }
            while (ref->cursor > ref->view_start)
                ref->step_back();
            // Stops once the cursor's element is the last that fits, or at 35, where the score has
            // nothing further back.
            while (ref->last_fitting_element() > ref->cursor && ref->view_start > 35)
                ref->view_back();
            if (remembered && ref->step_forward() == 0)
                ref->view_forward();
            EXPECT_EQ(ed->cursor, ref->cursor) << c.notes << " " << c.cursor << " " << c.view;
            EXPECT_EQ(ed->view_start, ref->view_start) << c.notes << " " << c.cursor << " " << c.view;
        }
    }
}

TEST(LongWalks, CutWalksBackWhereSingleStepsWould)
{
    const struct {
        uint16_t cursor, view, start, end;
    } cases[] = {
        {36 + 50 * 3, 36 + 45 * 3, 36 + 10 * 3, 36 + 51 * 3}, // the view follows the cursor down
        {36 + 50 * 3, 36 + 5 * 3, 36 + 10 * 3, 36 + 51 * 3}, // the view stays
        {36 + 12 * 3, 35, 36 + 10 * 3, 36 + 20 * 3},
        {36 + 2 * 3, 36, 36 + 10 * 3, 36 + 20 * 3}, // the cursor before the selection
        {36 + 60 * 3, 36 + 60 * 3, 36, 36 + 80 * 3},
    };
    for (const auto& c : cases) {
        auto ed = make_editor();
        fill_notes(*ed, 100);
        ed->music[36 + 30 * 3] = 62; // some notes differ, so the cut shows
        ed->music[36 + 70 * 3] = 64;
        ed->cursor = c.cursor;
        ed->view_start = c.view;
        ed->sel_start = c.start;
        ed->sel_end = c.end;
        ed->selection_visible = 1;
        auto ref = std::make_unique<Editor>(*ed);
        ed->cut_selection();
        ref->to_element_start();
        // In the first case the cursor walks from 186 down to 66 and drags the view along once it
        // passes 171; in the second the view at 51 is never reached and stays.
        while (ref->cursor > ref->sel_start) {
            ref->step_back();
            if (ref->cursor < ref->view_start)
                ref->view_back();
        }
        // A cursor before the selection jumps to its start, so the removal begins there in either
        // case.
        if (ref->cursor < ref->sel_start)
            ref->cursor = ref->sel_start;
        const uint16_t len = uint16_t(c.end - c.start);
        ref->remove_bytes(ref->cursor, len);
        ref->step_back();
        if (ref->cursor < ref->view_start)
            ref->view_back();
        EXPECT_EQ(ed->cursor, ref->cursor) << c.cursor << " " << c.view;
        EXPECT_EQ(ed->view_start, ref->view_start) << c.cursor << " " << c.view;
        EXPECT_EQ(stream(*ed), stream(*ref));
    }
}

} // namespace
} // namespace lyrovane::test

namespace lyrovane::test {
namespace {

TEST(LongWalks, AViewBehindTheCutKeepsItsElement)
{
    auto ed = make_editor();
    fill_notes(*ed, 100);
    ed->cursor = 36 + 2 * 3;
    ed->view_start = 36 + 50 * 3;
    ed->sel_start = 36 + 10 * 3;
    ed->sel_end = 36 + 20 * 3;
    ed->selection_visible = 1;
    ed->cut_selection();
    // Ten notes, 30 bytes, are gone. The view slides from 186 to 156 and then one note back to
    // 153; the cursor ends at 63, one note before the cut at 66.
    EXPECT_EQ(stream(*ed).size(), 90u * 3 + 1);
    EXPECT_EQ(ed->cursor, 36 + 9 * 3);
    EXPECT_EQ(ed->view_start, 36 + 39 * 3) << "the note it showed, one back as the cursor is before it";
}

} // namespace
} // namespace lyrovane::test
