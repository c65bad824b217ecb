// The key table: every key reaches the operation of its row, with Shift and
// without, and only a plain Esc, q or Q asks whether to leave.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/ui/keys.h"
#include "tests/editor/editor_fixture.h"

using namespace lyrovane;
using namespace lyrovane::ui;
using lyrovane::test::ScriptedDialogs;

namespace {

// Help, play and stop leave no trace in the score, so comparing editors would miss them; these
// counters catch them instead. toggle_preview and preview_note keep their inherited behaviour
// here, and the test that counts those uses PreviewActions.
struct CountingActions : EditorActions {
    int help = 0, play = 0, stop = 0;
    void show_help() override { ++help; }
    void play_music() override { ++play; }
    void stop_music() override { ++stop; }
};

// Two scores to try each key on: the cursor on the middle pitch of a chord
// with a selection around it, and the cursor at the start position with a
// key signature of two sharps.
enum class Start { chord, key };

// Builds a new editor on each call, so two calls with the same Start give equal editors that a
// test can drive in two ways and then compare. The stream begins at index 36: 60 lies at 36, the
// chord at 39 to 41 and the closing 2 at 50. A pitch or chord is followed by a 1 and its duration.
std::unique_ptr<Editor> make(Start s)
{
    auto ed = std::make_unique<Editor>();
    // The cursor and selection values below are indices into this stream, so adding or removing a
    // byte before them means counting them again.
    test::set_stream(*ed, {60, 1, 8, 62, 64, 67, 1, 8, 4, 65, 1, 4, 1, 16, 2});
    if (s == Start::chord) {
        ed->cursor = 40; // the 64 of the chord 62-64-67
        // The selection runs from the 62 at index 39 to the 4 at index 47, which is the duration
        // of the 65. It thus spans the chord, the lone 4 at index 44 and a single note.
        ed->sel_start = 39;
        ed->sel_end = 47;
    } else {
        // With the cursor at kStartPos, Del, Up, Down and Tab work on the key signature, so it
        // needs accidentals for them to remove, move or step through.
        ed->key_add(1);
        ed->key_add(1);
        ed->cursor = kStartPos;
    }
    // Cleared after the setup, so that a comparison shows whether the operation under test sets
    // the flag itself.
    ed->modified = 0;
    return ed;
}

// Compares the whole music buffer, including bytes past the closing 2, so two editors match when
// they went through the same steps and not merely when their scores read alike. A field added to
// Editor has to be added here too, or a key's effect on it goes unnoticed.
bool same(const Editor& a, const Editor& b)
{
    return std::memcmp(a.music, b.music, kMusicSize) == 0 && a.cursor == b.cursor && a.view_start == b.view_start
        && a.sel_start == b.sel_start && a.sel_end == b.sel_end && a.modified == b.modified
        && a.accidental_mode == b.accidental_mode && std::memcmp(a.key_table, b.key_table, sizeof a.key_table) == 0
        && a.selected_key == b.selected_key && a.clipboard_len == b.clipboard_len
        && a.current_duration == b.current_duration;
}

// Pairs a key with the direct editor call it stands for. Shift is kept apart from the key because
// it can change the meaning of the same code: '1' builds chord 0 without it and transposes by -12
// with it. An empty op states that the key must leave the editor as it was.
struct Row {
    const char* what;
    EditorKey key;
    bool shift;
    std::function<void(Editor&)> op; // what the key must do
};

// An extended key. The flag matters because the numbers overlap with character codes: ext(81) is
// PgDn, while 81 as a character is 'Q'.
constexpr EditorKey ext(uint16_t c)
{
    return {c, true};
}
// A key that gives a character code, which includes control codes such as 9 for Tab and 27 for
// Esc.
constexpr EditorKey chr(uint16_t c)
{
    return {c, false};
}

// The table is shared by two tests, one that checks the routing and one that checks that the
// operations have an effect. Row order does not matter, since each row runs on editors of its own.
// Where a key depends on the cursor, its op repeats that choice, so one row serves both start
// scores.
const std::vector<Row>& rows()
{
    // A local static is built on the first call and lives until the program ends, so the returned
    // reference stays valid.
    static const std::vector<Row> r = {
        // With Shift.
        {"Shift+Ctrl+Right", ext(116), true, [](Editor& e) { e.select_forward(false); }},
        {"Shift+Ctrl+Left", ext(115), true, [](Editor& e) { e.select_back(false); }},
        {"Shift+Right", ext(77), true, [](Editor& e) { e.select_right(); }},
        {"keypad 6", chr('6'), true, [](Editor& e) { e.select_right(); }},
        {"Shift+Left", ext(75), true, [](Editor& e) { e.select_left(); }},
        {"keypad 4", chr('4'), true, [](Editor& e) { e.select_left(); }},
        {"Shift+Ins", ext(82), true, [](Editor& e) { e.paste_clipboard(); }},
        {"Shift+Del", ext(83), true, [](Editor& e) { e.cut_selection(); }},
        {"Shift+Home", ext(71), true, [](Editor& e) { e.transpose_selection(12); }},
        {"keypad 7", chr('7'), true, [](Editor& e) { e.transpose_selection(12); }},
        {"Shift+End", ext(79), true, [](Editor& e) { e.transpose_selection(-12); }},
        {"keypad 1", chr('1'), true, [](Editor& e) { e.transpose_selection(-12); }},
        {"Shift+Up", ext(72), true, [](Editor& e) { e.transpose_selection(2); }},
        {"keypad 8", chr('8'), true, [](Editor& e) { e.transpose_selection(2); }},
        {"Shift+Down", ext(80), true, [](Editor& e) { e.transpose_selection(-2); }},
        {"keypad 2", chr('2'), true, [](Editor& e) { e.transpose_selection(-2); }},
        {"Shift+PgUp", ext(73), true, [](Editor& e) { e.transpose_selection(1); }},
        {"keypad 9", chr('9'), true, [](Editor& e) { e.transpose_selection(1); }},
        {"Shift+PgDn", ext(81), true, [](Editor& e) { e.transpose_selection(-1); }},
        {"keypad 3", chr('3'), true, [](Editor& e) { e.transpose_selection(-1); }},
        {"Shift+F11", ext(135), true, [](Editor& e) { e.select_back(true); }},
        {"Shift+F12", ext(136), true, [](Editor& e) { e.select_forward(true); }},
        {"<", chr('<'), true, [](Editor& e) { e.insert_mark(REPEAT_END); }},
        {">", chr('>'), true, [](Editor& e) { e.insert_mark(REPEAT_START); }},
        {"| with Shift", chr('|'), true, [](Editor& e) { e.insert_mark(BAR_LINE); }},
        {"R", chr('R'), true, [](Editor& e) { e.insert_rest(); }},
        {"N", chr('N'), true, [](Editor& e) { e.insert_note(); }},
        {"K", chr('K'), true, [](Editor& e) { e.duplicate_element(); }},
        {"C", chr('C'), true, [](Editor& e) { e.add_chord_pitch(); }},
        {"S", chr('S'), true, [](Editor& e) { e.set_accidental_mode(1); if (e.cursor == kStartPos) e.key_add(1); }},
        {"F", chr('F'), true, [](Editor& e) { e.set_accidental_mode(255); if (e.cursor == kStartPos) e.key_add(-1); }},
        {"+ with Shift", chr('+'), true, [](Editor& e) { e.duration_longer(); }},
        {"_", chr('_'), true, [](Editor& e) { e.duration_shorter(); }},
        // With Shift, the rest does nothing.
        {"Shift+keypad 5", chr('5'), true, [](Editor&) {}},
        {"lower case with Shift", chr('n'), true, [](Editor&) {}},
        {"Shift+F2", ext(60), true, [](Editor&) {}},
        {"Shift+Tab", chr(9), true, [](Editor&) {}},
        // Without Shift.
        {"F11", ext(133), false, [](Editor& e) { e.go_start(); }},
        {"F12", ext(134), false, [](Editor& e) { e.go_end(); }},
        {"|", chr('|'), false, [](Editor& e) { e.insert_mark(BAR_LINE); }},
        {"backslash", chr('\\'), false, [](Editor& e) { e.insert_mark(BAR_LINE); }},
        {"F9", ext(67), false, [](Editor&) {}},
        {"F8", ext(66), false, [](Editor&) {}},
        {"/", chr('/'), false, [](Editor& e) { e.insert_rest(); }},
        {"ext 47", ext(47), false, [](Editor& e) { e.insert_rest(); }},
        {"r", chr('r'), false, [](Editor& e) { e.insert_rest(); }},
        {"R plain", chr('R'), false, [](Editor& e) { e.insert_rest(); }},
        {"1", chr('1'), false, [](Editor& e) { e.build_chord(0); }},
        {"9", chr('9'), false, [](Editor& e) { e.build_chord(8); }},
        {"0", chr('0'), false, [](Editor&) {}},
        {"n", chr('n'), false, [](Editor& e) { e.insert_note(); }},
        {"keypad 5", ext(76), false, [](Editor& e) { e.insert_note(); }},
        {"*", chr('*'), false, [](Editor& e) { e.duplicate_element(); }},
        {"k", chr('k'), false, [](Editor& e) { e.duplicate_element(); }},
        {"Ctrl+Ins", ext(146), false, [](Editor& e) { e.duplicate_element(); }},
        {"Ctrl+keypad 5", ext(143), false, [](Editor& e) { e.duplicate_element(); }},
        {"c", chr('c'), false, [](Editor& e) { e.add_chord_pitch(); }},
        {"Ins", ext(82), false, [](Editor& e) { e.add_chord_pitch(); }},
        {"s", chr('s'), false, [](Editor& e) { e.set_accidental_mode(1); if (e.cursor == kStartPos) e.key_add(1); }},
        {"f", chr('f'), false, [](Editor& e) { e.set_accidental_mode(255); if (e.cursor == kStartPos) e.key_add(-1); }},
        {"Ctrl+Del", ext(147), false, [](Editor& e) { e.delete_chord(); }},
        {"Del", ext(83), false, [](Editor& e) { if (e.cursor == kStartPos) e.key_remove(); else e.remove_at_cursor(); }},
        {"Ctrl+Right", ext(116), false, [](Editor& e) { e.page_forward(); }},
        {"Ctrl+Left", ext(115), false, [](Editor& e) { e.page_back(); }},
        {"Ctrl+PgUp", ext(132), false, [](Editor& e) { e.chord_semitone(1); }},
        {"Ctrl+PgDn", ext(118), false, [](Editor& e) { e.chord_semitone(-1); }},
        {"Ctrl+Up", ext(141), false, [](Editor& e) { e.chord_step(1); }},
        {"Ctrl+Down", ext(145), false, [](Editor& e) { e.chord_step(-1); }},
        {"Ctrl+End", ext(117), false, [](Editor& e) { e.chord_octave(-1); }},
        {"Ctrl+Home", ext(119), false, [](Editor& e) { e.chord_octave(1); }},
        {"PgUp", ext(73), false, [](Editor& e) { e.pitch_semitone(1); }},
        {"PgDn", ext(81), false, [](Editor& e) { e.pitch_semitone(-1); }},
        {"Up", ext(72), false, [](Editor& e) { if (e.cursor == kStartPos) e.key_move_up(); else e.pitch_step(1); }},
        {"Down", ext(80), false, [](Editor& e) { if (e.cursor == kStartPos) e.key_move_down(); else e.pitch_step(-1); }},
        {"End", ext(79), false, [](Editor& e) { e.pitch_octave(-1); }},
        {"Home", ext(71), false, [](Editor& e) { e.pitch_octave(1); }},
        {"Right", ext(77), false, [](Editor& e) { e.cursor_right(); }},
        {"Left", ext(75), false, [](Editor& e) { e.cursor_left(); }},
        {"Tab", chr(9), false, [](Editor& e) { if (e.cursor == kStartPos) e.key_next(); else e.next_chord_pitch(); }},
        {"=", chr('='), false, [](Editor& e) { e.duration_longer(); }},
        {"+", chr('+'), false, [](Editor& e) { e.duration_longer(); }},
        {"-", chr('-'), false, [](Editor& e) { e.duration_shorter(); }},
        {"_ plain", chr('_'), false, [](Editor& e) { e.duration_shorter(); }},
        {".", chr('.'), false, [](Editor& e) { e.toggle_dot(); }},
        {"other letter", chr('z'), false, [](Editor&) {}},
        {"Alt+x", ext(45), false, [](Editor&) {}},
    };
    return r;
}

// Checks the routing and not the operations themselves: one editor gets the key, its twin gets the
// direct call, and both must end up equal. A mistake inside an operation would change both alike
// and pass here.
TEST(Keys, EveryRowReachesItsOperation)
{
    // Both starts are needed because s, f, Del, Up, Down and Tab take another path when the cursor
    // is at kStartPos.
    for (Start s : {Start::chord, Start::key}) {
        for (const Row& row : rows()) {
            auto got = make(s), want = make(s);
            // New for each row, so a question asked by one key cannot be counted against the next.
            ScriptedDialogs dialogs;
            CountingActions actions;
            const bool ask = dispatch_key(*got, row.key, row.shift, dialogs, actions);
            row.op(*want);
            EXPECT_TRUE(same(*got, *want)) << row.what << (s == Start::key ? " at the start position" : "");
            // The leave keys and the keys that open dialogs are tested separately below, so no row
            // here may ask to leave or put a question.
            EXPECT_FALSE(ask) << row.what;
            EXPECT_TRUE(dialogs.asked.empty()) << row.what;
        }
    }
}

TEST(Keys, TheKeysChangeSomethingInTheseScores)
{
    // Guards the table test against a start score where the operations do
    // nothing: most keys must leave a mark.
    int changed = 0;
    for (const Row& row : rows()) {
        // The second editor stays untouched and serves as the reference for what the row's op
        // changes.
        auto a = make(Start::chord), b = make(Start::chord);
        row.op(*a);
        changed += !same(*a, *b);
    }
    // Nine of the 86 rows have an empty op, so at most 77 can differ. The bound leaves room for
    // operations that find nothing to do at this cursor, such as a paste when nothing has been
    // copied.
    EXPECT_GT(changed, 55);
}

// Plain means not extended; Shift makes no difference, so Esc with Shift asks as well.
TEST(Keys, OnlyAPlainEscOrQAsksToLeave)
{
    struct Case {
        EditorKey key;
        bool shift, ask;
    };
    // ext(81) and ext(113) carry the same numbers as 'Q' and 'q', and ext(27) that of Esc. They
    // fail if the extended flag is ignored when the code is compared.
    const Case cases[] = {
        {chr(27), false, true},   {chr('q'), false, true},  {chr('Q'), false, true}, {chr(27), true, true},
        {chr('q'), true, true},   {chr('Q'), true, true},   {ext(27), false, false}, {ext(81), false, false},
        {ext(113), false, false}, {chr('x'), false, false},
    };
    for (const Case& c : cases) {
        auto ed = make(Start::chord);
        ScriptedDialogs dialogs;
        CountingActions actions;
        EXPECT_EQ(dispatch_key(*ed, c.key, c.shift, dialogs, actions), c.ask) << c.key.code << " " << c.shift;
    }
}

// Codes 59 to 68 are F1 to F10. F8 and F9 are left out because the key table already covers them
// as keys that leave the editor alone.
TEST(Keys, FunctionKeysOpenTheirDialogsAndActions)
{
    struct Case {
        EditorKey key;
        const char* asked; // first question, or empty
        int help, play, stop;
    };
    const Case cases[] = {
        {ext(59), "", 1, 0, 0},
        {ext(64), "", 0, 1, 0},
        {ext(65), "", 0, 0, 1},
        {ext(60), "name:SAVE MUSIC", 0, 0, 0},
        {ext(61), "unsaved:Load Music Anyway.", 0, 0, 0},
        {ext(62), "name:SAVE KEY", 0, 0, 0},
        {ext(63), "pick:*.key:LOAD KEY", 0, 0, 0},
        {ext(68), "unsaved:Clear Memory Anyway", 0, 0, 0},
    };
    for (const Case& c : cases) {
        auto ed = make(Start::chord);
        // Marks the score as changed, so that loading and clearing come to their "unsaved:"
        // question first.
        ed->modified = 1;
        ScriptedDialogs dialogs;
        // Every question is answered with a cancel, and there are three so that a key that asks
        // more than once still finds an answer.
        dialogs.answers = {"<cancel>", "<cancel>", "<cancel>"};
        CountingActions actions;
        dispatch_key(*ed, c.key, false, dialogs, actions);
        EXPECT_EQ(actions.help, c.help) << c.key.code;
        EXPECT_EQ(actions.play, c.play) << c.key.code;
        EXPECT_EQ(actions.stop, c.stop) << c.key.code;
        if (*c.asked) {
            // Has to be fatal, because the next line reads asked[0]. A failure here also ends the
            // test for the remaining cases.
            ASSERT_FALSE(dialogs.asked.empty()) << c.key.code;
            // rfind with position 0 can match at the front alone, so this is a starts-with test
            // and the question may go on after the expected text.
            EXPECT_EQ(dialogs.asked[0].rfind(c.asked, 0), 0u) << dialogs.asked[0];
        } else {
            EXPECT_TRUE(dialogs.asked.empty()) << c.key.code;
        }
    }
}

} // namespace

