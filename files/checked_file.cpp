#include "files/checked_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lyrovane {

namespace {

ReadStatus kind_of(const struct stat& st)
{
    if (S_ISREG(st.st_mode))
        return ReadStatus::ok;
    return S_ISDIR(st.st_mode) ? ReadStatus::is_directory : ReadStatus::not_regular;
}

ReadStatus from_errno(int e)
{
    errno = e;
    return e == ENOENT || e == ENOTDIR ? ReadStatus::not_found : ReadStatus::unreadable;
}

// Opens a regular file for reading: ok with fd, else why not. The name is
// looked at first, so a FIFO or a device is never opened at all (opening
// one can block, or act on the device); O_NONBLOCK covers the name being
// swapped for one between the look and the open, and fstat checks what was
// opened.
ReadStatus open_for_reading(const std::string& path, int& fd)
{
    fd = -1;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return from_errno(errno);
    if (const ReadStatus kind = kind_of(st); kind != ReadStatus::ok)
        return kind;
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return from_errno(errno);
    if (::fstat(fd, &st) != 0) {
        const int e = errno;
        ::close(fd);
        fd = -1;
        return from_errno(e);
    }
    if (const ReadStatus kind = kind_of(st); kind != ReadStatus::ok) {
        ::close(fd);
        fd = -1;
        return kind;
    }
    return ReadStatus::ok;
}

// Reads up to n bytes; false with errno on a read error.
bool read_some(int fd, uint8_t* buf, size_t n, size_t& got)
{
    got = 0;
    while (got < n) {
        const ssize_t r = ::read(fd, buf + got, n - got);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return false;
        if (r == 0)
            break;
        got += size_t(r);
    }
    return true;
}

ReadStatus fail_closing(int fd)
{
    const int e = errno;
    ::close(fd);
    errno = e;
    return ReadStatus::unreadable;
}

} // namespace

ReadStatus probe_file(const std::string& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return from_errno(errno);
    return kind_of(st);
}

ReadStatus read_whole_file(const std::string& path, uint8_t* buf, size_t cap, size_t& got)
{
    got = 0;
    int fd = -1;
    if (const ReadStatus opened = open_for_reading(path, fd); opened != ReadStatus::ok)
        return opened;
    struct stat st;
    if (::fstat(fd, &st) == 0 && size_t(st.st_size) > cap) {
        got = size_t(st.st_size);
        ::close(fd);
        return ReadStatus::too_large;
    }
    // Read until the end; a file that grows past cap while it is read is
    // refused rather than cut.
    if (!read_some(fd, buf, cap, got))
        return fail_closing(fd);
    if (got == cap) {
        uint8_t extra;
        size_t n = 0;
        if (!read_some(fd, &extra, 1, n))
            return fail_closing(fd);
        if (n > 0) {
            ::close(fd);
            got = cap + 1;
            return ReadStatus::too_large;
        }
    }
    ::close(fd);
    return ReadStatus::ok;
}

ReadStatus read_whole_file(const std::string& path, std::vector<uint8_t>& out, size_t cap)
{
    out.clear();
    int fd = -1;
    if (const ReadStatus opened = open_for_reading(path, fd); opened != ReadStatus::ok)
        return opened;
    struct stat st;
    if (::fstat(fd, &st) == 0 && size_t(st.st_size) > cap) {
        ::close(fd);
        return ReadStatus::too_large;
    }
    // Sized by what fstat says, grown if the file grows while it is read.
    out.resize(std::max<size_t>(size_t(st.st_size), 1));
    size_t got = 0;
    while (true) {
        size_t n = 0;
        if (!read_some(fd, out.data() + got, out.size() - got, n)) {
            out.clear();
            return fail_closing(fd);
        }
        got += n;
        if (got < out.size())
            break;
        if (out.size() >= cap + 1) {
            ::close(fd);
            out.clear();
            return ReadStatus::too_large;
        }
        out.resize(std::min(cap + 1, out.size() * 2));
    }
    ::close(fd);
    out.resize(got);
    return ReadStatus::ok;
}

ReadStatus read_file_start(const std::string& path, uint8_t* buf, size_t cap, size_t& got, bool& more)
{
    got = 0;
    more = false;
    int fd = -1;
    if (const ReadStatus opened = open_for_reading(path, fd); opened != ReadStatus::ok)
        return opened;
    if (!read_some(fd, buf, cap, got)) {
        got = 0;
        return fail_closing(fd);
    }
    if (got == cap) {
        uint8_t extra;
        size_t n = 0;
        more = read_some(fd, &extra, 1, n) && n > 0;
    }
    ::close(fd);
    return ReadStatus::ok;
}

const char* read_status_text(ReadStatus status, int error)
{
    switch (status) {
    case ReadStatus::ok: return "ok";
    case ReadStatus::not_found: return "no such file";
    case ReadStatus::is_directory: return "is a directory";
    case ReadStatus::not_regular: return "not a regular file";
    case ReadStatus::unreadable: return error ? std::strerror(error) : "cannot be read";
    case ReadStatus::too_large: return "too large";
    }
    return "cannot be read";
}

} // namespace lyrovane
