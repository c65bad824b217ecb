/*
 * Compares read_proc_stat with what the system calls report, first for the test process and then
 * for a forked child that renames itself and leads its own process group, and expects failure once
 * that child is reaped.
 */
#include "host/process/proc_stat.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace lyrovane;

TEST(ProcStat, ReadsThisProcessAndAChildWhoseNameHoldsBrackets)
{
    ProcStat me;
    ASSERT_TRUE(read_proc_stat(long(::getpid()), me));
    EXPECT_EQ(me.ppid, long(::getppid()));
    EXPECT_EQ(me.pgrp, long(::getpgrp()));
    EXPECT_NE(me.start_time, 0u);

    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The fields are found after the name's last ')', whatever it holds.
        ::prctl(PR_SET_NAME, "a) (b) 1 2", 0, 0, 0);
        ::setpgid(0, 0);
        (void)!::write(ready[1], "x", 1);
        ::pause();
        ::_exit(0);
    }
    char c;
    // The byte is sent after the renaming and the group change, so both are in place when the
    // record is read.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ProcStat st;
    EXPECT_TRUE(read_proc_stat(long(child), st));
    EXPECT_EQ(st.ppid, long(::getpid()));
    EXPECT_EQ(st.pgrp, long(child));
    EXPECT_GE(st.start_time, me.start_time);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_FALSE(read_proc_stat(long(child), st)) << "a reaped child has no record";
    EXPECT_FALSE(read_proc_stat(0, st));
}
