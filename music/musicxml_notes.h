// A MusicXML score's notes as the MIDI importer takes them: every part a
// track (named by its part-name, on its MIDI channel and program), every
// voice of a part its own line, the notes in playback order (repeats,
// endings and jumps unfolded, ties joined) at concert pitch, timed in one
// division for the whole score with its tempo marks as the tempo map.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "music/midi_read.h"
#include "music/xml_reader.h"

namespace lyrovane::music {

// A compressed score (a zip) or XML text: what read_score_notes takes.
bool looks_like_score(const uint8_t* data, size_t size);

// The notes of a partwise score into song (format 1, one track a part);
// false with a one-line reason.
bool musicxml_notes(const XmlDoc& doc, MidiSong& song, std::string& error);

// The same from the bytes of a .musicxml, .xml or .mxl file.
bool read_score_notes(const uint8_t* data, size_t size, MidiSong& song, std::string& error);

// The pieces, for the tests.

// One part's score-part entry: its name and first MIDI instrument.
struct ScorePartInfo {
    std::string id, name;
    int channel = -1; // 0-based; -1 when the score names none
    int program = 0; // 0-based
    int volume = 100; // controller 7
};
std::vector<ScorePartInfo> read_part_list(const XmlDoc& doc, int32_t part_list);

// A note's sounding MIDI pitch from <pitch> (step, alter, octave) moved by
// a part's transposition in semitones; -1 when it has none or is out of 0..127.
int note_pitch(const XmlDoc& doc, int32_t note, int transpose);

} // namespace lyrovane::music
