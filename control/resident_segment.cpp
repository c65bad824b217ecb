#include "control/resident_segment.h"
#include "base/sleep.h"
#include "host/process/proc_stat.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <climits>
#include <fcntl.h>
#include <linux/futex.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace lyrovane {

namespace {

// The allowed characters leave out '/' and '.', so a name cannot lead out of the segment's
// directory.
bool instance_name_ok(const char* s)
{
    size_t n = 0;
    for (; s[n]; ++n) {
        const char c = s[n];
        const bool ok =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok || n >= 32)
            return false;
    }
    return n > 0;
}

// The SIGBUS guard: the mappings it covers, read by the handler. A slot is
// filled before its mapping is used and emptied before it is unmapped.
struct GuardSlot {
    std::atomic<uintptr_t> base{0};
    std::atomic<size_t> size{0};
    std::atomic<bool> lost{false};
};
constexpr int kGuardSlots = 16;
GuardSlot g_guard[kGuardSlots];
struct sigaction g_previous_bus {};
std::atomic<bool> g_guard_installed{false};

void on_bus(int sig, siginfo_t* info, void* context)
{
    const uintptr_t addr = reinterpret_cast<uintptr_t>(info->si_addr);
    for (GuardSlot& slot : g_guard) {
        const uintptr_t base = slot.base.load(std::memory_order_acquire);
        const size_t size = slot.size.load(std::memory_order_acquire);
        // Subtracting avoids overflow in base + size, and a size of 0 matches nothing, so a slot
        // half filled or half emptied is passed over.
        if (base == 0 || addr < base || addr - base >= size)
            continue;
        // The file shrank under the mapping: private zero pages instead, so
        // the access completes and reads nothing of the other process.
        void* p = ::mmap(reinterpret_cast<void*>(base), size, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        // The whole mapping was replaced at its old address: pointers into it stay usable, but
        // nothing written there reaches another process any more.
        if (p != MAP_FAILED) {
            slot.lost.store(true, std::memory_order_release);
            return;
        }
        break;
    }
    // Not ours: as it would have been without us.
    if ((g_previous_bus.sa_flags & SA_SIGINFO) && g_previous_bus.sa_sigaction) {
        g_previous_bus.sa_sigaction(sig, info, context);
        return;
    }
    if (g_previous_bus.sa_handler != SIG_DFL && g_previous_bus.sa_handler != SIG_IGN) {
        g_previous_bus.sa_handler(sig);
        return;
    }
    // Returning re-runs the faulting access, now with the default action.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(SIGBUS, &dfl, nullptr);
}

void install_guard()
{
    // A second installation would save on_bus as the previous handler, which would then call
    // itself without end.
    if (g_guard_installed.exchange(true))
        return;
    struct sigaction sa {};
    sa.sa_sigaction = on_bus;
    sa.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGBUS, &sa, &g_previous_bus);
}

int guard_mapping(uint8_t* base, size_t size)
{
    install_guard();
    for (int i = 0; i < kGuardSlots; ++i) {
        uintptr_t empty = 0;
        if (g_guard[i].base.compare_exchange_strong(empty, reinterpret_cast<uintptr_t>(base))) {
            g_guard[i].lost.store(false);
            // Stored last: until then the handler sees size 0 and skips the slot.
            g_guard[i].size.store(size, std::memory_order_release);
            return i;
        }
    }
    return -1; // unguarded: works, only without the net
}

void unguard_mapping(int slot)
{
    if (slot < 0)
        return;
    // Size goes first, so the slot matches no fault before base 0 offers it to another mapping.
    g_guard[slot].size.store(0, std::memory_order_release);
    g_guard[slot].base.store(0, std::memory_order_release);
}

