// setup: choose the Sound Blaster model and port, check the card answers
// there, and save the choice in SOUND.CFG.
#include <cstdio>
#include <functional>
#include <utility>
#include <string>
#include <vector>

#include "host/card/card_config.h"
#include "host/card/emulated_card.h"
#include "host/card/port_bus.h"
#include "host/process/quit_signal.h"
#include "host/platform/text_console.h"
#include "host/devices/text_screen.h"
#include "host/platform/text_window.h"
#include "setup/setup_app.h"
#include "sound/card/sb_config.h"
#include "sound/card/sb_detect.h"

namespace {

using namespace lyrovane;

// The sound layer's settings and calls behind the program's platform.
class SoundPlatform : public SetupPlatform {
public:
    SoundPlatform(TextScreen& screen, std::function<bool()> quit) : screen_(screen), quit_(std::move(quit)) {}

    SetupSettings& settings() override { return st_; }

    bool read_config() override
    {
        const bool chosen = setup_read_config();
        const SbSettings& sb = sb_settings();
        st_ = {sb.sb_port, sb.sb_irq, sb.sb_dma, sb.sb_card_type};
        return chosen;
    }

    bool save_config(bool card_chosen) override
    {
        to_layer();
        return setup_save_config(card_chosen, &save_error_);
    }

    uint16_t detect() override
    {
        to_layer();
        return sb_detect();
    }

    // While the console owns the terminal, standard output shows on the text
    // screen, as it would on the PC; the lines are repeated on the real
    // standard output once the terminal is given back, so they are not lost.
    void print_line(const char* line) override
    {
        screen_.write(line);
        screen_.write("\n");
        lines_.push_back(line);
    }

    bool quit_requested() override { return quit_signal() != 0 || quit_(); }

    const std::vector<std::string>& printed() const { return lines_; }
    // Why the last save failed ("" when none did), for stderr afterwards.
    const std::string& save_error() const { return save_error_; }

private:
    void to_layer()
    {
        SbSettings& sb = sb_settings();
        sb.sb_port = st_.port;
        sb.sb_irq = st_.irq;
        sb.sb_dma = st_.dma;
        sb.sb_card_type = st_.card_type;
    }

    TextScreen& screen_;
    std::function<bool()> quit_;
    SetupSettings st_;
    std::vector<std::string> lines_;
    std::string save_error_;
};

// What the screen covered: the lines printed on it, and why a save failed.
struct Covered {
    std::vector<std::string> printed;
    std::string save_error;
};

// Runs the program on an opened display (terminal or window) and gives it
// back; what it covered meanwhile comes back in covered.
template <class Display>
void run_on(Display& display, const CardConfig& card_config, const std::vector<std::string>& args,
            const std::function<bool()>& display_lost, Covered& covered)
{
    EmulatedCard card(card_config);
    port_bus_attach(&card);
    TextScreen screen;
    display.attach(&screen);
    SoundPlatform platform(screen, display_lost);
    run_setup(screen, display, platform, args);
    display.close();
    port_bus_attach(nullptr);
    covered.printed = platform.printed();
    covered.save_error = platform.save_error();
}

// After the screen is given back: what the screen covered, then the status.
int finish(const std::string& card_warning, const Covered& covered, int status)
{
    if (!card_warning.empty())
        std::fprintf(stderr, "lyrovane-setup: %s\n", card_warning.c_str());
    for (const std::string& line : covered.printed)
        std::printf("%s\n", line.c_str());
    // The screen's failure lines guess at the cause; this is the real one.
    if (!covered.save_error.empty()) {
        std::fflush(stdout);
        std::fprintf(stderr, "lyrovane-setup: %s\n", covered.save_error.c_str());
    }
    if (const int sig = quit_signal())
        return quit_status(sig);
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    // Before ncurses and SDL, which would otherwise turn SIGINT and SIGTERM
    // into an exit of their own or into a closed window.
    catch_quit_signals();
    // Every argument is title text, options included.
    const std::vector<std::string> args(argv + 1, argv + argc);
    Covered covered;
    // Shown once the screen is given back: printed now, it would be drawn over.
    std::string card_warning;
    const CardConfig card_config = card_config_from_env(card_warning);

    // The display is opened before the configuration reading, which may
    // create SOUND.CFG: a program that cannot show its screen writes nothing,
    // and says so with a status that is not 0.
    std::string why_console;
    if (TextConsole::terminal_attached()) {
        TextConsole console;
        if (console.open(why_console)) {
            run_on(
                console, card_config, args, [&console] { return console.gone(); }, covered);
            return finish(card_warning, covered, console.gone() ? 1 : 0);
        }
        if (console.refusal() == ConsoleRefusal::too_small) {
            std::fprintf(stderr, "lyrovane-setup: cannot show the setup screen: %s\n", why_console.c_str());
            return finish(card_warning, covered, 1);
        }
        // A terminal that cannot show the screen (unknown, dumb): the window,
        // as without a terminal.
    }
    // Started from a desktop program: the same screen in a window.
    TextWindow window;
    std::string why_window;
    if (window.open(why_window) && !window.seen_by_user()) {
        window.close();
        why_window = "no display to show a window on (SDL's video driver shows nothing)";
    }
    if (!window.is_open()) {
        if (why_console.empty())
            std::fprintf(stderr, "lyrovane-setup: no terminal and no window: %s\n", why_window.c_str());
        else
            std::fprintf(stderr, "lyrovane-setup: cannot show the setup screen: %s; no window either: %s\n",
                         why_console.c_str(), why_window.c_str());
        return finish(card_warning, covered, 1);
    }
    run_on(
        window, card_config, args, [&window] { return window.close_requested(); }, covered);
    return finish(card_warning, covered, 0);
}
