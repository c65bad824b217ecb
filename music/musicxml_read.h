// The pieces of musicxml_to_score, each testable alone: one function per
// MusicXML element of a measure, then the events to whole-32nd elements, the
// elements to the composer's stream, and the cut.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "music/playback_order.h"
#include "music/xml_reader.h"

namespace lyrovane::music {

// A note, chord or rest of the chosen voice, in 32nds.
struct ScoreEvent {
    double start, length;
    bool rest;
    std::vector<uint8_t> pitches;
    bool tie_stop_all = false; // every pitch continues a tie
    bool tie_start = false;
    int32_t measure = 0; // the index of the measure it stands in
};

// A measure boundary, in 32nds.
struct ScoreBoundary {
    double at;
    int backward = 0; // repeat ends before it
    bool forward = false;
};

// A bar line that a tied note is not held over, because a repeat sign, an
// ending or a jump stands on it (or the music jumps there): the note is
// struck again in the measure after it.
struct HardBar {
    double at;
    int32_t measure; // the index of the measure after it
};

// What the measures read so far have gathered.
struct PartReading {
    std::vector<ScoreEvent> events;
    std::vector<ScoreBoundary> bounds;
    std::string voice; // the voice read; "" until the first note chooses it
    double divisions = 1;
    double measure_start = 0; // the end of the measures read
    bool have_key = false, key_changed = false;
    bool written = false; // <transpose> ignored
    int transpose = 0; // semitones from written to concert pitch
    bool transposed = false; // a <transpose> was applied
    int key_class[12] = {}; // the first key: +1 sharp, -1 flat per pitch class
    uint32_t grace = 0, unpitched = 0, other_voices = 0;
    uint32_t measures = 0; // read so far, the one being read included
    // Per measure: its marks, its number as the file gives it, its start.
    std::vector<MeasureMarks> marks;
    std::vector<std::string> numbers;
    std::vector<double> starts;
    std::vector<HardBar> hard;
    // Set when the measures are laid out in MuseScore's order: how many are
    // played, and the marks that needed it.
    size_t played = 0;
    std::string unfolded;
};

// Where the measure being read stands.
struct MeasureReading {
    explicit MeasureReading(double start) : cursor(start), extent(start), last_onset(start), left{start}, right{0} {}
    double cursor, extent, last_onset;
    ScoreBoundary left, right;
};

// One <measure> into the part: its elements in order, then its boundaries.
bool read_measure(const XmlDoc& doc, int32_t measure, PartReading& part, std::string& error);
// The elements of a measure.
bool read_attributes(const XmlDoc& doc, int32_t e, PartReading& part, std::string& error);
// The key's sharps (+1) and flats (-1) per pitch class, a standard key moved
// by transpose semitones (the concert key of a transposing part).
void read_key(const XmlDoc& doc, int32_t key, int cls[12], int transpose = 0);
bool read_backup_forward(const XmlDoc& doc, int32_t e, const PartReading& part, MeasureReading& m, std::string& error);
void read_barline(const XmlDoc& doc, int32_t e, MeasureReading& m);
bool read_note(const XmlDoc& doc, int32_t e, PartReading& part, MeasureReading& m, std::string& error);

// An element of the composer's stream: a chord, or a rest when it has no
// pitches, from start to end in whole 32nds.
struct ScoreElement {
    int64_t start, end;
    std::vector<uint8_t> pitches;
};

struct ElementCounts {
    uint32_t rounded = 0, shifted = 0, partial_ties = 0;
    std::vector<int32_t> struck_again; // the measure of each tied note struck again
};

// The events in time order, rounded to whole 32nds (absolute times, so
// nothing drifts), tied notes joined but over a hard bar line, pitches moved
// into the composer's range.
std::vector<ScoreElement> score_elements(std::vector<ScoreEvent>& events, ElementCounts& counts,
                                         const std::vector<HardBar>& hard = {});

// The part's measures in the order MuseScore plays them, when the
// composer's own repeats would play them otherwise: the events and
// boundaries laid out again, each repeat that plays as the composer's kept
// as repeat marks. Then (either way) the hard bar lines. False when the
// order needed nothing laid out again.
bool lay_out_playing_order(PartReading& part);

struct StreamCounts {
    uint32_t bars = 0, repeats = 0, chords = 0, rests = 0;
    uint32_t moved = 0; // bar lines moved to the end of a note held over them
};

// The stream bytes of the elements, the boundaries as marks between them and
// the gaps as rests; made only up to a little past what a score holds.
std::vector<uint8_t> score_stream(const std::vector<ScoreElement>& els, const std::vector<ScoreBoundary>& bounds,
                                  int64_t end_time, StreamCounts& counts);

// Cuts a stream longer than a score holds after its last whole element that
// fits; the message of the cut, or "" when it fits.
std::string cut_score_stream(std::vector<uint8_t>& s);

} // namespace lyrovane::music
