// The writer side of the control-block protocol, shared by the player's
// remote-control path and the player control library (title/).
//
// Every writer holds the segment's writers' lock for its whole exchange, so
// that two writers never interleave their words, command bytes and song
// loads; a writer that cannot get it within kWriterLockWaitMs changes
// nothing. A writer never waits for its own command to be taken; it waits
// (at most kLoadedWaitMs) only for a song load of an earlier writer that the
// tick has not taken yet, which a plain command would otherwise replace and
// lose.
//
// Holding the lock proves that no other writer is at work, so a song load
// found half done (the load counter odd, or X in the command byte) was left
// by a writer that died in it: the next writer completes the repair first.
//
// The lock does not hold the copy: one whose song has ended leaves without
// it (a writer may have been stopped while holding it). So every exchange
// looks at the signature after its last store; a copy that left meanwhile
// makes it report `gone`, as if no copy had been found.
#pragma once
#include <cstdint>
#include <string>
#include "control/resident_segment.h"

namespace lyrovane {

inline constexpr int kWriterLockWaitMs = 2000;
inline constexpr int kLoadedWaitMs = 300;
inline constexpr int kPauseWaitMs = 1000;

// gone: the copy left while the song was handed over; nothing plays it.
enum class SongChange { changed, not_found, not_valid, too_large, gone };

enum class Attach {
    ok, // a copy plays and this writer holds the lock
    none, // no copy plays
    foreign, // the segment's name is taken by something not this user's own (refusal())
    busy, // a copy plays, but another writer held the lock all the while
};

class RemoteCopy {
public:
    // Finds a playing copy and takes the writers' lock, then repairs a song
    // load that a dead writer left half done. A stale segment (its owner
    // killed) is removed on the way.
    Attach attach();
    // For foreign: what is wrong with the segment, e.g. "belongs to another
    // user (uid 1001)".
    const std::string& refusal() const { return seg_.refusal(); }
    void detach() { seg_.close(); }
    bool attached() const { return seg_.is_open(); }

    ControlBlock& block() { return seg_.block(); }
    const CopyStatus& status() const { return seg_.tail().status; }
    // The copy still there (its signature set) and its segment whole.
    bool still_playing() { return seg_.is_open() && still_there(); }

    // False when the copy left meanwhile (the command reached nobody).
    bool send(uint8_t command);
    // cb_volume, then V.
    bool send_volume(int16_t volume);
    // A pause request (PAUSE_ON, PAUSE_OFF, PAUSE_TOGGLE), waited for until
    // the copy has taken it (at most kPauseWaitMs, its tick wakes it), so
    // that its status says the outcome. False when the copy left or did
    // not take it.
    bool send_pause(uint8_t request);
    // The song change: the words, then the file checked and loaded between
    // X and x. Anything but `changed` leaves the playing song and the buffer
    // as they were (the words are written already).
    // The file is looked up as the player does: the current directory, then
    // datadir (empty: the running program's installed data directory).
    SongChange change_song(const std::string& file, int16_t volume, int16_t repeat, const std::string& datadir = {});

private:
    void repair_interrupted_load();
    void wait_loaded_taken();
    bool still_there();
    ResidentSegment seg_;
};

// Looks for a playing copy without locking; removes a stale segment. The
// block stays mapped in `seg` while it is open. open() tells why not.
ResidentSegment::Open find_resident_why(ResidentSegment& seg);
inline bool find_resident(ResidentSegment& seg)
{
    return find_resident_why(seg) == ResidentSegment::Open::ok;
}

} // namespace lyrovane
