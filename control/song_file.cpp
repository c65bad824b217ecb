/*
 * Looks a song file up by name and reads it whole into one static buffer, which the returned
 * record points into.
 */
#include "control/song_file.h"

#include <cerrno>

#include "engine/song_body.h"
#include "files/dos_names.h"

namespace lyrovane {

bool SongFile::has_magic() const
{
    return status == ReadStatus::ok && length >= 3 && data[0] == kSongMagic[0] && data[1] == kSongMagic[1]
        && data[2] == kSongMagic[2];
}

uint16_t SongFile::body_length() const
{
    // An 80-byte file gives 80 - 84 = -4, stored as 65532.
    return uint16_t(length - kSongHeaderSize);
}

SongFile read_song_file(const std::string& name)
{
    return read_song_file(name, installed_data_dir());
}

SongFile read_song_file(const std::string& name, const std::string& datadir)
{
    static uint8_t buf[kMaxSongFile];
    SongFile f;
    size_t got = 0;
    f.path = find_data_file(name, datadir);
    // Cleared after the lookup, so that an errno left by it is not taken for the read's.
    errno = 0;
    f.status = read_whole_file(f.path, buf, sizeof buf, got);
    f.error = errno;
    if (f.status == ReadStatus::ok)
        f.data = buf;
    if (f.status == ReadStatus::ok || f.status == ReadStatus::too_large)
        f.length = got;
    return f;
}

} // namespace lyrovane
