// The resident player's shared memory segment: a file of its user's, mode
// 0600, mapped shared by the copy and its writers. It lives in
// $XDG_RUNTIME_DIR when that is a private directory of this user (0700, its
// own), else in /dev/shm (see resident_segment_path). Layout: a host header,
// the control block, then the song buffer.
//
//   0   SegmentHeader (32 bytes): magic, layout version, owner pid and start
//       time, the song-load generation, the buffer size the owner made, the
//       length of the body last loaded
//   32  ControlBlock (25 bytes), as the DOS player laid it out
//   57  the pause request (one byte of the room before the buffer)
//   60  the doorbell word (kWakeWordOffset)
//   64  song buffer (cb_buf_offset = 64, cb_buf_segment = 0)
//   the buffer, rounded up to a multiple of 8, then
//   end - sizeof(SegmentTail): the song name a load brings (writers) and
//       the copy's status (the copy), so that the block and the buffer keep
//       their places
//
// A copy is found when the segment exists, is this user's own regular file
// that nobody else may open, is at least as large as its own header says, the
// signature matches and the owner process is alive. Nothing another process
// wrote is trusted: every offset and size is checked against the mapped size.
//
// The copy keeps its segment: at every look of its main loop it puts back
// the fields only it writes (header, signature, the buffer's place) and the
// mode 0600, so that a stray write or a chmod cannot cut its owner off. A
// finder that meets a segment spoiled so waits a little for that repair; a
// spoiled segment is removed only once nothing owns it any more (its owner
// named dead and its status record still for a while).
//
// Another process of the same user may still shrink the file under a mapping,
// which would make the next access to a page past its end raise SIGBUS. A
// handler of this module catches such a fault inside a segment's mapping,
// puts private zero pages in its place and marks the segment lost, so that
// the access goes on harmlessly and its owner can end cleanly; a fault
// anywhere else goes to the handler installed before (or the default).
//
// Writers serialise among themselves with an advisory lock on the segment
// (flock, so a writer that dies releases it). The resident never takes it in
// its tick; it takes it only to remove itself, so a writer that holds it sees
// either a live copy or none.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include <sys/types.h>
#include "control/control_block.h"

