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
#include "files/writer_calls.h"

namespace lyrovane {

namespace {

// Refusals that are no errno of the system.
constexpr int kNotRegular = -1;
constexpr int kIsDirectory = -2;
constexpr int kReadOnly = -3;
constexpr int kPlantedLink = -4; // the reason is in why_

std::string dir_of(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// What the umask gives a new file. The umask is read from /proc, not set
// and set back: between the two calls it would be 0 for every thread (the
// composer's recovery thread writes while its main thread saves), and two
// writers at once could leave it 0 for good.
mode_t new_file_mode()
{
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        char buf[4096];
        const ssize_t n = ::read(fd, buf, sizeof buf - 1);
        ::close(fd);
        buf[n > 0 ? n : 0] = 0;
        if (const char* line = std::strstr(buf, "\nUmask:"))
            return 0666 & ~mode_t(std::strtoul(line + 7, nullptr, 8));
    }
    // A kernel without the line: the old way, one writer at a time.
    static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    pthread_mutex_lock(&lock);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    pthread_mutex_unlock(&lock);
    return 0666 & ~mask;
}

// Moves temp to target without replacing anything there; EEXIST if an entry
// of that name appeared meanwhile.
bool rename_no_replace(const char* temp, const char* target)
{
    if (writer_calls.rename_noreplace(temp, target) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: a hard link never replaces either.
    if (writer_calls.link(temp, target) != 0)
        return false;
    ::unlink(temp);
    return true;
}

// 0, or the errno of a directory that could not be synced. The rename is
// done by then, so the new file stays; but a sync the disk failed means it
// may not be there after a crash, and the caller is told. A directory one
// may not read, or a file system that cannot sync directories, is no
// failure.
int sync_dir(const std::string& dir)
{
    const int fd = writer_calls.open_dir(dir.c_str());
    if (fd < 0)
        return errno == EACCES || errno == EPERM ? 0 : errno;
    int e = 0;
    if (writer_calls.fsync_dir(fd) != 0 && errno != EINVAL && errno != ENOTSUP)
        e = errno;
    ::close(fd);
    return e;
}

// A name in a message with its control characters shown as '?': a link's
// text is anyone's to choose.
std::string shown(const std::string& name)
{
    std::string out = name;
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    return out;
}

} // namespace

constexpr WriterCalls system_writer_calls = {
    [](char* name_template, int flags) { return ::mkostemp(name_template, flags); },
    [](int fd, uid_t owner, gid_t group) { return ::fchown(fd, owner, group); },
    [](int fd, mode_t mode) { return ::fchmod(fd, mode); },
    [](int fd, const char* mode) { return ::fdopen(fd, mode); },
    [](const void* data, size_t size, size_t n, std::FILE* f) { return std::fwrite(data, size, n, f); },
    [](std::FILE* f) { return std::fflush(f); },
    [](int fd) { return ::fsync(fd); },
    [](std::FILE* f) { return std::fclose(f); },
    [](const char* from, const char* to) { return ::rename(from, to); },
    [](const char* from, const char* to) { return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE); },
    [](const char* from, const char* to) { return ::link(from, to); },
    [](const char* path) { return ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC); },
    [](int fd) { return ::fsync(fd); },
};

constinit WriterCalls writer_calls = system_writer_calls;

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
    PlantedLink planted;
    if (!follow_links_to_write(path, target_, planted)) {
        if (planted.name.empty())
            return fail(errno);
        why_ = (planted.name == path ? std::string("a") : shown(planted.name) + " is a")
            + " symbolic link of another user (uid " + std::to_string(planted.owner) + ") in a shared directory";
        return fail(kPlantedLink);
    }
    struct stat old;
    const bool exists = ::lstat(target_.c_str(), &old) == 0;
    if (!exists && errno != ENOENT)
        return fail(errno);
    if (exists && mode == Mode::create_only)
        return fail(EEXIST);
    if (exists && !S_ISREG(old.st_mode))
        return fail(S_ISDIR(old.st_mode) ? kIsDirectory : kNotRegular);
    // As cp and editors do: a file its owner may not write is not replaced,
    // though the directory would let the rename through.
    if (exists && !(old.st_mode & S_IWUSR))
        return fail(kReadOnly);
    const mode_t perms = exists ? old.st_mode & 07777 : new_file_mode();

    // No signal between making the temporary file and registering it.
    sigset_t block, saved;
    sigemptyset(&block);
    sigaddset(&block, SIGINT);
    sigaddset(&block, SIGTERM);
    sigaddset(&block, SIGHUP);
    sigaddset(&block, SIGXFSZ);
    pthread_sigmask(SIG_BLOCK, &block, &saved);
    std::string temp = target_ + ".XXXXXX";
    const int fd = writer_calls.make_temp(temp.data(), O_CLOEXEC);
    const int made_errno = errno;
    if (fd >= 0) {
        temp_ = temp;
        slot_ = temp_file_register(temp_.c_str());
    }
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    if (fd < 0)
        return fail(made_errno);

    // The group first: a change of owner clears the set-id bits. A group the
    // user is no member of stays the user's own (EPERM), as with any new file.
    const bool grouped = !exists || writer_calls.fchown(fd, uid_t(-1), old.st_gid) == 0 || errno == EPERM;
    if (!grouped || writer_calls.fchmod(fd, perms) != 0 || !(file_ = writer_calls.fdopen(fd, "wb"))) {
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
    if (n && writer_calls.fwrite(data, 1, n, file_) != n)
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
    if (writer_calls.fflush(file_) != 0 || std::ferror(file_))
        e = errno ? errno : EIO;
    else if (writer_calls.fsync(fileno(file_)) != 0)
        e = errno;
    if (writer_calls.fclose(file_) != 0 && !e)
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
    if (!finish())
        return false;
    const bool moved = mode_ == Mode::create_only ? rename_no_replace(temp_.c_str(), target_.c_str())
                                                  : writer_calls.rename(temp_.c_str(), target_.c_str()) == 0;
    if (!moved) {
        const int e = errno;
        drop_temp();
        return fail(e);
    }
    temp_.clear();
    drop_temp();
    const int e = sync_dir(dir_of(target_));
    return e ? fail(e) : true;
}

const char* AtomicFile::why_not() const
{
    switch (error_) {
    case 0: return "no error";
    case kNotRegular: return "not a regular file";
    case kIsDirectory: return "is a directory";
    case kReadOnly: return "read-only file";
    case kPlantedLink: return why_.c_str();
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
