#pragma once
// Running part of a test as an ordinary user, so that checks of file
// permissions mean the same under root (CI) as for anyone else.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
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

// nobody's uid and gid (65534 where the user database has no nobody).
inline void nobody_ids(uid_t& uid, gid_t& gid)
{
    uid = 65534;
    gid = 65534;
    if (const passwd* pw = ::getpwnam("nobody")) {
        uid = pw->pw_uid;
        gid = pw->pw_gid;
    }
}

// Becomes uid and gid for good (groups first, uid last); false when it could
// not, or when root could be taken back.
inline bool become_for_good(uid_t uid, gid_t gid)
{
    if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) {
        std::fprintf(stderr, "cannot become uid %u: %s\n", unsigned(uid), std::strerror(errno));
        return false;
    }
    if (::setuid(0) == 0) {
        std::fprintf(stderr, "uid %u could take root back\n", unsigned(uid));
        return false;
    }
    return true;
}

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
    uid_t uid;
    gid_t gid;
    nobody_ids(uid, gid);
    for (const std::string& path : give)
        ASSERT_EQ(::chown(path.c_str(), uid, gid), 0) << path << ": " << std::strerror(errno);
    std::cout.flush();
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0) << std::strerror(errno);
    if (pid == 0) {
        ::alarm(seconds);
        if (!become_for_good(uid, gid))
            ::_exit(120);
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

// Runs fn in a forked child, always (what it changes of the process, such as
// limits or signal settings, stays there), and returns its text. As root the
// child first hands the whole tree under `tree` to nobody and becomes nobody
// for good; otherwise it keeps the user's own rights. "<child failed>" when
// the child could not run fn to its end.
inline std::string child_unprivileged(const std::string& tree, const std::function<std::string()>& fn)
{
    uid_t uid;
    gid_t gid;
    nobody_ids(uid, gid);
    if (::geteuid() == 0
        && std::system(("chown -R " + std::to_string(uid) + ":" + std::to_string(gid) + " '" + tree + "'").c_str())
            != 0)
        return "<cannot hand " + tree + " to nobody>";
    int fds[2];
    if (::pipe(fds) != 0)
        return "<no pipe>";
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return "<no child>";
    }
    if (pid == 0) {
        ::close(fds[0]);
        if (::geteuid() == 0 && !become_for_good(uid, gid))
            ::_exit(90);
        const std::string out = fn();
        (void)!::write(fds[1], out.data(), out.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string out;
    char buf[256];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
        out.append(buf, size_t(n));
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "<child failed>";
    return out;
}

} // namespace lyrovane::test