namespace lyrovane {

struct SegmentHeader {
    uint32_t magic;
    uint32_t version;
    int32_t owner_pid;
    uint32_t buffer_size;
    uint64_t owner_start; // start time of the owner, /proc/PID/stat field 22
    // Odd while a writer is loading a song; the resident takes a loaded song
    // only when the value is even and unchanged across its copy.
    uint32_t load_gen;
    // Length of the body in the buffer: the installer's, then each song
    // change's, written while load_gen is odd. The copy plays exactly that
    // many bytes, never the buffer's spare ones.
    uint32_t body_length;
};
static_assert(sizeof(SegmentHeader) == 32);

inline constexpr uint32_t kSegmentMagic = 0x47535659; // "YVSG"
inline constexpr uint32_t kSegmentVersion = 3;
inline constexpr size_t kControlBlockOffset = 32;
inline constexpr size_t kSongBufferOffset = 64;

// Pause and resume are no commands of the 25-byte block: a writer (holding
// the lock) puts its request in the byte behind the block, the copy takes it
// at its next look and clears it.
inline constexpr size_t kPauseRequestOffset = 57;
enum : uint8_t { PAUSE_NONE = 0, PAUSE_ON = 'P', PAUSE_OFF = 'p', PAUSE_TOGGLE = 'T' };
static_assert(kPauseRequestOffset >= kControlBlockOffset + sizeof(ControlBlock)
              && kPauseRequestOffset < kSongBufferOffset);

// The copy's doorbell: a word of the same room, which a writer bumps and
// wakes (a shared futex) after its pause request, so that the copy, asleep
// until there is work, takes the request at once. A writer that does not
// ring is still heard, at the copy's next tick.
inline constexpr size_t kWakeWordOffset = 60;
static_assert(kWakeWordOffset % 4 == 0 && kWakeWordOffset > kPauseRequestOffset
              && kWakeWordOffset + 4 <= kSongBufferOffset);

// CopyStatus::flags.
enum : uint16_t { STATUS_PAUSED = 1, STATUS_FINISHING = 2 };

inline constexpr size_t kSongNameSize = 512;

// How long a finder waits for a copy at work to repair its spoiled segment
// (it looks at least every 250 ms), and how long a copy must show no sign of
// life (its status record unchanged, rewritten at every look) to be taken
// for one that repairs nothing: a segment whose owner is named dead is then
// stale and removed. Three looks, so a busy machine's late look is no death.
inline constexpr int kRepairWaitMs = 1000;
inline constexpr int kHeartbeatMs = 750;
inline constexpr uint32_t kCopyStatusVersion = 1;

// What the playing copy publishes about itself for `lyrovane --status`.
// Only the copy writes it, as a seqlock: gen is odd while it rewrites the
// record. Readers check size and version, copy the record, and take the
// copy only when gen was even and unchanged; every string is cut at its
// last byte whatever it holds.
struct CopyStatus {
    uint32_t size; // sizeof(CopyStatus)
    uint32_t version; // kCopyStatusVersion
    uint32_t gen;
    uint32_t position_ticks; // ticks of the song played (within its lap when repeating)
    uint32_t length_ticks; // the tick on which the song ends once through; 0 unknown
    int16_t volume;
    uint8_t repeat;
    uint8_t silent; // no audio device: playing against the clock
    uint16_t port;
    uint16_t flags; // STATUS_PAUSED, STATUS_FINISHING
    char core[16];
    char audio[48];
    // The bank's description, a NUL, then the file's canonical path (empty:
    // the built-in bank).
    char bank[420];
    char song[kSongNameSize];
};
static_assert(sizeof(CopyStatus) == 1024);

struct SegmentTail {
    // The song file a load brings, written with its body while load_gen is odd.
    char load_name[kSongNameSize];
    CopyStatus status;
};
static_assert(sizeof(SegmentTail) == 1536);

// The name as it fits a field of n bytes: cut at the front (after "...")
// when too long, so that the file's own name stays; always terminated.
void put_field(char* field, size_t n, const std::string& text);
// A field another process wrote: up to its first NUL, never past n bytes.
std::string get_field(const char* field, size_t n);

// DIR/lyrovane-<uid>, or DIR/lyrovane-<uid>-NAME with LYROVANE_INSTANCE=NAME
// (letters, digits, '-' and '_', at most 32; anything else is ignored with a
// warning), so that parallel tests and users of one account can keep copies
// apart. DIR is $XDG_RUNTIME_DIR when it is an absolute path to a directory
// that this user owns and nobody else may enter (when the variable is unset,
// /run/user/UID if it is such a directory); otherwise /dev/shm, where
// another user can take the name first (open() then says so).
std::string resident_segment_path();
// Where a copy of this user may be found, resident_segment_path() first, then
// /run/user/UID and /dev/shm: a shell with another runtime directory, or none
// (su -, sudo -u, cron), may have started it.
std::vector<std::string> resident_segment_places();

// Start time of a live process (not a zombie), 0 when it is gone.
uint64_t process_start_time(pid_t pid);

class ResidentSegment {
public:
    ResidentSegment() = default;
    ~ResidentSegment();
    ResidentSegment(ResidentSegment&& other) noexcept;
    ResidentSegment& operator=(ResidentSegment&& other) noexcept;
    ResidentSegment(const ResidentSegment&) = delete;
    ResidentSegment& operator=(const ResidentSegment&) = delete;

    // foreign: the name is taken by something that is not this user's own
    // private file (refusal() says what); it is neither used nor removed.
    enum class Open { ok, none, stale, foreign, error };

