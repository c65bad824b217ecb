/*
 * Finds files by DOS-like names and reads them into buffers the caller owns. Lookup goes through
 * resolve_dos_path(), which find_data_file() tries on the current directory and then on the data
 * directory. Both readers open through open_for_reading(), which sorts out the failures, and then
 * loop over short reads; they differ in what they do with a file longer than the buffer.
 */
#include "host/checked_file.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lyrovane {

namespace {

// True for anything stat() reaches, directories included; a dangling symbolic link counts as
// missing.
bool exists(const std::string& p)
{
    struct stat st;
    return ::stat(p.c_str(), &st) == 0;
}

// The entry of dir whose name equals name without regard to case.
bool find_entry(const std::string& dir, const std::string& name, std::string& found)
{
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d)
        return false;
    bool ok = false;
    // Entries come in no sorted order, so among names that differ only in case the first one
    // listed wins.
    while (dirent* e = ::readdir(d)) {
        if (::strcasecmp(e->d_name, name.c_str()) == 0) {
            found = e->d_name;
            ok = true;
            break;
        }
    }
    ::closedir(d);
    return ok;
}

} // namespace

// Rebuilds the path component by component, keeping each one that exists as written and looking up
// the others in the directory built so far. With data/sound.cfg on disk, "Data//Sound.CFG" becomes
// "data/", skips the empty part, and ends as "data/sound.cfg". One component without a match gives
// back the original path, never a half-corrected one.
std::string resolve_dos_path(const std::string& path)
{
    if (path.empty() || exists(path))
        return path;
    std::string out = path[0] == '/' ? "/" : "";
    size_t i = path[0] == '/' ? 1 : 0;
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos)
            j = path.size();
        const std::string part = path.substr(i, j - i);
        if (!part.empty()) {
            const std::string candidate = out + part;
            std::string match;
            if (exists(candidate) || part == "." || part == "..")
                out = candidate;
            else if (find_entry(out, part, match))
                out += match;
            else
                return path;
            if (j < path.size())
                out += '/';
        }
        i = j + 1;
    }
    return out;
}

std::string find_data_file(const std::string& name, const std::string& datadir)
{
    const std::string here = resolve_dos_path(name);
    if (name.find('/') != std::string::npos || exists(here) || datadir.empty())
        return here;
    const std::string there = resolve_dos_path(datadir + "/" + name);
    return exists(there) ? there : here;
}

std::string installed_data_dir()
{
    char exe[4096];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return {};
    // readlink() adds no terminator, so the string is built from the returned length.
    std::string dir(exe, size_t(n));
    // Cuts the program's name with its slash: /opt/x/bin/prog gives /opt/x/bin/../share/lyrovane.
    dir.erase(dir.find_last_of('/') == std::string::npos ? 0 : dir.find_last_of('/'));
    return dir + "/../share/lyrovane";
}

namespace {

// Opens a file that can be read as one: ok with fd and its status, else why not.
ReadStatus open_for_reading(const std::string& path, int& fd, struct stat& st)
{
    // On any status but ok there is nothing for the caller to close: the open failed or the
    // descriptor is closed again here.
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? ReadStatus::not_found : ReadStatus::unreadable;
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return ReadStatus::unreadable;
    }
    // Opening a directory read-only succeeds, so it has to be recognised by its type.
    if (S_ISDIR(st.st_mode)) {
        ::close(fd);
        return ReadStatus::is_directory;
    }
    return ReadStatus::ok;
}

} // namespace

ReadStatus read_whole_file(const std::string& path, uint8_t* buf, size_t cap, size_t& got)
{
    got = 0;
    int fd = -1;
    struct stat st;
    if (const ReadStatus opened = open_for_reading(path, fd, st); opened != ReadStatus::ok)
        return opened;
    // Only a regular file's size can be relied on before reading; a pipe goes on to the loop
    // below.
    if (S_ISREG(st.st_mode) && size_t(st.st_size) > cap) {
        got = size_t(st.st_size);
        ::close(fd);
        return ReadStatus::too_large;
    }
    // Read until the end; a file that grows past cap (a pipe, a file being
    // written) is refused rather than cut.
    while (true) {
        // A full buffer does not tell whether the file ended there, so one more byte is tried.
        // With cap 10, a ten-byte file is ok; an eleventh byte gives too_large and got = 11, as
        // the true length is not known here.
        if (got == cap) {
            uint8_t extra;
            const ssize_t n = ::read(fd, &extra, 1);
            ::close(fd);
            if (n > 0) {
                got = cap + 1;
                return ReadStatus::too_large;
            }
            return n == 0 ? ReadStatus::ok : ReadStatus::unreadable;
        }
        const ssize_t n = ::read(fd, buf + got, cap - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            return ReadStatus::unreadable;
        }
        if (n == 0)
            break;
        got += size_t(n);
    }
    ::close(fd);
    return ReadStatus::ok;
}

// Unlike read_whole_file(), a longer file is a success here: the buffer holds its start and more
// is set when a byte beyond cap can be read.
ReadStatus read_file_start(const std::string& path, uint8_t* buf, size_t cap, size_t& got, bool& more)
{
    got = 0;
    more = false;
    int fd = -1;
    struct stat st;
    if (const ReadStatus opened = open_for_reading(path, fd, st); opened != ReadStatus::ok)
        return opened;
    while (got < cap) {
        const ssize_t n = ::read(fd, buf + got, cap - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            return ReadStatus::unreadable;
        }
        if (n == 0)
            break;
        got += size_t(n);
    }
    if (got == cap) {
        uint8_t extra;
        ssize_t n;
        do
            n = ::read(fd, &extra, 1);
        while (n < 0 && errno == EINTR);
        more = n > 0;
    }
    ::close(fd);
    return ReadStatus::ok;
}

const char* read_status_text(ReadStatus status)
{
    switch (status) {
    case ReadStatus::ok: return "ok";
    case ReadStatus::not_found: return "no such file";
    case ReadStatus::is_directory: return "is a directory";
    case ReadStatus::unreadable: return "cannot be read";
    case ReadStatus::too_large: return "too large";
    }
    // Reached only by a value outside the enumeration; leaving out a default label lets the
    // compiler warn when a new status has no text.
    return "cannot be read";
}

} // namespace lyrovane
