#include "host/process/quit_signal.h"

#include <csignal>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lyrovane {
namespace {

class QuitSignal : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        for (int sig : {SIGINT, SIGTERM, SIGHUP})
            std::signal(sig, SIG_DFL);
        catch_quit_signals();
        quit_signal_reset();
    }
    void TearDown() override
    {
        quit_signal_reset();
        for (int sig : {SIGINT, SIGTERM, SIGHUP})
            std::signal(sig, SIG_DFL);
    }
    static bool fd_readable()
    {
        pollfd p{quit_signal_fd(), POLLIN, 0};
        return ::poll(&p, 1, 0) == 1;
    }
};

// Each signal is caught (the test would die otherwise), remembered, and wakes
// a waiting poll; a second, different signal does not replace the first.
TEST_P(QuitSignal, IsRecordedAndWakesThePipe)
{
    ASSERT_GE(quit_signal_fd(), 0);
    EXPECT_EQ(quit_signal(), 0);
    EXPECT_FALSE(fd_readable());
    ASSERT_EQ(::raise(GetParam()), 0);
    EXPECT_EQ(quit_signal(), GetParam());
    EXPECT_TRUE(fd_readable());
    ::raise(GetParam() == SIGTERM ? SIGINT : SIGTERM);
    EXPECT_EQ(quit_signal(), GetParam());
    EXPECT_EQ(quit_status(quit_signal()), 128 + GetParam());
    quit_signal_reset();
    EXPECT_EQ(quit_signal(), 0);
    EXPECT_FALSE(fd_readable());
}

// Ignored when the program starts (nohup, a background job): it stays ignored.
TEST_P(QuitSignal, AnIgnoredSignalStaysIgnored)
{
    std::signal(GetParam(), SIG_IGN);
    catch_quit_signals();
    ASSERT_EQ(::raise(GetParam()), 0);
    EXPECT_EQ(quit_signal(), 0);
    EXPECT_FALSE(fd_readable());
}

// A program waiting for a child (setup, under the launcher) passes the
// signal on: the child ends with it. A process that is not its child is
// left alone.
TEST_P(QuitSignal, IsPassedOnToTheChildren)
{
    auto sleeper = [] {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        return pid;
    };
    const pid_t child = sleeper();
    ASSERT_GT(child, 0);
    // A grandchild: the child of a child that waits for it.
    int pipefd[2];
    ASSERT_EQ(::pipe(pipefd), 0);
    const pid_t middle = ::fork();
    if (middle == 0) {
        for (int sig : {SIGINT, SIGTERM, SIGHUP})
            std::signal(sig, SIG_IGN);
        const pid_t g = sleeper();
        [[maybe_unused]] const ssize_t n = ::write(pipefd[1], &g, sizeof g);
        int st = 0;
        ::waitpid(g, &st, 0);
        ::_exit(0);
    }
    pid_t grandchild = 0;
    ASSERT_EQ(::read(pipefd[0], &grandchild, sizeof grandchild), ssize_t(sizeof grandchild));
    ::close(pipefd[0]);
    ::close(pipefd[1]);

    pass_quit_signal_to_children();
    ASSERT_EQ(::raise(GetParam()), 0);
    int status = 0;
    pid_t w = 0;
    for (int i = 0; i < 500 && w == 0; ++i) { // 5 s at most
        w = ::waitpid(child, &status, WNOHANG);
        if (w == 0)
            ::usleep(10000);
    }
    if (w == 0)
        ::kill(child, SIGKILL);
    ASSERT_EQ(w, child) << "the child outlived the signal";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == GetParam());
    EXPECT_EQ(::waitpid(middle, &status, WNOHANG), 0) << "ignoring it, the middle one lives on";
    EXPECT_EQ(::kill(grandchild, 0), 0) << "not a child: left alone";
    ::kill(grandchild, SIGKILL);
    ::waitpid(middle, &status, 0);
}

INSTANTIATE_TEST_SUITE_P(Host, QuitSignal, ::testing::Values(SIGINT, SIGTERM, SIGHUP));

} // namespace
} // namespace lyrovane
