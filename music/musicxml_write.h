// The pieces of score_to_musicxml, each testable alone: the stream as
// measures, the time signature, and each measure's elements as MusicXML.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "editor/core/editor.h"

namespace lyrovane::music {

// A chord or rest of the stream, in ticks (32nds).
struct ExportItem {
    bool rest;
    std::vector<uint8_t> pitches;
    uint32_t duration;
};

struct ExportMeasure {
    std::vector<ExportItem> items;
    bool forward = false; // a repeat starts here
    int backward = 0; // repeat ends at its end: the section plays backward + 1 times
};

// The stream as measures: bar lines and repeat marks are measure
// boundaries. Marks that meet between two elements are read as the compile
// plays them: repeat ends before the first repeat start count, and after it
// nothing more happens there.
std::vector<ExportMeasure> score_measures(const Editor& ed);

// The length every bar but a short first and last one has, or 0 when they
// do not agree (or there is only one).
uint32_t common_bar_length(const std::vector<uint32_t>& lengths);

// A bar of n ticks (32nds) as the time signature with the largest beat.
std::string time_element(uint32_t n, bool shown);

// The <note> elements of one item, one line each, without indent.
std::vector<std::string> item_notes(const Editor& ed, const ExportItem& it, bool flats, bool key_shown);

} // namespace lyrovane::music
