/*
 * Replaces a file's contents by way of a temporary file in the same directory, so that the final
 * name changes over in one step. The calls run open, write, commit, with finish before commit when
 * several files must be synced ahead of the first rename. An object destroyed without a commit
 * removes its temporary file.
 */
#include "files/atomic_file.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/paths.h"
#include "files/temp_files.h"

namespace lyrovane {

namespace {

// Refusals that are no errno of the system.
constexpr int kNotRegular = -1;
constexpr int kIsDirectory = -2;

std::string dir_of(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// umask tells the old mask only by setting another, hence the pair of calls. A mask of 022 gives
// 0644.
mode_t new_file_mode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Moves temp to target without replacing anything there; EEXIST if an entry
// of that name appeared meanwhile.
bool rename_no_replace(const char* temp, const char* target)
{
    if (::renameat2(AT_FDCWD, temp, AT_FDCWD, target, RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: a hard link never replaces either.
    if (::link(temp, target) != 0)
        return false;
    ::unlink(temp);
    return true;
}

// The file's own fsync covers its contents; the new name is an entry in the directory, which needs
// a sync of its own.
void sync_dir(const std::string& dir)
{
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    // The rename is done either way; some file systems cannot sync a
    // directory, and that is no reason to call the write failed.
    (void)::fsync(fd);
    ::close(fd);
}

} // namespace

AtomicFile::~AtomicFile()
{
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    drop_temp();
}

bool AtomicFile::fail(int error)
{
    error_ = error;
    return false;
}

// Unlinks before forgetting, so the temporary file is still registered while it is being removed.
void AtomicFile::drop_temp()
{
    if (!temp_.empty())
        ::unlink(temp_.c_str());
    temp_file_forget(slot_);
    slot_ = -1;
    temp_.clear();
    finished_ = false;
}

bool AtomicFile::open(const std::string& path, Mode mode)
{
    path_ = path;
    mode_ = mode;
    error_ = 0;
    if (path.empty())
        return fail(ENOENT);
    struct stat entry;
    if (mode == Mode::create_only && ::lstat(path.c_str(), &entry) == 0)
        return fail(EEXIST); // any entry, a dangling link too, is left alone
    // From here on the file behind the link counts, so the temporary file lies in that file's
    // directory and the rename leaves the link alone.
    if (!follow_links(path, target_))
        return fail(errno);
    struct stat old;
    const bool exists = ::lstat(target_.c_str(), &old) == 0;
    if (!exists && errno != ENOENT)
        return fail(errno);
    if (exists && mode == Mode::create_only)
        return fail(EEXIST);
    if (exists && !S_ISREG(old.st_mode))
        return fail(S_ISDIR(old.st_mode) ? kIsDirectory : kNotRegular);
    // An old mode of 0444 becomes 0644.
    const mode_t perms = (exists ? old.st_mode & 07777 : new_file_mode()) | S_IRUSR | S_IWUSR;

    // No signal between making the temporary file and registering it.
    sigset_t block, saved;
    sigemptyset(&block);
    sigaddset(&block, SIGINT);
    sigaddset(&block, SIGTERM);
    sigaddset(&block, SIGHUP);
    sigaddset(&block, SIGXFSZ);
    pthread_sigmask(SIG_BLOCK, &block, &saved);
    std::string temp = target_ + ".XXXXXX";
    // Fills in the X's in place and creates the file with mode 0600, which is why fchmod follows.
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    const int made_errno = errno;
    if (fd >= 0) {
        temp_ = temp;
        slot_ = temp_file_register(temp_.c_str());
    }
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    if (fd < 0)
        return fail(made_errno);

    // Once fdopen succeeds the descriptor belongs to file_ and fclose closes it; until then it
    // must be closed by hand.
    if (::fchmod(fd, perms) != 0 || !(file_ = ::fdopen(fd, "wb"))) {
        const int e = errno;
        ::close(fd);
        drop_temp();
        return fail(e);
    }
    return true;
}

bool AtomicFile::write(const void* data, size_t n)
{
    if (!file_)
        return fail(error_ ? error_ : EBADF);
    if (n && std::fwrite(data, 1, n, file_) != n)
        return fail(errno ? errno : EIO);
    return true;
}

bool AtomicFile::finish()
{
    if (finished_)
        return true;
    if (!file_)
        return fail(error_ ? error_ : EBADF);
    int e = 0;
    // fwrite may have done no more than fill the buffer, so a full disk can show itself first
    // here, in fsync or in fclose.
    if (std::fflush(file_) != 0 || std::ferror(file_))
        e = errno ? errno : EIO;
    else if (::fsync(fileno(file_)) != 0)
        e = errno;
    if (std::fclose(file_) != 0 && !e)
        e = errno;
    file_ = nullptr;
    if (e) {
        // A write error earlier keeps its own cause.
        drop_temp();
        return fail(error_ ? error_ : e);
    }
    finished_ = true;
    return true;
}

bool AtomicFile::commit()
{
    // The contents must be on disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    if (!finish())
        return false;
    const bool moved = mode_ == Mode::create_only ? rename_no_replace(temp_.c_str(), target_.c_str())
                                                  : ::rename(temp_.c_str(), target_.c_str()) == 0;
    if (!moved) {
        // Saved first, because the unlink in drop_temp may change errno.
        const int e = errno;
        drop_temp();
        return fail(e);
    }
    // The temporary name no longer exists after the move. With temp_ empty, drop_temp unlinks
    // nothing and just ends the registration.
    temp_.clear();
    drop_temp();
    sync_dir(dir_of(target_));
    return true;
}

const char* AtomicFile::why_not() const
{
    switch (error_) {
    case 0: return "no error";
    case kNotRegular: return "not a regular file";
    case kIsDirectory: return "is a directory";
    default: return std::strerror(error_);
    }
}

bool write_file_atomically(const std::string& path, const void* data, size_t n, std::string* why_not,
                           AtomicFile::Mode mode)
{
    AtomicFile f;
    // A failed step skips the rest, and the destructor of f removes a temporary file that is left.
    if (f.open(path, mode) && f.write(data, n) && f.commit())
        return true;
    if (why_not)
        *why_not = f.why_not();
    return false;
}

} // namespace lyrovane
