// The composer's flow: the launch token, the sound, the screen, the offer of
// a recovery copy, the key loop (every waiting key taken in order, the
// staff redrawn every pass, the recovery copy kept between passes), the exit
// question, and the hand-over to ZORB.EXE.
#pragma once
#include <cstdint>
#include <string>
#include "editor/core/editor.h"
#include "editor/ui/dialogs.h"
#include "editor/ui/keys.h"
#include "editor/ui/playback.h"
#include "editor/ui/recovery.h"
#include "gfx/gfx.h"
#include "host/devices/pc_devices.h"

namespace lyrovane::ui {

inline constexpr char kLaunchToken[] = "LVSUITE01";
inline constexpr const char* kNextProgram = "ZORB.EXE";
// The cursor blinks every few passes: at 70 passes a second a phase per pass
// would be a shimmer, not a blink.
inline constexpr int kBlinkPasses = 4;

// The editor's pictures: the font, the strip under the staff, the turning
// figure (copied, as it keeps its frame), the two help pages.
struct ComposerArt {
    gfx::Bytes font, strip, figure, help1, help2;
};

class ComposerPlatform {
public:
    virtual ~ComposerPlatform() = default;
    virtual void write_line(const char* text) = 0;
    // sb_load_config (setup allowed), sb_detect and, with an FM chip,
    // seq_init; the playback to use, with or without an engine.
    virtual Playback& start_sound(Editor& ed) = 0;
    // Opens the screen; false when there is none.
    virtual bool open_screen() = 0;
    virtual gfx::Gfx& graphics() = 0;
    virtual PcKeySource& keys() = 0;
    // The mouse over the screen, or null.
    virtual PointerDevices* pointer() { return nullptr; }
    // The shift flags held now (bit 2 Ctrl), for the chord highlight.
    virtual uint8_t held_flags() = 0;
    virtual CloseRequest* close() = 0;
    virtual ComposerArt art() = 0;
    // Replaces the program; returns only when that failed.
    virtual void replace_program(const char* program, const char* token) = 0;
    // Nonzero once the program must end at once (a quit signal): the status
    // it exits with, the copy kept, no question asked, no hand-over.
    virtual int ending_status() { return 0; }
    // What to run when the display goes away, before the program ends at
    // once; null: nothing.
    virtual void on_display_lost(void (*)(void*), void*) {}
    // Tests end a run here; the program never does.
    virtual bool stop_now() { return false; }
    // Where the recovery copy is kept ("" for none).
    virtual std::string state_dir() { return recovery_dir_from_env(); }
    // The recovery copy's clock in milliseconds; null for the monotonic one.
    virtual Recovery::Clock recovery_clock() { return nullptr; }
};

// The exit status when the program could not be replaced (0), 1 for a
// missing or wrong token or no screen, or ending_status().
int run_composer(int argc, const char* const* argv, ComposerPlatform& p, Editor& ed);

} // namespace lyrovane::ui
