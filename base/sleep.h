// Sleeping for a while on the main line. A signal cuts the sleep short, so a
// loop that sleeps between checks of a flag set by a handler sees it at once.
#pragma once
#include <ctime>

namespace lyrovane {

inline void sleep_ms(int ms)
{
    timespec ts{ms / 1000, long(ms % 1000) * 1000000L};
    nanosleep(&ts, nullptr);
}

} // namespace lyrovane
