/*
 * Runs the Editor's operations on small byte streams in its music buffer and checks the bytes,
 * cursor, view, selection bounds and modified flag they leave. A stream begins at offset 36: a
 * chord is its pitches, then 1 and a duration; a rest is 1 and a duration; a bar line is 4 and the
 * end mark 2. Cursor 35 is the place before the first element. The tests put a stream into a fresh
 * editor, set by hand the fields the operation reads, call it and read the buffer back. The long
 * walks instead copy the editor first and repeat the work on the copy in single steps, so the
 * expected place comes from the simpler methods.
 */
#include "tests/editor/editor_fixture.h"

namespace lyrovane::test {
namespace {

// An insertion goes behind the whole element under the cursor, not behind the cursor's byte. The
// chord takes 36 to 39 and the bar 40, so N on 37 puts its note at 40, and the cursor moves to the
// first byte of what was inserted. From 35 the new element becomes the first one.
TEST(Insertions, GoAfterTheElementHoldingTheCursor)
{
    struct Case {
        const char* what;
        uint16_t cursor;
        // The operations are lambdas without captures, so they convert to this plain function
        // pointer; one that captured a local would not.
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
    // The editor's own first kStreamStart bytes go in as the head of the score, so the stream
    // lands at the offset where the music buffer expects it.
    std::memcpy(ed.file_buffer + kKeyFileSize, ed.music, kStreamStart);
    // Counts the file's length as it grows: for a stream of six bytes it ends at kKeyFileSize +
    // kStreamStart + 6, the size handed to the load.
    size_t n = kKeyFileSize + kStreamStart;
    for (uint8_t b : stream)
        ed.file_buffer[n++] = b;
    // Going through the load, and not writing to the music buffer, means the stream gets whatever
    // treatment a score read from disk would get.
    ed.take_score_file(n);
}

// A loaded chord may hold codes among its pitches (200 reads as no pitch);
// it is one element to the last byte of its duration, also as the last
// element, where an insertion opens its gap behind it. (Found by
// editor_fuzz: K there copied from before the music buffer.)
TEST(Insertions, GoBehindALoadedLastChordHoldingOtherCodes)
{
    // The chord is five bytes, 36 to 40, with the end mark at 41. Whatever is inserted has to push
    // that end mark on and leave the 200 where it stands between the pitches.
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
        // The load leaves the cursor before the first element, so one step right is needed to
        // stand on the chord.
        ed->cursor_right();
        ASSERT_EQ(ed->cursor, kStreamStart);
        c.op(*ed);
        EXPECT_EQ(stream(*ed), c.after) << c.what;
        // The new element starts where the end mark stood, at 36 + 5 = 41, so the same place holds
        // for all four operations although they insert from one to five bytes.
        EXPECT_EQ(ed->cursor, kStreamStart + 5) << c.what;
    }
}

// An insertion moves the view one element forward once the cursor stands past a fixed column. No
// drawing runs here, so cursor_x is set by hand: 160 leaves the view at 35, and 161 moves it to
// 36.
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

// The pitch goes in right behind the one under the cursor, within the same chord, and the cursor
// moves onto it, so pitches added one after another follow in the order they were entered.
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
    // The bytes lie as 60 at 36, zeros at 37 and 38, 62 at 39, 200 at 40 and CHORD_END at 41. The
    // step from 36 therefore has to pass two codes, and the step from 39 meets one more before the
    // chord ends.
    auto ed = make_editor();
    load_stream(*ed, {60, 0, 0, 62, 200, CHORD_END, 8, STREAM_END});
    ed->cursor_right();
    ASSERT_EQ(ed->cursor, kStreamStart);
    ed->next_chord_pitch();
    EXPECT_EQ(ed->cursor, kStreamStart + 3);
    ed->next_chord_pitch();
    EXPECT_EQ(ed->cursor, kStreamStart) << "past the last pitch: back to the first";
    ed->next_chord_pitch();
    // The cursor is on 62 at 39. The chord still has another pitch, so just that one byte goes and
    // the duration stays; the cursor then returns over the two zeros to 60, not onto a code.
    ed->remove_at_cursor();
    EXPECT_EQ(stream(*ed), bytes({60, 0, 0, 200, CHORD_END, 8, STREAM_END}));
    EXPECT_EQ(ed->cursor, kStreamStart);
    ed->next_chord_pitch();
    EXPECT_EQ(ed->cursor, kStreamStart) << "the only pitch left";
}

// The expected bytes follow from a chain in which a new pitch is reckoned from the one before it
// and put in front of the chord. Row 0 adds 4 and then takes 9: 60 gives 64 and 55. From 90, 94
// becomes 82, and 82 - 9 gives 73. From 29, 33 - 9 = 24 is below 28 and goes up to 36. Rows 7 and
// 8 do not keep the 60 they start from.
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
        // Copies the bytes as they are, so each row must bring its own end mark; without it the
        // stream would run on into whatever the buffer held before.
        std::memcpy(ed->music + 36, c.before.data(), c.before.size());
        ed->cursor = c.cursor;
        ed->build_chord(c.row);
        EXPECT_EQ(stream(*ed), c.after) << "row " << c.row;
        // The cursor ends on the chord's new first pitch even if it began further in: from 38, on
        // the second pitch of a chord starting at 37, it goes to 37.
        EXPECT_EQ(ed->cursor, c.cursor_after) << "row " << c.row;
        EXPECT_EQ(ed->modified, 1);
    }
}

