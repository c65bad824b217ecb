/*
 * Checks how a selection in a score's byte stream grows, shrinks, follows edits, and is
 * transposed, cut and pasted. The stream begins at offset 36; sel_start and sel_end bound a
 * half-open range in it, and both are 0 when nothing is selected. The tests build fresh editors,
 * set the cursor and bounds directly or through the select calls, then compare offsets and bytes.
 * A plain note is the three bytes 60, 1, 8, so neighbouring notes stand 3 apart. Cutting and
 * transposing also need selection_visible set, and modified tells whether the music changed.
 */
#include "tests/editor/editor_fixture.h"

namespace lyrovane::test {
namespace {

TEST(Selection, ThreeRightThenTwoLeftShrinksBackToTheFirst)
{
    auto ed = make_editor();
    fill_notes(*ed, 6);
    ed->cursor = 36;
    // The steps share one editor, so each row starts from the state the row before it left. The
    // first right selects the note under the cursor without moving; the later ones take the cursor
    // to the last selected note, which is why left then shrinks the end.
    const struct {
        bool right;
        uint16_t start, end, cursor;
    } steps[] = {
        {true, 36, 39, 36}, {true, 36, 42, 39}, {true, 36, 45, 42}, {false, 36, 42, 39}, {false, 36, 39, 36},
    };
    for (const auto& s : steps) {
        s.right ? ed->select_right() : ed->select_left();
        EXPECT_EQ(ed->sel_start, s.start);
        EXPECT_EQ(ed->sel_end, s.end);
        EXPECT_EQ(ed->cursor, s.cursor);
    }
    EXPECT_EQ(ed->modified, 0);
}

TEST(Selection, LeftFromTheFirstSelectedExtendsTheStart)
{
    auto ed = make_editor();
    fill_notes(*ed, 6);
    ed->cursor = 42;
    ed->select_left(); // [42, 45)
    // A single selected note is both the first and the last; left extends here and does not empty
    // the selection.
    ed->select_left(); // cursor to 39, start 39
    EXPECT_EQ(ed->sel_start, 39);
    EXPECT_EQ(ed->sel_end, 45);
    EXPECT_EQ(ed->cursor, 39);
}

TEST(Selection, ToTheEndAndToTheStart)
{
    auto ed = make_editor();
    fill_notes(*ed, 50);
    ed->cursor = 36 + 10 * 3;
    ed->select_forward(true);
    EXPECT_EQ(ed->sel_start, 36 + 10 * 3);
    EXPECT_EQ(ed->sel_end, 36 + 50 * 3);
    EXPECT_EQ(ed->cursor, 36 + 49 * 3);
    // The bounds are cleared by hand so that select_back starts a new selection. The note under
    // the cursor is included: 36 + 11 * 3 = 69 is the end of the eleventh note.
    ed->sel_start = ed->sel_end = 0;
    ed->cursor = 36 + 10 * 3;
    ed->select_back(true);
    EXPECT_EQ(ed->sel_start, 36);
    EXPECT_EQ(ed->sel_end, 36 + 11 * 3);
    EXPECT_EQ(ed->cursor, 35);
}

TEST(Selection, NeverStartsBeforeTheStream)
{
    // Shift+F12 on an empty score selects nothing; Shift+F11 from the first
    // element starts at 36.
    auto ed = make_editor();
    set_stream(*ed, {2});
    ed->select_forward(true);
    EXPECT_FALSE(ed->has_selection());
    EXPECT_EQ(stream(*ed), bytes({2}));
    fill_notes(*ed, 3);
    ed->cursor = 36;
    ed->select_back(true);
    EXPECT_EQ(ed->sel_start, 36);
    EXPECT_EQ(ed->sel_end, 39);
    ed->cursor = 35;
    ed->select_forward(true);
    EXPECT_GE(ed->sel_start, 36);
}

TEST(Selection, AddingAPitchToTheLastSelectedChordGrowsTheSelection)
{
    for (bool digit : {false, true}) {
        auto ed = make_editor();
        fill_notes(*ed, 4);
        ed->sel_start = 36;
        ed->sel_end = 42; // notes at 36 and 39
        ed->cursor = 39;
        digit ? ed->build_chord(0) : ed->add_chord_pitch();
        // A pitch adds one byte and the digit two, so the end goes from 42 to 43 or 44, where the
        // next note's 60 then stands.
        const uint16_t grown = digit ? 2 : 1;
        EXPECT_EQ(ed->sel_start, 36);
        EXPECT_EQ(ed->sel_end, 42 + grown) << (digit ? "digit" : "C");
        EXPECT_EQ(ed->music[ed->sel_end], 60) << "the end stands on the next note";
    }
    // A pitch added to the chord just before the selection moves both bounds.
    auto ed = make_editor();
    fill_notes(*ed, 4);
    ed->sel_start = 39;
    ed->sel_end = 45;
    ed->cursor = 36;
    ed->add_chord_pitch();
    EXPECT_EQ(ed->sel_start, 40);
    EXPECT_EQ(ed->sel_end, 46);
}

TEST(Selection, TransposeIsAllOrNothing)
{
    // A result of 28 is accepted and 27 refused, as is 94 at the top. One refused pitch cancels
    // the whole change, so 60 and 64 stay when 92 fails. The byte after a 1 is no pitch: 12 stays
    // 12.
    struct Case {
        int semitones;
        Bytes before, after;
        uint8_t modified;
    } cases[] = {
        {2, bytes({60, 64, 1, 8, 4, 70, 1, 4}), bytes({62, 66, 1, 8, 4, 72, 1, 4}), 1},
        {2, bytes({60, 64, 1, 8, 4, 92, 1, 4}), bytes({60, 64, 1, 8, 4, 92, 1, 4}), 0},
        {-12, bytes({40, 1, 12, 1, 8}), bytes({28, 1, 12, 1, 8}), 1},
        {-12, bytes({39, 1, 12, 1, 8}), bytes({39, 1, 12, 1, 8}), 0},
        // a pitch that would leave the pitch bytes: refused, every byte kept
        {-12, bytes({60, 20, 1, 16}), bytes({60, 20, 1, 16}), 0},
    };
    for (const Case& c : cases) {
        auto ed = make_editor();
        std::memcpy(ed->music + 36, c.before.data(), c.before.size());
        ed->music[36 + c.before.size()] = STREAM_END;
        ed->sel_start = 36;
        ed->sel_end = uint16_t(36 + c.before.size());
        ed->selection_visible = 1;
        ed->transpose_selection(c.semitones);
        Bytes got(c.after.size(), 0);
        std::memcpy(got.data(), ed->music + 36, got.size());
        EXPECT_EQ(got, c.after) << "by " << c.semitones;
        EXPECT_EQ(ed->modified, c.modified) << "by " << c.semitones;
    }
}

TEST(Selection, CutAndPasteActOnlyOnAVisibleSelection)
{
    auto ed = make_editor();
    fill_notes(*ed, 5);
    ed->sel_start = 39;
    ed->sel_end = 45;
    ed->selection_visible = 0;
    ed->cut_selection();
    ed->transpose_selection(1);
    EXPECT_EQ(stream(*ed).size(), 16u);
    EXPECT_EQ(ed->clipboard_len, 0);
    EXPECT_EQ(ed->modified, 0);
    ed->paste_clipboard();
    EXPECT_EQ(stream(*ed).size(), 16u) << "an empty clipboard pastes nothing";
}

TEST(Selection, CutRemovesTheRangeAndPasteInsertsItAfterTheCursor)
{
    auto ed = make_editor();
    // Offsets: 60 at 36, bar at 39, 62 at 40, 64 at 43, second bar at 46, 65 at 47. The cursor
    // stands inside the range to be cut, so it has to move.
    set_stream(*ed, {60, 1, 8, 4, 62, 1, 8, 64, 1, 8, 4, 65, 1, 8, 2});
    ed->cursor = 43; // on 64
    ed->sel_start = 39;
    ed->sel_end = 46; // bar, 62, 64
    ed->selection_visible = 1;
    ed->cut_selection();
    EXPECT_EQ(stream(*ed), bytes({60, 1, 8, 4, 65, 1, 8, 2}));
    EXPECT_EQ(ed->clipboard_len, 7);
    EXPECT_FALSE(ed->has_selection());
    EXPECT_EQ(ed->cursor, 36) << "on the element before the cut";
    EXPECT_EQ(ed->modified, 1);
    ed->cursor = 39; // the bar
    ed->paste_clipboard();
    EXPECT_EQ(stream(*ed), bytes({60, 1, 8, 4, 4, 62, 1, 8, 64, 1, 8, 65, 1, 8, 2}));
    EXPECT_EQ(ed->sel_start, 40);
    EXPECT_EQ(ed->sel_end, 47);
    EXPECT_EQ(ed->cursor, 40);
}

TEST(Selection, PasteTwiceGivesTwoCopiesTheSecondSelected)
{
    auto ed = make_editor();
    set_stream(*ed, {60, 1, 8, 62, 1, 8, 64, 1, 8, 2});
    ed->sel_start = 39;
    ed->sel_end = 45; // 62, 64
    ed->selection_visible = 1;
    ed->cursor = 39;
    ed->cut_selection();
    EXPECT_EQ(stream(*ed), bytes({60, 1, 8, 2}));
    ed->paste_clipboard();
    // The second paste goes after the selected first copy, at 45, though the cursor is on that
    // copy's start at 39. Inserting after the cursor's note would give 62, 62, 64, 64.
    ed->paste_clipboard();
    EXPECT_EQ(stream(*ed), bytes({60, 1, 8, 62, 1, 8, 64, 1, 8, 62, 1, 8, 64, 1, 8, 2}));
    EXPECT_EQ(ed->sel_start, 45);
    EXPECT_EQ(ed->sel_end, 51);
    EXPECT_EQ(ed->cursor, 45);
    ed->paste_clipboard();
    EXPECT_EQ(stream(*ed).size(), 4u + 3 * 6);
    EXPECT_EQ(ed->sel_start, 51);
}

TEST(Selection, PasteThatDoesNotFitLeavesTheCursor)
{
    auto ed = make_editor();
    fill_notes(*ed, 13320); // end marker at 39996
    ed->clipboard_len = 3;
    const uint8_t note[3] = {60, 1, 8};
    std::memcpy(ed->clipboard, note, 3);
    // 37 is not the start of a note, so a paste that adjusted the cursor before finding no room
    // would show.
    ed->cursor = 37;
    ed->paste_clipboard();
    EXPECT_EQ(ed->cursor, 37);
    EXPECT_EQ(ed->stream_end(), 39996);
    EXPECT_EQ(ed->modified, 0);
}

} // namespace
} // namespace lyrovane::test

namespace lyrovane::test {
namespace {

TEST(Selection, AnEmptiedSelectionDoesNotStopANewOne)
{
    auto ed = make_editor();
    fill_notes(*ed, 4);
    ed->cursor = 45;
    ed->select_right(); // [45, 48)
    // The selection would shrink to [45, 45); its bounds go to 0 instead, so the next select_right
    // starts at the cursor.
    ed->remove_at_cursor(); // the selected note goes, the cursor to 42
    ASSERT_FALSE(ed->has_selection());
    EXPECT_EQ(ed->sel_start, 0) << "an emptied selection is no selection";
    EXPECT_EQ(ed->sel_end, 0);
    ed->select_right();
    EXPECT_EQ(ed->sel_start, 42);
    EXPECT_EQ(ed->sel_end, 45);
}

} // namespace
} // namespace lyrovane::test
