#pragma once
// Running part of a test as an ordinary user, so that checks of file
// permissions mean the same under root (CI) as for anyone else.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <grp.h>
#include <iostream>
#include <pwd.h>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace lyrovane::test {

// Runs body in this process when it is not root. As root, runs it in a forked
// child that first hands the paths in `give` to nobody and then becomes
// nobody for good (groups, gid, uid), since root's permission checks would
// pass where the test expects a refusal. The child's failures are printed as
// they happen and fail the test through its exit status; the child is killed
// after `seconds`, so a hang cannot outlive the test.
inline void run_unprivileged(const std::vector<std::string>& give, const std::function<void()>& body,
                             unsigned seconds = 60)
{
    if (::geteuid() != 0) {
        body();
        return;
    }
    uid_t uid = 65534;
    gid_t gid = 65534;
    if (const passwd* pw = ::getpwnam("nobody")) {
        uid = pw->pw_uid;
        gid = pw->pw_gid;
    }
    for (const std::string& path : give)
        ASSERT_EQ(::chown(path.c_str(), uid, gid), 0) << path << ": " << std::strerror(errno);
    std::cout.flush();
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0) << std::strerror(errno);
    if (pid == 0) {
        ::alarm(seconds);
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) {
            std::fprintf(stderr, "cannot become uid %u: %s\n", unsigned(uid), std::strerror(errno));
            ::_exit(120);
        }
        if (::setuid(0) == 0) {
            std::fprintf(stderr, "uid %u could take root back\n", unsigned(uid));
            ::_exit(121);
        }
        body();
        std::cout.flush();
        std::fflush(nullptr);
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    pid_t got;
    do
        got = ::waitpid(pid, &status, 0);
    while (got < 0 && errno == EINTR);
    ASSERT_EQ(got, pid) << std::strerror(errno);
    if (WIFSIGNALED(status))
        ADD_FAILURE() << "the part run as uid " << uid << " ended on signal " << WTERMSIG(status);
    else
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the part run as uid " << uid << " failed (see above)";
}

} // namespace lyrovane::test
