/*
 * Keeps a one-line progress bar on stderr, redrawn in place. start_pass sets the clock that update
 * measures speed from; update turns the samples done into seconds and draws at most ten times a
 * second; clear wipes the line if one was drawn.
 */
#include "tools/render/progress.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sys/ioctl.h>
#include <unistd.h>
#include "base/clock.h"

namespace lyrovane::render {

void draw_status_line(char* line)
{
    // One column short of the width: a full line would wrap on some
    // terminals, and every redraw would leave the line before behind.
    struct winsize ws {};
    // Cuts the caller's buffer itself: at 80 columns, index 79 becomes the terminator and 79
    // characters remain. If the width is unknown, the line stays whole.
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_col - 1u < std::strlen(line))
        line[ws.ws_col - 1] = 0;
    std::fprintf(stderr, "\r%s\033[K", line);
}

void clear_status_line()
{
    std::fputs("\r\033[K", stderr);
}

void Progress::start_pass(int pass)
{
    pass_ = pass;
    start_ = MonotonicClock::now();
    // Set back beyond the 100 ms limit, so a pass's first update draws at once.
    last_ = start_ - std::chrono::seconds(1);
}

void Progress::update(uint64_t done, uint32_t rate)
{
    if (!on_)
        return;
    const auto now = MonotonicClock::now();
    if (now - last_ < std::chrono::milliseconds(100))
        return;
    last_ = now;
    const double made = double(done) / rate;
    const double spent = std::chrono::duration<double>(now - start_).count();
    const double part = expected_ > 0 ? std::min(1.0, made / expected_) : 0;
    char bar[21];
    // 15 of 60 s gives part 0.25 and 5 marks. The cap at 1.0 keeps full within the 20 cells.
    const int full = int(part * 20);
    for (int i = 0; i < 20; ++i)
        bar[i] = i < full ? '#' : '.';
    bar[20] = 0;
    char pass[24] = "";
    if (passes_ > 1)
        std::snprintf(pass, sizeof pass, "pass %d of %d ", pass_, passes_);
    char line[160];
    std::snprintf(line, sizeof line, "lyrovane-render: %s[%s] %.1f of %.1f s, %.0fx real time", pass, bar, made,
                  expected_, spent > 0 ? made / spent : 0.0);
    draw_status_line(line);
    drawn_ = true;
}

void Progress::clear()
{
    if (drawn_)
        clear_status_line();
    drawn_ = false;
}

} // namespace lyrovane::render
