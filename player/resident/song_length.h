// How long a song plays once through, found by running the sequencer over it
// with no card and no clock (a dry run of the copy's own rules, so the
// length agrees with what is heard, tracks of unequal length included).
#pragma once
#include <cstddef>
#include <cstdint>

namespace lyrovane {

// A body's largest possible length is about 5.1M ticks (60000 bytes of
// 3-byte chords of 255 ticks); past this the song counts as unknown.
inline constexpr uint32_t kSongLengthCap = 1u << 23;
inline constexpr uint32_t kSongLengthUnknown = 0xFFFFFFFFu;

// The ticks of one lap: the song ends on the tick after (the tick on which,
// repeating, its first chord sounds again). kSongLengthUnknown when it does
// not end within kSongLengthCap ticks.
uint32_t song_length_ticks(const uint8_t* body, size_t size);

} // namespace lyrovane
