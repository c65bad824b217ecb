// setup: choose the Sound Blaster model and port, check the card answers
// there, and save the choice in SOUND.CFG.
#include <cstdio>
#include <string>
#include <vector>

#include "host/card_config.h"
#include "host/emulated_card.h"
#include "host/port_bus.h"
#include "host/text_console.h"
#include "host/text_screen.h"
#include "host/text_window.h"
#include "setup/setup_app.h"
#include "sound/sb_config.h"
#include "sound/sb_detect.h"

namespace {

using namespace lyrovane;

// The sound layer's settings and calls behind the program's platform.
class SoundPlatform : public SetupPlatform {
public:
    explicit SoundPlatform(TextScreen& screen) : screen_(screen) {}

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
        return setup_save_config(card_chosen);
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

    const std::vector<std::string>& printed() const { return lines_; }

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
    SetupSettings st_;
    std::vector<std::string> lines_;
};

// Runs the program on an opened display (terminal or window).
template <class Display>
void run_on(Display& display, const std::vector<std::string>& args, std::vector<std::string>& printed)
{
    EmulatedCard card(card_config_from_env());
    port_bus_attach(&card);
    TextScreen screen;
    display.attach(&screen);
    SoundPlatform platform(screen);
    run_setup(screen, display, platform, args);
    display.close();
    port_bus_attach(nullptr);
    printed = platform.printed();
}

} // namespace

int main(int argc, char** argv)
{
    // Every argument is title text, options included.
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::vector<std::string> printed;
    std::string why_not;

    // The display is opened before the configuration reading, which may
    // create SOUND.CFG: a program that cannot show its screen writes nothing.
    if (TextConsole::terminal_attached()) {
        TextConsole console;
        if (!console.open(why_not)) {
            std::fprintf(stderr, "setup: cannot show the setup screen: %s\n", why_not.c_str());
            return 0;
        }
        run_on(console, args, printed);
    } else {
        // Started from a desktop program: the same screen in a window.
        TextWindow window;
        if (!window.open(why_not)) {
            std::fprintf(stderr, "setup: no terminal and no window: %s\n", why_not.c_str());
            return 0;
        }
        run_on(window, args, printed);
    }
    for (const std::string& line : printed)
        std::printf("%s\n", line.c_str());
    return 0;
}