// When the buffer fills up in the middle of a chord, the pitches already put in stay and the rest
// are dropped; the chord is not taken back as a whole.
TEST(Chords, KeepThePitchesAddedBeforeAFullBuffer)
{
    auto ed = make_editor();
    // Bar lines are one byte long, so they fill the buffer to an exact offset and still form a
    // valid stream up to the chord.
    for (uint32_t p = 36; p < 39994; ++p)
        ed->music[p] = BAR_LINE;
    const uint8_t tail[] = {60, 1, 8, 2}; // end marker at 39997
    std::memcpy(ed->music + 39994, tail, 4);
    ed->cursor = 39994;
    ed->build_chord(3); // three more pitches; room for one
    // 39998 is as far as the end mark gets. The first pitch, 60 + 3 = 63, moves it there from
    // 39997, and the other two are refused.
    EXPECT_EQ(ed->stream_end(), 39998);
    EXPECT_EQ(ed->music[39994], 63);
    EXPECT_EQ(ed->music[39995], 60);
}

// What a delete takes depends on where a byte stands, not on its value: the 4 at 40 is the rest's
// duration and the 4 at 41 a bar line. A pitch goes alone while its chord has others, but the only
// pitch takes CHORD_END and the duration with it.
TEST(Deleting, RemovesWholeElements)
{
    struct Case {
        const char* what;
        uint16_t cursor;
        bool whole_chord;
        Bytes after;
        // The bytes remove_at_cursor says it took. The Ctrl+Del row does not read it, so its 0
        // means nothing.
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

// The bounds follow the bytes they stand on. A note removed before the selection moves both by 3,
// one inside it moves the end alone, and the one at 48 moves neither, since the end is exclusive
// and 48 lies outside.
TEST(Deleting, MovesTheSelectionBounds)
{
    // Notes at 36, 39, 42, 45, 48; selection [42, 48).
    struct Case {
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

// With nothing left behind the cursor it would stand on the end mark, so it goes back one element.
// Once the stream is empty that is 35, the place before the music.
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

// The three kinds of change differ at the limits 28 and 93. A refused semitone leaves modified at
// 0 but still takes the note as the current pitch. An octave too far, such as 85 + 12 = 97, comes
// back to 85 with modified set. A refused staff step sets modified too but leaves the current
// pitch at 50.
TEST(Pitches, SingleNoteChanges)
{
    struct Case {
        const char* what;
        uint8_t pitch;
        void (*op)(Editor&);
        uint8_t after;
        uint8_t current; // current pitch afterwards (it starts at 50)
        uint8_t modified;
    } cases[] = {
        {"PgUp", 60, [](Editor& e) { e.pitch_semitone(1); }, 61, 61, 1},
        {"PgUp on 93", 93, [](Editor& e) { e.pitch_semitone(1); }, 93, 93, 0},
        {"PgDn on 28", 28, [](Editor& e) { e.pitch_semitone(-1); }, 28, 28, 0},
        {"Home", 60, [](Editor& e) { e.pitch_octave(1); }, 72, 72, 1},
        {"Home on 85", 85, [](Editor& e) { e.pitch_octave(1); }, 85, 85, 1},
        {"End on 39", 39, [](Editor& e) { e.pitch_octave(-1); }, 39, 39, 1},
        {"Up on 93", 93, [](Editor& e) { e.pitch_step(1); }, 93, 50, 1},
        {"Down on 28", 28, [](Editor& e) { e.pitch_step(-1); }, 28, 50, 1},
    };
    for (const Case& c : cases) {
        auto ed = make_editor();
        set_stream(*ed, {c.pitch, 1, 8, 2});
        ed->cursor = 36;
        // 50 is none of the pitches in the table, so a current pitch that was left alone can be
        // told from one that was set.
        ed->current_pitch = 50;
        c.op(*ed);
        EXPECT_EQ(ed->music[36], c.after) << c.what;
        EXPECT_EQ(ed->current_pitch, c.current) << c.what;
        EXPECT_EQ(ed->modified, c.modified) << c.what;
    }
}

// A step goes to the neighbouring line of the staff, not by a fixed interval: 60 goes up two
// semitones to 62, but 64 one to 65. The pitches between the naturals go up by two, and down by
// two except 61 and 66, which go down one to 60 and 65.
TEST(Pitches, StaffSteps)
{
    const struct {
        uint8_t from, up, down;
    } rows[] = {{60, 62, 59}, {64, 65, 62}, {71, 72, 69}, {61, 63, 60}, {63, 65, 61},
                {70, 72, 68}, {65, 67, 64}, {66, 68, 65}, {68, 70, 66}};
    for (const auto& r : rows) {
        for (int dir : {1, -1}) {
            // A fresh editor for either direction, as both steps must start from the same pitch
            // and not from the result of the other.
            auto ed = make_editor();
            set_stream(*ed, {r.from, 1, 8, 2});
            ed->cursor = 36;
            ed->pitch_step(dir);
            EXPECT_EQ(ed->music[36], dir > 0 ? r.up : r.down) << int(r.from) << " dir " << dir;
            EXPECT_EQ(ed->current_pitch, ed->music[36]);
        }
    }
}

// The cursor stands on a bar line, so these must find no pitch and do nothing. Changing the byte
// regardless would turn 4 into another code, and an octave would turn it into a pitch.
TEST(Pitches, NothingOffAPitch)
{
    auto ed = make_editor();
    set_stream(*ed, {4, 60, 1, 8, 2});
    ed->cursor = 36;
    ed->current_pitch = 50;
    ed->pitch_semitone(1);
    ed->pitch_octave(1);
    ed->chord_octave(1);
    ed->next_chord_pitch();
    EXPECT_EQ(stream(*ed), bytes({4, 60, 1, 8, 2}));
    EXPECT_EQ(ed->current_pitch, 50);
    EXPECT_EQ(ed->modified, 0);
    EXPECT_EQ(ed->cursor, 36);
}

// The semitone change tests the limit 28 to 93 on the cursor's pitch alone, so 93 beside 64 may
// reach 94. The octave change holds the whole chord to it: 85 + 12 = 97 puts 64 back as well. Here
// a step with Ctrl moves by one semitone, unlike the staff step of a single note.
TEST(Pitches, WholeChordChanges)
{
    struct Case {
        const char* what;
        Bytes chord; // pitches of a chord at 36, the cursor on the second
        void (*op)(Editor&);
        Bytes after;
    } cases[] = {
        {"Ctrl+PgUp", bytes({60, 64}), [](Editor& e) { e.chord_semitone(1); }, bytes({61, 65})},
        {"Ctrl+PgUp tests only the cursor's pitch", bytes({93, 64}), [](Editor& e) { e.chord_semitone(1); },
         bytes({94, 65})},
        {"Ctrl+PgUp refused on 93", bytes({60, 93}), [](Editor& e) { e.chord_semitone(1); }, bytes({60, 93})},
        {"Ctrl+Home", bytes({60, 64}), [](Editor& e) { e.chord_octave(1); }, bytes({72, 76})},
        {"Ctrl+Home undone as a whole", bytes({85, 64}), [](Editor& e) { e.chord_octave(1); }, bytes({85, 64})},
        {"Ctrl+Up", bytes({60, 64}), [](Editor& e) { e.chord_step(1); }, bytes({61, 65})},
        {"Ctrl+Down", bytes({67, 60}), [](Editor& e) { e.chord_step(-1); }, bytes({66, 59})},
        // A pitch byte never turns into a code: 12 - 1 would be 11, still a
        // pitch; 11 - 1 would be 10, a code, so the chord stays.
        {"Ctrl+PgDn keeps pitch bytes", bytes({11, 60}), [](Editor& e) { e.chord_semitone(-1); }, bytes({11, 60})},
        {"Ctrl+Down keeps pitch bytes", bytes({11, 60}), [](Editor& e) { e.chord_step(-1); }, bytes({11, 60})},
        {"Ctrl+Down to the lowest pitch byte", bytes({12, 60}), [](Editor& e) { e.chord_step(-1); }, bytes({11, 59})},
        {"Ctrl+PgUp keeps pitch bytes", bytes({127, 60}), [](Editor& e) { e.chord_semitone(1); }, bytes({127, 60})},
    };
    for (const Case& c : cases) {
        auto ed = make_editor();
        std::memcpy(ed->music + 36, c.chord.data(), c.chord.size());
        const uint8_t tail[] = {1, 8, 2};
        std::memcpy(ed->music + 36 + c.chord.size(), tail, 3);
        ed->cursor = 37;
        c.op(*ed);
        // Reads back just the pitches; the check on CHORD_END below shows that the change stopped
        // at the end of the chord.
        Bytes got(c.after.size(), 0);
        std::memcpy(got.data(), ed->music + 36, got.size());
        EXPECT_EQ(got, c.after) << c.what;
        EXPECT_EQ(ed->cursor, 37) << c.what;
        EXPECT_EQ(ed->music[36 + c.chord.size()], CHORD_END) << c.what;
    }
}

// Longer doubles and shorter halves the duration, dot included, while the current duration takes
// the value without the dot: 12 becomes 24 and current 16. Halving drops the remainder, so 3
// becomes 1. A dot adds half, 8 to 12, and 1 has no whole half to add. 32 and 48 do not grow, and
// 1 does not shrink.
TEST(Durations, LongerShorterAndDots)
{
    struct Case {
        const char* what;
        Bytes element; // at 36, the cursor on its first byte
        void (*op)(Editor&);
        uint8_t duration_after;
        uint8_t current_after; // current duration (starts at 8)
    } cases[] = {
        {"longer dotted quarter", bytes({60, 1, 12}), [](Editor& e) { e.duration_longer(); }, 24, 16},
        {"longer whole", bytes({60, 1, 32}), [](Editor& e) { e.duration_longer(); }, 32, 32},
        {"longer dotted whole", bytes({60, 1, 48}), [](Editor& e) { e.duration_longer(); }, 48, 32},
        {"longer thirty-second", bytes({60, 1, 1}), [](Editor& e) { e.duration_longer(); }, 2, 2},
        {"longer rest of 32", bytes({1, 32}), [](Editor& e) { e.duration_longer(); }, 32, 32},
        {"longer rest of 4", bytes({1, 4}), [](Editor& e) { e.duration_longer(); }, 8, 8},
        {"shorter dotted quarter", bytes({60, 1, 12}), [](Editor& e) { e.duration_shorter(); }, 6, 4},
        {"shorter dotted sixteenth", bytes({60, 1, 3}), [](Editor& e) { e.duration_shorter(); }, 1, 1},
        {"shorter thirty-second", bytes({60, 1, 1}), [](Editor& e) { e.duration_shorter(); }, 1, 1},
        {"shorter half", bytes({60, 1, 16}), [](Editor& e) { e.duration_shorter(); }, 8, 8},
        {"dot on a quarter", bytes({60, 1, 8}), [](Editor& e) { e.toggle_dot(); }, 12, 8},
        {"dot off", bytes({60, 1, 24}), [](Editor& e) { e.toggle_dot(); }, 16, 8},
        {"no dot on a thirty-second", bytes({60, 1, 1}), [](Editor& e) { e.toggle_dot(); }, 1, 8},
        {"no dot on a rest", bytes({1, 8}), [](Editor& e) { e.toggle_dot(); }, 8, 8},
    };
    for (const Case& c : cases) {
        auto ed = make_editor();
        std::memcpy(ed->music + 36, c.element.data(), c.element.size());
        ed->music[36 + c.element.size()] = STREAM_END;
        ed->cursor = 36;
        c.op(*ed);
        // The duration is the last byte of the element for a chord and a rest alike, at 38 or at
        // 37 here.
        EXPECT_EQ(ed->music[36 + c.element.size() - 1], c.duration_after) << c.what;
        EXPECT_EQ(ed->current_duration, c.current_after) << c.what;
        // A changed duration rewrites one byte in place, so the stream keeps its length.
        EXPECT_EQ(stream(*ed).size(), c.element.size() + 1) << c.what;
    }
}

// The result tells the state afterwards: 1 with the dot on, 0 with it off. From the second pitch
// the duration is still found behind CHORD_END at 39, going 8, 12 and back to 8.
TEST(Durations, DotResult)
{
    auto ed = make_editor();
    set_stream(*ed, {60, 64, 1, 8, 2});
    ed->cursor = 37;
    EXPECT_EQ(ed->toggle_dot(), 1);
    EXPECT_EQ(ed->toggle_dot(), 0);
    EXPECT_EQ(ed->music[39], 8);
}

TEST(Movement, TabCyclesThroughTheChord)
{
    auto ed = make_editor();
    set_stream(*ed, {60, 64, 67, 1, 8, 2});
    ed->cursor = 36;
    const uint16_t expected[] = {37, 38, 36, 37};
    for (uint16_t e : expected) {
        ed->next_chord_pitch();
        EXPECT_EQ(ed->cursor, e);
    }
}

// The chord starts at 37, but left from its second pitch goes on to the bar at 36: a move goes by
// elements, not by pitches. At 35 it stops.
TEST(Movement, LeftFromInsideAChordGoesToTheElementBefore)
{
    auto ed = make_editor();
    set_stream(*ed, {4, 60, 64, 1, 8, 2});
    ed->cursor = 38;
    ed->cursor_left();
    EXPECT_EQ(ed->cursor, 36);
    ed->cursor_left();
    EXPECT_EQ(ed->cursor, 35);
    ed->cursor_left();
    EXPECT_EQ(ed->cursor, 35);
}

// Ten of these notes fit on a view that begins on a note, seven on one that begins at 35. That is
// where last - 9 * 3 and 36 + 6 * 3 come from.
TEST(Movement, EndStartAndPages)
{
    auto ed = make_editor();
    fill_notes(*ed, 100);
    const uint16_t last = 36 + 99 * 3;
    ed->go_end();
    EXPECT_EQ(ed->cursor, last);
    EXPECT_EQ(ed->last_fitting_element(), last);
    EXPECT_EQ(ed->view_start, last - 9 * 3) << "the last element is the last that fits";
    // Paging goes by last_shown, which belongs to the screen as last drawn. It has to be brought
    // up to date after the view moves, or the next page would be reckoned from the earlier screen.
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

// last_shown is 96, far past the end mark at 51. The page must stop on the last note, at 48, and
// not put the cursor on bytes behind the score.
TEST(Movement, PageForwardStopsAtTheEndOfAShortenedScore)
{
    auto ed = make_editor();
    fill_notes(*ed, 5);
    ed->cursor = 36;
    ed->view_start = 36;
    ed->last_shown = 36 + 20 * 3; // from a screen drawn before a cut
    ed->page_forward();
    EXPECT_EQ(ed->cursor, 36 + 4 * 3);
}

// --- selection ----------------------------------------------------------------

TEST(Selection, ThreeRightThenTwoLeftShrinksBackToTheFirst)
{
    auto ed = make_editor();
    fill_notes(*ed, 6);
    ed->cursor = 36;
    // The first press selects the element under the cursor and does not move; later ones move the
    // cursor and take in the element it reaches. The end is exclusive, so it is 3 past the cursor.
    // Going left while the cursor is on the last selected element gives that element back.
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

// In a selection of one element the cursor is on its first and its last at once; left then extends
// the start and does not empty the selection.
TEST(Selection, LeftFromTheFirstSelectedExtendsTheStart)
{
    auto ed = make_editor();
    fill_notes(*ed, 6);
    ed->cursor = 42;
    ed->select_left(); // [42, 45)
    ed->select_left(); // cursor to 39, start 39
    EXPECT_EQ(ed->sel_start, 39);
    EXPECT_EQ(ed->sel_end, 45);
    EXPECT_EQ(ed->cursor, 39);
}

// Either way the element under the cursor is included, which is why the selection to the start
// ends at 36 + 11 * 3. Forward leaves the cursor on the last note, while back leaves it at 35,
// before the first selected byte.
TEST(Selection, ToTheEndAndToTheStart)
{
    auto ed = make_editor();
    fill_notes(*ed, 50);
    ed->cursor = 36 + 10 * 3;
    ed->select_forward(true);
    EXPECT_EQ(ed->sel_start, 36 + 10 * 3);
    EXPECT_EQ(ed->sel_end, 36 + 50 * 3);
    EXPECT_EQ(ed->cursor, 36 + 49 * 3);
    // Both bounds at 0 stand for no selection; otherwise the next call would start from the one
    // just made.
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
    // 35 holds no music, so a selection made from there has to begin at the first element or
    // later.
    ed->cursor = 35;
    ed->select_forward(true);
    EXPECT_GE(ed->sel_start, 36);
}

// The byte goes in at 40 with C, and two go in at 39 with the digit, both before the end at 42. If
// the end did not grow with them, it would stand inside the chord, and a cut would split it.
TEST(Selection, AddingAPitchToTheLastSelectedChordGrowsTheSelection)
{
    for (bool digit : {false, true}) {
        auto ed = make_editor();
        fill_notes(*ed, 4);
        ed->sel_start = 36;
        ed->sel_end = 42; // notes at 36 and 39
        ed->cursor = 39;
        digit ? ed->build_chord(0) : ed->add_chord_pitch();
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

// Every pitch is checked before the result counts: 92 + 2 = 94 is out of range, so 60 and 64 stay
// too. 40 - 12 = 28 is just allowed, 39 - 12 = 27 is not. Durations must be stepped over: the 12
// after CHORD_END has the value of a pitch byte but is not transposed.
TEST(Selection, TransposeIsAllOrNothing)
{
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
        // Without this the transposition would do nothing and the refused rows would pass for the
        // wrong reason.
        ed->selection_visible = 1;
        ed->transpose_selection(c.semitones);
        Bytes got(c.after.size(), 0);
        std::memcpy(got.data(), ed->music + 36, got.size());
        EXPECT_EQ(got, c.after) << "by " << c.semitones;
        EXPECT_EQ(ed->modified, c.modified) << "by " << c.semitones;
    }
}

// The bounds are set but the selection is hidden, so cut and transpose leave the music, the
// clipboard and modified as they were. Five notes and the end mark make the 16 bytes.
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
    set_stream(*ed, {60, 1, 8, 4, 62, 1, 8, 64, 1, 8, 4, 65, 1, 8, 2});
    ed->cursor = 43; // on 64
    // The bounds stand on element starts: the bar at 39, and at 46 the bar that stays. The
    // clipboard therefore gets 46 - 39 = 7 bytes of whole elements.
    ed->sel_start = 39;
    ed->sel_end = 46; // bar, 62, 64
    ed->selection_visible = 1;
    ed->cut_selection();
    EXPECT_EQ(stream(*ed), bytes({60, 1, 8, 4, 65, 1, 8, 2}));
    EXPECT_EQ(ed->clipboard_len, 7);
    EXPECT_FALSE(ed->has_selection());
    EXPECT_EQ(ed->cursor, 36) << "on the element before the cut";
    EXPECT_EQ(ed->modified, 1);
    // The cut moved the second bar from 46 to 39. Pasting from it puts the seven bytes at 40 and
    // selects exactly them, 40 to 47.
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
    // The first paste goes behind 60, at 39, and selects its copy, 39 to 45, with the cursor on
    // the copy's first note. The next one must go behind the selection, at 45; going by the
    // cursor's note alone would put it at 42, inside the first copy.
    ed->paste_clipboard();
    ed->paste_clipboard();
    EXPECT_EQ(stream(*ed), bytes({60, 1, 8, 62, 1, 8, 64, 1, 8, 62, 1, 8, 64, 1, 8, 2}));
    EXPECT_EQ(ed->sel_start, 45);
    EXPECT_EQ(ed->sel_end, 51);
    EXPECT_EQ(ed->cursor, 45);
    ed->paste_clipboard();
    EXPECT_EQ(stream(*ed).size(), 4u + 3 * 6);
    EXPECT_EQ(ed->sel_start, 51);
}

// Three more bytes would put the end mark at 39999, one past the furthest place it may take, so
// nothing is copied at all.
TEST(Selection, PasteThatDoesNotFitLeavesTheCursor)
{
    auto ed = make_editor();
    fill_notes(*ed, 13320); // end marker at 39996
    ed->clipboard_len = 3;
    const uint8_t note[3] = {60, 1, 8};
    std::memcpy(ed->clipboard, note, 3);
    // 37 is inside the first note, so even a move to the start of that element would show in the
    // check.
    ed->cursor = 37;
    ed->paste_clipboard();
    EXPECT_EQ(ed->cursor, 37);
    EXPECT_EQ(ed->stream_end(), 39996);
    EXPECT_EQ(ed->modified, 0);
}

// Clearing leaves one note, 60 1 8, before the end mark and not an empty stream. With modified at
// 0 it does so without a question.
TEST(Clear, AsksOnlyAboutUnsavedMusic)
{
    auto ed = make_editor();
    fill_notes(*ed, 3);
    ScriptedDialogs d;
    ed->clear_music(d);
    EXPECT_TRUE(d.asked.empty());
    EXPECT_EQ(stream(*ed), bytes({60, 1, 8, 2}));
    fill_notes(*ed, 3);
    ed->modified = 1;
    // Taken in this order: N keeps the ten bytes, Y clears them down to four and puts modified
    // back to 0.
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

// F12, Ctrl+Left and the cut walk back or forward over many elements at
// once; they land where the one-element steps would.
struct LongWalkCase {
    uint32_t notes;
    uint16_t cursor, view;
};
// The rows vary where the view begins and how far the cursor is from the end. The one with 8 notes
// is a single note more than the seven that fit from 35, so the view has little to scroll.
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
        // The copy is taken before the call, so both editors start from the same music, cursor and
        // view, and the operation cannot touch the reference.
        auto ref = std::make_unique<Editor>(*ed);
        ed->go_end();
        // step_forward gives 0 as long as it moves. This first step is a probe: on the last
        // element it fails and neither cursor nor view may change. If it moves, the step back
        // undoes it before the walk.
        if (ref->step_forward() == 0) {
            ref->step_back();
            while (ref->step_forward() == 0) {
            }
            // Moves the view just until the cursor's element fits, which makes the last element
            // the last one shown.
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
        // Runs every row also with last_shown on the first shown element, a screen of a single
        // element, which takes the extra steps below.
        for (bool drawn_to_view : {false, true}) {
            auto ed = make_editor();
            fill_notes(*ed, c.notes);
            ed->cursor = c.cursor;
            ed->view_start = c.view;
            ed->last_shown = drawn_to_view ? c.view : ed->last_fitting_element();
            auto ref = std::make_unique<Editor>(*ed);
            ed->page_back();
            bool remembered = false;
            // With one element on the screen, cursor and view first go one element back. That is
            // remembered, and both go one forward again at the end.
            if (ref->view_start == ref->last_shown) {
                ref->step_back();
                ref->view_back();
                remembered = true;
            }
            // The cursor goes to the first element shown, then the view goes back until that
            // element is the last that fits or the start is reached.
            while (ref->cursor > ref->view_start)
                ref->step_back();
            while (ref->last_fitting_element() > ref->cursor && ref->view_start > 35)
                ref->view_back();
            if (remembered && ref->step_forward() == 0)
                ref->view_forward();
            EXPECT_EQ(ed->cursor, ref->cursor) << c.notes << " " << c.cursor << " " << c.view;
            EXPECT_EQ(ed->view_start, ref->view_start) << c.notes << " " << c.cursor << " " << c.view;
        }
    }
}

// The reference walks the cursor back to the start of the selection, pulling the view along when
// the cursor passes it, removes the bytes and steps to the element before the cut.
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
        // The walk must start on an element start, so that its steps land on element bounds and
        // reach the selection's start exactly.
        ref->to_element_start();
        while (ref->cursor > ref->sel_start) {
            ref->step_back();
            if (ref->cursor < ref->view_start)
                ref->view_back();
        }
        // A cursor before the selection never enters the loop above. It jumps forward to the
        // selection, since the bytes are removed from where it stands.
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

// The cut takes ten notes, 30 bytes, from before the view. Note 50 then stands where note 40 was;
// left at its old offset, the view would show music ten notes further on.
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
    EXPECT_EQ(stream(*ed).size(), 90u * 3 + 1);
    EXPECT_EQ(ed->cursor, 36 + 9 * 3);
    EXPECT_EQ(ed->view_start, 36 + 39 * 3) << "the note it showed, one back as the cursor is before it";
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
        auto b = std::make_unique<Editor>(*a);
        a->delete_chord();
        if (b->on_pitch()) {
            // Starting from a later pitch would leave the ones before it, and Ctrl+Del has to take
            // the chord from wherever the cursor is in it.
            b->to_element_start();
            // A pitch taken while others remain counts 1, and the last one counts 3 with CHORD_END
            // and the duration. For 60 64 67 that is 1, 1, 3, and the 3 ends the loop before it
            // reaches the next element.
            while (b->remove_at_cursor() == 1) {
            }
        } else {
            // Off a pitch Ctrl+Del acts as Del does: at 39 it takes the bar line.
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

namespace lyrovane::test {
namespace {

// Removing the one selected note would leave both bounds at 45. They go to 0 instead, so that the
// next select_right starts at the cursor, 42, and not from what remained of the old selection.
TEST(Selection, AnEmptiedSelectionDoesNotStopANewOne)
{
    auto ed = make_editor();
    fill_notes(*ed, 4);
    ed->cursor = 45;
    ed->select_right(); // [45, 48)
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
