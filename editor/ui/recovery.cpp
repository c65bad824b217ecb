#include "editor/ui/recovery.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/clock.h"
#include "files/atomic_file.h"
#include "files/checked_file.h"

namespace lyrovane::ui {

namespace {

constexpr char kExt[] = ".lvx";
constexpr char kUnnamed[] = ".unnamed";
constexpr char kLock[] = "lock";
// Between looks at an unchanged score, so that an idle editor does not copy
// its buffer every pass.
constexpr uint64_t kLookMs = 1000;

bool ends_with(const std::string& s, const char* tail)
{
    const size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

void warn(const std::string& what)
{
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, what.c_str());
}

// Each missing directory of the path made 0700, as the state directory of
// the XDG base directories is to be.
bool make_dirs(const std::string& dir)
{
    for (size_t at = 1; at <= dir.size(); ++at) {
        if (at != dir.size() && dir[at] != '/')
            continue;
        const std::string part = dir.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

} // namespace

std::string recovery_dir_from_env()
{
    const char* state = std::getenv("XDG_STATE_HOME");
    // The base directory rules: a relative path is to be ignored.
    if (state && state[0] == '/')
        return std::string(state) + "/lyrovane";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + "/.local/state/lyrovane";
    return {};
}

Recovery::Recovery(std::string dir, Clock clock) : dir_(std::move(dir)), clock_(clock) {}

Recovery::~Recovery()
{
    shutdown();
}

uint64_t Recovery::now() const
{
    return clock_ ? clock_() : monotonic_ms();
}

bool Recovery::open()
{
    if (enabled_)
        return true;
    if (dir_.empty()) {
        warn("no state directory (HOME is not set): no recovery copies are kept");
        return false;
    }
    if (!make_dirs(dir_)) {
        warn("cannot make " + dir_ + ": " + std::strerror(errno) + "; no recovery copies are kept");
        return false;
    }
    // Copies of the user's music go only into a directory of the user's own
    // that nobody else may enter: never through a link someone laid.
    struct stat st {};
    if (::lstat(dir_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
        warn(dir_ + " is not a directory of this user's: no recovery copies are kept");
        return false;
    }
    if ((st.st_mode & 07777) != 0700 && ::chmod(dir_.c_str(), 0700) != 0) {
        warn("cannot make " + dir_ + " private: " + std::strerror(errno) + "; no recovery copies are kept");
        return false;
    }
    const std::string lock = dir_ + "/" + kLock;
    lock_fd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (lock_fd_ < 0 || ::flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
        if (lock_fd_ >= 0 && errno == EWOULDBLOCK)
            warn("another composer keeps the recovery copies in " + dir_ + "; this one keeps none");
        else
            warn("cannot lock " + lock + ": " + std::strerror(errno) + "; no recovery copies are kept");
        if (lock_fd_ >= 0)
            ::close(lock_fd_);
        lock_fd_ = -1;
        return false;
    }
    // Temporary files of a write that was killed (NAME.lvx.XXXXXX): nobody
    // else writes here while we hold the lock.
    if (DIR* d = ::opendir(dir_.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            const size_t at = name.rfind(".lvx.");
            if (at != std::string::npos && name.size() == at + 5 + 6)
                ::unlinkat(::dirfd(d), name.c_str(), 0);
        }
        ::closedir(d);
    }
    enabled_ = true;
    stop_ = false;
    worker_ = std::thread([this] { run(); });
    return true;
}

std::string Recovery::find_copy() const
{
    if (!enabled_)
        return {};
    std::string best;
    timespec newest{};
    if (DIR* d = ::opendir(dir_.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name.size() <= 4 || !ends_with(name, kExt))
                continue;
            struct stat st {};
            if (::fstatat(::dirfd(d), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
                continue;
            const timespec& t = st.st_mtim;
            if (best.empty() || t.tv_sec > newest.tv_sec || (t.tv_sec == newest.tv_sec && t.tv_nsec > newest.tv_nsec)) {
                best = name;
                newest = t;
            }
        }
        ::closedir(d);
    }
    return best.empty() ? best : dir_ + "/" + best;
}

std::string Recovery::name_of(const std::string& path)
{
    const size_t slash = path.rfind('/');
    std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    if (ends_with(name, kExt))
        name.resize(name.size() - 4);
    return name == kUnnamed ? std::string() : name;
}

std::string Recovery::copy_path(const char* score_name) const
{
    const size_t n = std::strlen(score_name);
    // A name too long for a file name with the extension goes unnamed.
    if (n == 0 || n + 4 > 255)
        return dir_ + "/" + kUnnamed + kExt;
    return dir_ + "/" + score_name + kExt;
}

void Recovery::snapshot(const Editor& ed, std::vector<uint8_t>& out) const
{
    // A score file, as the save writes its .lvx.
    const size_t end = ed.stream_end();
    out.resize(kKeyFileSize + end + 1);
    ed.key_table_to_file(out.data());
    std::memcpy(out.data() + kKeyFileSize, ed.music, end + 1);
}

bool Recovery::load_copy(Editor& ed, const std::string& path)
{
    size_t got = 0;
    bool more = false;
    if (read_file_start(path, ed.file_buffer, sizeof ed.file_buffer, got, more) != ReadStatus::ok)
        return false;
    ed.take_score_file(got);
    ed.modified = 1;
    const std::string name = name_of(path);
    std::memset(ed.score_name, 0, sizeof ed.score_name);
    std::memcpy(ed.score_name, name.data(), std::min(name.size(), sizeof ed.score_name - 1));
    if (enabled_) {
        on_disk_ = path;
        snapshot(ed, written_);
        last_write_ = now();
        ever_written_ = true;
    }
    return true;
}

void Recovery::remove_copy(const std::string& path)
{
    if (!path.empty())
        ::unlink(path.c_str());
}

void Recovery::after_pass(const Editor& ed, bool at_once)
{
    if (!enabled_)
        return;
    if (ed.modified == 0) {
        // Saved, cleared, loaded or undone back to the saved state: nothing
        // is left to recover.
        if (!on_disk_.empty()) {
            push({{}, {}, on_disk_});
            on_disk_.clear();
            written_.clear();
        }
        return;
    }
    const uint64_t t = now();
    if (!at_once && (t < next_look_ || (ever_written_ && t - last_write_ < kIntervalMs)))
        return;
    next_look_ = t + kLookMs;
    const std::string path = copy_path(ed.score_name);
    if (path == kept_)
        return;
    snapshot(ed, scratch_);
    if (path == on_disk_ && scratch_ == written_)
        return;
    // A copy under the old name goes once the new one is written.
    push({path, scratch_, !on_disk_.empty() && on_disk_ != path ? on_disk_ : std::string()});
    on_disk_ = path;
    written_ = scratch_;
    last_write_ = t;
    ever_written_ = true;
}

void Recovery::push(Job job)
{
    std::lock_guard<std::mutex> lock(m_);
    jobs_.push_back(std::move(job));
    cv_.notify_all();
}

void Recovery::run()
{
    std::unique_lock<std::mutex> lock(m_);
    for (;;) {
        cv_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
        if (jobs_.empty())
            return; // stopped, nothing left to do
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        // A later write of the same copy makes this one pointless.
        if (!job.path.empty() && !jobs_.empty() && jobs_.front().path == job.path && job.remove.empty())
            continue;
        busy_ = true;
        lock.unlock();
        std::string why;
        bool failed = false;
        if (!job.path.empty() && !write_file_atomically(job.path, job.bytes.data(), job.bytes.size(), &why))
            failed = true;
        if (!job.remove.empty())
            ::unlink(job.remove.c_str());
        lock.lock();
        busy_ = false;
        if (failed && !warned_) {
            warned_ = true; // once a run: the next try comes 30 s later
            warn("cannot write the recovery copy " + job.path + ": " + why);
        }
        cv_.notify_all();
    }
}

void Recovery::wait_idle()
{
    std::unique_lock<std::mutex> lock(m_);
    cv_.wait(lock, [this] { return (jobs_.empty() && !busy_) || !worker_.joinable(); });
}

void Recovery::discard()
{
    if (!enabled_)
        return;
    if (!on_disk_.empty())
        push({{}, {}, on_disk_});
    on_disk_.clear();
    shutdown();
}

void Recovery::shutdown()
{
    if (worker_.joinable()) {
        {
            std::lock_guard<std::mutex> lock(m_);
            stop_ = true;
            cv_.notify_all();
        }
        worker_.join();
    }
    enabled_ = false;
    if (lock_fd_ >= 0) {
        ::close(lock_fd_);
        lock_fd_ = -1;
    }
}

} // namespace lyrovane::ui
