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

} // namespace

int main(int argc, char** argv)
{
    // Every argument is title text, options included.
    const std::vector<std::string> args(argv + 1, argv + argc);

    // Checked before the configuration reading, which may create SOUND.CFG.
    if (!TextConsole::terminal_attached()) {
        std::fprintf(stderr, "setup: needs a terminal (the window display is not available yet)\n");
        return 0;
    }
    TextConsole console;
    std::string why_not;
    if (!console.open(why_not)) {
        std::fprintf(stderr, "setup: cannot show the setup screen: %s\n", why_not.c_str());
        return 0;
    }

    EmulatedCard card(card_config_from_env());
    port_bus_attach(&card);

    TextScreen screen;
    console.attach(&screen);
    SoundPlatform platform(screen);
    run_setup(screen, console, platform, args);
    console.close();
    port_bus_attach(nullptr);

    for (const std::string& line : platform.printed())
        std::printf("%s\n", line.c_str());
    return 0;
}
