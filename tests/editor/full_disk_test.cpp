// A save that runs out of room (a file-size limit in a child process, as a
// full disk does): the old score and track stay whole, no temporary file is
// left behind, and the music stays unsaved.
#include <gtest/gtest.h>

#include <csignal>
#include <dirent.h>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/editor/editor_fixture.h"

namespace lyrovane::test {
namespace {

class FullDisk : public InScratchDir {
protected:
    static std::set<std::string> names()
    {
        std::set<std::string> out;
        if (DIR* d = ::opendir(".")) {
            while (dirent* e = ::readdir(d))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                    out.insert(e->d_name);
            ::closedir(d);
        }
        return out;
    }

    // Saves 7000 notes as "song" in a child limited to `limit` bytes per
    // file; its exit code is the modified flag after the save.
    static int save_limited(rlim_t limit)
    {
        const pid_t pid = ::fork();
        if (pid == 0) {
            std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails with EFBIG instead
            const rlimit rl{limit, limit};
            if (::setrlimit(RLIMIT_FSIZE, &rl) != 0)
                ::_exit(90);
            auto ed = make_editor();
            fill_notes(*ed, 7000);
            ed->modified = 1;
            ScriptedDialogs d;
            d.answers = {"song", "Y"};
            ed->save_music(d);
            ::_exit(ed->modified);
        }
        int status = 0;
        if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
            return -1;
        return WEXITSTATUS(status);
    }
};

TEST_F(FullDisk, AFailedSaveLeavesTheOldScoreWhole)
{
    auto old = make_editor();
    fill_notes(*old, 5);
    old->modified = 1;
    ScriptedDialogs d;
    d.answers = {"song"};
    old->save_music(d);
    ASSERT_EQ(old->modified, 0);
    const Bytes lvx = read("song.lvx"), mus = read("song.mus");
    ASSERT_EQ(lvx.size(), 256u + 36 + 15 + 1);
    const std::set<std::string> before = names();

    // The new files are 21037 (.mus) and 21293 (.lvx) bytes: no room at
    // all, a few bytes, one stdio buffer, and room for the track but not
    // the score.
    for (rlim_t limit : {rlim_t(0), rlim_t(7), rlim_t(4096), rlim_t(21100)}) {
        EXPECT_EQ(save_limited(limit), 1) << "limit " << limit << ": the save did not fail";
        EXPECT_EQ(read("song.lvx"), lvx) << "limit " << limit;
        EXPECT_EQ(read("song.mus"), mus) << "limit " << limit;
        EXPECT_EQ(names(), before) << "limit " << limit << ": a temporary file was left";
    }
    // With room, the same save goes through.
    EXPECT_EQ(save_limited(RLIM_INFINITY), 0);
    EXPECT_EQ(read("song.lvx").size(), 256u + 36 + 21000 + 1);
    EXPECT_EQ(read("song.mus").size(), 36u + 21000 + 1);
    EXPECT_EQ(names(), before);
}

} // namespace
} // namespace lyrovane::test
