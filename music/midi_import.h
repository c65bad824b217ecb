// MIDI notes to a song body: quantized to engine ticks against the tempo map,
// split into chord streams, at most six kept (merged where they fit together),
// each on the bank instrument closest to its GM program.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "music/midi_read.h"

namespace lyrovane::music {

struct ImportOptions {
    int tracks = 6; // streams kept at most, 1..6
    int transpose = 0; // semitones
    uint32_t quantize = 1; // grid for note starts, in engine ticks
    double start = 0; // seconds of the file skipped
    double length = -1; // seconds taken from there; < 0: all
    int drums = -1; // bank instrument for MIDI channel 10; < 0 leaves it out
    bool keep_volume = false; // the file's levels; else the loudest track goes to the table's top
    // Source tracks chosen by hand: "N" or "tN" a track (a score's part) by
    // its number, "cN" a channel, anything else a track's name as given.
    std::vector<std::string> keep;
    int map[128]; // GM program -> bank instrument; < 0: the table's
    ImportOptions()
    {
        for (int& m : map)
            m = -1;
    }
};

struct ImportResult {
    std::vector<uint8_t> body; // the song body (track table and streams)
    std::string summary; // one line
    std::vector<std::string> report; // what was kept, merged, dropped, and the timing error
    std::string cut; // empty, or the one-line message of a cut
    uint32_t notes_read = 0, notes_kept = 0;
    uint32_t tracks = 0;
    uint64_t length_ticks = 0;
    double max_onset_error_ms = 0;
};

// False, with a one-line reason, when nothing can be made of the notes.
bool import_midi(const MidiSong& song, const ImportOptions& options, ImportResult& result, std::string& error);

} // namespace lyrovane::music
