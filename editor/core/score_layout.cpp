/*
 * Checks the raw bytes of a score file and returns the first problem found as text, or an empty
 * string if there is none. The size test comes first because the later reads and the subtraction
 * for the music part rely on it.
 */
#include "editor/core/score_layout.h"

#include <cstdio>

#include "base/bytes.h"

namespace lyrovane {

std::string score_layout_problem(const uint8_t* bytes, size_t n)
{
    char why[160];
    if (n < kMinScoreFile) {
        std::snprintf(why, sizeof why, "%zu bytes; the key table and track table alone are %zu", n, kMinScoreFile - 1);
        return why;
    }
    if (n > kMaxScoreFile) {
        std::snprintf(why, sizeof why, "%zu bytes; a score file holds at most %zu", n, kMaxScoreFile);
        return why;
    }
    for (size_t i = 0; i < kKeyFileSize / 2; ++i) {
        const uint16_t v = le16(bytes + 2 * i);
        if (v != 0x0000 && v != 0x0001 && v != 0xFFFF) {
            std::snprintf(why, sizeof why, "key table entry %zu is %04Xh, not 0000h, 0001h or FFFFh", i, unsigned(v));
            return why;
        }
    }
    // Positions in the music buffer; the file holds it from kKeyFileSize on.
    const uint8_t* music = bytes + kKeyFileSize;
    const size_t limit = n - kKeyFileSize;
    size_t p = kStreamStart;
    while (p < limit && music[p] != STREAM_END) {
        if (!is_pitch(music[p]) && music[p] != CHORD_END) {
            ++p;
            continue;
        }
        size_t c = p;
        while (c < limit && music[c] != CHORD_END && music[c] != STREAM_END)
            ++c;
        // A chord end in the last byte fails too, as its duration would lie outside the file.
        if (c >= limit || music[c] == STREAM_END || c + 1 >= limit) {
            std::snprintf(why, sizeof why, "the chord at byte %zu is not closed by its end and a duration",
                          p + kKeyFileSize);
            return why;
        }
        // The duration is skipped unread, so its value is never taken for a code: a one-note chord
        // at 36 has c at 37 and goes on at 39.
        p = c + 2;
    }
    if (p >= limit)
        return "its stream has no end marker";
    // With the marker at 39, only a limit of 40 passes.
    if (p + 1 != limit) {
        std::snprintf(why, sizeof why, "%zu bytes after the end marker at byte %zu", limit - p - 1, p + kKeyFileSize);
        return why;
    }
    return {};
}

} // namespace lyrovane
