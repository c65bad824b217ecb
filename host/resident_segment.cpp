/*
 * Creates, finds and removes the shared memory segment through which a resident player and other
 * processes meet. The owner calls create, which fills in header and control block, and then
 * publish, whose signature lets open answer ok elsewhere; retract and unlink_if_same undo these
 * two steps. open checks user and mode, size, header, live owner and signature, in that order,
 * before it reports a copy. The descriptor serves the mapping, the flock and the identity check,
 * so it stays open until close, which resets the object but leaves the segment's name in place.
 */
#include "host/resident_segment.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace lyrovane {

namespace {

bool instance_name_ok(const char* s)
{
    size_t n = 0;
    for (; s[n]; ++n) {
        const char c = s[n];
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '_';
        // Index 32 is the 33rd character, so names of 1 to 32 characters pass.
        if (!ok || n >= 32)
            return false;
    }
    return n > 0;
}

void sleep_ms(int ms)
{
    // 1500 ms becomes 1 s and 500000000 ns. A signal can end the sleep early; it is not resumed.
    timespec ts{ms / 1000, long(ms % 1000) * 1000000L};
    nanosleep(&ts, nullptr);
}

} // namespace

std::string resident_segment_name()
{
    std::string name = "/lyrovane-" + std::to_string(unsigned(geteuid()));
    const char* inst = std::getenv("LYROVANE_INSTANCE");
    if (inst && *inst) {
        if (instance_name_ok(inst)) {
            name += '-';
            name += inst;
        } else {
            static bool warned = false;
            if (!warned)
                std::fprintf(stderr, "lyrovane: LYROVANE_INSTANCE ignored: use letters, digits, '-' and '_' (at most 32)\n");
            warned = true;
        }
    }
    return name;
}

uint64_t process_start_time(pid_t pid)
{
    if (pid <= 0)
        return 0;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    FILE* f = std::fopen(path, "r");
    if (!f)
        return 0;
    char buf[1024];
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = 0;
    // The command name may hold blanks and brackets: fields start after the last ')'.
    const char* p = std::strrchr(buf, ')');
    if (!p)
        return 0;
    ++p;
    // The starred fields below are read but not counted, so success is 2: state and start time.
    char state = 0;
    unsigned long long start = 0;
    // Fields 3 (state) to 22 (start time).
    if (std::sscanf(p, " %c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d %llu", &state,
                    &start) != 2)
        return 0;
    if (state == 'Z' || state == 'X' || state == 'x')
        return 0;
    // 0 is kept for a process that is gone, so a start time of 0 is reported as 1.
    return start ? start : 1;
}

ResidentSegment::~ResidentSegment() { close(); }

ResidentSegment::ResidentSegment(ResidentSegment&& other) noexcept { *this = std::move(other); }

ResidentSegment& ResidentSegment::operator=(ResidentSegment&& other) noexcept
{
    if (this != &other) {
        // Lets go of this object's own lock, mapping and descriptor before taking over the
        // other's; other is then emptied so that its destructor releases nothing.
        close();
        fd_ = other.fd_;
        base_ = other.base_;
        size_ = other.size_;
        locked_ = other.locked_;
        other.fd_ = -1;
        other.base_ = nullptr;
        other.size_ = 0;
        other.locked_ = false;
    }
    return *this;
}

void ResidentSegment::close()
{
    // Unlocking needs the descriptor, so it comes before ::close.
    if (locked_)
        unlock();
    if (base_)
        munmap(base_, size_);
    if (fd_ >= 0)
        ::close(fd_);
    base_ = nullptr;
    size_ = 0;
    fd_ = -1;
}

