// The pieces of score_to_musicxml, each testable alone: the stream as
// measures, the time signature, the tempo and each staff's notes as MusicXML.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "editor/core/editor.h"
#include "music/musicxml.h"

namespace lyrovane::music {

// A chord or rest of the stream, in ticks (32nds).
struct ExportItem {
    bool rest;
    std::vector<uint8_t> pitches;
    uint32_t duration;
    bool tie_next = false; // held on into the next item (a song's chord over a bar line)
};

struct ExportMeasure {
    std::vector<ExportItem> items;
    bool forward = false; // a repeat starts here
    int backward = 0; // repeat ends at its end: the section plays backward + 1 times
    bool tied_in = false; // its first item holds on the last of the measure before
};

// One part of a score: its names, its MIDI channel and GM program (from 0)
// and its measures.
struct ExportPart {
    std::string name, instrument;
    int channel, program;
    std::vector<ExportMeasure> measures;
};

// Parts that share their measures' lengths as one score, each on a grand
// staff; the first carries the tempo. ed gives the key table.
std::string parts_to_musicxml(const Editor& ed, const std::vector<ExportPart>& parts,
                              const ScoreExportOptions& options);

// The stream as measures: bar lines and repeat marks are measure
// boundaries. Marks that meet between two elements are read as the compile
// plays them: repeat ends before the first repeat start count, and after it
// nothing more happens there.
std::vector<ExportMeasure> score_measures(const Editor& ed);

// The length every bar but a short first and last one has, or 0 when they
// do not agree (or there is only one).
uint32_t common_bar_length(const std::vector<uint32_t>& lengths);

// A bar of n ticks (32nds) as a time signature in quarters, else in the
// eighths that hold it.
std::string time_element(uint32_t n, bool shown);

// The tempo as a <direction>: a whole metronome mark, the exact playback tempo.
std::string tempo_direction();

// The <note> elements of one staff of a measure (1 treble, 2 bass), one line
// each, without indent: the staff's voice (its number is the staff's), tied
// values, beams by the quarter. The treble staff has a rest for every chord
// without a note on it; the bass staff's silences are one rest each, a
// whole-measure rest when it has no note in the measure. A chord split over
// the staves has on its first treble note id="chordN-ORDER", ORDER its
// notes' staves in the chord's order (u upper, l lower); serial counts N.
std::vector<std::string> staff_notes(const Editor& ed, const ExportMeasure& m, int staff, bool flats, bool key_shown,
                                     int& serial);

} // namespace lyrovane::music
