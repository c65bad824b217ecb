// A score engraved by LilyPond: MusicXML through musicxml2ly, then
// lilypond, in a private temporary directory that is gone afterwards.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace lyrovane::music {

enum class EngraveStatus {
    ok,
    missing, // musicxml2ly or lilypond is not on the PATH
    failed, // a step failed or ran out of time; error names the cause
};

// Each step gets at most this long before it is ended.
constexpr int kEngraveStepSeconds = 120;

// The PDF of musicxml in pdf, or the cause in error.
EngraveStatus engrave_pdf(const std::string& musicxml, std::vector<uint8_t>& pdf, std::string& error,
                          int step_seconds = kEngraveStepSeconds);

// The .ly as musicxml2ly writes it, made fit for lilypond: its parser takes
// no decimal tempo, so a tempo's fraction is cut (the PDF shows the whole
// number; the MusicXML keeps the exact one).
std::string ly_for_lilypond(std::string ly);

} // namespace lyrovane::music
