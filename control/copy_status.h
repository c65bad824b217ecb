// The playing copy's status record (SegmentTail::status): published by the
// copy, read by `lyrovane --status` with the care due to anything another
// process writes.
#pragma once
#include <cstdint>
#include <string>
#include "base/pit.h"
#include "control/resident_segment.h"

namespace lyrovane {

// The engine's tick: the PC timer's.
inline constexpr uint32_t kTickClockHz = kPitHz;
inline constexpr uint32_t kTickClockDivisor = kPitTickDivisor;

// What the copy publishes, in plain form.
struct CopyState {
    std::string song, core, audio, bank; // audio empty: silent
    std::string bank_path; // the bank file, canonical; empty: the built-in bank
    uint32_t position_ticks = 0, length_ticks = 0;
    int16_t volume = 255;
    bool repeat = false, silent = false;
    bool paused = false, finishing = false; // finishing: /F taken
    uint16_t port = 0;
};

// The copy's side: rewrites the record (gen odd meanwhile).
void publish_copy_status(CopyStatus& record, const CopyState& state);

// The reader's side: a consistent copy of the record, checked. False with a
// reason when the record is not one this program reads (its size or version
// another, or rewritten for longer than a copy ever takes).
bool read_copy_status(const CopyStatus& record, CopyState& out, std::string& why);

// A relative name made absolute against the current directory, so that it
// still says where the file is once the copy has left that directory.
std::string absolute_name(const std::string& path);

// Seconds of a tick count.
double ticks_seconds(uint32_t ticks);

// mm:ss (minutes go past 59) of a tick count, whole seconds rounded down.
std::string ticks_mm_ss(uint32_t ticks);

} // namespace lyrovane
