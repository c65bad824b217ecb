// title: the suite's opening. The title song plays through the background
// player while the title pictures show over a starfield; then the next
// program of the suite takes over.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>

#include "base/clock.h"
#include "base/pit.h"
#include "base/version.h"
#include "lvlibx/lvlibx.h"
#include "host/process/replace_program.h"
#include "machine/pc_machine.h"
#include "title/title_app.h"
#include "title/private/title_pictures.h"

using namespace lyrovane;
using namespace lyrovane::title;

namespace {

class DisplayPacer : public WipePacer {
public:
    explicit DisplayPacer(VgaDisplay& d) : display_(d) {}
    void show() override { display_.wait_retrace(); }

private:
    VgaDisplay& display_;
};

class RealPlatform : public TitlePlatform {
public:
    // The quit signals are caught before SDL starts, which would otherwise
    // turn SIGINT and SIGTERM into a closed window, that is into Esc and the
    // next program.
    RealPlatform() : machine_(PcMachineOptions{true, true}), pacer_(machine_.display())
    {
        // While lv_off waits for the player to go, the window stays alive and
        // the keys typed meanwhile are thrown away.
        lv_set_wait_hook([](void* m) { static_cast<PcMachine*>(m)->discard_keys(); }, &machine_);
    }

    bool display_available() override
    {
        std::string why;
        if (PcMachine::display_available(why))
            return true;
        std::fprintf(stderr, "lyrovane-title: %s\n", why.c_str());
        return false;
    }
    bool open_display() override
    {
        std::string why;
        if (machine_.open_window("Lyrovane", why))
            return true;
        std::fprintf(stderr, "lyrovane-title: %s\n", why.c_str());
        return false;
    }
    int16_t lv_setup(const char* text, int16_t force) override { return ::lv_setup(text, force); }
    int16_t lv_play(const char* song, int16_t volume, int16_t repeat) override
    {
        return ::lv_play(song, volume, repeat);
    }
    bool lv_in_mem() override { return ::lv_in_mem() != nullptr; }
    int16_t lv_off() override { return ::lv_off(); }
    void clear_screen() override
    {
        if (::isatty(STDOUT_FILENO))
            std::fputs("\033[H\033[2J", stdout);
    }
    void write_line(const char* text) override
    {
        std::puts(text);
        std::fflush(stdout);
    }
    uint32_t clock() override { return uint32_t(pit_ticks_in_ns(monotonic_ns())); }
    gfx::Gfx& graphics() override { return machine_.graphics(); }
    PcKeySource& keys() override { return machine_.keyboard(); }
    bool take_close_request() override { return machine_.take_close_request(); }
    gfx::Bytes picture(int i) override { return title_picture(i); }
    WipePacer* pacer() override { return &pacer_; }
    void replace_program(const char* program, const char* token) override
    {
        std::fflush(stdout);
        // The last moment a signal can still be honoured: after the exec it
        // would be the next program's, which was never asked for.
        if (machine_.quit_signal())
            return;
        lyrovane::replace_program(program, {token});
    }
    int quit_signal() override { return machine_.quit_signal(); }

private:
    PcMachine machine_;
    DisplayPacer pacer_;
};

const char kHelp[] = "Usage: lyrovane-title\n"
                     "The suite's opening: plays title.syp through the background player (lyrovane)\n"
                     "and shows the title pictures over a starfield. Any key shows the next picture;\n"
                     "Esc, the last picture or the end of the song ends it, and KELD.EXE, found\n"
                     "along PATH, takes over with the suite's launch token. Ctrl+C (SIGINT), SIGTERM\n"
                     "and SIGHUP stop the song and end it with status 128 + the signal instead.\n";

} // namespace

int main(int argc, char** argv)
{
    if (asked_for_version(argc, argv, "lyrovane-title"))
        return 0;
    if (argc > 1 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    RealPlatform platform;
    TitleState state;
    return run_title(platform, state);
}
