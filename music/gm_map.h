// General MIDI programs and the driver's 16 bank instruments, both ways.
// The tables are the ones docs/manual/lyrovane-import.md shows; gm_to_bank(bank_to_gm(b)) == b,
// so a song written out as MIDI and read back keeps its instruments.
#pragma once
#include <cstdint>

namespace lyrovane::music {

// The GM program (0..127) that best matches bank instrument b (0..15).
uint8_t bank_to_gm(int bank);
// The bank instrument closest in family to GM program p (0..127).
uint8_t gm_to_bank(int program);
// The bank instrument's name ("flute").
const char* bank_name(int bank);
// The GM program's name ("Flute"), for reports.
const char* gm_name(int program);

} // namespace lyrovane::music
