/*
 * Ties an audio output to the machine's clock and uses that output's lock as the tick lock, so
 * starting, stopping and locking all go through one object.
 */
#include "sound/live/music_system.h"

namespace lyrovane {

MusicSystem::MusicSystem(const MusicSystemOptions& options) : MusicMachine(options), live_(clock()) {}

// The audio stops before the machine it plays goes.
MusicSystem::~MusicSystem()
{
    stop_live();
}

void MusicSystem::name_player_stream(const std::string& song)
{
    // "songs/a.mid" gives "a.mid"; a path ending in a slash leaves an empty name, replaced below.
    const size_t slash = song.rfind('/');
    const std::string name = slash == std::string::npos ? song : song.substr(slash + 1);
    AudioOutput::name_stream("Lyrovane", "lyrovane", name.empty() ? "Lyrovane" : name.c_str(), "music");
}

AudioOutput::Mode MusicSystem::start_live(bool quiet)
{
    return live_.start(quiet);
}
void MusicSystem::stop_live()
{
    live_.fade_out();
    live_.stop();
}

void MusicSystem::lock_tick()
{
    live_.lock();
}
void MusicSystem::unlock_tick()
{
    live_.unlock();
}

} // namespace lyrovane
