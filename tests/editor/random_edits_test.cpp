// Long random sequences of editing keys, with the editor's invariants checked
// after every one.
#include <random>
#include <sstream>

#include "tests/editor/editor_fixture.h"

namespace lyrovane::test {
namespace {

// An editing key as a plain function pointer, so the lambdas below can capture nothing; the
// generator is passed in for keys that need a random argument. The name goes into the failure
// report.
struct Op {
    const char* name;
    void (*run)(Editor&, std::mt19937&);
};

// An entry listed twice, such as note and paste, is drawn twice as often. Some keys act on the key
// signature at kStartPos and on the notes elsewhere, and that choice is made here.
const Op kOps[] = {
    {"right", [](Editor& e, std::mt19937&) { e.cursor_right(); }},
    {"left", [](Editor& e, std::mt19937&) { e.cursor_left(); }},
    {"tab", [](Editor& e, std::mt19937&) { e.cursor == kStartPos ? e.key_next() : e.next_chord_pitch(); }},
    {"start", [](Editor& e, std::mt19937&) { e.go_start(); }},
    {"end", [](Editor& e, std::mt19937&) { e.go_end(); }},
    {"page forward", [](Editor& e, std::mt19937&) { e.page_forward(); }},
    {"page back", [](Editor& e, std::mt19937&) { e.page_back(); }},
    {"note", [](Editor& e, std::mt19937&) { e.insert_note(); }},
    {"note", [](Editor& e, std::mt19937&) { e.insert_note(); }},
    {"rest", [](Editor& e, std::mt19937&) { e.insert_rest(); }},
    {"mark", [](Editor& e, std::mt19937& r) { e.insert_mark(uint8_t(4 + r() % 3)); }},
    {"duplicate", [](Editor& e, std::mt19937&) { e.duplicate_element(); }},
    {"add pitch", [](Editor& e, std::mt19937&) { e.add_chord_pitch(); }},
    {"chord", [](Editor& e, std::mt19937& r) { e.build_chord(int(r() % 9)); }},
    {"del", [](Editor& e, std::mt19937&) { e.cursor == kStartPos ? e.key_remove() : void(e.remove_at_cursor()); }},
    {"ctrl del", [](Editor& e, std::mt19937&) { e.delete_chord(); }},
    {"semitone", [](Editor& e, std::mt19937& r) { e.pitch_semitone(r() % 2 ? 1 : -1); }},
    {"octave", [](Editor& e, std::mt19937& r) { e.pitch_octave(r() % 2 ? 1 : -1); }},
    {"step",
     [](Editor& e, std::mt19937& r) {
         const int dir = r() % 2 ? 1 : -1;
         if (e.cursor == kStartPos)
             dir > 0 ? e.key_move_up() : e.key_move_down();
         else
             e.pitch_step(dir);
     }},
    {"chord semitone", [](Editor& e, std::mt19937& r) { e.chord_semitone(r() % 2 ? 1 : -1); }},
    {"chord octave", [](Editor& e, std::mt19937& r) { e.chord_octave(r() % 2 ? 1 : -1); }},
    {"chord step", [](Editor& e, std::mt19937& r) { e.chord_step(r() % 2 ? 1 : -1); }},
    {"longer", [](Editor& e, std::mt19937&) { e.duration_longer(); }},
    {"shorter", [](Editor& e, std::mt19937&) { e.duration_shorter(); }},
    {"dot", [](Editor& e, std::mt19937&) { e.toggle_dot(); }},
    {"select right", [](Editor& e, std::mt19937&) { e.select_right(); }},
    {"select left", [](Editor& e, std::mt19937&) { e.select_left(); }},
    {"select forward", [](Editor& e, std::mt19937& r) { e.select_forward(r() % 2 == 0); }},
    {"select back", [](Editor& e, std::mt19937& r) { e.select_back(r() % 2 == 0); }},
    {"transpose",
     [](Editor& e, std::mt19937& r) {
         const int by[] = {12, -12, 2, -2, 1, -1};
         e.transpose_selection(by[r() % 6]);
     }},
    {"cut", [](Editor& e, std::mt19937&) { e.cut_selection(); }},
    {"paste", [](Editor& e, std::mt19937&) { e.paste_clipboard(); }},
    {"paste", [](Editor& e, std::mt19937&) { e.paste_clipboard(); }},
    {"sharp or flat",
     [](Editor& e, std::mt19937& r) {
         const bool sharp = r() % 2;
         e.set_accidental_mode(sharp ? 1 : 255);
         if (e.cursor == kStartPos)
             e.key_add(sharp ? 1 : -1);
     }},
    {"compile", [](Editor& e, std::mt19937&) { e.compile_score(); }},
};

// The element starts of a well-formed stream, and what is wrong otherwise.
std::string check_stream(const Editor& ed, std::vector<uint8_t>& kind)
{
    // kind: 0 nothing, 1 element start, 2 pitch inside a chord, 3 end marker
    kind.assign(kMusicSize, 0);
    // The walk goes from element to element and fills kind on the way. For a chord 60 64 1 8 at
    // 36, kind[36] becomes 1 and kind[37] becomes 2, while the chord end and the duration stay 0
    // because no position may rest there.
    uint32_t p = kStreamStart;
    while (true) {
        if (p > kLastEnd)
            return "no end marker at 39998 or below";
        const uint8_t b = ed.music[p];
        if (b == STREAM_END) {
            kind[p] = 3;
            return "";
        }
        kind[p] = 1;
        // A rest is a chord without pitches, so it starts at CHORD_END itself and q stays at p.
        if (is_pitch(b) || b == CHORD_END) {
            uint32_t q = p;
            while (q < kMusicSize && is_pitch(ed.music[q])) {
                if (q > p)
                    kind[q] = 2;
                ++q;
            }
            // q may be 39997 at most, which leaves the duration at 39998 and p at 39999; the test
            // at the top of the loop then reports the absent end marker without reading on.
            if (q >= kLastEnd || ed.music[q] != CHORD_END)
                return "a chord without CHORD_END at " + std::to_string(p);
            p = q + 2;
        } else if (b == BAR_LINE || b == REPEAT_END || b == REPEAT_START) {
            ++p;
        } else {
            return "code " + std::to_string(b) + " at " + std::to_string(p);
        }
    }
}

std::string check_compiled(const Editor& ed)
{
    if (ed.compiled_end == 0)
        return ""; // nothing compiled yet
    if (ed.compiled_end > kMaxSongBuffer || ed.compiled_end < 36)
        return "compiled end past the song buffer";
    uint32_t p = 36;
    while (p < ed.compiled_end) {
        while (p < ed.compiled_end && is_pitch(ed.compiled[p]))
            ++p;
        // Only chords and rests may stand in a compiled track, since repeats are already played
        // out and bar lines dropped. A chord end in the last byte fails too, as its duration would
        // lie at compiled_end, where the end marker belongs.
        if (p + 2 > ed.compiled_end || ed.compiled[p] != CHORD_END)
            return "a compiled chord without CHORD_END";
        p += 2;
    }
    return ed.compiled[ed.compiled_end] == STREAM_END && p == ed.compiled_end ? "" : "compiled stream badly closed";
}

std::string check(const Editor& ed)
{
    std::vector<uint8_t> kind;
    // The stream comes first: the position checks look up kind, which is complete only if the walk
    // reached the end marker.
    const std::string s = check_stream(ed, kind);
    if (!s.empty())
        return s;
    // The cursor may stand on a later pitch of a chord, since single pitches are edited, but the
    // view below must start with a whole element.
    if (ed.cursor != kStartPos && kind[ed.cursor] != 1 && kind[ed.cursor] != 2)
        return "cursor off the elements: " + std::to_string(ed.cursor);
    if (ed.view_start != kStartPos && kind[ed.view_start] != 1)
        return "view off the elements: " + std::to_string(ed.view_start);
    if (ed.has_selection()) {
        if (ed.sel_start < kStreamStart || ed.sel_start > ed.sel_end)
            return "selection bounds out of order";
        // sel_end is exclusive, so it may stand on the end marker when the last element is
        // selected; sel_start may not.
        if (kind[ed.sel_start] != 1 || (kind[ed.sel_end] != 1 && kind[ed.sel_end] != 3))
            return "selection off the element starts: " + std::to_string(ed.sel_start) + ", "
                + std::to_string(ed.sel_end);
    }
    // The clipboard holds whole elements.
    uint32_t c = 0;
    // The clipboard has no end marker and is bounded by its length alone. A byte that does not
    // open a chord counts as a one-byte element.
    while (c < ed.clipboard_len) {
        if (is_pitch(ed.clipboard[c]) || ed.clipboard[c] == CHORD_END) {
            while (c < ed.clipboard_len && is_pitch(ed.clipboard[c]))
                ++c;
            if (c + 2 > ed.clipboard_len || ed.clipboard[c] != CHORD_END)
                return "clipboard cuts a chord";
            c += 2;
        } else {
            ++c;
        }
    }
    // 0 means that no slot is selected. The entry itself may be negative, since a flat is -1, so
    // it is compared with 0 only.
    if (ed.selected_key != 0 && (ed.selected_key < 65 || ed.selected_key > 76 || ed.key_table[ed.selected_key] == 0))
        return "selected key accidental not set";
    return check_compiled(ed);
}

struct Guarded {
    Editor ed;
    uint8_t guard[4096];
};

void run(uint32_t seed, int steps, uint32_t fill)
{
    auto g = std::make_unique<Guarded>();
    std::memset(g->guard, 0x5A, sizeof g->guard);
    Editor& ed = g->ed;
    if (fill)
        fill_notes(ed, fill);
    // The standard fixes the output of mt19937 for a seed, and the keys reduce it with % rather
    // than a distribution, whose results may differ between libraries. A reported seed therefore
    // replays the same keys everywhere.
    std::mt19937 rng(seed);
    std::vector<const char*> history;
    for (int i = 0; i < steps; ++i) {
        const Op& op = kOps[rng() % (sizeof kOps / sizeof kOps[0])];
        history.push_back(op.name);
        op.run(ed, rng);
        // This has to come before check(), because a deletion can leave the view on the end marker
        // and it is update_screen_state() that moves it back onto an element.
        ed.update_screen_state(); // what the main loop does after each key
        const std::string problem = check(ed);
        if (!problem.empty()) {
            std::ostringstream last;
            // The length is compared first, because size() - 12 would wrap around with fewer than
            // 12 keys.
            for (size_t k = history.size() > 12 ? history.size() - 12 : 0; k < history.size(); ++k)
                last << history[k] << "; ";
            // FAIL() returns from run() only, so the caller goes on with the next seed.
            FAIL() << "seed " << seed << ", step " << i << ": " << problem << "\nlast keys: " << last.str();
        }
    }
    // The random keys may have ended without a compile after the last edit, so one more covers the
    // final score before the guard is read.
    ed.compile_score();
    EXPECT_EQ(check_compiled(ed), "");
    for (uint8_t b : g->guard)
        ASSERT_EQ(b, 0x5A) << "written past the compiled track";
}

TEST(RandomEdits, FromTheStartScore)
{
    for (uint32_t seed : {1u, 2u, 3u, 4u})
        run(seed, 4000, 0);
}

TEST(RandomEdits, OnANearlyFullScore)
{
    // 13320 notes: the end marker at 39996, two bytes from the limit.
    for (uint32_t seed : {11u, 12u})
        run(seed, 800, 13320);
}

} // namespace
} // namespace lyrovane::test