// A directory of this user's that nobody else may enter, so that no other
// user can put anything under the segment's name.
bool private_dir(const char* dir)
{
    if (!dir || dir[0] != '/' || std::strlen(dir) > 3000)
        return false;
    struct stat st {};
    return ::stat(dir, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

// The login session's own place, which su -, sudo -u, cron and services
// do not name: /run/user/UID, the same for every shell of the user.
std::string uid_runtime_dir()
{
    const std::string dir = "/run/user/" + std::to_string(unsigned(geteuid()));
    return private_dir(dir.c_str()) ? dir : std::string();
}

// $XDG_RUNTIME_DIR when private; when the variable is unset, /run/user/UID.
std::string private_runtime_dir()
{
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    if (!dir || !*dir)
        return uid_runtime_dir();
    return private_dir(dir) ? dir : std::string();
}

// "uid N, NAME" of the user holding a name, the name shown without control
// characters (passwd is the administrator's, but it reaches a terminal).
std::string holder(uid_t uid)
{
    std::string text = "uid " + std::to_string(unsigned(uid));
    passwd pw{};
    passwd* found = nullptr;
    char buf[4096];
    if (::getpwuid_r(uid, &pw, buf, sizeof buf, &found) == 0 && found && found->pw_name && *found->pw_name) {
        std::string name = found->pw_name;
        for (char& c : name)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                c = '?';
        text += ", " + name;
    }
    return text;
}

// In /dev/shm a name another user made first stays theirs for as long as
// they like: nothing of ours can take it back, another name can.
std::string held_by(uid_t uid)
{
    return holder(uid) + "), who can keep it for good (LYROVANE_INSTANCE=NAME picks another name";
}

std::string open_mode_reason(mode_t mode)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04o", unsigned(mode & 07777));
    return std::string("is open to other users (mode ") + text + ")";
}

constexpr int kSettlePollMs = 2;

} // namespace

namespace {
std::string segment_name_in(const std::string& dir)
{
    std::string name = dir + "/lyrovane-" + std::to_string(unsigned(geteuid()));
    const char* inst = std::getenv("LYROVANE_INSTANCE");
    if (inst && *inst) {
        if (instance_name_ok(inst)) {
            name += '-';
            name += inst;
        } else {
            static bool warned = false;
            if (!warned)
                std::fprintf(stderr,
                             "lyrovane: LYROVANE_INSTANCE ignored: use letters, digits, '-' and '_' (at most 32)\n");
            warned = true;
        }
    }
    return name;
}
} // namespace

std::string resident_segment_path()
{
    const std::string dir = private_runtime_dir();
    return segment_name_in(dir.empty() ? "/dev/shm" : dir);
}

std::vector<std::string> resident_segment_places()
{
    std::vector<std::string> places{resident_segment_path()};
    for (const std::string& dir : {uid_runtime_dir(), std::string("/dev/shm")}) {
        if (dir.empty())
            continue;
        const std::string name = segment_name_in(dir);
        if (std::find(places.begin(), places.end(), name) == places.end())
            places.push_back(name);
    }
    return places;
}

uint64_t process_start_time(pid_t pid)
{
    ProcStat st;
    if (!read_proc_stat(long(pid), st) || st.state == 'Z' || st.state == 'X' || st.state == 'x')
        return 0;
    return st.start_time ? st.start_time : 1;
}

void put_field(char* field, size_t n, const std::string& text)
{
    if (n == 0)
        return;
    std::string t = text;
    // With n = 16, a text of 20 characters becomes "..." and its last 12, 15 in all, leaving a
    // byte for the NUL. A field of 4 or fewer bytes has no room for the dots and keeps the front.
    if (t.size() >= n)
        t = n > 4 ? "..." + t.substr(t.size() - (n - 4)) : t.substr(0, n - 1);
    std::memset(field, 0, n);
    std::memcpy(field, t.data(), t.size());
}

std::string get_field(const char* field, size_t n)
{
    size_t len = 0;
    while (len < n && field[len])
        ++len;
    return std::string(field, len);
}

ResidentSegment::~ResidentSegment()
{
    close();
}

ResidentSegment::ResidentSegment(ResidentSegment&& other) noexcept
{
    *this = std::move(other);
}

ResidentSegment& ResidentSegment::operator=(ResidentSegment&& other) noexcept
{
    if (this != &other) {
        close();
        fd_ = other.fd_;
        base_ = other.base_;
        size_ = other.size_;
        locked_ = other.locked_;
        guard_slot_ = other.guard_slot_;
        refusal_ = std::move(other.refusal_);
        made_buffer_size_ = other.made_buffer_size_;
        own_pid_ = other.own_pid_;
        own_start_ = other.own_start_;
        published_ = other.published_;
        other.fd_ = -1;
        other.base_ = nullptr;
        other.size_ = 0;
        other.locked_ = false;
        other.guard_slot_ = -1;
    }
    return *this;
}

void ResidentSegment::close()
{
    if (locked_)
        unlock();
    unguard_mapping(guard_slot_);
    guard_slot_ = -1;
    if (base_)
        munmap(base_, size_);
    if (fd_ >= 0)
        ::close(fd_);
    base_ = nullptr;
    size_ = 0;
    fd_ = -1;
    made_buffer_size_ = 0;
    published_ = false;
}

