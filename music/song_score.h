// A song's streams as the parts of one score, so that a notation program
// shows the whole arrangement: one part per stream, named after the bank
// instrument its channel plays, in bars of 4/4 (a song has no bar lines),
// chords that cross a bar line tied over it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/song_body.h"
#include "music/musicxml_write.h"

namespace lyrovane::music {

inline constexpr uint32_t kSongBar = 32; // ticks: a 4/4 bar at 8 a quarter

// The chords and rests a stream plays from song time 0 to end (ticks): the
// sequencer starts a stream again when it runs out.
std::vector<ExportItem> stream_items(const SongBody& body, uint32_t offset, uint64_t end);

// Items as bars of kSongBar ticks (the last one shorter when the music is),
// an item across a bar line split into tied items.
std::vector<ExportMeasure> song_measures(const std::vector<ExportItem>& items);

// Every stream of the body as a part, up to end ticks (where the song ends).
// Driver channel 9 moves to a free channel, as GM keeps 10 for drums.
std::vector<ExportPart> song_parts(const SongBody& body, uint64_t end);

} // namespace lyrovane::music