namespace lyrovane::test {
namespace {

class RandomRoundTrip : public InScratchDir {};

// Whatever the keys made, a saved score loads back as the same buffer, key
// table and (lowest) key accidental, and saves again as the same files.
TEST_F(RandomRoundTrip, SavedScoresLoadBackByteForByte)
{
    for (uint32_t seed : {21u, 22u, 23u, 24u, 25u}) {
        auto ed = make_editor();
        std::mt19937 rng(seed);
        for (int i = 0; i < 600; ++i) {
            kOps[rng() % (sizeof kOps / sizeof kOps[0])].run(*ed, rng);
            ed->update_screen_state();
        }
        // Each seed has names of its own, so no save meets an existing file and the name is the
        // one question to answer.
        const std::string first = "a" + std::to_string(seed), second = "b" + std::to_string(seed);
        ScriptedDialogs d;
        d.answers = {first};
        ed->save_music(d);
        auto back = make_editor();
        // The first answer goes to the file picker and the second waits for the save further down.
        // The fresh editor has no unsaved changes, so the load asks nothing else.
        d.answers = {first, second};
        back->load_music(d);
        const uint16_t end = ed->stream_end();
        ASSERT_EQ(back->stream_end(), end) << "seed " << seed;
        // The comparison stops after the end marker, since what lies behind it in the buffer is
        // left over from editing and is not saved.
        EXPECT_EQ(std::memcmp(back->music, ed->music, end + 1u), 0) << "seed " << seed;
        EXPECT_EQ(std::memcmp(back->key_table, ed->key_table, sizeof ed->key_table), 0) << "seed " << seed;
        // The file does not say which slot was selected and a load picks the lowest, so the edited
        // score has to do the same before the two can agree.
        ed->select_lowest_key();
        EXPECT_EQ(back->selected_key, ed->selected_key) << "seed " << seed;
        back->save_music(d);
        EXPECT_EQ(read(second + ".lvx"), read(first + ".lvx")) << "seed " << seed;
        EXPECT_EQ(read(second + ".mus"), read(first + ".mus")) << "seed " << seed;
        // 256 bytes of key table, 36 of track table and at least the end marker make 293.
        EXPECT_GE(read(first + ".lvx").size(), 293u);
    }
}

} // namespace
} // namespace lyrovane::test

