// The song body: a track table of up to six 6-byte entries followed by the
// track streams. The same bytes are a .SYP file behind its 84-byte header, a
// compiled .mus track, and the song buffer the sequencer plays.
#pragma once
#include <cstddef>
#include <cstdint>

namespace lyrovane {

// Track stream codes.
inline constexpr uint8_t CHORD_END = 1;
inline constexpr uint8_t STREAM_END = 2;
// Editing marks: only in the editor's music buffer, never in a body.
inline constexpr uint8_t BAR_LINE = 4;
inline constexpr uint8_t REPEAT_END = 5;
inline constexpr uint8_t REPEAT_START = 6;
inline constexpr uint8_t REPEAT_TAKEN = 7;

inline constexpr int kMaxTracks = 6;
inline constexpr int kTrackEntrySize = 6;
inline constexpr size_t kSongHeaderSize = 84; // .SYP: "LVS" + 81 unread bytes
inline constexpr size_t kMaxSongBuffer = 60000; // largest body a song buffer holds
inline constexpr char kSongMagic[3] = {'L', 'V', 'S'};

// A body and its length. Every read is checked against the length; a byte
// past the end reads as STREAM_END, so a stream that runs off the body ends
// there.
struct SongBody {
    const uint8_t* data = nullptr;
    uint32_t size = 0;

    uint8_t at(uint32_t i) const { return i < size ? data[i] : STREAM_END; }
    uint16_t word(uint32_t i) const { return uint16_t(at(i) | (at(i + 1) << 8)); }
};

struct TrackEntry {
    uint16_t offset = 0; // 0 ends the table
    uint16_t channel = 0; // low four bits used
    int16_t volume = 0;
};

// Entry i of the table. An entry that the body is too short to hold reads as
// an offset of 0, which ends the table there.
inline TrackEntry track_entry(const SongBody& body, int i)
{
    const uint32_t at = uint32_t(i) * kTrackEntrySize;
    if (i < 0 || i >= kMaxTracks || at + kTrackEntrySize > body.size)
        return {};
    return {body.word(at), body.word(at + 2), int16_t(body.word(at + 4))};
}

// Song file (.SYP) check: only the magic is looked at.
inline bool has_song_magic(const uint8_t* file, size_t size)
{
    return size >= 3 && file[0] == kSongMagic[0] && file[1] == kSongMagic[1] && file[2] == kSongMagic[2];
}

// Ticks of a duration byte. 1..127 as written; 0 would be a chord of no time
// and is played as 1; 128..255 (never written by the editor) count as their
// unsigned value instead of wrapping a signed counter into an hour-long chord.
inline int16_t chord_ticks(uint8_t duration)
{
    return duration == 0 ? int16_t(1) : int16_t(duration);
}

} // namespace lyrovane