// Takes ownership of fd only on success; after a failure the caller still has to close it.
bool ResidentSegment::map(int fd, size_t size)
{
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED)
        return false;
    fd_ = fd;
    base_ = static_cast<uint8_t*>(p);
    size_ = size;
    guard_slot_ = guard_mapping(base_, size_);
    return true;
}

bool ResidentSegment::create(uint16_t buffer_size)
{
    close();
    const std::string path = resident_segment_path();
    path_ = path;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const size_t size = kSongBufferOffset + ((size_t(buffer_size) + 7) & ~size_t(7)) + sizeof(SegmentTail);
    // Reserve the pages now: a full file system must fail here, not as SIGBUS later.
    if (fchmod(fd, 0600) != 0 || ftruncate(fd, off_t(size)) != 0 || posix_fallocate(fd, 0, off_t(size)) != 0
        || !map(fd, size)) {
        const int err = errno;
        ::close(fd);
        ::unlink(path.c_str());
        errno = err;
        return false;
    }
    std::memset(base_, 0, kSongBufferOffset);
    std::memset(&tail(), 0, sizeof(SegmentTail));
    SegmentHeader& h = header();
    h.magic = kSegmentMagic;
    h.version = kSegmentVersion;
    h.buffer_size = buffer_size;
    made_buffer_size_ = buffer_size;
    claim();
    ControlBlock& cb = block();
    cb.cb_buf_offset = uint16_t(kSongBufferOffset);
    cb.cb_buf_segment = 0;
    cb.cb_buf_size = buffer_size;
    cb.cb_volume = -1;
    cb.cb_repeat = -1;
    return true;
}

ResidentSegment::Open ResidentSegment::open()
{
    // The own place first; then where a copy started from a shell with
    // another runtime directory (or none) put its segment. A name taken in
    // one of those is not this run's concern: it never creates one there.
    const std::vector<std::string> places = resident_segment_places();
    for (size_t i = 0; i < places.size(); ++i) {
        const Open found = open_at(places[i]);
        if (found == Open::ok || found == Open::stale || (i == 0 && found != Open::none))
            return found;
        close();
    }
    return Open::none;
}

ResidentSegment::Open ResidentSegment::open_at(const std::string& path)
{
    close();
    refusal_.clear();
    path_ = path;
    // Never follow a link or wait on a FIFO that someone put under the name.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd < 0) {
        if (errno == ENOENT)
            return Open::none;
        const int err = errno;
        if (::lstat(path.c_str(), &st) == 0) {
            if (S_ISLNK(st.st_mode))
                refusal_ = st.st_uid == geteuid() ? "is a symbolic link"
                                                  : "is a symbolic link of another user (" + held_by(st.st_uid) + ")";
            else if (st.st_uid != geteuid())
                refusal_ = "belongs to another user (" + held_by(st.st_uid) + ")";
            else if (!S_ISREG(st.st_mode))
                refusal_ = "is not a regular file";
            else
                refusal_ = std::string("cannot be opened: ") + std::strerror(err);
            return Open::foreign;
        }
        return Open::error;
    }
    // Someone else's segment under our name is neither ours to steer nor to remove.
    if (fstat(fd, &st) != 0) {
        ::close(fd);
        return Open::error;
    }
    if (st.st_uid != geteuid())
        refusal_ = "belongs to another user (" + held_by(st.st_uid) + ")";
    else if (!S_ISREG(st.st_mode))
        refusal_ = "is not a regular file";
    if (!refusal_.empty()) {
        ::close(fd);
        return Open::foreign;
    }
    const size_t size = size_t(st.st_size);
    const bool open_to_others = (st.st_mode & 077) != 0;
    if (size < kSongBufferOffset && !open_to_others) {
        fd_ = fd; // unmapped, but unlink_if_same can still tell it is this one
        return Open::stale;
    }
    if (size < kSongBufferOffset || !map(fd, size)) {
        ::close(fd);
        if (!open_to_others)
            return Open::error;
        refusal_ = open_mode_reason(st.st_mode);
        return Open::foreign;
    }
    // Opened to others: a live copy closes it again within a look or two.
    if (open_to_others && !wait_private()) {
        refusal_ = open_mode_reason(st.st_mode);
        close();
        return Open::foreign;
    }
    return settle();
}