#include "editor/core/history.h"

namespace lyrovane::test {
namespace {

// What undo and redo give back: the bytes that count (track table and stream
// through the end marker), the key table and the positions.
struct State {
    Bytes music;
    Bytes keys;
    EditPositions pos;
    bool operator==(const State&) const = default;
};

State state_of(const Editor& ed)
{
    State s;
    s.music.assign(ed.music, ed.music + ed.stream_end() + 1);
    const auto* k = reinterpret_cast<const uint8_t*>(ed.key_table);
    s.keys.assign(k, k + sizeof ed.key_table);
    s.pos = EditPositions::of(ed);
    return s;
}

std::string differs(const State& want, const State& got)
{
    // Contents are compared before positions, so a difference in positions is reported only for
    // equal music and keys. An empty string means equal.
    if (want.music != got.music)
        return "music differs";
    if (want.keys != got.keys)
        return "key table differs";
    if (!(want.pos == got.pos))
        return "positions differ: cursor " + std::to_string(got.pos.cursor) + " want " + std::to_string(want.pos.cursor)
            + ", view " + std::to_string(got.pos.view_start) + " want " + std::to_string(want.pos.view_start);
    return "";
}

class UndoRedo : public InScratchDir {};

// For random keys (the editing operations above, plus clears and loads of a
// score saved on the way), undo walks back through every step's state before
// it and redo forward through every state after it, exactly.
TEST_F(UndoRedo, RandomKeysUndoAndRedoThroughEveryState)
{
    for (uint32_t seed : {31u, 32u, 33u, 34u}) {
        auto ed = make_editor();
        // 13300 notes put the end marker at 39936, which leaves room for 20 more notes of 3 bytes
        // before insertions are refused.
        if (seed == 34u)
            fill_notes(*ed, 13300); // close to the limit: refused insertions
        auto history = std::make_unique<EditHistory>();
        std::mt19937 rng(seed);
        // The state before each step is kept as well as the one after. Cursor moves make no step,
        // so the state before one step can differ in position from the state after the step before
        // it.
        std::vector<std::pair<State, State>> steps;
        ScriptedDialogs d;
        const std::string name = "snap" + std::to_string(seed);
        bool saved = false;
        for (int i = 0; i < 700; ++i) {
            const State before = state_of(*ed);
            history->before_key(*ed);
            const uint32_t pick = rng() % 40;
            if (pick == 0) {
                // The scripted answers follow the questions that will come: a clear asks only
                // about unsaved music, a save asks again only when the name is taken, and a load
                // asks about unsaved music before it opens the picker.
                d.answers = {"Y"};
                if (!ed->modified)
                    d.answers.clear();
                ed->clear_music(d);
            } else if (pick == 1) {
                d.answers = {name};
                if (saved)
                    d.answers.push_back("Y");
                ed->save_music(d);
                saved = true;
            } else if (pick == 2 && saved) {
                d.answers = {name};
                if (ed->modified)
                    d.answers.push_front("Y");
                ed->load_music(d);
            } else {
                kOps[rng() % (sizeof kOps / sizeof kOps[0])].run(*ed, rng);
            }
            const bool step = history->after_key(*ed);
            // The state is taken after the view has settled, and undo and redo below are followed
            // by the same call, so the positions compared have gone through the same adjustment.
            ed->update_screen_state();
            const State after = state_of(*ed);
            if (step)
                steps.emplace_back(before, after);
            else
                ASSERT_TRUE(after.music == before.music && after.keys == before.keys)
                    << "seed " << seed << ": a key that changed the music made no step";
        }
        ASSERT_EQ(history->undo_steps(), steps.size()) << "seed " << seed;
        for (size_t k = steps.size(); k-- > 0;) {
            ASSERT_TRUE(history->undo(*ed));
            ed->update_screen_state(); // as the main loop does after each key
            ASSERT_EQ(differs(steps[k].first, state_of(*ed)), "") << "seed " << seed << ", undo of step " << k;
        }
        EXPECT_FALSE(history->undo(*ed)) << "nothing before the first step";
        for (size_t k = 0; k < steps.size(); ++k) {
            ASSERT_TRUE(history->redo(*ed));
            ed->update_screen_state();
            ASSERT_EQ(differs(steps[k].second, state_of(*ed)), "") << "seed " << seed << ", redo of step " << k;
        }
        EXPECT_FALSE(history->redo(*ed));
    }
}

TEST(UndoHistory, AKeyThatChangesNothingMakesNoStepAndANewChangeDropsTheRedo)
{
    auto ed = make_editor();
    auto h = std::make_unique<EditHistory>();
    auto key = [&](auto op) {
        h->before_key(*ed);
        op();
        return h->after_key(*ed);
    };
    EXPECT_FALSE(key([&] { ed->pitch_semitone(1); })) << "at the start position: nothing";
    EXPECT_FALSE(key([&] { ed->cursor_right(); })) << "a move changes no music";
    EXPECT_TRUE(key([&] { ed->insert_note(); }));
    EXPECT_TRUE(key([&] { ed->insert_rest(); }));
    EXPECT_TRUE(h->undo(*ed));
    EXPECT_EQ(h->redo_steps(), 1u);
    EXPECT_TRUE(key([&] { ed->insert_mark(BAR_LINE); }));
    EXPECT_EQ(h->redo_steps(), 0u) << "a new change drops what could be redone";
    EXPECT_FALSE(h->redo(*ed));
    EXPECT_EQ(stream(*ed), bytes({60, 1, 8, 60, 1, 8, 4, 2}));
    // The key table is music too: a sharp at the start position is a step.
    ed->go_start();
    // Both calls run within one key, so they make one step and a single undo takes the accidental
    // back.
    EXPECT_TRUE(key([&] { ed->set_accidental_mode(1), ed->key_add(1); }));
    EXPECT_TRUE(h->undo(*ed));
    EXPECT_EQ(ed->key_table[65], 0);
    EXPECT_EQ(ed->selected_key, 0);
}

TEST(UndoHistory, TheModifiedFlagIsClearExactlyAtTheSavedState)
{
    auto ed = make_editor();
    auto h = std::make_unique<EditHistory>();
    auto key = [&](auto op) {
        h->before_key(*ed);
        op();
        h->after_key(*ed);
    };
    key([&] { ed->insert_note(); });
    key([&] { ed->insert_note(); });
    EXPECT_EQ(ed->modified, 1);
    // The history sees the flag cleared by a key that left the music alone and from then on takes
    // this state, two inserted notes, as the saved one.
    key([&] { ed->modified = 0; }); // a save: no change to the music
    key([&] { ed->insert_rest(); });
    EXPECT_EQ(ed->modified, 1);
    h->undo(*ed);
    EXPECT_EQ(ed->modified, 0) << "back at the saved state";
    h->undo(*ed);
    EXPECT_EQ(ed->modified, 1);
    h->redo(*ed);
    EXPECT_EQ(ed->modified, 0);
    h->redo(*ed);
    EXPECT_EQ(ed->modified, 1);
    // Undone past the save and changed: the saved state cannot come back.
    h->undo(*ed);
    h->undo(*ed);
    // The saved state lay one redo ahead. The bar line drops that redo, so the undo that follows
    // reaches one inserted note, which was never saved.
    key([&] { ed->insert_mark(BAR_LINE); });
    h->undo(*ed);
    EXPECT_EQ(ed->modified, 1);
    // A clear leaves clean music; undoing it brings the old music back as
    // modified.
    key([&] { ed->reset_score(); });
    EXPECT_EQ(ed->modified, 0);
    h->undo(*ed);
    EXPECT_EQ(ed->modified, 1);
    EXPECT_EQ(stream(*ed), bytes({60, 1, 8, 60, 1, 8, 2}));
}

// A load is undone with the name it replaced: the music given back is saved
// (and its recovery copy kept) under its own name, not the loaded file's.
TEST_F(UndoRedo, UndoingALoadGivesBackTheNameWithTheMusic)
{
    auto ed = make_editor();
    ScriptedDialogs d;
    std::vector<Bytes> saved;
    for (const char* name : {"first", "second"}) {
        ed->insert_note();
        d.answers = {name};
        ed->save_music(d);
        saved.push_back(stream(*ed));
    }
    auto h = std::make_unique<EditHistory>();
    h->clear(true);
    auto load = [&](const char* name) {
        h->before_key(*ed);
        d.answers = {name};
        ed->load_music(d);
        return h->after_key(*ed);
    };
    ASSERT_TRUE(load("first"));
    ASSERT_STREQ(ed->score_name, "first");
    ASSERT_TRUE(load("second"));
    ASSERT_STREQ(ed->score_name, "second");
    ASSERT_TRUE(h->undo(*ed));
    EXPECT_STREQ(ed->score_name, "first");
    EXPECT_EQ(stream(*ed), saved[0]);
    ASSERT_TRUE(h->undo(*ed));
    EXPECT_STREQ(ed->score_name, "second") << "the name the score had before the first load";
    ASSERT_TRUE(h->redo(*ed));
    ASSERT_TRUE(h->redo(*ed));
    EXPECT_STREQ(ed->score_name, "second");
    EXPECT_EQ(stream(*ed), saved[1]);
}

// A step keeps what changed: a note inserted at the start of a full score
// costs a few bytes, not a copy of the score; the oldest steps go past 1000.
TEST(UndoHistory, StepsCostWhatTheyChangedAndTheOldestGo)
{
    auto ed = make_editor();
    fill_notes(*ed, 10000);
    auto h = std::make_unique<EditHistory>();
    for (int i = 0; i < 1200; ++i) {
        h->before_key(*ed);
        // An insertion and the removal of the same note take turns, so each key changes the music
        // while the score keeps its size.
        if (i % 2)
            ed->remove_at_cursor();
        else
            ed->insert_note();
        ASSERT_TRUE(h->after_key(*ed));
    }
    EXPECT_EQ(h->undo_steps(), EditHistory::kMaxSteps);
    // This allows 8000 bytes for 1000 steps, while one copy of the 10000 notes would take over
    // 30000.
    EXPECT_LE(h->bytes_held(), size_t(EditHistory::kMaxSteps) * 8);
    int undone = 0;
    while (h->undo(*ed))
        ++undone;
    EXPECT_EQ(undone, 1000);
}

// Big steps (a whole score cleared and put back) fill the 16 MB: the oldest
// go, the newest are all there and give back the right music.
TEST(UndoHistory, SixteenMegabytesAtMost)
{
    auto ed = make_editor();
    auto h = std::make_unique<EditHistory>();
    for (int i = 0; i < 600; ++i) {
        h->before_key(*ed);
        if (i % 2 == 0) {
            fill_notes(*ed, 13000);
            ed->music[kStreamStart] = uint8_t(40 + i % 50); // each fill its own
        } else {
            ed->reset_score();
        }
        ASSERT_TRUE(h->after_key(*ed));
        ASSERT_LE(h->bytes_held(), EditHistory::kMaxBytes);
    }
    // Filling adds about 39000 bytes and a reset removes as many, so both kinds of step are large.
    // 16 MB hold about 430 of them, which is why the count must lie between the two bounds.
    EXPECT_LT(h->undo_steps(), 600u);
    EXPECT_GT(h->undo_steps(), 300u); // about 39 KB a step
    const uint32_t steps = h->undo_steps();
    for (uint32_t k = 0; k < steps; ++k) {
        ASSERT_TRUE(h->undo(*ed));
        // Undoing step 599 (k = 0) leaves the state after step 598, a fill whose first pitch is 40
        // + 48 = 88. The next undo leaves the reset of step 597. With fewer than 600 steps held, i
        // does not fall below 0.
        const int i = 599 - int(k) - 1; // the state before step 599 - k
        if (i % 2 == 0)
            ASSERT_EQ(ed->music[kStreamStart], uint8_t(40 + i % 50)) << k;
        else
            ASSERT_EQ(stream(*ed), bytes({60, 1, 8, 2})) << k;
    }
}

} // namespace
} // namespace lyrovane::test
