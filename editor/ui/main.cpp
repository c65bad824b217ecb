// composer: the music-notation editor of the suite, started by the suite's
// launcher with its launch token; it hands over to ZORB.EXE when it ends.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "base/version.h"
#include "editor/ui/composer_app.h"
#include "editor/ui/private/composer_art.h"
#include "engine/sequencer.h"
#include "host/card/card_config.h"
#include "host/process/quit_signal.h"
#include "host/process/replace_program.h"
#include "machine/pc_machine.h"
#include "sound/live/music_system.h"
#include "sound/card/sb_config.h"
#include "sound/card/sb_detect.h"

using namespace lyrovane;
using namespace lyrovane::ui;

namespace {

// Passes close questions on to the machine: pending() only looks, while take() clears the request
// from the keyboard. ending() is true once a quit signal was caught. It holds a plain reference,
// so the machine must outlive it.
class WindowClose : public CloseRequest {
public:
    explicit WindowClose(PcMachine& m) : machine_(m) {}
    bool pending() override { return machine_.close_requested(); }
    void take() override { machine_.keyboard().take_close_request(); }
    bool ending() override { return machine_.quit_signal() != 0; }

private:
    PcMachine& machine_;
};

class RealPlatform : public ComposerPlatform {
public:
    // SIGTERM, SIGHUP and SIGINT are caught before SDL starts, so that SDL
    // does not make a close request of them: a session ending asks nothing,
    // it keeps the recovery copy and ends. The close button still asks.
    RealPlatform() : machine_(quitting()), close_(machine_) {}
    ~RealPlatform() override
    {
        // Runs before the members are destroyed, so live playing is told to stop while the
        // sequencer, whose tick counter the music system was given, still exists. system_ is null
        // if start_sound was never called.
        if (system_)
            system_->stop_live();
    }

    void write_line(const char* text) override
    {
        std::puts(text);
        std::fflush(stdout);
    }
    Playback& start_sound(Editor& ed) override
    {
        sb_load_config(nullptr, true);
        MusicSystemOptions mo;
        mo.card = card_config_from_env();
        mo.core = opl_core_from_env();
        mo.program = "lyrovane-composer";
        system_ = std::make_unique<MusicSystem>(mo);
        // Without the FM bit seq_ stays null, and Playback then keeps no engine: F6 still compiles
        // the score but nothing sounds. With it, the tick counter is handed over and the sequencer
        // initialised before live playing starts.
        if (sb_detect() & SB_FM_FOUND) {
            seq_ = std::make_unique<EditorSequencer>(system_->driver(), *system_);
            system_->set_tick_counter(seq_->tick_counter());
            seq_->seq_init(sb_settings().sb_port);
            system_->start_live(false);
        }
        playback_ = std::make_unique<Playback>(ed, seq_.get(), system_.get(), seq_ ? &system_->driver() : nullptr);
        return *playback_;
    }
    bool open_screen() override
    {
        std::string why;
        if (machine_.open_window("Lyrovane composer", why))
            return true;
        std::fprintf(stderr, "lyrovane-composer: %s\n", why.c_str());
        return false;
    }
    gfx::Gfx& graphics() override { return machine_.graphics(); }
    PcKeySource& keys() override { return machine_.keyboard(); }
    PointerDevices* pointer() override { return &machine_.pointer(); }
    uint8_t held_flags() override { return machine_.held_flags(); }
    CloseRequest* close() override { return &close_; }
    void on_display_lost(void (*hook)(void*), void* arg) override { machine_.on_display_lost(hook, arg); }
    int ending_status() override
    {
        // A caught signal gives its own exit status through quit_status; without one the status is
        // 0.
        const int sig = machine_.quit_signal();
        return sig != 0 ? quit_status(sig) : 0;
    }
    ComposerArt art() override { return composer_art(); }
    void replace_program(const char* program, const char* token) override
    {
        if (system_)
            system_->stop_live();
        machine_.close_window();
        // Text still in stdout's buffer would be lost if the process image is replaced.
        std::fflush(stdout);
        // Qualified, because the bare name would find this member function instead.
        lyrovane::replace_program(program, {token});
    }

private:
    // Static because it runs while machine_ is being initialised, before the other members exist.
    static PcMachineOptions quitting()
    {
        PcMachineOptions o;
        o.catch_quit_signals = true;
        return o;
    }

    // The order of these members matters. close_ refers to machine_, so it comes after.
    // Destruction runs from the bottom: Playback's destructor locks the tick through system_ to
    // unhook its handler, so system_ must still be alive then.
    PcMachine machine_;
    WindowClose close_;
    std::unique_ptr<MusicSystem> system_;
    std::unique_ptr<EditorSequencer> seq_;
    std::unique_ptr<Playback> playback_;
};

const char kHelp[] = "Usage: lyrovane-composer LVSUITE01\n"
                     "The suite's music-notation editor. The suite's launcher starts it with its\n"
                     "launch token; when it ends, ZORB.EXE (found along PATH) takes over.\n"
                     "F1 in the editor shows its keys.\n";

} // namespace

int main(int argc, char** argv)
{
    if (asked_for_version(argc, argv, "lyrovane-composer"))
        return 0;
    if (argc > 1 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    // Created before the platform and so destroyed after it, since the platform's Playback keeps a
    // reference to this editor.
    auto editor = std::make_unique<Editor>();
    RealPlatform platform;
    return run_composer(argc, argv, platform, *editor);
}
