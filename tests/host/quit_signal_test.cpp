#include "host/process/quit_signal.h"

#include <csignal>
#include <gtest/gtest.h>
#include <poll.h>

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

INSTANTIATE_TEST_SUITE_P(Host, QuitSignal, ::testing::Values(SIGINT, SIGTERM, SIGHUP));

} // namespace
} // namespace lyrovane
