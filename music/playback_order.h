// The order in which a score's measures are played: repeats, first and
// second endings and the jumps (D.C., D.S., to coda, fine) walked the way
// MuseScore plays them. Pure: marks in, measure indices out; the reader of a
// <measure>'s marks is beside it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "music/xml_reader.h"

namespace lyrovane::music {

enum class EndingEnd : uint8_t { none, stop, discontinue };

// What one measure carries. Marks at its left act before it is played
// (repeat start, an ending's start, segno, coda), the others after it.
struct MeasureMarks {
    bool forward = false; // a repeat starts at its left
    int backward = 0; // a repeat ends at its right: the times its music is played (0: none)
    std::vector<int> ending; // the numbers of an ending that starts at its left
    EndingEnd ending_end = EndingEnd::none; // an ending ends at its right
    bool segno = false, coda = false; // a jump's target
    std::string segno_label, coda_label; // "" matches any
    bool tocoda = false, dacapo = false, dalsegno = false, fine = false;
    std::string tocoda_label, dalsegno_label;
};

// At most this many measures are played (a bound against absurd files).
inline constexpr size_t kMaxPlayedMeasures = size_t(1) << 20;

// The indices of the measures in the order they are played:
// - a backward repeat goes back to the nearest forward repeat before it, or
//   to the first measure (an earlier backward repeat does not stop it), and
//   is taken times - 1 times in all;
// - an ending is played on the passes its numbers name (a pass counts the
//   returns to its forward repeat), skipped otherwise;
// - D.C. and D.S. are taken once, on the last pass of the repeat they stand
//   in; after one, repeats are not taken again and endings play as on the
//   last pass, and to coda and fine take effect.
std::vector<int32_t> playback_order(const std::vector<MeasureMarks>& marks);

// The marks of one <measure>: its <barline>s (repeat, ending), its
// <direction>s (segno and coda signs, words such as "D.S. al Coda", "To
// Coda", "Fine") and <sound> (dacapo, dalsegno, segno, coda, tocoda, fine).
MeasureMarks read_measure_marks(const XmlDoc& doc, int32_t measure);

// Whether a measure carries anything that changes the order (a repeat, an
// ending or a jump, or a jump's target).
bool has_order_marks(const MeasureMarks& m);

} // namespace lyrovane::music
