#include "lvlibx/lvlibx.h"

#include <climits>
#include <cstdlib>
#include <string>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "host/process/run_program.h"
#include "control/remote.h"
#include "sound/cfg/sound_cfg.h"
#include "base/sleep.h"

using namespace lyrovane;

namespace {

constexpr int kOffWaitMs = 5000;
constexpr int kOffPollMs = 10;

ResidentSegment g_found; // what lv_in_mem returned points in here
void (*g_wait_hook)(void*) = nullptr;
void* g_wait_ctx = nullptr;

// SOUND.CFG's first 8 bytes as words; missing bytes read as 0, a longer
// file is read by its first 8.
bool read_config_words(uint16_t words[4])
{
    SoundCfg cfg;
    if (!read_sound_cfg(cfg))
        return false;
    for (int i = 0; i < 4; ++i)
        words[i] = cfg.word(i);
    return true;
}

// The data directory of the player lv_play would start, so that a song is
// found the same way whether a copy plays or not: share/lyrovane beside the
// real location of its bin/, as the player itself works it out.
std::string player_data_dir()
{
    const std::string player = find_program("lyrovane");
    if (player.empty())
        return {};
    char real[PATH_MAX];
    if (!::realpath(player.c_str(), real))
        return {};
    std::string dir(real);
    const size_t slash = dir.find_last_of('/');
    dir.erase(slash == std::string::npos ? 0 : slash);
    return dir + "/../share/lyrovane";
}

int16_t send(uint8_t command)
{
    RemoteCopy copy;
    if (copy.attach() != Attach::ok)
        return 1;
    return copy.send(command) ? 0 : 1;
}

} // namespace

extern "C" {

int16_t lv_setup(const char* setupstring, int16_t forceflag)
{
    uint16_t words[4] = {};
    if (forceflag != 0 || !read_config_words(words)) {
        std::vector<std::string> args;
        if (setupstring && *setupstring)
            args.emplace_back(setupstring);
        // Not found, or it could not show its screen (or was ended by a signal).
        if (run_program_and_wait("lyrovane-setup", args) != 0)
            return 1;
        if (!read_config_words(words))
            return 1;
    }
    return words[0] == 0 && words[1] == 0 ? 2 : 0;
}

int16_t lv_play(const char* sypfile, int16_t volume, int16_t repeat)
{
    std::string name;
    for (const char* p = sypfile ? sypfile : ""; *p && *p != '.' && name.size() < 8; ++p)
        name += *p;
    name += ".SYP";

    RemoteCopy copy;
    switch (copy.attach()) {
    case Attach::ok: {
        const SongChange result = copy.change_song(name, volume, repeat, player_data_dir());
        if (result != SongChange::gone)
            return result == SongChange::changed ? 0 : 1;
        // The copy left meanwhile (its song ended): as if none played.
        break;
    }
    case Attach::busy: return 1; // a copy plays, but the song could not be handed over
    default: break;
    }
    // None, or none reachable: the player started says why on stderr.
    run_program_and_wait("lyrovane", {name, "/V:" + std::to_string(volume), repeat ? "/R" : " ", "/M", "/A"});
    return 1;
}

void* lv_in_mem(void)
{
    if (!find_resident(g_found))
        return nullptr;
    return &g_found.block();
}

int16_t lv_off(void)
{
    {
        RemoteCopy copy;
        if (copy.attach() != Attach::ok)
            return 1;
        copy.send(CB_STOP);
    }
    g_found.close();
    for (int waited = 0; waited < kOffWaitMs; waited += kOffPollMs) {
        ResidentSegment seg;
        if (!find_resident(seg))
            return 0;
        seg.close();
        if (g_wait_hook)
            g_wait_hook(g_wait_ctx);
        sleep_ms(kOffPollMs);
    }
    return 1;
}

int16_t lv_finish(void)
{
    return send(CB_FINISH);
}
int16_t lv_repeat(void)
{
    return send(CB_REPEAT);
}

int16_t lv_volume(int16_t volume)
{
    RemoteCopy copy;
    if (copy.attach() != Attach::ok)
        return 1;
    return copy.send_volume(volume) ? 0 : 1;
}

void lv_set_wait_hook(void (*hook)(void* ctx), void* ctx)
{
    g_wait_hook = hook;
    g_wait_ctx = ctx;
}

} // extern "C"