    // A new segment with a buffer of buffer_size bytes; fails when one exists
    // (errno EEXIST). The header names this process as its owner; the
    // signature stays clear until publish().
    bool create(uint16_t buffer_size);
    // Maps the existing segment and checks it: ok when a live copy owns it,
    // stale when it is malformed or its owner is dead, none when there is
    // none. A copy's segment spoiled in place (a header byte, the mode
    // opened) is waited for, up to kRepairWaitMs, while the copy repairs it;
    // one that its live owner does not repair is foreign, never removed.
    Open open();
    // Why open() gave foreign, e.g. "belongs to another user (uid 1001)".
    const std::string& refusal() const { return refusal_; }
    // The name opened or created last.
    const std::string& path() const { return path_; }
    // Removes the segment's name if it still names this segment.
    void unlink_if_same();
    void close();

    bool is_open() const { return base_ != nullptr; }
    SegmentHeader& header() const { return *reinterpret_cast<SegmentHeader*>(base_); }
    ControlBlock& block() const { return *reinterpret_cast<ControlBlock*>(base_ + kControlBlockOffset); }
    uint8_t& pause_request() const { return base_[kPauseRequestOffset]; }
    uint32_t& wake_word() const { return *reinterpret_cast<uint32_t*>(base_ + kWakeWordOffset); }
    // A writer's ring of the doorbell.
    void wake_copy() const;
    // The copy's wait while the word is still `seen` (the value the last
    // wait returned; a ring meanwhile returns at once); the word after it.
    uint32_t wait_for_ring(uint32_t seen) const;
    size_t size() const { return size_; }
    int fd() const { return fd_; }

    // The buffer the control block describes, if it lies inside the segment
    // and before its tail; null (and capacity 0) otherwise.
    uint8_t* song_buffer(size_t& capacity) const;

    // The owner's buffer, by the owner's own record (the resident's view).
    uint8_t* own_buffer() const { return base_ + kSongBufferOffset; }
    // The tail at the end of the mapping (open() and create() made sure it
    // fits): placed by the mapped size, never by a header field, on a
    // multiple of 8 (a segment of an odd size, made by another, included).
    SegmentTail& tail() const
    {
        return *reinterpret_cast<SegmentTail*>(base_ + ((size_ - sizeof(SegmentTail)) & ~size_t(7)));
    }

    // Names this process as the owner (pid and start time).
    void claim();
    // Names this process as the owner and sets the signature (last).
    void publish();
    // Clears the signature: finders no longer see a copy.
    void retract();
    // The copy's look at its own segment: the mode back to 0600 if it was
    // opened to others, the header, the signature (once published) and the
    // buffer's place back as it made them if anything else wrote there.
    // False when it can no longer be kept: removed, shrunk, lost, or given
    // to another user.
    bool keep_own();
    bool owner_alive() const;
    // The file is no longer what was mapped: shorter than the mapping, or
    // no longer named; or an access already faulted past its end (lost).
    bool shrunk_or_gone() const;
    bool lost() const;

    // The writers' lock; waits up to timeout_ms. False when not taken.
    bool lock(int timeout_ms);
    bool try_lock();
    void unlock();

private:
    int fd_ = -1;
    uint8_t* base_ = nullptr;
    size_t size_ = 0;
    bool locked_ = false;
    int guard_slot_ = -1;
    std::string refusal_;
    // What this process made and claimed, for keep_own.
    uint32_t made_buffer_size_ = 0;
    int32_t own_pid_ = 0;
    uint64_t own_start_ = 0;
    bool published_ = false;

    std::string path_;
    Open open_at(const std::string& path);
    bool map(int fd, size_t size);
    enum class Look { intact, unpublished, spoiled, dead };
    Look look() const;
    bool has_tail() const { return size_ >= kSongBufferOffset + sizeof(SegmentTail); }
    bool has_status() const;
    uint32_t heartbeat() const;
    int wait_limit(bool alive, bool beating) const;
    bool wait_private();
    Open settle();
};

} // namespace lyrovane
