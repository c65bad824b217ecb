/*
 * Runs small shell scripts through run_program_and_wait and checks how a program is found, what
 * arguments it gets and what status comes back. For each test the fixture points PATH at two fresh
 * directories, first and second, and afterwards restores the caller's PATH. A script reports
 * through its exit status, so distinct numbers tell which of several candidates ran. Arguments
 * travel through a file instead: the probe script writes them to args.out and received() splits
 * them again. PATH belongs to the whole process, so these tests cannot share it with others
 * running in parallel threads.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "host/process/run_program.h"
#include "tests/support/scratch_dir.h"

namespace lyrovane {
namespace {

// A temporary PATH of two directories with small shell scripts in them.
class RunProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = scratch_.path();
        ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
        first_ = dir_ + "/first";
        second_ = dir_ + "/second";
        ::mkdir(first_.c_str(), 0755);
        ::mkdir(second_.c_str(), 0755);
        out_ = dir_ + "/args.out";
        if (const char* p = std::getenv("PATH")) {
            had_path_ = true;
            old_path_ = p;
        }
        ::setenv("PATH", (first_ + ":" + second_).c_str(), 1);
    }

    void TearDown() override
    {
        if (had_path_)
            ::setenv("PATH", old_path_.c_str(), 1);
        else
            ::unsetenv("PATH");
    }

    void script(const std::string& path, const std::string& body, mode_t mode = 0755)
    {
        // The temporary stream is closed at the end of this statement, so the script is complete
        // on disk before its mode is set and it is run.
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        ::chmod(path.c_str(), mode);
    }

    // Writes each argument NUL-terminated to out_, so any byte survives.
    void args_probe(const std::string& path) { script(path, "printf '%s\\000' \"$@\" > '" + out_ + "'\nexit 0"); }

    // Cuts the file at each NUL, so empty arguments survive: "a", NUL, NUL gives "a" and "". A
    // missing file gives an empty list.
    std::vector<std::string> received() const
    {
        std::ifstream in(out_, std::ios::binary);
        // The extra parentheses keep this from being parsed as a function declaration.
        const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<std::string> args;
        size_t start = 0;
        for (size_t i = 0; i < all.size(); ++i) {
            if (all[i] == '\0') {
                args.push_back(all.substr(start, i - start));
                start = i + 1;
            }
        }
        return args;
    }

    ::lyrovane::test::ScratchDir scratch_{"lyrovane_run"};
    std::string dir_, first_, second_, out_, old_path_;
    // Tells an unset PATH from an empty one, so TearDown can restore either.
    bool had_path_ = false;
};

struct ArgsCase {
    const char* name;
    std::vector<std::string> args;
};

TEST_F(RunProgram, ArgumentsArriveVerbatim)
{
    // The probe lies in the second directory, so the search also has to get past the first one,
    // which is empty.
    args_probe(second_ + "/lv-probe-args");
    const ArgsCase cases[] = {
        {"none", {}},
        {"a title with blanks", {"My  Song Title "}},
        {"quotes", {"\"double\"", "'single'"}},
        {"shell syntax", {"a;b", "x && y", "$HOME", "`echo no`", "$(echo no)", "*", "a|b", ">f"}},
        {"empty and odd bytes", {"", "back\\slash", "new\nline", "tab\there", "\xE9t\xE9"}},
        {"option-like", {"-c", "--help", "/S"}},
    };
    // The output file is deleted before each run, so a case cannot pass on arguments left by the
    // one before it.
    for (const ArgsCase& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(out_.c_str());
        // "printf '%s\0'" with no arguments still prints one empty field.
        ASSERT_EQ(run_program_and_wait("lv-probe-args", c.args), 0);
        const std::vector<std::string> got = received();
        if (c.args.empty())
            EXPECT_EQ(got, std::vector<std::string>{""});
        else
            EXPECT_EQ(got, c.args);
    }
}

TEST_F(RunProgram, GivesTheExitStatus)
{
    script(first_ + "/lv-exit", "exit \"$1\"");
    EXPECT_EQ(run_program_and_wait("lv-exit", {"0"}), 0);
    EXPECT_EQ(run_program_and_wait("lv-exit", {"7"}), 7);
    EXPECT_EQ(run_program_and_wait("lv-exit", {"200"}), 200);
    // $$ is the script's own shell, so the program dies of signal 9 instead of exiting, which is
    // reported as 137.
    script(first_ + "/lv-killed", "kill -9 $$");
    EXPECT_EQ(run_program_and_wait("lv-killed", {}), 128 + 9);
}

TEST_F(RunProgram, SomethingThatCannotRunGivesMinusOne)
{
    EXPECT_EQ(run_program_and_wait("lv-no-such-program", {}), -1);
    EXPECT_EQ(run_program_and_wait("", {}), -1);
    script(first_ + "/lv-not-executable", "exit 0", 0644);
    EXPECT_EQ(run_program_and_wait("lv-not-executable", {}), -1);
    // The execute bit is set, but the content is neither a binary nor a #! script. The search can
    // find the file, and the failure of exec must still reach the caller as -1. The directory
    // below has execute permission too, so the mode bits alone do not make a program.
    std::ofstream(first_ + "/lv-garbage") << "\x01\x02 not a program\n";
    ::chmod((first_ + "/lv-garbage").c_str(), 0755);
    EXPECT_EQ(run_program_and_wait("lv-garbage", {}), -1) << "exec itself fails";
    ::mkdir((first_ + "/lv-directory").c_str(), 0755);
    EXPECT_EQ(run_program_and_wait("lv-directory", {}), -1);
}

TEST_F(RunProgram, LooksAlongPathInOrderAndWithoutRegardToCase)
{
    script(first_ + "/lv-which", "exit 1");
    script(second_ + "/lv-which", "exit 2");
    EXPECT_EQ(run_program_and_wait("lv-which", {}), 1) << "the earlier directory wins";

    script(second_ + "/LV-Mixed", "exit 3");
    EXPECT_EQ(find_program("lv-mixed"), second_ + "/LV-Mixed");
    EXPECT_EQ(run_program_and_wait("LV-MIXED", {}), 3);

    // The two names differ only in case, so the scratch directory has to be on a case-sensitive
    // file system.
    script(second_ + "/lv-exact", "exit 4");
    script(second_ + "/LV-EXACT", "exit 5");
    EXPECT_EQ(run_program_and_wait("lv-exact", {}), 4) << "the exact name before a case-insensitive match";

    // A later directory's exact name does not beat an earlier one's other spelling.
    script(first_ + "/Lv-Order", "exit 6");
    // Status 6 shows that the search finishes one directory, any spelling included, before it goes
    // on to the next.
    script(second_ + "/lv-order", "exit 7");
    EXPECT_EQ(run_program_and_wait("lv-order", {}), 6);
}

TEST_F(RunProgram, ANameWithASlashIsAPath)
{
    // The script sits beside the two PATH directories, not in them, so only the path itself can
    // lead to it.
    script(dir_ + "/lv-direct", "exit 9");
    EXPECT_EQ(run_program_and_wait(dir_ + "/lv-direct", {}), 9);
    EXPECT_EQ(run_program_and_wait(dir_ + "/lv-absent", {}), -1);
    EXPECT_EQ(find_program("first/lv-direct"), "") << "a relative path is not searched along PATH";
}

TEST_F(RunProgram, TheCallersOwnDirectoryComesBeforePath)
{
    // test_host itself sits in the own directory; a PATH copy must not win.
    char exe[4096];
    // readlink adds no terminating NUL, so the string below is built from the returned length.
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    const std::string self(exe, size_t(n));
    const std::string base = self.substr(self.find_last_of('/') + 1);
    script(first_ + "/" + base, "exit 0");
    EXPECT_EQ(find_program(base), self);
}

} // namespace
} // namespace lyrovane
