// Reading a song file (.SYP) for the player and for the control library.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include "engine/song_body.h"
#include "files/checked_file.h"

namespace lyrovane {

// The longest song file: the header and the largest body a song buffer
// holds. The player sizes its buffer at most that large, so a longer body
// could never be played; every program reads songs with this one cap.
inline constexpr size_t kMaxSongFile = kSongHeaderSize + kMaxSongBuffer;

struct SongFile {
    ReadStatus status = ReadStatus::not_found;
    const uint8_t* data = nullptr; // the whole file, valid until the next read
    size_t length = 0; // the file's length, also when too_large (then unread)
    int error = 0; // errno of a failed read, for read_status_text
    std::string path; // where it was looked for: the name found, or as given

    bool opened() const { return status == ReadStatus::ok || status == ReadStatus::too_large; }
    bool has_magic() const;
    // File length - 84 as a 16-bit count: a file shorter than its header
    // wraps to a length no buffer holds.
    uint16_t body_length() const;
    const uint8_t* body() const { return data + 84; }
};

// Looks the name up as a DOS program would (exact, then without regard to
// case; a bare name in the current directory, then the installed data
// directory) and reads it whole into a buffer of this module. A file longer
// than kMaxSongFile comes back too_large, unread.
SongFile read_song_file(const std::string& name);
// The same with another data directory, e.g. that of the player a library
// would start.
SongFile read_song_file(const std::string& name, const std::string& datadir);

} // namespace lyrovane
