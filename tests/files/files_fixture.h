// What the file tests share: a scratch directory, small file makers, and a
// child that runs without root's privileges (permission cases must hold
// when the suite runs as root, as it does in CI).
#pragma once
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <pwd.h>
#include <set>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <optional>
#include <vector>

#include "tests/support/scratch_dir.h"
#include "tests/support/unprivileged.h"

namespace lyrovane::test {

class FilesScratch : public ::testing::Test {
protected:
    void SetUp() override
    {
        scratch_.emplace("lyrovane_files");
        dir_ = scratch_->path();
        ASSERT_FALSE(dir_.empty());
    }
    void TearDown() override
    {
        for (const int fd : sockets_)
            ::close(fd);
        scratch_.reset();
    }

    std::string at(const std::string& name) const { return dir_ + "/" + name; }

    void put(const std::string& name, const std::string& text, mode_t mode = 0644)
    {
        const std::string p = at(name);
        const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0) << p;
        ASSERT_EQ(::write(fd, text.data(), text.size()), ssize_t(text.size()));
        ::close(fd);
        ASSERT_EQ(::chmod(p.c_str(), mode), 0);
    }

    std::string text(const std::string& name) const
    {
        std::string out;
        const int fd = ::open(at(name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return "<none>";
        char buf[4096];
        ssize_t n;
        while ((n = ::read(fd, buf, sizeof buf)) > 0)
            out.append(buf, size_t(n));
        ::close(fd);
        return out;
    }

    void fifo(const std::string& name) { ASSERT_EQ(::mkfifo(at(name).c_str(), 0644), 0); }

    // A listening Unix socket bound to the name.
    void socket_at(const std::string& name)
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const std::string p = at(name);
        ASSERT_LT(p.size(), sizeof addr.sun_path);
        std::copy(p.begin(), p.end(), addr.sun_path);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        sockets_.push_back(fd);
    }

    // A character device like /dev/full: a node of our own as root, so a
    // fault cannot replace the machine's; else the real one, which a user
    // cannot replace anyway.
    std::string device(const std::string& name)
    {
        if (::geteuid() == 0 && ::mknod(at(name).c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0)
            return at(name);
        return "/dev/full";
    }

    void link_to(const std::string& name, const std::string& target)
    {
        ASSERT_EQ(::symlink(target.c_str(), at(name).c_str()), 0);
    }

    // A sticky, world-writable directory like /tmp, owned by owner (root
    // only may give it away).
    void shared_dir(const std::string& name, uid_t owner, mode_t mode = 01777)
    {
        ASSERT_EQ(::mkdir(at(name).c_str(), 0755), 0);
        ASSERT_EQ(::chown(at(name).c_str(), owner, gid_t(-1)), 0) << std::strerror(errno);
        ASSERT_EQ(::chmod(at(name).c_str(), mode), 0);
    }

    // A symbolic link that another user made (root only).
    void link_of(uid_t owner, const std::string& name, const std::string& target)
    {
        link_to(name, target);
        ASSERT_EQ(::lchown(at(name).c_str(), owner, gid_t(-1)), 0) << std::strerror(errno);
    }

    mode_t mode_of(const std::string& name) const
    {
        struct stat st;
        return ::stat(at(name).c_str(), &st) == 0 ? st.st_mode & 07777 : mode_t(07777 + 1);
    }

    bool is_link(const std::string& name) const
    {
        struct stat st;
        return ::lstat(at(name).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    }

    mode_t type_of(const std::string& path) const
    {
        struct stat st;
        return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
    }

    std::set<std::string> names() const
    {
        std::set<std::string> out;
        if (DIR* d = ::opendir(dir_.c_str())) {
            while (dirent* e = ::readdir(d))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                    out.insert(e->d_name);
            ::closedir(d);
        }
        return out;
    }

    // Runs fn in a child that root's privileges do not reach (uid and gid of
    // nobody, the scratch directory handed to it); its result comes back as
    // text. Without root the child keeps the user's own rights.
    static std::string unprivileged(const std::string& dir, const std::function<std::string()>& fn)
    {
        return child_unprivileged(dir, fn);
    }

    std::optional<ScratchDir> scratch_;
    std::string dir_;
    std::vector<int> sockets_;
};

} // namespace lyrovane::test
