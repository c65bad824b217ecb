// The resident player's shared memory segment, /lyrovane-<uid> (mode 0600):
// a host header, the control block, then the song buffer.
//
//   0   SegmentHeader (32 bytes): magic, layout version, owner pid and start
//       time, the song-load generation, the buffer size the owner made
//   32  ControlBlock (25 bytes), as the DOS player laid it out
//   64  song buffer (cb_buf_offset = 64, cb_buf_segment = 0)
//
// A copy is found when the segment exists, is at least as large as its own
// header says, the signature matches and the owner process is alive. Nothing
// another process wrote is trusted: every offset and size is checked against
// the mapped size.
//
// Writers serialise among themselves with an advisory lock on the segment
// (flock, so a writer that dies releases it). The resident never takes it in
// its tick; it takes it only to remove itself, so a writer that holds it sees
// either a live copy or none.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include "host/control_block.h"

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
    uint32_t reserved;
};
static_assert(sizeof(SegmentHeader) == 32);

inline constexpr uint32_t kSegmentMagic = 0x47535659; // "YVSG"
inline constexpr uint32_t kSegmentVersion = 1;
inline constexpr size_t kControlBlockOffset = 32;
inline constexpr size_t kSongBufferOffset = 64;

// "/lyrovane-<uid>", or "/lyrovane-<uid>-NAME" with LYROVANE_INSTANCE=NAME
// (letters, digits, '-' and '_', at most 32; anything else is ignored with a
// warning), so that parallel tests and users of one account can keep copies
// apart.
std::string resident_segment_name();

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

    enum class Open { ok, none, stale, error };

    // A new segment with a buffer of buffer_size bytes; fails when one exists
    // (errno EEXIST). The header names this process as its owner; the
    // signature stays clear until publish().
    bool create(uint16_t buffer_size);
    // Maps the existing segment and checks it: ok when a live copy owns it,
    // stale when it is malformed or its owner is dead, none when there is
    // none.
    Open open();
    // Removes the segment's name if it still names this segment.
    void unlink_if_same();
    void close();

    bool is_open() const { return base_ != nullptr; }
    SegmentHeader& header() const { return *reinterpret_cast<SegmentHeader*>(base_); }
    ControlBlock& block() const { return *reinterpret_cast<ControlBlock*>(base_ + kControlBlockOffset); }
    size_t size() const { return size_; }

    // The buffer the control block describes, if it lies inside the segment;
    // null (and capacity 0) otherwise.
    uint8_t* song_buffer(size_t& capacity) const;

    // The owner's buffer, by the owner's own record (the resident's view).
    uint8_t* own_buffer() const { return base_ + kSongBufferOffset; }

    // Names this process as the owner and sets the signature (last).
    void publish();
    // Clears the signature: finders no longer see a copy.
    void retract();
    bool owner_alive() const;

    // The writers' lock; waits up to timeout_ms. False when not taken.
    bool lock(int timeout_ms);
    bool try_lock();
    void unlock();

private:
    int fd_ = -1;
    uint8_t* base_ = nullptr;
    size_t size_ = 0;
    bool locked_ = false;
};

} // namespace lyrovane
