/*
 * Tests the way a score takes from the editor to disk and back. compile_score unrolls the repeats
 * of the music buffer into a separate compiled track; save_music writes the score with its key
 * table as .lvx and the compiled track as .mus; load_music reads an .lvx and repairs a malformed
 * stream. ScriptedDialogs stands in for the user: it hands out queued answers and records the
 * questions, so answers must be queued in the order they are asked for. The last tests compare
 * compile_score with a simple reference compile on random and repeat-heavy scores.
 */
#include <filesystem>
#include <algorithm>
#include <random>

#include "tests/editor/editor_fixture.h"

namespace lyrovane::test {
namespace {

constexpr uint8_t A = 60, B = 62, C = 64;
constexpr uint8_t kStart = REPEAT_START, kEnd = REPEAT_END, kBar = BAR_LINE;

// compiled_end is the index of the end marker, so the copy takes one byte more to include it; an
// empty track gives just that marker.
Bytes compiled_stream(const Editor& ed)
{
    Bytes out(size_t(ed.compiled_end - 36 + 1), 0);
    std::memcpy(out.data(), ed.compiled + 36, out.size());
    return out;
}

// Notes given by pitch (quarters) with marks between them.
Bytes notes_and_marks(std::initializer_list<uint8_t> items)
{
    // For example {A, kEnd, B} becomes 60, 1, 8, REPEAT_END, 62, 1, 8, STREAM_END.
    Bytes out;
    for (uint8_t b : items) {
        if (is_pitch(b)) {
            out.push_back(b);
            out.push_back(CHORD_END);
            out.push_back(8);
        } else {
            out.push_back(b);
        }
    }
    out.push_back(STREAM_END);
    return out;
}

// Writes from index 36 on and leaves the header alone. The bytes must bring their own STREAM_END,
// as none is added here.
void put_stream(Editor& ed, const Bytes& s)
{
    std::memcpy(ed.music + 36, s.data(), s.size());
}

// A repeat end jumps back to just behind the latest repeat start, or to the start of the stream if
// there was none, and counts once. In "A :| B :|" the second end therefore replays from A, passing
// the first without another jump: A A B A B. In the nested case the inner start replaces the outer
// one as the target, so C's end replays only B C. Marks and stray codes do not reach the track,
// not even those between the pitches of a chord.
TEST(Compile, UnrollsRepeats)
{
    struct Case {
        const char* what;
        Bytes score, played;
    } cases[] = {
        {"A :| B", notes_and_marks({A, kEnd, B}), notes_and_marks({A, A, B})},
        {"|: A :| B", notes_and_marks({kStart, A, kEnd, B}), notes_and_marks({A, A, B})},
        {"|: A :| |: B :|", notes_and_marks({kStart, A, kEnd, kStart, B, kEnd}), notes_and_marks({A, A, B, B})},
        {"A :| B :|", notes_and_marks({A, kEnd, B, kEnd}), notes_and_marks({A, A, B, A, B})},
        {"|: A :| B :|", notes_and_marks({kStart, A, kEnd, B, kEnd}), notes_and_marks({A, A, B, A, B})},
        {"|: A |: B :| C :|", notes_and_marks({kStart, A, kStart, B, kEnd, C, kEnd}),
         notes_and_marks({A, B, B, C, B, C})},
        {"bar lines only between notes", notes_and_marks({A, kBar, B, kBar, C}), notes_and_marks({A, B, C})},
        {"no chord at all", notes_and_marks({kBar, kStart}), notes_and_marks({})},
        {"rests and chords", bytes({60, 64, 1, 4, 1, 8, kEnd, 2}), bytes({60, 64, 1, 4, 1, 8, 60, 64, 1, 4, 1, 8, 2})},
        // codes a loaded score may hold, also among a chord's pitches
        {"stray codes", bytes({0, 60, 0, 4, 200, 64, 1, 4, 3, 9, 2}), bytes({60, 64, 1, 4, 2})},
    };
    for (const Case& c : cases) {
        auto ed = make_editor();
        put_stream(*ed, c.score);
        // 0 means the whole score fitted; 1 means the track was cut short.
        EXPECT_EQ(ed->compile_score(), 0) << c.what;
        EXPECT_EQ(compiled_stream(*ed), c.played) << c.what;
        EXPECT_EQ(stream(*ed), c.score) << c.what << ": the score is as it was, no repeat left taken";
        EXPECT_EQ(ed->score_end, 36 + c.score.size() - 1) << c.what;
    }
}

TEST(Compile, TheHeaderIsFixed)
{
    auto ed = make_editor();
    // Two header bytes of the score are changed to show that the track's header does not come from
    // the score. The bytes of the expected array that are not listed are zero.
    ed->music[2] = 3;
    ed->music[4] = 99;
    ed->compile_score();
    const uint8_t header[36] = {36, 0, 14, 0, 255, 0};
    EXPECT_EQ(std::memcmp(ed->compiled, header, 36), 0);
}

TEST(Compile, CutShortAtTheSongBufferWithWholeChords)
{
    auto ed = make_editor();
    // The notes take 39000 bytes and the repeat end would double them, so the limit falls within
    // the replay.
    fill_notes(*ed, 13000);
    ed->music[36 + 39000] = REPEAT_END;
    ed->music[36 + 39001] = STREAM_END;
    EXPECT_EQ(ed->compile_score(), 1);
    EXPECT_LE(ed->compiled_end, kMaxSongBuffer);
    EXPECT_EQ((ed->compiled_end - 36) % 3, 0) << "whole notes only";
    EXPECT_EQ(ed->compiled[ed->compiled_end], STREAM_END);
    // The track must end within the last three bytes before the limit, so no note that still
    // fitted is missing.
    EXPECT_GT(ed->compiled_end, kMaxSongBuffer - 3);
    // The compile stops before the replay is through, and the repeat end must still be back in the
    // score.
    EXPECT_EQ(ed->music[36 + 39000], REPEAT_END);
}

TEST(Compile, AChordLongerThanTheMarginIsDroppedWithoutWritingPastTheBuffer)
{
    // The compiled track buffer is the editor's last member; a guard behind it
    // shows any write past its end.
    struct Guarded {
        // The guard has to be declared after ed, since members are laid out in declaration order.
        // An unchecked copy would end just below byte 75000, less than 20000 bytes beyond a buffer
        // that holds index 59996.
        Editor ed;
        uint8_t guard[20000];
    };
    auto g = std::make_unique<Guarded>();
    std::memset(g->guard, 0xA5, sizeof g->guard);
    Editor& ed = g->ed;
    // 7493 notes, a chord of 15000 pitches, a repeat end: the second copy of
    // the chord starts at 59996 and would end near 75000.
    fill_notes(ed, 7493);
    // The first pass writes 22479 bytes of notes up to 22515 and the chord's 15002 up to 37517.
    // The replayed notes then end at 37517 + 22479 = 59996.
    uint32_t p = 36 + 7493 * 3;
    for (int i = 0; i < 15000; ++i)
        ed.music[p++] = uint8_t(40 + i % 40);
    ed.music[p++] = CHORD_END;
    ed.music[p++] = 8;
    ed.music[p++] = REPEAT_END;
    ed.music[p] = STREAM_END;
    EXPECT_EQ(ed.compile_score(), 1);
    // The cut falls in front of the chord, not within it, so the end marker stands where the
    // second copy would have begun.
    EXPECT_EQ(ed.compiled_end, 59996);
    EXPECT_EQ(ed.compiled[59996], STREAM_END);
    for (uint8_t b : g->guard)
        ASSERT_EQ(b, 0xA5);
}

// These tests use bare file names and some empty the working directory, so they must run in a
// directory of their own.
class ScoreFiles : public InScratchDir {};

TEST_F(ScoreFiles, TheStartScore)
{
    auto ed = make_editor();
    ed->modified = 1;
    ScriptedDialogs d;
    d.answers = {"start"};
    ed->save_music(d);
    const Bytes lvx = read("start.lvx"), mus = read("start.mus");
    // 256 bytes of key table, 36 of header and 4 of stream; the .mus has no key table, hence 40.
    ASSERT_EQ(lvx.size(), 296u);
    ASSERT_EQ(mus.size(), 40u);
    Bytes expected_mus(40, 0);
    const uint8_t head[] = {36, 0, 14, 0, 255, 0};
    std::memcpy(expected_mus.data(), head, 6);
    const uint8_t note[] = {60, 1, 8, 2};
    std::memcpy(expected_mus.data() + 36, note, 4);
    EXPECT_EQ(mus, expected_mus);
    // With no marks to unroll, the score part of the .lvx equals the .mus, and the zeros in front
    // are an empty key signature.
    Bytes expected_lvx(296, 0);
    std::memcpy(expected_lvx.data() + 256, expected_mus.data(), 40);
    EXPECT_EQ(lvx, expected_lvx);
    EXPECT_EQ(ed->modified, 0);
    EXPECT_EQ(d.asked, std::vector<std::string>{"name:SAVE MUSIC"});
}

TEST_F(ScoreFiles, BarLinesStayInTheScoreFile)
{
    auto ed = make_editor();
    const Bytes score = notes_and_marks({A, kBar, B, kStart, C, kEnd});
    put_stream(*ed, score);
    ScriptedDialogs d;
    d.answers = {"bars"};
    ed->save_music(d);
    const Bytes lvx = read("bars.lvx"), mus = read("bars.mus");
    ASSERT_EQ(lvx.size(), 256 + 36 + score.size());
    // The stream begins at 292 in the .lvx, behind 256 bytes of key table and 36 of header, but at
    // 36 in the .mus.
    EXPECT_TRUE(std::equal(score.begin(), score.end(), lvx.begin() + 292));
    const Bytes played = notes_and_marks({A, B, C, C});
    ASSERT_EQ(mus.size(), 36 + played.size());
    EXPECT_TRUE(std::equal(played.begin(), played.end(), mus.begin() + 36));
}

TEST_F(ScoreFiles, NamesAreFilteredAndExistingFilesAsked)
{
    struct Case {
        const char* what;
        const char* existing; // a file there before, or ""
        std::deque<std::string> answers;
        const char* saved_as; // base name written, or "" for none
        // The name prompt counts as one; the overwrite question makes it two and comes if either
        // of the two files exists.
        size_t questions;
    } cases[] = {
        {"full stop dropped", "", {"my.song"}, "mysong", 1},
        {"only the .mus exists", "tune.mus", {"tune", "Y"}, "tune", 2},
        {"only the .lvx exists, no", "tune.lvx", {"tune", "N"}, "", 2},
        {"other case", "TUNE.LVX", {"tune", "Y"}, "", 2},
        {"cancelled", "", {"<cancel>"}, "", 1},
        {"all filtered", "", {" :*?/\\"}, "", 1},
        {"empty", "", {""}, "", 1},
        {"only dots", "", {"..."}, "", 1},
    };
    for (const Case& c : cases) {
        std::system("rm -f ./* ./.??* ./.lvx ./.mus");
        if (*c.existing)
            write(c.existing, bytes({1, 2, 3}));
        auto ed = make_editor();
        ed->modified = 1;
        ScriptedDialogs d;
        d.answers = c.answers;
        ed->save_music(d);
        EXPECT_EQ(d.asked.size(), c.questions) << c.what;
        // The two cases with two questions and no saved_as are not checked for modified here: one
        // is refused, while the other does save, into the file of the other case, and is followed
        // up after the loop.
        if (*c.saved_as) {
            EXPECT_EQ(read(std::string(c.saved_as) + ".lvx").size(), 296u) << c.what;
            EXPECT_EQ(read(std::string(c.saved_as) + ".mus").size(), 40u) << c.what;
            EXPECT_EQ(ed->modified, 0) << c.what;
        } else if (c.questions == 1) {
            EXPECT_EQ(ed->modified, 1) << c.what << ": nothing saved";
        }
        // A name that filters to nothing saves neither ".mus" nor ".lvx".
        EXPECT_FALSE(std::filesystem::exists(".lvx")) << c.what;
        EXPECT_FALSE(std::filesystem::exists(".mus")) << c.what;
    }
    // Another case: the existing TUNE.LVX was replaced, no tune.lvx made.
    std::system("rm -f ./* ./.??* ./.lvx ./.mus");
    write("TUNE.LVX", bytes({1, 2, 3}));
    auto ed = make_editor();
    ScriptedDialogs d;
    d.answers = {"tune", "Y"};
    ed->save_music(d);
    EXPECT_EQ(read("TUNE.LVX").size(), 296u);
    EXPECT_FALSE(exists("tune.lvx"));
}

TEST_F(ScoreFiles, AFailedSaveLeavesTheOldFilesWhole)
{
    // The .lvx name is taken by a directory: the save stops before either
    // file is touched (the old .mus is not emptied) and the score stays
    // unsaved.
    write("song.mus", bytes({9, 9, 9}));
    ASSERT_EQ(::mkdir("song.lvx", 0755), 0);
    auto ed = make_editor();
    ed->modified = 1;
    ScriptedDialogs d;
    d.answers = {"song", "Y"};
    ed->save_music(d);
    EXPECT_EQ(read("song.mus"), bytes({9, 9, 9}));
    EXPECT_EQ(ed->modified, 1);
    ::rmdir("song.lvx");
    // With the directory gone, the same answers save both files, so the failed attempt left
    // nothing behind that blocks a later one.
    d.answers = {"song", "Y"};
    ed->save_music(d);
    EXPECT_EQ(read("song.mus").size(), 40u);
    EXPECT_EQ(ed->modified, 0);
}

// A FIFO of a score's name is no file: the check whether the name is taken
// does not wait on it (the alarm ends the test if it does), the writer does
// not replace it, the screen is told why, and the score stays unsaved so it
// can go elsewhere.
TEST_F(ScoreFiles, AFifoOfTheNameNeitherHangsNorLosesTheScore)
{
    for (const char* taken : {"song.mus", "song.lvx", "song.key"}) {
        std::system("rm -f ./*");
        ASSERT_EQ(::mkfifo(taken, 0644), 0);
        auto ed = make_editor();
        fill_notes(*ed, 3);
        ed->modified = 1;
        ScriptedDialogs d;
        d.answers = {"song"};
        ::alarm(10);
        // The key signature goes through a save of its own, which has to treat a FIFO in the same
        // way.
        if (std::string(taken) == "song.key")
            ed->save_key(d);
        else
            ed->save_music(d);
        ::alarm(0);
        EXPECT_EQ(d.asked.size(), 1u) << taken << ": a FIFO is no file of that name to overwrite";
        EXPECT_EQ(d.failures, std::vector<std::string>{std::string(taken) + ": not a regular file"})
            << "the screen says so too";
        EXPECT_EQ(ed->modified, 1) << taken;
        struct stat st;
        // lstat and S_ISFIFO look at the directory entry itself without opening it; opening a FIFO
        // could block.
        ASSERT_EQ(::lstat(taken, &st), 0) << taken;
        EXPECT_TRUE(S_ISFIFO(st.st_mode)) << taken << " was replaced";
        if (std::string(taken) == "song.lvx") {
            EXPECT_FALSE(exists("song.mus")) << "neither file of a failed save is made";
        }
    }
}

// A score saved under the name of a link goes to the file it names.
TEST_F(ScoreFiles, ASaveWritesThroughSymbolicLinks)
{
    ASSERT_EQ(::mkdir("real", 0755), 0);
    write("real/song.lvx", bytes({1}));
    write("real/song.mus", bytes({1}));
    ASSERT_EQ(::symlink("real/song.lvx", "song.lvx"), 0);
    ASSERT_EQ(::symlink("real/song.mus", "song.mus"), 0);
    auto ed = make_editor();
    ed->modified = 1;
    ScriptedDialogs d;
    d.answers = {"song", "Y"};
    ed->save_music(d);
    EXPECT_EQ(ed->modified, 0);
    for (const char* name : {"song.lvx", "song.mus"}) {
        struct stat st;
        // lstat reports the link itself, where stat would follow it and hide that it had been
        // replaced.
        ASSERT_EQ(::lstat(name, &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << name << " was replaced by a plain file";
    }
    // The targets held one byte each, so the full sizes show that the new contents went through
    // the links.
    EXPECT_EQ(read("real/song.lvx").size(), 296u);
    EXPECT_EQ(read("real/song.mus").size(), 40u);
}

TEST_F(ScoreFiles, LoadAsksAboutUnsavedMusic)
{
    auto saved = make_editor();
    ScriptedDialogs d;
    d.answers = {"one"};
    saved->save_music(d);

    auto ed = make_editor();
    fill_notes(*ed, 4);
    ed->modified = 1;
    // The dialogs object also served the first save, so its record is emptied before the questions
    // of the load are compared.
    d.asked.clear();
    d.answers = {"N"};
    ed->load_music(d);
    EXPECT_EQ(d.asked, std::vector<std::string>{"unsaved:Load Music Anyway."});
    // Four notes of three bytes and the end marker: the refused load left the old score in place.
    EXPECT_EQ(stream(*ed).size(), 13u);
    EXPECT_EQ(ed->modified, 1);
    d.answers = {"Y", "one"};
    ed->load_music(d);
    EXPECT_EQ(stream(*ed), bytes({60, 1, 8, 2}));
    EXPECT_EQ(ed->modified, 0);
    EXPECT_EQ(d.asked.back(), "pick:*.lvx:LOAD MUSIC");
    // Without unsaved changes nothing is asked before the picker; a missing
    // file changes nothing.
    fill_notes(*ed, 2);
    d.asked.clear();
    d.answers = {"gone"};
    ed->load_music(d);
    EXPECT_EQ(d.asked, std::vector<std::string>{"pick:*.lvx:LOAD MUSIC"});
    EXPECT_EQ(stream(*ed).size(), 7u);
}

// The picker hands back a file's whole name as the directory holds it: the
// load opens exactly that file, however long, whatever characters it has.
TEST_F(ScoreFiles, APickedNameOpensTheFileItNames)
{
    // Builds a whole score file in memory: a zeroed key table, a header whose remaining bytes are
    // zero, and one note whose pitch tells the files apart.
    auto one_note = [](uint8_t pitch) {
        Bytes f(256, 0);
        const Bytes table = {36, 0, 14, 0, 255, 0};
        f.insert(f.end(), table.begin(), table.end());
        f.resize(256 + 36, 0);
        for (uint8_t b : {pitch, uint8_t(1), uint8_t(8), uint8_t(2)})
            f.push_back(b);
        return f;
    };
    // The first two names agree in their first eight characters, so a shortened name would open
    // the wrong file, and the pitch would show it. The others bring a longer name, a space and a
    // two-byte UTF-8 character.
    const struct {
        const char* stem;
        uint8_t pitch;
    } files[] = {{"songbook", 61},      {"songbook1", 62}, {"highpitch", 63},
                 {"longname12345", 64}, {"my song", 65},   {"caf\xc3\xa9", 66}};
    for (const auto& f : files)
        write(std::string(f.stem) + ".lvx", one_note(f.pitch));
    for (const auto& f : files) {
        auto ed = make_editor();
        ScriptedDialogs d;
        d.answers = {f.stem};
        ed->load_music(d);
        EXPECT_EQ(stream(*ed), bytes({f.pitch, 1, 8, 2})) << f.stem;
        EXPECT_STREQ(ed->score_name, f.stem) << "the score's name is the file's";
    }
}

// Typed names arrive in UTF-8 and are the files' names on disk; the name
// saved under is the score's name, until a clear.
TEST_F(ScoreFiles, TheScoreKeepsTheNameItWasSavedUnder)
{
    auto ed = make_editor();
    EXPECT_STREQ(ed->score_name, "");
    ScriptedDialogs d;
    d.answers = {"caf\xc3\xa9 1"};
    ed->save_music(d);
    // The typed space is filtered out of the file name. The literal is split because a hex escape
    // takes all hex digits that follow, so the 1 would otherwise become part of the escape.
    EXPECT_EQ(read("caf\xc3\xa9"
                   "1.lvx")
                  .size(),
              296u);
    EXPECT_STREQ(ed->score_name,
                 "caf\xc3\xa9"
                 "1");
    d.answers = {"<cancel>"};
    ed->save_music(d);
    EXPECT_STREQ(ed->score_name,
                 "caf\xc3\xa9"
                 "1")
        << "a cancelled save keeps it";
    ed->clear_music(d);
    EXPECT_STREQ(ed->score_name, "") << "a cleared score has none";
}

TEST_F(ScoreFiles, SavedAndLoadedAgainIsTheSameState)
{
    auto ed = make_editor();
    // An edited score: notes, a chord, marks, a rest, dots, a key signature.
    ed->music[7] = 3; // a header byte of our own, copied through
    // The different intervals mix the elements in changing neighbourhoods. The chord rows used are
    // 0, 5, 1, 6, 2, 7, 3 and 8, from i = 0, 5, 10 and so on up to 35.
    for (int i = 0; i < 40; ++i) {
        ed->insert_note();
        ed->pitch_step(1);
        if (i % 5 == 0)
            ed->build_chord(i % 9);
        if (i % 7 == 0)
            ed->insert_mark(BAR_LINE);
        if (i % 11 == 0)
            ed->insert_rest();
        if (i % 3 == 0)
            ed->toggle_dot();
    }
    ed->insert_mark(REPEAT_END);
    ed->key_add(1);
    ed->key_add(-1);
    ed->key_add(1);
    // A load selects the lowest slot of the signature, so the selection has to stand there before
    // the save for the two editors to agree.
    ed->key_next(); // selects 65, the lowest
    ASSERT_EQ(ed->selected_key, 65);
    // A value other than the 1 expected after the load, to show that the mode does not travel with
    // the file.
    ed->accidental_mode = 255;
    ScriptedDialogs d;
    d.answers = {"round"};
    ed->save_music(d);
    const Bytes lvx = read("round.lvx"), mus = read("round.mus");

    auto back = make_editor();
    d.answers = {"round"};
    back->load_music(d);
    const uint16_t end = ed->stream_end();
    EXPECT_EQ(back->stream_end(), end);
    // Compares from byte 0 up to and including the end marker, so the changed header byte 7 is
    // covered too.
    EXPECT_EQ(std::memcmp(back->music, ed->music, end + 1), 0) << "header and stream";
    EXPECT_EQ(std::memcmp(back->key_table, ed->key_table, sizeof ed->key_table), 0) << "all 256 entries";
    EXPECT_EQ(back->selected_key, ed->selected_key);
    EXPECT_EQ(back->accidental_mode, 1) << "not in the file";
    EXPECT_EQ(back->modified, 0);
    EXPECT_EQ(back->cursor, 35);

    d.answers = {"again"};
    // Saving the loaded score again must give the same bytes, so a round trip neither loses nor
    // adds anything.
    back->save_music(d);
    EXPECT_EQ(read("again.lvx"), lvx);
    EXPECT_EQ(read("again.mus"), mus);
}

TEST_F(ScoreFiles, LoadingRestoresTheKeySignatureAndSelectsItsLowestSlot)
{
    auto ed = make_editor();
    ed->key_add(-1);
    ed->key_add(-1);
    ed->key_move_up(); // 65 and 69 set, 69 selected
    ScriptedDialogs d;
    d.answers = {"keyed"};
    ed->save_music(d);
    auto back = make_editor();
    // The editor gets a signature of its own, whose slot 67 must be back at 0 after the load. It
    // also makes the score unsaved, so the first answer below goes to that question.
    back->key_add(1);
    fill_notes(*back, 3);
    back->cursor = 39;
    // Selection, cursor and clipboard belong to the old score, and the load has to reset all
    // three.
    back->sel_start = 36;
    back->sel_end = 39;
    back->clipboard_len = 3;
    d.answers = {"Y", "keyed"};
    back->load_music(d);
    EXPECT_EQ(back->key_table[65], -1);
    EXPECT_EQ(back->key_table[69], -1);
    EXPECT_EQ(back->key_table[67], 0);
    EXPECT_EQ(back->selected_key, 65);
    EXPECT_FALSE(back->has_selection());
    EXPECT_EQ(back->clipboard_len, 0);
    EXPECT_EQ(back->cursor, 35);
}

// A score file of the key table, the given header and stream bytes.
Bytes score_file(const Bytes& music_part)
{
    // The part starts at byte 0 of the music buffer and may be shorter than the header, which one
    // of the load cases uses.
    Bytes out(256 + music_part.size(), 0);
    std::memcpy(out.data() + 256, music_part.data(), music_part.size());
    return out;
}

Bytes with_header(const Bytes& stream_part)
{
    Bytes out(36 + stream_part.size(), 0);
    out[0] = 36;
    out[2] = 14;
    out[4] = 255;
    std::copy(stream_part.begin(), stream_part.end(), out.begin() + 36);
    return out;
}

// Gives n bar lines followed by the tail. One-byte elements allow a stream of an exact length: the
// tail begins at index 36 + n of the music buffer.
Bytes bars(size_t n, std::initializer_list<uint8_t> tail)
{
    Bytes out(n + tail.size(), BAR_LINE);
    size_t i = n;
    for (uint8_t b : tail)
        out[i++] = b;
    return out;
}

TEST_F(ScoreFiles, MalformedScoresAreRepairedOnLoad)
{
    struct Case {
        const char* what;
        Bytes music_part; // from music buffer byte 0
        // The end marker goes behind the last whole element and no later than 39998. An unfinished
        // chord is dropped from its first pitch: 64, 67 without CHORD_END at 39 puts the end at
        // 39. With 39955 bars the last chord begins at 39991 and its duration would be at 40000,
        // so the end becomes 39991. With 39950 bars the pitches start at 39986 and run on to
        // 39999, so it becomes 39986.
        uint16_t end; // where the end marker stands after the load
        Bytes stream_start;
    } cases[] = {
        {"well formed, bytes after the end", with_header(bytes({60, 1, 8, 2, 99, 99})), 39, bytes({60, 1, 8, 2})},
        {"no end marker", with_header(bytes({60, 1, 8, 62, 1, 8})), 42, bytes({60, 1, 8, 62, 1, 8, 2})},
        {"a chord without CHORD_END", with_header(bytes({60, 1, 8, 64, 67, 2})), 39, bytes({60, 1, 8, 2})},
        {"no duration byte", with_header(bytes({60, 1, 8, 64, 1})), 39, bytes({60, 1, 8, 2})},
        {"the header alone", with_header(bytes({})), 36, bytes({2})},
        {"less than the header", bytes({36, 0, 14}), 36, bytes({2})},
        {"40000 bytes, no end marker", with_header(bars(39964, {})), 39998, bytes({4, 4})},
        {"the end marker at 39999", with_header(bars(39963, {2})), 39998, bytes({4, 4})},
        {"longer than the buffer", with_header(bars(39980, {})), 39998, bytes({4, 4})},
        {"a chord whose duration lies past the buffer", with_header(bars(39955, {60, 61, 62, 63, 64, 65, 66, 67, 1})),
         39991, bytes({4, 4})},
        {"a chord running to the buffer's end",
         with_header(bars(39950, {60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60})), 39986, bytes({4, 4})},
    };
    for (const Case& c : cases) {
        write("bad.lvx", score_file(c.music_part));
        auto ed = make_editor();
        ScriptedDialogs d;
        d.answers = {"bad"};
        ed->load_music(d);
        EXPECT_EQ(ed->stream_end(), c.end) << c.what;
        EXPECT_EQ(std::memcmp(ed->music + 36, c.stream_start.data(), c.stream_start.size()), 0) << c.what;
        // Editing works up to the limit, and a compile stays in bounds.
        ed->go_end();
        ed->insert_note();
        ed->compile_score();
        EXPECT_LE(ed->stream_end(), kLastEnd) << c.what;
        EXPECT_LE(ed->compiled_end, kMaxSongBuffer) << c.what;
    }
}

TEST_F(ScoreFiles, TheHeaderIsCopiedThrough)
{
    Bytes part = with_header(bytes({60, 1, 8, 2}));
    // Values from 200 to 235 fit a byte and differ from the usual header throughout, so a replaced
    // byte would show.
    for (int i = 0; i < 36; ++i)
        part[size_t(i)] = uint8_t(200 + i);
    write("odd.lvx", score_file(part));
    auto ed = make_editor();
    ScriptedDialogs d;
    d.answers = {"odd", "copy"};
    ed->load_music(d);
    for (int i = 0; i < 36; ++i)
        EXPECT_EQ(ed->music[i], 200 + i);
    ed->insert_note(); // byte 35 (235) is no music
    EXPECT_EQ(stream(*ed), bytes({60, 1, 8, 60, 1, 8, 2}));
    ed->save_music(d);
    const Bytes copy = read("copy.lvx");
    ASSERT_GE(copy.size(), 292u);
    EXPECT_TRUE(std::equal(part.begin(), part.begin() + 36, copy.begin() + 256));
    const Bytes mus = read("copy.mus");
    ASSERT_GE(mus.size(), 36u);
    // The score's header has 202 in this place.
    EXPECT_EQ(mus[2], 14) << "the compiled track has its own header";
}

} // namespace
} // namespace lyrovane::test

namespace lyrovane::test {
namespace {

// The compile read byte by byte, jumping back at every repeat end, as a
// reference for the editor's, which copies a replay's output instead.
struct Reference {
    Bytes out;
    uint32_t end = 0;
    uint16_t cut = 0;
};

// Reads the score as a player would, with a read position, a write position and a jump target. It
// expects a stream in which each chord has its CHORD_END.
Reference reference_compile(const Editor& ed)
{
    Bytes m(kMusicSize, 0);
    // Works on a copy because taken repeat ends are marked in the stream; the editor's score stays
    // as it is.
    std::memcpy(m.data(), ed.music, kMusicSize);
    Reference ref;
    // The limit is tested only after a whole element is written, so there is room for one more,
    // which cannot be longer than the music buffer it is read from.
    ref.out = Bytes(kCompiledSize + kMusicSize, 0);
    uint32_t r = 36, w = 36, back = 36, element = 36;
    bool cut = false;
    while (m[r] != STREAM_END && !cut) {
        element = w;
        const uint8_t b = m[r];
        if (is_pitch(b) || b == CHORD_END) {
            // Codes among the pitches are skipped, and a rest leaves the loop at once. The
            // duration is taken by position, whatever its value.
            for (; m[r] != CHORD_END; ++r)
                if (is_pitch(m[r]))
                    ref.out[w++] = m[r];
            ref.out[w++] = CHORD_END;
            ref.out[w++] = m[r + 1];
            r += 2;
        } else if (b == REPEAT_END) {
            // The mark has to be set before the jump: the replay comes past this place again and
            // would otherwise jump back for ever.
            m[r] = REPEAT_TAKEN;
            r = back;
        } else if (b == REPEAT_START) {
            // The target lies behind the repeat start, so a replay does not read the mark itself
            // again.
            back = ++r;
        } else {
            ++r;
        }
        if (w > kMaxSongBuffer)
            cut = true;
    }
    // When the limit was passed, the track ends where the last element began, which drops that
    // element as a whole.
    ref.end = cut ? element : w;
    ref.cut = cut ? 1 : 0;
    return ref;
}

void expect_same_compile(Editor& ed, const std::string& what)
{
    const Reference ref = reference_compile(ed);
    EXPECT_EQ(ed.compile_score(), ref.cut) << what;
    // The comparison below reads as far as ref.end, so a different length has to stop the helper
    // here.
    ASSERT_EQ(ed.compiled_end, ref.end) << what;
    EXPECT_EQ(std::memcmp(ed.compiled + 36, ref.out.data() + 36, ref.end - 36), 0) << what;
    // The reference writes no end marker, so it is checked on its own.
    EXPECT_EQ(ed.compiled[ref.end], STREAM_END) << what;
}

TEST(Compile, CopyingAReplayWritesWhatReadingItAgainWould)
{
    // The fixed seed gives the same scores in each run, so a failing round can be repeated by its
    // number.
    std::mt19937 rng(7);
    for (int round = 0; round < 300; ++round) {
        auto ed = make_editor();
        uint32_t p = 36;
        // The first 250 rounds aim at 20 to 219 bytes, the other 50 at up to 3019. The last
        // element may go a little beyond that.
        const uint32_t length = 20 + rng() % (round < 250 ? 200 : 3000);
        while (p < 36 + length) {
            const uint32_t k = rng() % 10;
            if (k < 4) {
                // Between zero and two pitches; with none the element is a rest.
                for (uint32_t n = rng() % 3; n > 0; --n)
                    ed->music[p++] = uint8_t(40 + rng() % 40);
                ed->music[p++] = CHORD_END;
                // Durations from 1 to 32 include the values of codes such as CHORD_END, STREAM_END
                // and BAR_LINE, so a compile that took a duration for a code would be caught.
                ed->music[p++] = uint8_t(1 + rng() % 32);
            } else {
                // REPEAT_END is listed twice to make replays frequent. 0 and 9 are stray codes
                // that must leave no trace in the track.
                const uint8_t marks[] = {REPEAT_END, REPEAT_END, REPEAT_START, BAR_LINE, 0, 9};
                ed->music[p++] = marks[rng() % 6];
            }
        }
        ed->music[p] = STREAM_END;
        expect_same_compile(*ed, "round " + std::to_string(round));
    }
}

// With a leading note, each of the 3997 repeat ends replays it once more, giving 3998 notes that
// end at 36 + 11994 = 12030, below the limit. Without one, the track is empty although there are
// 4000 ends to take. The reference passes all earlier ends again on each replay, some 8 million
// reads in all, which limits how far the count can sensibly be raised.
TEST(Compile, ManyRepeatEndsStayLinear)
{
    struct Case {
        const char* what;
        uint8_t lead; // a note before the repeat ends, or 0
    } cases[] = {{"repeat ends alone", 0}, {"one note, then repeat ends", 60}};
    for (const Case& c : cases) {
        auto ed = make_editor();
        uint32_t p = 36;
        if (c.lead) {
            ed->music[p++] = c.lead;
            ed->music[p++] = CHORD_END;
            ed->music[p++] = 8;
        }
        while (p < 4036)
            ed->music[p++] = REPEAT_END;
        ed->music[p] = STREAM_END;
        expect_same_compile(*ed, c.what);
    }
}

} // namespace
} // namespace lyrovane::test
