// The render's one line on a terminal: drawn over itself, cut to the
// terminal's width, gone at the end.
#pragma once
#include <chrono>
#include <cstdint>
#include "base/clock.h"

namespace lyrovane::render {

// Draws line over the one before on stderr, one column short of the width.
void draw_status_line(char* line);
// Removes a drawn line.
void clear_status_line();

// A single render's line: seconds made of the expected length and the
// speed, redrawn at most ten times a second.
class Progress {
public:
    Progress(bool on, double expected_s, int passes) : on_(on), expected_(expected_s), passes_(passes) {}
    void start_pass(int pass);
    void update(uint64_t done, uint32_t rate);
    void clear();

private:
    bool on_;
    double expected_;
    int passes_;
    int pass_ = 1;
    bool drawn_ = false;
    MonotonicClock::time_point start_, last_;
};

} // namespace lyrovane::render
