// A grand staff read back as the one line the composer writes: the lower
// staff's voice joined to the upper's, chord by chord. This is how a score
// exported with one voice per staff (a chord's low notes in the bass voice)
// comes back whole.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "music/musicxml.h"
#include "music/xml_reader.h"

namespace lyrovane::music {

// The lower staff's voice of part n (from 1): the part's notes are in two
// voices, the first only on staff 1, the other only on staff 2, which is
// returned; 0 when the part is laid out in any other way.
int lower_staff_voice(const XmlDoc& doc, int part);

// Whether part n (from 1) is the composer's one line: the part our
// --musicxml writes is named "Composer", and MuseScore keeps the name.
bool composer_part(const XmlDoc& doc, int part);

// The staves of each chord split over them, in the chord's order ("ulu":
// upper, lower, upper), from its first upper note's id, in score order.
std::vector<std::string> split_chord_orders(const XmlDoc& doc, int part);

// Adds to each chord of the upper score file (.lvx bytes) the pitches of the
// lower one's chord that starts with it. False, and the upper file as it
// was, when a lower chord starts where the upper has none or the joined
// stream would not fit a score. orders: split_chord_orders, taken one for
// each chord with notes on both staves (without one, or when it does not
// fit, the upper notes come first). chords and rests: the joined stream's.
bool join_staves(std::vector<uint8_t>& upper, const std::vector<uint8_t>& lower, const std::vector<std::string>& orders,
                 int& chords, int& rests);

// musicxml_to_score, and with no voice asked for, the composer's part
// written one voice per staff joined back into its one line.
bool read_score(const XmlDoc& doc, const ScoreImportOptions& options, ScoreImportResult& result, std::string& error);

} // namespace lyrovane::music
