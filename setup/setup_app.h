// The setup program's screens and flow, apart from the machine: the text
// screen, the keys and the sound layer come in from outside, so tests drive
// it with an in-memory screen, scripted keys and a fake platform.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/devices/text_screen.h"

namespace lyrovane {

// The four words of the sound configuration. Setup changes only port and
// card_type; irq and dma keep what the reading gave them.
struct SetupSettings {
    uint16_t port = 0x220;
    uint16_t irq = 0;
    uint16_t dma = 1;
    uint16_t card_type = 1;
};

// Bit of detect()'s result: the FM chip answered at the settings' port.
inline constexpr uint16_t kSetupFmFound = 2;

class SetupPlatform {
public:
    virtual ~SetupPlatform() = default;
    // The settings the other calls read and write.
    virtual SetupSettings& settings() = 0;
    // Fills the settings (creating an empty SOUND.CFG when there is none);
    // true when a card counts as chosen.
    virtual bool read_config() = 0;
    // Writes SOUND.CFG: the settings when card_chosen, else four zero words.
    // False when the file could not be written.
    virtual bool save_config(bool card_chosen) = 0;
    // Looks for the card at the settings' port.
    virtual uint16_t detect() = 0;
    // One line to standard output.
    virtual void print_line(const char* line) = 0;
    // The user closed the window, the terminal went away or a quit signal
    // came: setup ends at once, from any menu, without saving.
    virtual bool quit_requested() { return false; }
};

// The title-box text for these arguments: UTF-8 turned into code page 437
// (a character it lacks becomes '?', a newline or tab a blank), at most 32
// characters.
std::string setup_title(const std::vector<std::string>& args);

// The whole program; always returns 0 (the caller tells a quit apart).
int run_setup(TextScreen& screen, KeySource& keys, SetupPlatform& platform, const std::vector<std::string>& args);

} // namespace lyrovane