bool ResidentSegment::create(uint16_t buffer_size)
{
    close();
    const std::string name = resident_segment_name();
    // O_EXCL lets one process win when several start at once; the others get EEXIST.
    const int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const size_t size = kSongBufferOffset + buffer_size;
    // Reserve the pages now: a full /dev/shm must fail here, not as SIGBUS later.
    if (fchmod(fd, 0600) != 0 || ftruncate(fd, off_t(size)) != 0 || posix_fallocate(fd, 0, off_t(size)) != 0) {
        // close and shm_unlink may change errno, and the caller is to see the cause of the
        // failure.
        const int err = errno;
        ::close(fd);
        shm_unlink(name.c_str());
        errno = err;
        return false;
    }
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) {
        const int err = errno;
        ::close(fd);
        shm_unlink(name.c_str());
        errno = err;
        return false;
    }
    fd_ = fd;
    base_ = static_cast<uint8_t*>(p);
    size_ = size;
    // Clears header and control block, signature included, so open cannot answer ok before
    // publish.
    std::memset(base_, 0, kSongBufferOffset);
    SegmentHeader& h = header();
    h.magic = kSegmentMagic;
    h.version = kSegmentVersion;
    h.owner_pid = int32_t(getpid());
    h.owner_start = process_start_time(getpid());
    h.buffer_size = buffer_size;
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
    close();
    const std::string name = resident_segment_name();
    const int fd = shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (fd < 0)
        return errno == ENOENT ? Open::none : Open::error;
    struct stat st {};
    // Someone else's segment under our name is neither ours to steer nor to remove.
    if (fstat(fd, &st) != 0 || st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
        ::close(fd);
        return Open::error;
    }
    const size_t size = size_t(st.st_size);
    if (size < kSongBufferOffset) {
        fd_ = fd; // unmapped, but unlink_if_same can still tell it is this one
        return Open::stale;
    }
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) {
        ::close(fd);
        return Open::error;
    }
    fd_ = fd;
    base_ = static_cast<uint8_t*>(p);
    size_ = size;
    const SegmentHeader& h = header();
    // A buffer_size of 1000 needs a segment of at least 1064 bytes.
    if (h.magic != kSegmentMagic || h.version != kSegmentVersion || kSongBufferOffset + h.buffer_size > size_)
        return Open::stale;
    if (!owner_alive())
        return Open::stale;
    if (!cb_signature_ok(block()))
        return Open::none; // alive but not (or no longer) playing: being set up or leaving
    return Open::ok;
}

bool ResidentSegment::owner_alive() const
{
    if (!base_)
        return false;
    // The pid alone is not enough, as the system reuses pids: a later process under the old number
    // has a different start time.
    const SegmentHeader& h = header();
    const uint64_t start = process_start_time(pid_t(h.owner_pid));
    return start != 0 && start == h.owner_start;
}

uint8_t* ResidentSegment::song_buffer(size_t& capacity) const
{
    capacity = 0;
    if (!base_)
        return nullptr;
    const ControlBlock& cb = block();
    // Segment times 16 plus offset, counted from the start of the mapping: 0:64 and 4:0 both give
    // 64.
    const size_t off = size_t(cb.cb_buf_segment) * 16 + cb.cb_buf_offset;
    const size_t n = cb.cb_buf_size;
    // off is compared with size_ first, so size_ - off cannot wrap below zero.
    if (off < kSongBufferOffset || off > size_ || n > size_ - off)
        return nullptr;
    capacity = n;
    return base_ + off;
}

void ResidentSegment::publish()
{
    SegmentHeader& h = header();
    h.owner_pid = int32_t(getpid());
    h.owner_start = process_start_time(getpid());
    // The header must be in place before the signature appears, since open takes the signature as
    // the sign of a playing copy.
    std::atomic_thread_fence(std::memory_order_release);
    std::memcpy(block().signature, kResidentSignature, sizeof kResidentSignature);
}

void ResidentSegment::retract()
{
    std::memset(block().signature, 0, sizeof kResidentSignature);
    std::atomic_thread_fence(std::memory_order_release);
}

void ResidentSegment::unlink_if_same()
{
    if (fd_ < 0)
        return;
    // The name may by now belong to a newer segment; equal inode and device show that it is still
    // the one behind fd_.
    const std::string name = resident_segment_name();
    const int fd = shm_open(name.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0)
        return;
    struct stat mine {}, theirs {};
    const bool same = fstat(fd_, &mine) == 0 && fstat(fd, &theirs) == 0 && mine.st_ino == theirs.st_ino &&
                      mine.st_dev == theirs.st_dev;
    ::close(fd);
    if (same)
        shm_unlink(name.c_str());
}

bool ResidentSegment::try_lock()
{
    if (fd_ < 0)
        return false;
    // Already held by this object: calls do not nest, and one unlock releases it.
    if (locked_)
        return true;
    locked_ = flock(fd_, LOCK_EX | LOCK_NB) == 0;
    return locked_;
}

bool ResidentSegment::lock(int timeout_ms)
{
    // Polls about once a millisecond: a timeout of 3 gives four tries with three sleeps between,
    // and 0 gives a single try.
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
