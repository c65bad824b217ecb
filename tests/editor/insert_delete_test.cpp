/*
 * Drives the editor's insert, delete, chord and clear operations and compares the bytes they leave
 * in the music stream. The stream starts at index 36: an element is pitches, CHORD_END and a
 * duration byte, a rest is the same without pitches, a mark is one byte, and STREAM_END closes it.
 * Tests typically take a fresh editor, write a stream, set the cursor by hand, call one operation
 * and compare both stream and cursor. Cursor 35 stands before the first element. set_stream gives
 * the bytes directly, while load_stream sends them through the loader, which matters for chords
 * holding stray codes.
 */
#include "tests/editor/editor_fixture.h"

namespace lyrovane::test {
namespace {

// The chord fills 36 to 39, the bar line is at 40 and the end marker at 41. With the cursor on the
// second pitch (37) the new element therefore opens at 40, never inside the chord, and the cursor
// moves onto it.
TEST(Insertions, GoAfterTheElementHoldingTheCursor)
{
    struct Case {
        const char* what;
        uint16_t cursor;
        void (*op)(Editor&);
        Bytes after;
        uint16_t cursor_after;
    } cases[] = {
        {"N on the second pitch of a chord", 37, [](Editor& e) { e.insert_note(); },
         bytes({60, 64, 1, 8, 60, 1, 8, 4, 2}), 40},
        {"rest from the start", 35, [](Editor& e) { e.insert_rest(); }, bytes({1, 8, 60, 64, 1, 8, 4, 2}), 36},
        {"repeat start after the bar", 40, [](Editor& e) { e.insert_mark(REPEAT_START); },
         bytes({60, 64, 1, 8, 4, 6, 2}), 41},
        {"K on a chord", 37, [](Editor& e) { e.duplicate_element(); }, bytes({60, 64, 1, 8, 60, 64, 1, 8, 4, 2}), 40},
        {"K on the bar line", 40, [](Editor& e) { e.duplicate_element(); }, bytes({60, 64, 1, 8, 4, 4, 2}), 41},
        {"K at the start does nothing", 35, [](Editor& e) { e.duplicate_element(); }, bytes({60, 64, 1, 8, 4, 2}), 35},
    };
    for (const Case& c : cases) {
        auto ed = make_editor();
        set_stream(*ed, {60, 64, 1, 8, 4, 2});
        ed->cursor = c.cursor;
        c.op(*ed);
        EXPECT_EQ(stream(*ed), c.after) << c.what;
        EXPECT_EQ(ed->cursor, c.cursor_after) << c.what;
    }
}

// Loads a score file of no key signature and this stream, as a file would
// bring it.
void load_stream(Editor& ed, std::initializer_list<uint8_t> stream)
{
    // The header is the editor's own, so the loader sees ordinary header bytes, and n counts key
    // table, header and stream together.
    std::memcpy(ed.file_buffer + kKeyFileSize, ed.music, kStreamStart);
    size_t n = kKeyFileSize + kStreamStart;
    for (uint8_t b : stream)
        ed.file_buffer[n++] = b;
    ed.take_score_file(n);
}

// A loaded chord may hold codes among its pitches (200 reads as no pitch);
// it is one element to the last byte of its duration, also as the last
// element, where an insertion opens its gap behind it. (Found by
// editor_fuzz: K there copied from before the music buffer.)
TEST(Insertions, GoBehindALoadedLastChordHoldingOtherCodes)
{
    // The chord takes five bytes, 36 to 40, so the gap opens at 41 in all four cases, which is
    // kStreamStart + 5.
    struct Case {
        const char* what;
        void (*op)(Editor&);
        Bytes after;
    } cases[] = {
        {"K", [](Editor& e) { e.duplicate_element(); }, bytes({60, 200, 62, 1, 8, 60, 200, 62, 1, 8, 2})},
        {"N", [](Editor& e) { e.insert_note(); }, bytes({60, 200, 62, 1, 8, 60, 1, 8, 2})},
        {"rest", [](Editor& e) { e.insert_rest(); }, bytes({60, 200, 62, 1, 8, 1, 8, 2})},
        {"bar line", [](Editor& e) { e.insert_mark(BAR_LINE); }, bytes({60, 200, 62, 1, 8, 4, 2})},
    };
    for (const Case& c : cases) {
        auto ed = make_editor();
        load_stream(*ed, {60, 200, 62, CHORD_END, 8, STREAM_END});
        ASSERT_EQ(stream(*ed), bytes({60, 200, 62, 1, 8, 2})) << "the load keeps the chord";
        ed->cursor_right();
        ASSERT_EQ(ed->cursor, kStreamStart);
        c.op(*ed);
        EXPECT_EQ(stream(*ed), c.after) << c.what;
        EXPECT_EQ(ed->cursor, kStreamStart + 5) << c.what;
    }
}

// 160 is the last cursor_x that leaves the view alone. At 161 the insertion moves view_start from
// 35, before the first element, to 36, the first note.
TEST(Insertions, ScrollTheViewPastTheMiddle)
{
    auto ed = make_editor();
    fill_notes(*ed, 20);
    ed->cursor = 36;
    ed->view_start = 35;
    ed->cursor_x = 160;
    ed->insert_note();
    EXPECT_EQ(ed->view_start, 35);
    ed->cursor_x = 161;
    ed->insert_note();
    EXPECT_EQ(ed->view_start, 36);
}

TEST(Chords, AddTheCurrentPitch)
{
    auto ed = make_editor();
    set_stream(*ed, {60, 1, 8, 2});
    ed->cursor = 36;
    ed->current_pitch = 67;
    ed->add_chord_pitch();
    EXPECT_EQ(stream(*ed), bytes({60, 67, 1, 8, 2}));
    EXPECT_EQ(ed->cursor, 37);
}

// The next-pitch key steps over the other codes of a loaded chord: the
// cursor inside a chord is always on a pitch, so a delete there never takes
// a code or the CHORD_END out of the chord. (Found by editor_fuzz: deletes
// on a 0 among the pitches ended with the CHORD_END taken as a rest.)
TEST(Chords, NextPitchStepsOverOtherCodesOfALoadedChord)
{
    auto ed = make_editor();
    load_stream(*ed, {60, 0, 0, 62, 200, CHORD_END, 8, STREAM_END});
    ed->cursor_right();
    ASSERT_EQ(ed->cursor, kStreamStart);
    ed->next_chord_pitch();
    EXPECT_EQ(ed->cursor, kStreamStart + 3);
    ed->next_chord_pitch();
    EXPECT_EQ(ed->cursor, kStreamStart) << "past the last pitch: back to the first";
    // From 60 the key goes to 62 at index 39, which is then deleted. The byte before it is a 0, so
    // the cursor has to go back to 60 at 36 instead of just one place.
    ed->next_chord_pitch();
    ed->remove_at_cursor();
    EXPECT_EQ(stream(*ed), bytes({60, 0, 0, 200, CHORD_END, 8, STREAM_END}));
    EXPECT_EQ(ed->cursor, kStreamStart);
    ed->next_chord_pitch();
    EXPECT_EQ(ed->cursor, kStreamStart) << "the only pitch left";
}

// The pitches follow from one another, starting at the cursor's pitch, and each goes in front of
// the last. Row 0 adds 4, then takes 9 off that result: 60 gives 64, then 55. A correction carries
// on into the next pitch: 90 + 4 = 94 becomes 82, and 82 - 9 = 73. Likewise 29 gives 33, then 24,
// raised to 36. Rows 7 and 8 do not keep the original 60. The cursor ends on the chord's first
// pitch.
TEST(Chords, DigitKeysBuildInFrontOfTheChord)
{
    struct Case {
        int row;
        uint16_t cursor;
        Bytes before, after;
        uint16_t cursor_after;
    } cases[] = {
        {0, 36, bytes({60, 1, 8, 2}), bytes({55, 64, 60, 1, 8, 2}), 36},
        {0, 38, bytes({4, 60, 67, 1, 8, 2}), bytes({4, 62, 71, 60, 67, 1, 8, 2}), 37}, // on the last pitch
        {7, 36, bytes({60, 1, 8, 2}), bytes({59, 55, 64, 1, 8, 2}), 36},
        {8, 36, bytes({60, 1, 8, 2}), bytes({58, 55, 64, 62, 1, 8, 2}), 36},
        {3, 36, bytes({60, 1, 8, 2}), bytes({57, 54, 63, 60, 1, 8, 2}), 36},
        // corrected into 28-93 once: 90 + 4 = 94 -> 82
        {0, 36, bytes({90, 1, 8, 2}), bytes({73, 82, 90, 1, 8, 2}), 36},
        {0, 36, bytes({29, 1, 8, 2}), bytes({36, 33, 29, 1, 8, 2}), 36},
    };
    for (const Case& c : cases) {
        auto ed = make_editor();
        std::memcpy(ed->music + 36, c.before.data(), c.before.size());
        ed->cursor = c.cursor;
        ed->build_chord(c.row);
        EXPECT_EQ(stream(*ed), c.after) << "row " << c.row;
        EXPECT_EQ(ed->cursor, c.cursor_after) << "row " << c.row;
        EXPECT_EQ(ed->modified, 1);
    }
}

TEST(Chords, KeepThePitchesAddedBeforeAFullBuffer)
{
    auto ed = make_editor();
    for (uint32_t p = 36; p < 39994; ++p)
        ed->music[p] = BAR_LINE;
    const uint8_t tail[] = {60, 1, 8, 2}; // end marker at 39997
    std::memcpy(ed->music + 39994, tail, 4);
    ed->cursor = 39994;
    // The first pitch added is 60 + 3 = 63. It pushes the end marker from 39997 to 39998, where
    // the stream may grow no further, so the other two are left out and 63 stays.
    ed->build_chord(3); // three more pitches; room for one
    EXPECT_EQ(ed->stream_end(), 39998);
    EXPECT_EQ(ed->music[39994], 63);
    EXPECT_EQ(ed->music[39995], 60);
}

TEST(Deleting, RemovesWholeElements)
{
    struct Case {
        const char* what;
        uint16_t cursor;
        bool whole_chord;
        Bytes after;
        // Bytes taken out, as remove_at_cursor returns them; not compared when whole_chord is set.
        uint16_t removed;
        uint16_t cursor_after;
    } cases[] = {
        {"Del on the only pitch", 36, false, bytes({1, 4, 4, 60, 64, 1, 8, 2}), 3, 36},
        {"Del on a rest", 39, false, bytes({67, 1, 8, 4, 60, 64, 1, 8, 2}), 2, 39},
        {"Del on a bar line", 41, false, bytes({67, 1, 8, 1, 4, 60, 64, 1, 8, 2}), 1, 41},
        {"Del on a chord's second pitch", 43, false, bytes({67, 1, 8, 1, 4, 4, 60, 1, 8, 2}), 1, 42},
        {"Ctrl+Del on a chord", 43, true, bytes({67, 1, 8, 1, 4, 4, 2}), 0, 41},
    };
    for (const Case& c : cases) {
        auto ed = make_editor();
        set_stream(*ed, {67, 1, 8, 1, 4, 4, 60, 64, 1, 8, 2});
        ed->cursor = c.cursor;
        if (c.whole_chord) {
            ed->delete_chord();
        } else {
            EXPECT_EQ(ed->remove_at_cursor(), c.removed) << c.what;
        }
        EXPECT_EQ(stream(*ed), c.after) << c.what;
        EXPECT_EQ(ed->cursor, c.cursor_after) << c.what;
    }
}

TEST(Deleting, MovesTheSelectionBounds)
{
    // Notes at 36, 39, 42, 45, 48; selection [42, 48).
    struct Case {
        // A bound moves down by the three removed bytes only if it lies behind the removed note.
        // Deleting at 42 keeps start at 42, where the next note now begins, and deleting at 48
        // changes nothing because the end is exclusive.
        uint16_t cursor;
        uint16_t start, end;
    } cases[] = {{36, 39, 45}, {39, 39, 45}, {42, 42, 45}, {45, 42, 45}, {48, 42, 48}};
    for (const Case& c : cases) {
        auto ed = make_editor();
        fill_notes(*ed, 5);
        ed->sel_start = 42;
        ed->sel_end = 48;
        ed->cursor = c.cursor;
        EXPECT_EQ(ed->remove_at_cursor(), 3);
        EXPECT_EQ(ed->sel_start, c.start) << "at " << c.cursor;
        EXPECT_EQ(ed->sel_end, c.end) << "at " << c.cursor;
    }
}

// After the note at 39 goes, 39 holds the end marker, so the cursor steps back to 36. With no
// element left it returns to 35.
TEST(Deleting, TheLastElementLeavesTheCursorOnTheOneBefore)
{
    auto ed = make_editor();
    fill_notes(*ed, 2);
    ed->cursor = 39;
    ed->remove_at_cursor();
    EXPECT_EQ(ed->cursor, 36);
    ed->remove_at_cursor();
    EXPECT_EQ(ed->cursor, 35);
    EXPECT_EQ(stream(*ed), bytes({2}));
}

TEST(Clear, AsksOnlyAboutUnsavedMusic)
{
    auto ed = make_editor();
    fill_notes(*ed, 3);
    ScriptedDialogs d;
    ed->clear_music(d);
    EXPECT_TRUE(d.asked.empty());
    // Clearing leaves the start score of one quarter note, not an empty stream.
    EXPECT_EQ(stream(*ed), bytes({60, 1, 8, 2}));
    fill_notes(*ed, 3);
    ed->modified = 1;
    d.answers = {"N", "Y"};
    ed->clear_music(d);
    EXPECT_EQ(stream(*ed).size(), 10u);
    ed->clear_music(d);
    EXPECT_EQ(stream(*ed).size(), 4u);
    EXPECT_EQ(d.asked.back(), "unsaved:Clear Memory Anyway");
    EXPECT_EQ(ed->modified, 0);
}

} // namespace
} // namespace lyrovane::test

