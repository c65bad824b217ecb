/*
 * C entry points for a program that wants background music. lv_setup makes sure SOUND.CFG can be
 * read, lv_play launches the player program or hands a new song to the resident copy, and the
 * control calls attach to that copy for one command and return 1 when there is none. The wait hook
 * and the segment kept for lv_in_mem are plain globals without locking.
 */
#include "title/lvlibx.h"

#include <string>
#include <time.h>
#include <vector>

#include "host/checked_file.h"
#include "host/run_program.h"
#include "player/remote.h"

using namespace lyrovane;

namespace {

constexpr int kOffWaitMs = 5000;
constexpr int kOffPollMs = 10;

ResidentSegment g_found; // what lv_in_mem returned points in here
void (*g_wait_hook)(void*) = nullptr;
void* g_wait_ctx = nullptr;

void sleep_ms(int ms)
{
    timespec ts{ms / 1000, long(ms % 1000) * 1000000L};
    nanosleep(&ts, nullptr);
}

// SOUND.CFG's first 8 bytes as words; missing bytes read as 0, a longer
// file is read by its first 8.
bool read_config_words(uint16_t words[4])
{
    uint8_t buf[8] = {};
    size_t got = 0;
    bool more = false;
    if (read_file_start(resolve_dos_path("SOUND.CFG"), buf, sizeof buf, got, more) != ReadStatus::ok)
        return false;
    // Low byte first: bytes 0x20, 0x02 give 0x0220.
    for (int i = 0; i < 4; ++i)
        words[i] = uint16_t(buf[2 * i] | (buf[2 * i + 1] << 8));
    return true;
}

int16_t send(uint8_t command)
{
    RemoteCopy copy;
    if (!copy.attach())
        return 1;
    copy.send(command);
    return 0;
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
        if (run_program_and_wait("setup", args) != 0)
            return 1;
        if (!read_config_words(words))
            return 1;
    }
    // 2 tells the caller that the file was read but its first two words are both 0.
    return words[0] == 0 && words[1] == 0 ? 2 : 0;
}

int16_t lv_play(const char* sypfile, int16_t volume, int16_t repeat)
{
    std::string name;
    // Takes at most 8 characters before the first dot: title.syp becomes title.SYP, and a null
    // name becomes just .SYP.
    for (const char* p = sypfile ? sypfile : ""; *p && *p != '.' && name.size() < 8; ++p)
        name += *p;
    name += ".SYP";

    RemoteCopy copy;
    if (!copy.attach()) {
        // The result is 1 whether or not this launch works; lv_in_mem tells if a player is
        // resident afterwards.
        run_program_and_wait("lyrovane", {name, "/V:" + std::to_string(volume), repeat ? "/R" : " ", "/M", "/A"});
        return 1;
    }
    return copy.change_song(name, volume, repeat) == SongChange::changed ? 0 : 1;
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
        if (!copy.attach())
            return 1;
        copy.send(CB_STOP);
    }
    // Ends the use of the pointer lv_in_mem gave out earlier; callers must ask again.
    g_found.close();
    // At most 500 polls. Time spent in the hook is not counted, so the real wait can exceed 5
    // seconds.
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

int16_t lv_finish(void) { return send(CB_FINISH); }
int16_t lv_repeat(void) { return send(CB_REPEAT); }

int16_t lv_volume(int16_t volume)
{
    RemoteCopy copy;
    if (!copy.attach())
        return 1;
    copy.send_volume(volume);
    return 0;
}

void lv_set_wait_hook(void (*hook)(void* ctx), void* ctx)
{
    g_wait_hook = hook;
    g_wait_ctx = ctx;
}

} // extern "C"
