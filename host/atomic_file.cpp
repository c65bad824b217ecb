/*
 * Collects output in a temporary file and moves it into place by rename. Callers open, write
 * through the stream, then commit, or finish first when several files belong together. While the
 * stream is open or the file is finished but uncommitted, the destructor removes the temporary.
 */
#include "host/atomic_file.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace lyrovane {

AtomicFile::~AtomicFile()
{
    if (file_)
        std::fclose(file_);
    if (file_ || finished_)
        ::unlink(temp_.c_str());
}

bool AtomicFile::open(const std::string& path)
{
    path_ = path;
    struct stat target;
    if (::stat(path.c_str(), &target) == 0 && !S_ISREG(target.st_mode)) {
        errno = S_ISDIR(target.st_mode) ? EISDIR : EEXIST;
        return false;
    }
    // Kept in the target's directory because a rename cannot cross file systems.
    temp_ = path + ".XXXXXX";
    const int fd = ::mkstemp(temp_.data());
    if (fd < 0)
        return false;
    // The new file takes the old one's mode, or what the umask gives a new file.
    struct stat st;
    mode_t mode;
    if (::stat(path.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(fd, mode);
    file_ = ::fdopen(fd, "wb");
    if (!file_) {
        ::close(fd);
        ::unlink(temp_.c_str());
        return false;
    }
    return true;
}

bool AtomicFile::finish()
{
    if (finished_)
        return true;
    if (!file_)
        return false;
    bool ok = std::fflush(file_) == 0 && ::fsync(fileno(file_)) == 0;
    // fclose stands first so that the stream is closed even when the flush or sync failed.
    ok = std::fclose(file_) == 0 && ok;
    file_ = nullptr;
    if (!ok) {
        ::unlink(temp_.c_str());
        return false;
    }
    finished_ = true;
    return true;
}

bool AtomicFile::commit()
{
    if (!finish())
        return false;
    // Cleared before the rename so that the destructor leaves the temporary name alone afterwards.
    finished_ = false;
    if (::rename(temp_.c_str(), path_.c_str()) == 0)
        return true;
    ::unlink(temp_.c_str());
    return false;
}

} // namespace lyrovane