ResidentSegment::Look ResidentSegment::look() const
{
    const bool alive = owner_alive();
    const SegmentHeader& h = header();
    const bool header_ok = h.magic == kSegmentMagic && h.version == kSegmentVersion
        && kSongBufferOffset + sizeof(SegmentTail) + uint64_t(h.buffer_size) <= size_;
    if (!alive)
        return Look::dead;
    if (!header_ok)
        return Look::spoiled;
    if (cb_signature_ok(block()))
        return Look::intact;
    // Clear: being set up, or leaving. Anything else was written over.
    return cb_signature_clear(block()) ? Look::unpublished : Look::spoiled;
}

bool ResidentSegment::has_status() const
{
    if (!has_tail())
        return false;
    const CopyStatus& st = tail().status;
    return st.size == sizeof(CopyStatus) && st.version == kCopyStatusVersion;
}

uint32_t ResidentSegment::heartbeat() const
{
    return std::atomic_ref<uint32_t>(tail().status.gen).load(std::memory_order_acquire);
}

// A live owner of another process may still put its segment right: a copy
// repairs what was spoiled, and ends when its segment was shrunk. It is
// waited for while its status record moves (it is at work: up to
// kRepairWaitMs), else for kHeartbeatMs; a process never waits for itself.
int ResidentSegment::wait_limit(bool alive, bool beating) const
{
    if (beating)
        return kRepairWaitMs;
    return alive && header().owner_pid != int32_t(getpid()) ? kHeartbeatMs : 0;
}

bool ResidentSegment::wait_private()
{
    const bool alive = owner_alive();
    const bool record = has_status();
    const uint32_t beat = record ? heartbeat() : 0;
    bool beating = false;
    for (int waited = 0;; waited += kSettlePollMs) {
        struct stat st {};
        if (fstat(fd_, &st) != 0 || st.st_uid != geteuid())
            return false;
        if ((st.st_mode & 077) == 0)
            return true;
        beating = beating || (record && heartbeat() != beat);
        if (waited >= wait_limit(alive, beating))
            return false;
        sleep_ms(kSettlePollMs);
    }
}

ResidentSegment::Open ResidentSegment::settle()
{
    // A copy whose owner record was spoiled is alive by its status record
    // until it repairs the record.
    const bool record = has_status();
    const uint32_t beat = record ? heartbeat() : 0;
    bool beating = false;
    Look l = Look::dead;
    for (int waited = 0;; waited += kSettlePollMs) {
        l = look();
        if (l == Look::intact)
            return Open::ok;
        if (l == Look::unpublished)
            return Open::none;
        beating = beating || (record && heartbeat() != beat);
        // (A dead owner's record is watched too: the owner named may be the spoiled part.)
        const int limit =
            l == Look::dead && record && !beating ? kHeartbeatMs : wait_limit(l == Look::spoiled, beating);
        if (waited >= limit)
            break;
        sleep_ms(kSettlePollMs);
    }
    if (l == Look::dead && !beating)
        return Open::stale;
    refusal_ = l == Look::dead
        ? std::string("is damaged and in use by a process that does not repair it")
        : "is damaged and its owner (pid " + std::to_string(header().owner_pid) + ") does not repair it";
    close();
    return Open::foreign;
}

bool ResidentSegment::owner_alive() const
{
    if (!base_)
        return false;
    const SegmentHeader& h = header();
    const uint64_t start = process_start_time(pid_t(h.owner_pid));
    // Without the test for 0, a dead process and a header with no recorded start would match.
    return start != 0 && start == h.owner_start;
}

uint8_t* ResidentSegment::song_buffer(size_t& capacity) const
{
    capacity = 0;
    if (!base_)
        return nullptr;
    const ControlBlock& cb = block();
    // Segment and offset combine as in real mode: 4:0 and 0:64 both give 64.
    const size_t off = size_t(cb.cb_buf_segment) * 16 + cb.cb_buf_offset;
    const size_t n = cb.cb_buf_size;
    // Never into the tail: a load's name there must not overwrite its body.
    const size_t end =
        size_ >= kSongBufferOffset + sizeof(SegmentTail) ? size_t(reinterpret_cast<uint8_t*>(&tail()) - base_) : size_;
    // off > end is tested before end - off is computed, which would otherwise wrap to a huge value
    // and let n pass.
    if (off < kSongBufferOffset || off > end || n > end - off)
        return nullptr;
    capacity = n;
    return base_ + off;
}

void ResidentSegment::claim()
{
    own_pid_ = int32_t(getpid());
    own_start_ = process_start_time(getpid());
    SegmentHeader& h = header();
    h.owner_pid = own_pid_;
    h.owner_start = own_start_;
}

