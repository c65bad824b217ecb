// Whether a file is laid out as a score file: what a program that reads
// scores from outside (the score tool) checks before it takes one. The
// composer's own load takes any file as it is and repairs its stream.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "editor/core/editor.h"

namespace lyrovane {

// The key table, the track table and at least the end marker.
inline constexpr size_t kMinScoreFile = kKeyFileSize + kStreamStart + 1;
// The key table and the music buffer up to an end marker at kLastEnd.
inline constexpr size_t kMaxScoreFile = kKeyFileSize + kLastEnd + 1;

// Empty when the n bytes are a whole score file: every key table entry 0,
// 1 or -1, a stream of whole elements (each chord closed by CHORD_END and a
// duration byte) and its end marker as the file's last byte. Otherwise what
// is wrong, for a message.
std::string score_layout_problem(const uint8_t* bytes, size_t n);

} // namespace lyrovane
