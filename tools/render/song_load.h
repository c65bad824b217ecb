// The song a render plays: a song file (.SYP) or a compiled track (.mus),
// read with the same loader and cap as the player's.
#pragma once
#include <string>

#include "engine/song_body.h"

namespace lyrovane::render {

// Reads the song `name` (looked up as the player looks it up) and points
// body at it; the bytes stay valid until the next load. 0, or the exit
// code after a one-line message naming the file.
int load_song(const std::string& name, SongBody& body);

} // namespace lyrovane::render
