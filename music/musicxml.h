// The composer's scores as MusicXML 3.1 (partwise) and back.
//
// Out: one part on a grand staff, each note on the staff the composer draws
// it on and spelt as it spells it, the key signature when the key table is a
// standard key (else per-note accidentals), a time signature when the bars
// agree, ties where a duration has no single note value, and repeats as
// repeat bar lines. In: one voice of one part (by default the part's first
// voice, its top line) with its chords, rests, bar lines, repeats and key.
// A score written out and read back compiles to the same .mus bytes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "editor/core/editor.h"
#include "music/xml_reader.h"

namespace lyrovane::music {

struct ScoreExportOptions {
    std::string title;
    bool flats = false; // black keys the key leaves open as flats (the composer's F mode)
    // Bars of odd 32nds with a hidden meter in 16ths or 32nds that is the
    // bar, not the eighths that hold it: for LilyPond, which pads a bar to
    // its meter. What a musician reads is the same.
    bool exact_bars = false;
};

std::string score_to_musicxml(const Editor& ed, const ScoreExportOptions& options);

struct ScoreImportOptions {
    int part = 1; // 1-based
    int voice = 0; // 0: the part's first voice
    bool written = false; // a transposing part's written pitches, not concert pitch
};

struct ScoreImportResult {
    std::vector<uint8_t> lvx; // the score file
    std::string summary;
    std::string cut; // empty, or why the music was cut short
};

// From a parsed MusicXML document; false with a one-line reason.
bool musicxml_to_score(const XmlDoc& doc, const ScoreImportOptions& options, ScoreImportResult& result,
                       std::string& error);

// The score document inside a compressed MusicXML (.mxl) file: the root file
// META-INF/container.xml names, else the first .musicxml or .xml outside
// META-INF. Bounded sizes; false with a reason.
bool read_mxl(const uint8_t* data, size_t size, std::string& xml, std::string& error);

} // namespace lyrovane::music
