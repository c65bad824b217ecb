// The sound machine with live play: SDL audio drives its clock (or the
// silent clock when there is no device), and the tick lock is the audio
// lock, so main-line engine operations never meet a tick halfway.
#pragma once
#include <string>
#include "host/platform/audio_output.h"
#include "sound/machine/music_machine.h"

namespace lyrovane {

class MusicSystem : public MusicMachine {
public:
    explicit MusicSystem(const MusicSystemOptions& options);
    ~MusicSystem() override;

    AudioOutput::Mode start_live(bool quiet);
    // The player's stream as the sound server shows it: "Lyrovane", its
    // icon, role music, named after the song. Before start_live.
    static void name_player_stream(const std::string& song);
    // Audio that still sounds fades over 20 ms first: no stop ends in a step.
    void stop_live();
    const char* audio_driver() const { return live_.driver_name(); }

    void lock_tick() override;
    void unlock_tick() override;

private:
    AudioOutput live_;
};

} // namespace lyrovane
