// Live output: SDL2 audio on the default device drives the machine clock from
// its callback. With no audio device, a thread runs the ticks against the
// monotonic clock, silently, after one warning on stderr (unless quiet).
#pragma once
#include <cstdint>
#include "host/machine_clock.h"

namespace lyrovane {

class AudioOutput {
public:
    enum class Mode { stopped, audio, silent };

    explicit AudioOutput(MachineClock& clock);
    ~AudioOutput(); // stops

    Mode start(bool quiet);
    void stop();
    Mode mode() const;

    // Keep the tick out (nests). Main-line engine operations take this.
    void lock();
    void unlock();
};

} // namespace lyrovane
