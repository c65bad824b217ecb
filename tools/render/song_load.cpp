/*
 * Loads a song's bytes by name and points the caller's body at them, without copying here. The
 * name's extension picks the path: a .mus file is taken whole as the body, while any other must
 * carry the magic and a full header, which is skipped. The body is assigned only on success, so a
 * failed load leaves it as it was.
 */
#include "tools/render/song_load.h"

#include <cstdio>
#include <strings.h>

#include "base/shown_name.h"
#include "control/song_file.h"
#include "tools/common/cli.h"

namespace lyrovane::render {

namespace {

// The size test comes first so that the pointer never lands before the start of a short name; case
// is ignored, so "A.MUS" matches.
bool ends_with_mus(const std::string& name)
{
    return name.size() >= 4 && ::strcasecmp(name.c_str() + name.size() - 4, ".mus") == 0;
}

} // namespace

int load_song(const std::string& name, SongBody& body)
{
    const SongFile f = read_song_file(name);
    const std::string shown = shown_name(name);
    const char* what = shown.c_str();
    if (f.status == ReadStatus::too_large) {
        std::fprintf(stderr, "lyrovane-render: %s: too large for a song (%zu bytes; a song body holds at most %zu)\n",
                     what, f.length, kMaxSongBuffer);
        return cli::kExitBadInput;
    }
    if (f.status != ReadStatus::ok) {
        std::fprintf(stderr, "lyrovane-render: cannot read %s: %s\n", what, read_status_text(f.status, f.error));
        return cli::kExitBadInput;
    }
    const size_t got = f.length;
    if (ends_with_mus(name)) {
        // A compiled track ends with its STREAM_END at offset 60000 at most.
        if (got > kMaxSongBuffer + 1) {
            std::fprintf(stderr, "lyrovane-render: %s: too large for a compiled track (%zu bytes)\n", what, got);
            return cli::kExitBadInput;
        }
        if (got == 0) {
            std::fprintf(stderr, "lyrovane-render: %s: empty file\n", what);
            return cli::kExitBadInput;
        }
        body = {f.data, uint32_t(got)};
        return 0;
    }
    // Tested before the length, so a short file without the magic is reported as no song rather
    // than as a truncated one.
    if (!f.has_magic()) {
        std::fprintf(stderr, "lyrovane-render: %s: not a song file (it does not start with \"LVS\")\n", what);
        return cli::kExitBadInput;
    }
    if (got < kSongHeaderSize) {
        std::fprintf(stderr, "lyrovane-render: %s: too short for a song file (%zu bytes, the header alone is %zu)\n",
                     what, got, kSongHeaderSize);
        return cli::kExitBadInput;
    }
    // The length check above keeps this subtraction from wrapping; a file of exactly the header
    // gives a body of length 0.
    body = {f.body(), uint32_t(got - kSongHeaderSize)};
    return 0;
}

} // namespace lyrovane::render
