/*
 * Resolves symbolic links by hand, one lstat and readlink per hop, in a loop shared by readers and
 * writers; only the writer's entry point has each link's owner checked. File identities build on
 * the reader's walk and are then compared by device and inode, or by resolved name. The program
 * directory is separate: a value set by the caller wins over the one read from /proc.
 */
#include "files/paths.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace lyrovane {

namespace {

// As many hops as the system itself follows before ELOOP.
constexpr int kMaxLinks = 40;

std::string dir_of(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The kernel's fs.protected_symlinks rule for a link of the given owner
// whose directory is dir.
bool may_follow(const std::string& dir, uid_t link_owner)
{
    if (link_owner == ::geteuid())
        return true;
    struct stat d;
    if (::stat(dir.c_str(), &d) != 0)
        return false; // the link was just read there; a directory gone is no reason to trust it
    // Both bits must be set for the owner to matter: mode 1777 goes on to the comparison below,
    // while 0755 or 0777 is followed at once.
    if ((d.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH))
        return true;
    return link_owner == d.st_uid;
}

bool follow(const std::string& path, std::string& out, PlantedLink* planted)
{
    std::string p = path;
    // The bound is inclusive because the last pass only looks at the final target: a chain of 40
    // links ends on hop 40, and a 41st link gives ELOOP.
    for (int hop = 0; hop <= kMaxLinks; ++hop) {
        struct stat st;
        // A failed lstat also ends the walk with success, which is how a dangling link or a new
        // file yields its name.
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            out = p;
            return true;
        }
        if (planted && !may_follow(dir_of(p), st.st_uid)) {
            planted->name = p;
            planted->owner = st.st_uid;
            errno = EACCES;
            return false;
        }
        char link[PATH_MAX];
        const ssize_t n = ::readlink(p.c_str(), link, sizeof link - 1);
        if (n < 0)
            return false;
        const std::string to(link, size_t(n));
        if (to.empty()) {
            errno = ENOENT;
            return false;
        }
        // With p "/a/b", a link to "c" becomes "/a/c"; a bare p takes the link text unchanged.
        p = to[0] == '/' || p.find('/') == std::string::npos ? to : dir_of(p) + "/" + to;
    }
    errno = ELOOP;
    return false;
}

} // namespace

bool follow_links(const std::string& path, std::string& out)
{
    return follow(path, out, nullptr);
}

bool follow_links_to_write(const std::string& path, std::string& out, PlantedLink& planted)
{
    planted = {};
    return follow(path, out, &planted);
}

FileIdentity file_identity(const std::string& path)
{
    FileIdentity id;
    std::string target;
    if (!follow_links(path, target))
        target = path;
    struct stat st;
    if (::stat(target.c_str(), &st) == 0) {
        id.exists = true;
        id.dev = st.st_dev;
        id.ino = st.st_ino;
    }
    char real[PATH_MAX];
    if (::realpath(dir_of(target).c_str(), real)) {
        const std::string dir = real;
        id.path = (dir == "/" ? "" : dir) + "/" + base_of(target);
    } else {
        id.path = target;
    }
    return id;
}

bool same_file(const FileIdentity& a, const FileIdentity& b)
{
    // If just one of them exists, the inode numbers say nothing, so the names decide.
    if (a.exists && b.exists)
        return a.dev == b.dev && a.ino == b.ino;
    return a.path == b.path;
}

namespace {
std::string g_program_directory;
} // namespace

void set_program_directory(const std::string& dir)
{
    g_program_directory = dir;
}

std::string program_directory()
{
    if (!g_program_directory.empty())
        return g_program_directory;
    char exe[4096];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return {};
    std::string path(exe, size_t(n));
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return {};
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace lyrovane
