// The recovery copy on a hand-set clock in a scratch directory: where it
// lives, when it is written, under which name, when it goes, and what a copy
// loads as.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "editor/ui/recovery.h"
#include "tests/editor/editor_fixture.h"

namespace lyrovane::test {
namespace {

using ui::Recovery;

uint64_t g_now = 0;
uint64_t manual_clock()
{
    return g_now;
}

class RecoveryTest : public InScratchDir {
protected:
    void SetUp() override
    {
        InScratchDir::SetUp();
        g_now = 1000000;
        state = dir_ + "/state/lyrovane";
    }
    static ino_t inode(const std::string& path)
    {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
    }
    // The score file the save writes for this editor.
    Bytes score_file(Editor& ed)
    {
        ScriptedDialogs d;
        d.answers = {"ref"};
        const uint8_t modified = ed.modified;
        char name[sizeof ed.score_name];
        std::memcpy(name, ed.score_name, sizeof name);
        ed.save_music(d);
        ed.modified = modified;
        std::memcpy(ed.score_name, name, sizeof name);
        Bytes b = read("ref.lvx");
        std::remove("ref.lvx");
        std::remove("ref.mus");
        return b;
    }
    std::string state;
};

struct EnvCase {
    const char* state_home; // null: unset
    const char* home;
    const char* dir;
};

TEST(RecoveryDir, FromTheEnvironment)
{
    const EnvCase cases[] =
        {
            {"/x/state", "/h", "/x/state/lyrovane"},
            {"relative", "/h", "/h/.local/state/lyrovane"}, // ignored, as the base directory rules say
            {"", "/h", "/h/.local/state/lyrovane"},
            {nullptr, "/h", "/h/.local/state/lyrovane"},
            {nullptr, nullptr, ""},
        };
    const char* old_state = std::getenv("XDG_STATE_HOME");
    const char* old_home = std::getenv("HOME");
    const std::string keep_state = old_state ? old_state : "", keep_home = old_home ? old_home : "";
    for (const EnvCase& c : cases) {
        if (c.state_home)
            ::setenv("XDG_STATE_HOME", c.state_home, 1);
        else
            ::unsetenv("XDG_STATE_HOME");
        if (c.home)
            ::setenv("HOME", c.home, 1);
        else
            ::unsetenv("HOME");
        EXPECT_EQ(ui::recovery_dir_from_env(), c.dir) << (c.state_home ? c.state_home : "(unset)");
    }
    if (old_state)
        ::setenv("XDG_STATE_HOME", keep_state.c_str(), 1);
    else
        ::unsetenv("XDG_STATE_HOME");
    if (old_home)
        ::setenv("HOME", keep_home.c_str(), 1);
    else
        ::unsetenv("HOME");
}

TEST_F(RecoveryTest, TheDirectoryIsMadePrivateAndMustBeTheUsersOwn)
{
    Recovery r(state, manual_clock);
    ASSERT_TRUE(r.open());
    struct stat st {};
    ASSERT_EQ(::stat(state.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    ASSERT_EQ(::stat((dir_ + "/state").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u) << "the missing directories above it too";
    r.shutdown();

    // One that is open to others is closed.
    ASSERT_EQ(::chmod(state.c_str(), 0755), 0);
    Recovery again(state, manual_clock);
    ASSERT_TRUE(again.open());
    ASSERT_EQ(::stat(state.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    again.shutdown();

    // A link in its place is no directory of ours; a file neither.
    ASSERT_EQ(::mkdir((dir_ + "/elsewhere").c_str(), 0700), 0);
    ASSERT_EQ(::symlink((dir_ + "/elsewhere").c_str(), (dir_ + "/linked").c_str()), 0);
    Recovery linked(dir_ + "/linked", manual_clock);
    EXPECT_FALSE(linked.open());
    write("plain", {1});
    Recovery file(dir_ + "/plain", manual_clock);
    EXPECT_FALSE(file.open());
    Recovery none("", manual_clock);
    EXPECT_FALSE(none.open());
    EXPECT_EQ(none.find_copy(), "");
}

TEST_F(RecoveryTest, WrittenAtMostEveryThirtySecondsAndOnlyWhenChanged)
{
    auto ed = make_editor();
    Recovery r(state, manual_clock);
    ASSERT_TRUE(r.open());
    const std::string copy = state + "/.unnamed.lvx";
    r.after_pass(*ed);
    r.wait_idle();
    EXPECT_FALSE(exists(copy)) << "a score that is not modified has no copy";

    ed->insert_note();
    ASSERT_EQ(ed->modified, 1);
    r.after_pass(*ed);
    r.wait_idle();
    EXPECT_EQ(read(copy), score_file(*ed)) << "the first change is kept at once, as a score file";
    const ino_t first = inode(copy);

    ed->insert_note();
    g_now += 29999;
    r.after_pass(*ed);
    r.wait_idle();
    EXPECT_EQ(inode(copy), first) << "not again within 30 s";
    g_now += 1;
    r.after_pass(*ed);
    r.wait_idle();
    EXPECT_EQ(read(copy), score_file(*ed));
    const ino_t second = inode(copy);
    EXPECT_NE(second, first);

    // Unchanged: not written again, however long it waits.
    g_now += 60000;
    r.after_pass(*ed);
    r.wait_idle();
    EXPECT_EQ(inode(copy), second);
    // A cursor move is no change either; the key signature is.
    ed->cursor_left();
    g_now += 31000;
    r.after_pass(*ed);
    r.wait_idle();
    EXPECT_EQ(inode(copy), second);
    ed->set_key_class(65, 1);
    g_now += 1000;
    r.after_pass(*ed);
    r.wait_idle();
    EXPECT_EQ(read(copy), score_file(*ed));

    // At once (the window closed, a logout's SIGTERM): within the 30 s.
    ed->insert_note();
    g_now += 10;
    r.after_pass(*ed);
    r.wait_idle();
    EXPECT_NE(read(copy), score_file(*ed));
    r.after_pass(*ed, true);
    r.wait_idle();
    EXPECT_EQ(read(copy), score_file(*ed));
}

TEST_F(RecoveryTest, NamedAfterTheScoreAndGoneOnceItIsSaved)
{
    auto ed = make_editor();
    Recovery r(state, manual_clock);
    ASSERT_TRUE(r.open());
    ed->insert_note();
    std::strcpy(ed->score_name, "tune");
    r.after_pass(*ed);
    r.wait_idle();
    EXPECT_TRUE(exists(state + "/tune.lvx"));
    EXPECT_EQ(Recovery::name_of(state + "/tune.lvx"), "tune");
    EXPECT_EQ(Recovery::name_of(state + "/.unnamed.lvx"), "");

    // Loaded under another name: the old copy goes when the new one comes.
    std::strcpy(ed->score_name, "my song");
    ed->insert_note();
    g_now += 30000;
    r.after_pass(*ed);
    r.wait_idle();
    EXPECT_TRUE(exists(state + "/my song.lvx"));
    EXPECT_FALSE(exists(state + "/tune.lvx"));

    // Saved (or cleared, or undone to the saved state): nothing to recover.
    ed->modified = 0;
    r.after_pass(*ed);
    r.wait_idle();
    EXPECT_FALSE(exists(state + "/my song.lvx"));
    // Modified again: kept again, at the 30 s pace.
    ed->insert_note();
    g_now += 30000;
    r.after_pass(*ed);
    r.wait_idle();
    EXPECT_TRUE(exists(state + "/my song.lvx"));
    // Left with Y: gone, and the writer done.
    r.discard();
    EXPECT_FALSE(exists(state + "/my song.lvx"));
    // Never a file in the directory the user works in.
    EXPECT_FALSE(exists("my song.lvx"));
    EXPECT_FALSE(exists(".unnamed.lvx"));
}

TEST_F(RecoveryTest, ACopyLoadsAsTheModifiedScoreUnderItsName)
{
    auto before = make_editor();
    fill_notes(*before, 5);
    before->set_key_class(70, -1);
    const Bytes file = score_file(*before);
    ASSERT_EQ(::system(("mkdir -p '" + state + "'").c_str()), 0);
    write(state + "/tune.lvx", file);

    Recovery r(state, manual_clock);
    ASSERT_TRUE(r.open());
    const std::string copy = r.find_copy();
    ASSERT_EQ(copy, state + "/tune.lvx");
    auto ed = make_editor();
    ASSERT_TRUE(r.load_copy(*ed, copy));
    EXPECT_EQ(stream(*ed), stream(*before));
    EXPECT_EQ(ed->key_table[70], -1);
    EXPECT_EQ(ed->modified, 1);
    EXPECT_STREQ(ed->score_name, "tune");
    // It is the current copy: not written again while unchanged, and gone
    // when the score is saved.
    const ino_t was = inode(copy);
    r.after_pass(*ed);
    r.wait_idle();
    EXPECT_EQ(inode(copy), was);
    ed->modified = 0;
    r.after_pass(*ed);
    r.wait_idle();
    EXPECT_FALSE(exists(copy));
    EXPECT_FALSE(r.load_copy(*ed, copy)) << "a copy that is gone loads nothing";
}

TEST_F(RecoveryTest, TheNewestCopyIsFoundAndWritesLeftHalfDoneAreSwept)
{
    ASSERT_EQ(::system(("mkdir -p '" + state + "'").c_str()), 0);
    write(state + "/old.lvx", {1});
    write(state + "/new.lvx", {2});
    write(state + "/tune.lvx.Ab12Cd", {3}); // a write killed before its rename
    write(state + "/notes.txt", {4});
    ASSERT_EQ(::mkdir((state + "/dir.lvx").c_str(), 0700), 0);
    struct timespec times[2] = {{1000, 0}, {1000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (state + "/old.lvx").c_str(), times, 0), 0);
    Recovery r(state, manual_clock);
    ASSERT_TRUE(r.open());
    EXPECT_EQ(r.find_copy(), state + "/new.lvx");
    EXPECT_FALSE(exists(state + "/tune.lvx.Ab12Cd"));
    EXPECT_TRUE(exists(state + "/notes.txt"));
    r.remove_copy(state + "/new.lvx");
    EXPECT_EQ(r.find_copy(), state + "/old.lvx");
}

TEST_F(RecoveryTest, OneComposerAtATimeKeepsCopies)
{
    Recovery first(state, manual_clock);
    ASSERT_TRUE(first.open());
    auto ed = make_editor();
    ed->insert_note();
    first.after_pass(*ed);
    first.wait_idle();
    Recovery second(state, manual_clock);
    EXPECT_FALSE(second.open()) << "the first one's copy is no crash's";
    EXPECT_EQ(second.find_copy(), "");
    second.after_pass(*ed); // does nothing
    first.shutdown();
    // The first ended without leaving (as a kill would): its copy is offered.
    Recovery third(state, manual_clock);
    ASSERT_TRUE(third.open());
    EXPECT_EQ(third.find_copy(), state + "/.unnamed.lvx");
}

} // namespace
} // namespace lyrovane::test
