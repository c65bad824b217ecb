#include <gtest/gtest.h>

#include "files/paths.h"
#include "tests/files/files_fixture.h"

namespace lyrovane::test {
namespace {

class SameFile : public FilesScratch {};

TEST_F(SameFile, ComparesFilesNotSpellings)
{
    // Both files hold the same text, so a comparison by content would wrongly call them the same.
    put("song.syp", "LVS");
    put("other.syp", "LVS");
    ::mkdir(at("sub").c_str(), 0755);
    link_to("link.syp", "song.syp");
    link_to("sub/up.syp", "../song.syp");
    // A hard link is a second name for the same inode, with no link to follow, so comparing
    // resolved paths alone would miss it.
    ASSERT_EQ(::link(at("song.syp").c_str(), at("hard.syp").c_str()), 0);
    link_to("dangling.wav", "made.wav");
    struct Case {
        std::string a, b;
        bool same;
    };
    const Case cases[] = {
        {at("song.syp"), at("song.syp"), true},
        {at("song.syp"), dir_ + "/./sub/../song.syp", true},
        {at("song.syp"), at("link.syp"), true},
        {at("song.syp"), at("sub/up.syp"), true},
        {at("song.syp"), at("hard.syp"), true},
        {at("song.syp"), at("other.syp"), false},
        {at("a.wav"), dir_ + "/sub/../a.wav", true}, // neither exists yet
        {at("a.wav"), at("b.wav"), false},
        {at("made.wav"), at("dangling.wav"), true}, // the link's target, yet to be made
        {at("song.syp"), at("a.wav"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(same_file(file_identity(c.a), file_identity(c.b)), c.same) << c.a << " vs " << c.b;
}

TEST_F(SameFile, RelativeNamesMeetAbsoluteOnes)
{
    put("song.syp", "LVS");
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(::chdir(dir_.c_str()), 0);
    // The results are kept and checked only after the working directory is restored. It belongs to
    // the whole process, and TearDown deletes the directory entered here.
    const bool existing = same_file(file_identity("./song.syp"), file_identity(at("song.syp")));
    const bool to_be_made = same_file(file_identity("x.wav"), file_identity(at("x.wav")));
    ASSERT_EQ(::chdir(cwd), 0);
    EXPECT_TRUE(existing);
    EXPECT_TRUE(to_be_made);
}

TEST_F(SameFile, ALinkLoopIsAnError)
{
    link_to("a", "b");
    link_to("b", "a");
    std::string out;
    // With a leading to b and b back to a, following must give up and set errno instead of going
    // round for ever.
    EXPECT_FALSE(follow_links(at("a"), out));
    EXPECT_EQ(errno, ELOOP);
}

// The kernel's fs.protected_symlinks rule, applied by the writer since it
// follows links itself: in a sticky world-writable directory only a link of
// the user's or of the directory's owner is followed, at every hop.
TEST_F(SameFile, ALinkOfAnotherUserInASharedDirectoryIsNotFollowedForWriting)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving links to other users needs root";
    const uid_t me = ::geteuid(), dir_owner = 4241, other = 4242;
    put("notes.txt", "private");
    shared_dir("shared", dir_owner);
    shared_dir("open", dir_owner, 0777); // world-writable, not sticky
    shared_dir("team", dir_owner, 01775); // sticky, not world-writable
    link_of(me, "shared/mine", "../notes.txt");
    link_of(dir_owner, "shared/owners", "../notes.txt");
    link_of(other, "shared/planted", "../notes.txt");
    link_of(me, "shared/chain", "planted"); // ours, leading to the planted one
    link_of(me, "to_shared", "shared/planted");
    link_of(other, "open/planted", "../notes.txt");
    link_of(other, "team/planted", "../notes.txt");
    link_of(other, "elsewhere", "notes.txt"); // in a directory of ours
    struct Case {
        const char* name;
        const char* refused; // the link not followed, or nullptr
    };
    const Case cases[] = {
        {"shared/mine", nullptr},           {"shared/owners", nullptr},      {"shared/planted", "shared/planted"},
        {"shared/chain", "shared/planted"}, {"to_shared", "shared/planted"}, {"open/planted", nullptr},
        {"team/planted", nullptr},          {"elsewhere", nullptr},
    };
    for (const Case& c : cases) {
        std::string out = "untouched";
        PlantedLink planted;
        errno = 0;
        const bool followed = follow_links_to_write(at(c.name), out, planted);
        if (c.refused) {
            EXPECT_FALSE(followed) << c.name << " led to " << out;
            EXPECT_EQ(errno, EACCES) << c.name;
            EXPECT_EQ(planted.name, at(c.refused)) << c.name;
            EXPECT_EQ(planted.owner, other) << c.name;
        } else {
            EXPECT_TRUE(followed) << c.name << ": refused at " << planted.name;
            EXPECT_EQ(file_identity(out).ino, file_identity(at("notes.txt")).ino) << c.name << " led to " << out;
        }
        // A same-file check still sees where a reader would land.
        EXPECT_TRUE(same_file(file_identity(at(c.name)), file_identity(at("notes.txt")))) << c.name;
    }
}

} // namespace
} // namespace lyrovane::test