bool ResidentSegment::shrunk_or_gone() const
{
    if (fd_ < 0)
        return true;
    if (lost())
        return true;
    struct stat st {};
    return fstat(fd_, &st) != 0 || size_t(st.st_size) < size_ || st.st_nlink == 0;
}

bool ResidentSegment::lost() const
{
    return guard_slot_ >= 0 && g_guard[guard_slot_].lost.load(std::memory_order_acquire);
}

void ResidentSegment::publish()
{
    claim();
    std::atomic_thread_fence(std::memory_order_release);
    std::memcpy(block().signature, kResidentSignature, sizeof kResidentSignature);
    published_ = true;
}

// Shared futexes (the word is in a shared file mapping), never private ones.
void ResidentSegment::wake_copy() const
{
    if (!base_)
        return;
    std::atomic_ref<uint32_t>(wake_word()).fetch_add(1, std::memory_order_release);
    ::syscall(SYS_futex, &wake_word(), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

uint32_t ResidentSegment::wait_for_ring(uint32_t seen) const
{
    ::syscall(SYS_futex, &wake_word(), FUTEX_WAIT, seen, nullptr, nullptr, 0);
    return std::atomic_ref<uint32_t>(wake_word()).load(std::memory_order_acquire);
}

void ResidentSegment::retract()
{
    published_ = false;
    std::memset(block().signature, 0, sizeof kResidentSignature);
    // Sequentially consistent: a writer that stores its command and then
    // finds the signature still set is seen by the copy's look after this.
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

bool ResidentSegment::keep_own()
{
    if (fd_ < 0 || !base_ || made_buffer_size_ == 0 || lost())
        return false;
    struct stat st {};
    if (fstat(fd_, &st) != 0 || size_t(st.st_size) < size_ || st.st_nlink == 0 || st.st_uid != geteuid())
        return false;
    // Whoever opened it meanwhile keeps what they opened; nobody opens it anew.
    if ((st.st_mode & 077) != 0 && fchmod(fd_, 0600) != 0)
        return false;
    // Only what this process alone writes; the words and counters of writers
    // are theirs. Compared first, so an intact segment is only read.
    SegmentHeader& h = header();
    const auto put = [](auto& field, auto value) {
        if (field != value)
            field = value;
    };
    put(h.magic, kSegmentMagic);
    put(h.version, kSegmentVersion);
    put(h.owner_pid, own_pid_);
    put(h.owner_start, own_start_);
    put(h.buffer_size, made_buffer_size_);
    // (The block is packed: its words are compared and stored one by one.)
    ControlBlock& cb = block();
    if (cb.reserved0 != 0)
        cb.reserved0 = 0;
    if (cb.cb_buf_offset != kSongBufferOffset)
        cb.cb_buf_offset = uint16_t(kSongBufferOffset);
    if (cb.cb_buf_segment != 0)
        cb.cb_buf_segment = 0;
    if (cb.cb_buf_size != made_buffer_size_)
        cb.cb_buf_size = uint16_t(made_buffer_size_);
    if (published_ && !cb_signature_ok(cb)) {
        std::atomic_thread_fence(std::memory_order_release);
        std::memcpy(cb.signature, kResidentSignature, sizeof kResidentSignature);
    }
    return true;
}

void ResidentSegment::unlink_if_same()
{
    if (fd_ < 0)
        return;
    const std::string path = path_.empty() ? resident_segment_path() : path_;
    struct stat mine {
    }, theirs{};
    // lstat: the name itself, never what a link there points at.
    const bool same = fstat(fd_, &mine) == 0 && ::lstat(path.c_str(), &theirs) == 0 && mine.st_ino == theirs.st_ino
        && mine.st_dev == theirs.st_dev;
    if (same)
        ::unlink(path.c_str());
}

// Does not count nested calls: a repeated try returns true, and one unlock() releases the lock.
bool ResidentSegment::try_lock()
{
    if (fd_ < 0)
        return false;
    if (locked_)
        return true;
    locked_ = flock(fd_, LOCK_EX | LOCK_NB) == 0;
    return locked_;
}

// Time is counted in rounds of 1 ms: a timeout of 0 tries once, a timeout of 2 tries up to three
// times with two sleeps between.
bool ResidentSegment::lock(int timeout_ms)
{
    for (int waited = 0;; ++waited) {
        if (try_lock())
            return true;
        if (waited >= timeout_ms)
            return false;
        sleep_ms(1);
    }
}

void ResidentSegment::unlock()
{
    if (locked_ && fd_ >= 0)
        flock(fd_, LOCK_UN);
    locked_ = false;
}

} // namespace lyrovane
