/*
 * Exercises the editor's key signature: adding, selecting, moving and removing accidentals, then
 * saving and loading them as a .key file. The state under test is key_table, with 1 for a sharp,
 * -1 for a flat and 0 for none, and selected_key, the slot that removal and moves act on, 0 when
 * nothing is selected. Accidentals sit in seven slots, 65, 67, 69, 71, 72, 74 and 76, and a change
 * to one shows in its other octaves too. The file tests run in a scratch directory and queue their
 * dialog answers before calling save_key or load_key.
 */
#include <filesystem>
#include "tests/editor/editor_fixture.h"

namespace lyrovane::test {
namespace {

// Every octave of pitch's class holds v (entries above 0 and below 255).
void expect_class(const Editor& ed, int pitch, int16_t v)
{
    // Pitch 65 starts at 5 and is checked at 5, 17 and so on up to 245. Pitch 72 starts at 0,
    // which is skipped, and pitch 75 would land on 255, where the loop stops.
    for (int q = pitch % 12; q < 255; q += 12) {
        if (q > 0) {
            EXPECT_EQ(ed.key_table[q], v) << "pitch " << q;
        }
    }
}

TEST(KeySignature, SharpsFillTheSlotsFromF)
{
    auto ed = make_editor();
    for (int i = 0; i < 3; ++i)
        ed->key_add(1);
    expect_class(*ed, 65, 1);
    expect_class(*ed, 67, 1);
    expect_class(*ed, 69, 1);
    expect_class(*ed, 71, 0);
    EXPECT_EQ(ed->selected_key, 69);
    EXPECT_EQ(ed->modified, 1);
    // Three slots are taken, so four of these ten calls fill the rest and the other six must
    // change nothing.
    for (int i = 0; i < 10; ++i)
        ed->key_add(1);
    for (int p : {65, 67, 69, 71, 72, 74, 76})
        expect_class(*ed, p, 1);
    for (int p : {66, 68, 70, 73, 75})
        expect_class(*ed, p, 0);
    EXPECT_EQ(ed->selected_key, 76) << "seven slots are the limit";
}

TEST(KeySignature, FlatAfterASharpMixes)
{
    auto ed = make_editor();
    ed->key_add(1);
    ed->key_add(-1);
    expect_class(*ed, 65, 1);
    expect_class(*ed, 67, -1);
    EXPECT_EQ(ed->selected_key, 67);
}

TEST(KeySignature, NextWrapsAndRemoveClears)
{
    auto ed = make_editor();
    ed->key_next();
    EXPECT_EQ(ed->selected_key, 0);
    ed->key_add(1);
    ed->key_add(1);
    ed->key_add(1); // 65, 67, 69; 69 selected
    // 69 is the highest slot set, so the selection wraps to the lowest, 65.
    ed->key_next();
    EXPECT_EQ(ed->selected_key, 65);
    ed->key_next();
    EXPECT_EQ(ed->selected_key, 67);
    // Removal hands the selection to the next slot still set: 67 gives 69, then 69 wraps to 65,
    // and removing the last one gives 0.
    ed->key_remove();
    expect_class(*ed, 67, 0);
    EXPECT_EQ(ed->selected_key, 69);
    ed->key_remove();
    EXPECT_EQ(ed->selected_key, 65);
    ed->key_remove();
    EXPECT_EQ(ed->selected_key, 0);
    // Covers entries 0 and 255 as well, which expect_class leaves out.
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(ed->key_table[i], 0) << i;
}

TEST(KeySignature, MovesSkipTakenSlotsAndStopAtTheEnds)
{
    struct Case {
        const char* what;
        int dir;
        int from;
        int taken; // another slot already set, or 0
        int to; // where the accidental is afterwards
    } cases[] = {
        {"up over a taken slot", 1, 65, 67, 69},
        {"up", 1, 72, 0, 74},
        {"up on 76", 1, 76, 0, 76},
        {"down", -1, 69, 0, 67},
        {"down on 65", -1, 65, 0, 65},
        {"down over two taken", -1, 71, 69, 67},
    };
    for (const Case& c : cases) {
        auto ed = make_editor();
        // The moving accidental is a flat and the one in the way a sharp, so a move that overwrote
        // or swapped them would show.
        ed->set_key_class(c.from, -1);
        if (c.taken)
            ed->set_key_class(c.taken, 1);
        ed->selected_key = int16_t(c.from);
        if (c.dir > 0)
            ed->key_move_up();
        else
            ed->key_move_down();
        EXPECT_EQ(ed->selected_key, c.to) << c.what;
        expect_class(*ed, c.to, -1);
        // A move blocked at either end leaves the flat where it was, so its old slot is not
        // expected to be empty.
        if (c.to != c.from) {
            expect_class(*ed, c.from, 0);
        }
        if (c.taken) {
            expect_class(*ed, c.taken, 1);
        }
    }
}

TEST(KeySignature, AccidentalModeAloneOffTheStart)
{
    auto ed = make_editor();
    ed->set_accidental_mode(255);
    EXPECT_EQ(ed->accidental_mode, 255);
    EXPECT_EQ(ed->modified, 1);
    EXPECT_EQ(ed->selected_key, 0);
}

class KeyFiles : public InScratchDir {};

TEST_F(KeyFiles, WrittenAndReadBack)
{
    auto ed = make_editor();
    ed->key_add(1);
    ed->key_add(-1);
    ed->key_add(1);
    ScriptedDialogs d;
    d.answers = {"my.key*"};
    ed->save_key(d);
    const Bytes file = read("mykey.key");
    // Entries are two bytes each, low byte first, so entry n starts at byte 2n and the file holds
    // entries 0 to 127.
    ASSERT_EQ(file.size(), 256u);
    // entry 65 (F) is +1, 67 (G) is FFFFh, 66 is 0
    EXPECT_EQ(file[130], 1);
    EXPECT_EQ(file[131], 0);
    EXPECT_EQ(file[134], 0xFF);
    EXPECT_EQ(file[135], 0xFF);
    EXPECT_EQ(file[132], 0);
    EXPECT_EQ(ed->modified, 1) << "saving a key leaves the flag";

    auto other = make_editor();
    d.answers = {"mykey"};
    other->load_key(d);
    // The whole table is compared, so loading must also restore the octaves above entry 127, which
    // the file does not hold.
    EXPECT_EQ(std::memcmp(other->key_table, ed->key_table, sizeof ed->key_table), 0);
    EXPECT_EQ(other->selected_key, 65) << "the lowest slot";
    EXPECT_EQ(other->modified, 1);
    EXPECT_EQ(d.asked, (std::vector<std::string>{"name:SAVE KEY", "pick:*.key:LOAD KEY"}));
}

TEST_F(KeyFiles, AnExistingFileIsReplacedOnlyOnYes)
{
    write("minor.key", Bytes(256, 7));
    auto ed = make_editor();
    ed->key_add(1);
    ScriptedDialogs d;
    // Each save uses up two answers, a name and then the overwrite choice.
    d.answers = {"minor", "N", "MINOR", "Y"};
    ed->save_key(d);
    EXPECT_EQ(read("minor.key"), Bytes(256, 7));
    ed->save_key(d);
    const Bytes file = read("minor.key");
    EXPECT_EQ(file[130], 1) << "the file of the same name in another case is replaced";
    EXPECT_FALSE(exists("MINOR.key"));
    EXPECT_EQ(d.asked.size(), 4u);
}

TEST_F(KeyFiles, ShortLongAndEmptyFiles)
{
    struct Case {
        const char* what;
        Bytes file;
        int16_t entry65;
        int16_t selected;
    } cases[] = {
        {"131 bytes: entry 65 gets its low byte", Bytes(131, 0), 0, 0},
        {"all seven slots zero", Bytes(256, 0), 0, 0},
        {"longer than 256: the rest is not read", Bytes(300, 0), 0, 0},
    };
    // Byte 130 is the last of the 131, so the high byte of entry 65 stays 0 and the entry reads
    // 255, not -1. Being nonzero, it still gets selected.
    cases[0].file[130] = 0xFF;
    cases[0].entry65 = 0x00FF;
    cases[0].selected = 65;
    cases[2].file[134] = 1;
    cases[2].entry65 = 0;
    cases[2].selected = 67;
    for (const Case& c : cases) {
        write("k.key", c.file);
        auto ed = make_editor();
        ScriptedDialogs d;
        d.answers = {"k"};
        ed->load_key(d);
        EXPECT_EQ(ed->key_table[65], c.entry65) << c.what;
        EXPECT_EQ(ed->selected_key, c.selected) << c.what;
    }
}

TEST_F(KeyFiles, MissingOrCancelledChangesNothing)
{
    auto ed = make_editor();
    ed->key_add(1);
    // key_add set the flag, so it is cleared here to show that neither load sets it again.
    ed->modified = 0;
    ScriptedDialogs d;
    d.answers = {"nothere", "<cancel>"};
    ed->load_key(d);
    ed->load_key(d);
    EXPECT_EQ(ed->key_table[65], 1);
    EXPECT_EQ(ed->modified, 0);
    d.answers = {"<cancel>"};
    ed->save_key(d);
    EXPECT_EQ(read(".key").size(), 0u);
}

// A name that filters to nothing would save the hidden file ".key".
TEST_F(KeyFiles, ANameThatFiltersToNothingSavesNothing)
{
    for (const char* typed : {"", " ./", "..."}) {
        auto ed = make_editor();
        ScriptedDialogs d;
        d.answers = {typed};
        ed->save_key(d);
        // Only the name was asked for; the save ends before any overwrite question.
        EXPECT_EQ(d.asked.size(), 1u) << typed;
        EXPECT_FALSE(std::filesystem::exists(".key")) << "[" << typed << "]";
        EXPECT_TRUE(std::filesystem::is_empty(".")) << "[" << typed << "]";
    }
}

} // namespace
} // namespace lyrovane::test
