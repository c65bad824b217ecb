/*
 * Checks that two paths are judged by the file they lead to, whether it exists or is yet to be
 * made. Each case turns both paths into identities and compares those, through links, dot
 * components and relative names. The last test covers links that lead nowhere but to each other.
 */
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

} // namespace
} // namespace lyrovane::test
