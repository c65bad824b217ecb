/*
 * Checks how pitch changes act on a single note, on a whole chord and off any pitch. The tests put
 * the cursor on a byte at 36 or 37, apply one change or several, and read the pitch bytes back, in
 * some tests with current_pitch and the modified flag. The ranges differ: single notes stay within
 * 28 to 93, while whole chords may go beyond that as long as their bytes remain pitches.
 */
#include "tests/editor/editor_fixture.h"

namespace lyrovane::test {
namespace {

// At a limit the three operations differ. A refused semitone leaves modified at 0, yet the current
// pitch takes the note's. A refused octave (85 + 12 = 97, 39 - 12 = 27) sets modified and takes
// the pitch too. A refused staff step sets modified but leaves the current pitch at 50.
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
        // No row uses pitch 50, so an operation that sets the current pitch always shows.
        ed->current_pitch = 50;
        c.op(*ed);
        EXPECT_EQ(ed->music[36], c.after) << c.what;
        EXPECT_EQ(ed->current_pitch, c.current) << c.what;
        EXPECT_EQ(ed->modified, c.modified) << c.what;
    }
}

// A step is two semitones except where the scale has only one, as in 64 to 65, 71 to 72 or 60 to
// 59. Going down, 61 and 66 also move by one, to 60 and 65.
TEST(Pitches, StaffSteps)
{
    const struct {
        uint8_t from, up, down;
    } rows[] = {{60, 62, 59}, {64, 65, 62}, {71, 72, 69}, {61, 63, 60}, {63, 65, 61},
                {70, 72, 68}, {65, 67, 64}, {66, 68, 65}, {68, 70, 66}};
    for (const auto& r : rows) {
        for (int dir : {1, -1}) {
            auto ed = make_editor();
            set_stream(*ed, {r.from, 1, 8, 2});
            ed->cursor = 36;
            ed->pitch_step(dir);
            EXPECT_EQ(ed->music[36], dir > 0 ? r.up : r.down) << int(r.from) << " dir " << dir;
            EXPECT_EQ(ed->current_pitch, ed->music[36]);
        }
    }
}

// The cursor is on a bar line with a note right behind it, so an operation that reached for the
// next pitch would be noticed.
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

TEST(Pitches, WholeChordChanges)
{
    // chord_step moves by plain semitones: 60 and 64 become 61 and 65, where a staff step would
    // take 60 to 62. chord_octave changes nothing if one pitch would leave the range, as 85 + 12 =
    // 97 does. Pitch bytes run from 11 to 127, and a change that would take one outside leaves the
    // whole chord alone.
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
        Bytes got(c.after.size(), 0);
        std::memcpy(got.data(), ed->music + 36, got.size());
        EXPECT_EQ(got, c.after) << c.what;
        EXPECT_EQ(ed->cursor, 37) << c.what;
        // The chord keeps its length, so CHORD_END must still stand directly behind the pitches.
        EXPECT_EQ(ed->music[36 + c.chord.size()], CHORD_END) << c.what;
    }
}

} // namespace
} // namespace lyrovane::test
