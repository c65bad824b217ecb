#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "editor/core/score_layout.h"

namespace lyrovane {
namespace {

// A score file as the composer saves it: key table, the start header, the
// stream given (without its end marker), then the end marker.
std::vector<uint8_t> score(const std::vector<uint8_t>& stream, int key_entry = -1, uint16_t key_value = 0)
{
    // Reserved whole first: GCC 12 at -O3 warns of a false overrun in the
    // growing inserts otherwise.
    std::vector<uint8_t> f;
    f.reserve(kKeyFileSize + kStreamStart + stream.size() + 1);
    f.assign(kKeyFileSize, 0);
    if (key_entry >= 0) {
        f[size_t(2 * key_entry)] = uint8_t(key_value);
        f[size_t(2 * key_entry + 1)] = uint8_t(key_value >> 8);
    }
    const uint8_t header[kStreamStart] = {36, 0, 14, 0, 255, 0};
    f.insert(f.end(), header, header + kStreamStart);
    f.insert(f.end(), stream.begin(), stream.end());
    f.push_back(STREAM_END);
    return f;
}

std::string problem(const std::vector<uint8_t>& f)
{
    return score_layout_problem(f.data(), f.size());
}

TEST(ScoreLayout, WholeScoresPass)
{
    EXPECT_EQ(problem(score({60, CHORD_END, 8})), ""); // the start score, 296 bytes
    EXPECT_EQ(problem(score({})), ""); // only the end marker
    // A duration of 2 is no end marker; bar lines, repeats and stray codes
    // are one-byte elements; a key table of sharps and flats.
    EXPECT_EQ(problem(score({60, 64, CHORD_END, 2, BAR_LINE, REPEAT_START, CHORD_END, 4, REPEAT_END, 0, 0xF0})), "");
    EXPECT_EQ(problem(score({}, 65, 0xFFFF)), "");
    EXPECT_EQ(problem(score({}, 127, 1)), "");
    // The largest: its end marker at 39998.
    std::vector<uint8_t> notes;
    while (notes.size() + 3 <= kLastEnd - kStreamStart)
        notes.insert(notes.end(), {60, CHORD_END, 8});
    while (notes.size() < kLastEnd - kStreamStart)
        notes.push_back(BAR_LINE);
    const std::vector<uint8_t> largest = score(notes);
    EXPECT_EQ(largest.size(), kMaxScoreFile);
    EXPECT_EQ(problem(largest), "");
}

TEST(ScoreLayout, OtherFilesAreRefused)
{
    std::vector<uint8_t> cut = score({60, 62, CHORD_END, 8});
    // Inside the chord: its duration is gone. (erase, not resize(size() - 2):
    // GCC 12 under the sanitizers warns of the size it cannot prove.)
    cut.erase(cut.end() - 2, cut.end());
    std::vector<uint8_t> trailing = score({60, CHORD_END, 8});
    trailing.insert(trailing.end(), {1, 2, 3});
    std::vector<uint8_t> unclosed = score({60, 62});
    std::vector<uint8_t> no_end = score({60, CHORD_END, 8});
    no_end.back() = BAR_LINE;
    std::vector<uint8_t> too_large = score(std::vector<uint8_t>(kLastEnd - kStreamStart, BAR_LINE));
    too_large.insert(too_large.begin() + kKeyFileSize + kStreamStart, BAR_LINE);
    const struct {
        const char* what;
        std::vector<uint8_t> file;
        const char* why;
    } cases[] = {
        {"one byte short", std::vector<uint8_t>(kMinScoreFile - 1, 0), "292 bytes; the key table"},
        {"one byte past the largest", too_large, "40256 bytes; a score file holds at most 40255"},
        {"a key entry of 2", score({}, 3, 2), "key table entry 3 is 0002h"},
        {"a key entry of -2", score({}, 0, 0xFFFE), "key table entry 0 is FFFEh"},
        {"a chord cut short", cut, "the chord at byte 292 is not closed"},
        {"a chord up to the end marker", unclosed, "the chord at byte 292 is not closed"},
        {"bytes after the end marker", trailing, "3 bytes after the end marker at byte 295"},
        {"no end marker", no_end, "no end marker"},
        {"zeros", std::vector<uint8_t>(1000, 0), "no end marker"},
    };
    for (const auto& c : cases) {
        const std::string why = problem(c.file);
        EXPECT_NE(why.find(c.why), std::string::npos) << c.what << ": " << why;
    }
}

} // namespace
} // namespace lyrovane
