#include <gtest/gtest.h>

#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "files/atomic_file.h"

namespace lyrovane {
namespace {

class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = testing::TempDir() + "lyrovane_atomic_" + std::to_string(getpid());
        std::system(("rm -rf '" + dir_ + "'").c_str());
        ::mkdir(dir_.c_str(), 0755);
        std::ofstream(dir_ + "/old.txt") << "old contents";
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
    std::string text(const std::string& name)
    {
        std::ifstream in(dir_ + "/" + name);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    int entries()
    {
        int n = 0;
        DIR* d = ::opendir(dir_.c_str());
        while (dirent* e = ::readdir(d))
            n += e->d_name[0] != '.';
        ::closedir(d);
        return n;
    }
    std::string dir_;
};

TEST_F(AtomicFileTest, ReplacesOnlyWhenCommitted)
{
    {
        AtomicFile f;
        ASSERT_TRUE(f.open(dir_ + "/old.txt"));
        std::fputs("new", f.file());
        EXPECT_EQ(text("old.txt"), "old contents") << "not before the commit";
    }
    EXPECT_EQ(text("old.txt"), "old contents") << "dropped without a commit";
    EXPECT_EQ(entries(), 1) << "no temporary file left";
    {
        AtomicFile f;
        ASSERT_TRUE(f.open(dir_ + "/old.txt"));
        std::fputs("new", f.file());
        ASSERT_TRUE(f.finish());
        EXPECT_EQ(text("old.txt"), "old contents") << "finished, not yet renamed";
        ASSERT_TRUE(f.commit());
    }
    EXPECT_EQ(text("old.txt"), "new");
    {
        AtomicFile f;
        ASSERT_TRUE(f.open(dir_ + "/old.txt"));
        ASSERT_TRUE(f.finish());
    }
    EXPECT_EQ(text("old.txt"), "new") << "finished and dropped";
    EXPECT_EQ(entries(), 1);
}

TEST_F(AtomicFileTest, RefusesANameThatIsNoRegularFile)
{
    ::mkdir((dir_ + "/sub").c_str(), 0755);
    AtomicFile f;
    EXPECT_FALSE(f.open(dir_ + "/sub"));
    EXPECT_FALSE(f.commit());
    EXPECT_EQ(entries(), 2);
}

} // namespace
} // namespace lyrovane
