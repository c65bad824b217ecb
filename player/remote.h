// The writer side of the control-block protocol, shared by the player's
// remote-control path and the player control library (title/).
//
// Every writer holds the segment's writers' lock for its whole exchange, so
// that two writers never interleave their words, command bytes and song
// loads. A writer never waits for its own command to be taken; it waits
// (at most kLoadedWaitMs) only for a song load of an earlier writer that the
// tick has not taken yet, which a plain command would otherwise replace and
// lose.
#pragma once
#include <cstdint>
#include <string>
#include "host/resident_segment.h"

namespace lyrovane {

inline constexpr int kWriterLockWaitMs = 2000;
inline constexpr int kLoadedWaitMs = 300;

enum class SongChange { changed, not_found, not_valid, too_large };

class RemoteCopy {
public:
    // Finds a playing copy and takes the writers' lock. A stale segment (its
    // owner killed) is removed on the way. False when no copy plays.
    bool attach();
    void detach() { seg_.close(); }
    bool attached() const { return seg_.is_open(); }

    ControlBlock& block() { return seg_.block(); }

    void send(uint8_t command);
    // cb_volume, then V.
    void send_volume(int16_t volume);
    // The song change: the words, then the file checked and loaded between
    // X and x. Anything but `changed` leaves the playing song and the buffer
    // as they were (the words are written already).
    SongChange change_song(const std::string& file, int16_t volume, int16_t repeat);

private:
    void wait_loaded_taken();
    ResidentSegment seg_;
};

// Looks for a playing copy without locking; removes a stale segment. The
// block stays mapped in `seg` while it is open.
bool find_resident(ResidentSegment& seg);

} // namespace lyrovane
