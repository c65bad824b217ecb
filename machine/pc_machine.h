// The PC a graphics program runs on, wired once for the composer, the title
// and the launcher: the VGA display and its window, the keyboard and
// the pointer on that window, the window's close request, the quit signals,
// and the graphics library drawing on them. Main thread only.
#pragma once
#include "gfx/gfx.h"
#include "host/platform/display_lost.h"
#include "host/platform/pc_keyboard.h"
#include "host/platform/pc_pointer.h"
#include "host/platform/vga_display.h"

#include <cstdint>
#include <string>

namespace lyrovane {

struct PcMachineOptions {
    // wait_retrace keeps to 70 Hz (off for tests and benchmarks).
    bool paced = true;
    // SIGINT, SIGTERM and SIGHUP caught (host/process/quit_signal.h) for a program
    // that polls quit_signal(), and passed on to the children it waits for;
    // otherwise SDL turns SIGINT and SIGTERM into a close request once the
    // window is open.
    bool catch_quit_signals = false;
};

class PcMachine {
public:
    explicit PcMachine(const PcMachineOptions& options = {});
    PcMachine(const PcMachine&) = delete;
    PcMachine& operator=(const PcMachine&) = delete;

    // Whether a window could be shown (SDL video on a driver that shows it),
    // without opening one: a program checks first and opens the window only
    // once what runs before it (setup, the player) has had its turn.
    static bool display_available(std::string& why_not);
    // Opens the window; false with the reason.
    bool open_window(const std::string& title, std::string& why_not);
    void close_window() { display_.close(); }

    VgaDisplay& display() { return display_; }
    PcKeyboard& keyboard() { return keyboard_; }
    PcPointer& pointer() { return pointer_; }
    gfx::Gfx& graphics() { return gfx_; }

    // The window's events fetched first, then: the user asked to close it.
    bool close_requested();
    // The same, and the request taken (cleared).
    bool take_close_request();
    // The shift flags held down now (bit 2 Ctrl).
    uint8_t held_flags();
    // Throws away the keys typed so far.
    void discard_keys();
    // The quit signal that arrived (0: none, or none caught).
    int quit_signal() const;
    // What to keep when the display goes away, before the program ends
    // (host/platform/display_lost.h); null for nothing.
    void on_display_lost(DisplayLostHook hook, void* arg) { set_display_lost_hook(hook, arg); }

private:
    bool quit_signals_;
    VgaDisplay display_;
    PcKeyboard keyboard_;
    PcPointer pointer_;
    gfx::Gfx gfx_;
};

} // namespace lyrovane
