// The title program's flow: sound configuration, the title song through the
// background player, the pictures over the starfield until Esc, the last
// picture or the song's end, then the next program of the suite.
#pragma once
#include <cstdint>
#include "gfx/gfx.h"
#include "host/devices/pc_devices.h"
#include "gfx/effects/starfield.h"
#include "gfx/effects/wipes.h"

namespace lyrovane::title {

// The suite's launch token, handed on to the program that follows.
inline constexpr char entrycode[10] = "LVSUITE01";
inline constexpr const char* exitprogram = "KELD.EXE";
inline constexpr const char* kSetupTitle = "Lyrovane Setup Utility";
inline constexpr const char* kTitleSong = "title.syp";

// What the flow needs of the machine; the program wires the real pieces,
// tests script them.
class TitlePlatform {
public:
    virtual ~TitlePlatform() = default;
    // The display adapter detection: can graphics be shown at all? Asked
    // without opening the window.
    virtual bool display_available() = 0;
    // Opens the window, once setup and the player have had their turn, so
    // that no empty window waits under setup's. False when it cannot.
    virtual bool open_display() = 0;
    virtual int16_t lv_setup(const char* text, int16_t force) = 0;
    virtual int16_t lv_play(const char* song, int16_t volume, int16_t repeat) = 0;
    virtual bool lv_in_mem() = 0;
    virtual int16_t lv_off() = 0;
    // The text screen (the terminal).
    virtual void clear_screen() = 0;
    virtual void write_line(const char* text) = 0;
    // The time of day in ticks of 1/18.2 s.
    virtual uint32_t clock() = 0;
    virtual gfx::Gfx& graphics() = 0;
    virtual PcKeySource& keys() = 0;
    // The window's close button; taking it clears it.
    virtual bool take_close_request() = 0;
    // TITLE1, TITLE2, TITLE3: full-screen pictures.
    virtual gfx::Bytes picture(int i) = 0;
    virtual WipePacer* pacer() = 0;
    // Replaces the program; returns when that failed, or at once when a quit
    // signal has arrived.
    virtual void replace_program(const char* program, const char* token) = 0;
    // SIGINT, SIGTERM or SIGHUP that arrived (0: none). It ends the program
    // with 128 + the signal: the player stopped, the screen back in text
    // mode, and no next program.
    virtual int quit_signal() { return 0; }
};

// Globals of the flow, kept here so tests can look.
struct TitleState {
    Starfield stars;
    uint16_t mplaying = 0;
    uint32_t clockstart = 0, clockend = 0, elapsedtime = 0;
    int shown_picture = -1; // the picture of the last frame, for tests
    uint32_t frames = 0;
};

// The exit status: 1 for the failures, 128 + the signal for a quit signal;
// never returns after a successful replacement.
int run_title(TitlePlatform& p, TitleState& st);

} // namespace lyrovane::title