namespace lyrovane::test {
namespace {

// Ctrl+Del takes a chord at once; pitch by pitch with Del gives the same.
TEST(Deleting, AWholeChordAsPitchByPitch)
{
    const struct {
        uint16_t cursor, sel_start, sel_end;
    } cases[] = {{40, 36, 39}, {40, 39, 49}, {36, 39, 49}, {41, 39, 46}, {45, 0, 0}, {39, 36, 49}};
    for (const auto& c : cases) {
        auto a = make_editor();
        set_stream(*a, {60, 1, 8, 4, 60, 64, 67, 1, 8, 62, 1, 8, 2});
        a->cursor = c.cursor;
        a->sel_start = c.sel_start;
        a->sel_end = c.sel_end;
        // The copy is taken after cursor and selection are set, so both ways of deleting start
        // from the same state.
        auto b = std::make_unique<Editor>(*a);
        a->delete_chord();
        if (b->on_pitch()) {
            b->to_element_start();
            // Removing one of several pitches returns 1; the last one takes CHORD_END and duration
            // along and returns 3, which ends the loop. The chord at 40 gives 1, 1, 3.
            while (b->remove_at_cursor() == 1) {
            }
        } else {
            // A bar line also returns 1, so the loop above would carry on into the chord that
            // moves up into its place.
            b->remove_at_cursor();
        }
        EXPECT_EQ(stream(*a), stream(*b)) << c.cursor;
        EXPECT_EQ(a->cursor, b->cursor) << c.cursor;
        EXPECT_EQ(a->sel_start, b->sel_start) << c.cursor;
        EXPECT_EQ(a->sel_end, b->sel_end) << c.cursor;
        EXPECT_EQ(a->modified, 1);
    }
}

} // namespace
} // namespace lyrovane::test