namespace {

// Extends the counters with the two calls that handle_key makes around a key: F8's toggle and the
// request to sound the changed note.
struct PreviewActions : CountingActions {
    int previews = 0, toggles = 0;
    void toggle_preview() override { ++toggles; }
    void preview_note() override { ++previews; }
};

// Ctrl+Z and Ctrl+Y through the key loop's handling, and which keys are
// heard: the ones that enter or change a note, when they change it.
TEST(HandleKey, UndoRedoAndWhatIsHeard)
{
    auto ed = std::make_unique<Editor>();
    // One history serves the whole test, since undo depends on the presses before it; the steps
    // below cannot be reordered or run alone.
    auto h = std::make_unique<EditHistory>();
    ScriptedDialogs d;
    PreviewActions a;
    // The parameter ext is the extended flag and hides the helper of that name, so keys appear as
    // bare codes: press(72, true) is Up, press('n') a letter.
    auto press = [&](uint16_t code, bool ext = false, bool shift = false) {
        return handle_key(*ed, *h, EditorKey{code, ext}, shift, d, a);
    };
    // The closing 2 alone is an empty score, so the first note lands at index 36.
    test::set_stream(*ed, {2});
    press('n');
    EXPECT_EQ(a.previews, 1) << "N inserts a note: heard";
    press(72, true); // Up
    EXPECT_EQ(a.previews, 2);
    EXPECT_EQ(ed->music[36], 62);
    press('r');
    EXPECT_EQ(a.previews, 2) << "a rest is not heard";
    press(72, true); // Up on a rest: no change, nothing heard
    EXPECT_EQ(a.previews, 2);
    press(77, true); // Right: nothing changes
    press('3'); // a chord on the rest: nothing
    EXPECT_EQ(a.previews, 2);
    press(75, true); // back on the D
    press('1');
    EXPECT_EQ(a.previews, 3) << "a chord built is heard";
    press(66, true); // F8
    EXPECT_EQ(a.toggles, 1);
    // Kept as a snapshot for the redo check, so the chord's pitches need not be spelled out here.
    const test::Bytes chord = test::stream(*ed);

    // Undoes the chord and leaves the note 62 and the rest, which is a 1 and its duration without
    // a pitch. The false result means that the key does not ask to leave.
    EXPECT_FALSE(press(kUndoCode));
    EXPECT_EQ(test::stream(*ed), test::bytes({62, 1, 8, 1, 8, 2}));
    EXPECT_EQ(ed->cursor, 36);
    // This second undo already takes back the rest, which shows that the presses between rest and
    // chord that changed no music took no undo step of their own.
    EXPECT_FALSE(press(kUndoCode, false, true)) << "with Shift too";
    EXPECT_EQ(test::stream(*ed), test::bytes({62, 1, 8, 2}));
    EXPECT_EQ(ed->cursor, 36);
    // Two redos for the two undos: the first brings back the rest, the second the chord.
    press(kRedoCode);
    press(kRedoCode);
    EXPECT_EQ(test::stream(*ed), chord);
    EXPECT_EQ(a.previews, 3) << "undo and redo are not heard";
    ed->go_start();
    press('s');
    press(72, true); // at the start position Up moves the accidental: not heard
    EXPECT_EQ(a.previews, 3);
    // The sharp added by s has reached entry 67, so both keys did change the score and the
    // unchanged count is not for want of an edit.
    EXPECT_EQ(ed->key_table[67], 1);
}

} // namespace
