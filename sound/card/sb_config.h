// Where the Sound Blaster sits: the layer's settings, filled from the BLASTER
// variable or from SOUND.CFG (written only by setup).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace lyrovane {

// The layer's settings, one set per program. Only sb_port reaches the card;
// irq, dma and card type are carried for setup to show and save.
struct SbSettings {
    uint16_t sb_port = 0x220;
    uint16_t sb_irq = 0;
    uint16_t sb_dma = 1;
    uint16_t sb_card_type = 1; // 1 SB, 2 SB Pro, 3 SB 2.0
    // Empty busy-wait iterations after an FM register number / value write.
    uint16_t sb_fm_index_delay = 100;
    uint16_t sb_fm_data_delay = 600;
};

SbSettings& sb_settings();
// Back to the initial values (tests).
void sb_settings_reset();

// The value text of `name` in an environment block (entries ended by NUL, an
// empty entry ends the block): the character after its "=". The name matches
// exactly (case counts); blanks between it and "=" are skipped; an entry whose
// name only begins with `name` does not match. nullptr when absent.
const char* sb_find_env(const char* block, const char* name);

// The process environment as such a block, built once from environ into a
// buffer the layer owns. nullptr when there is no environment.
const char* sb_env_block();
// Builds the block again from the current environ (after setenv; tests). Any
// pointer into the old block becomes invalid. Not thread-safe.
void sb_env_block_rebuild();

// Results of sb_read_blaster.
enum : uint16_t {
    SB_BLASTER_OK = 0,
    SB_BLASTER_MISSING = 1,
    SB_BLASTER_BAD_PORT = 2,
    SB_BLASTER_BAD_IRQ = 3,
    SB_BLASTER_BAD_DMA = 4,
};

// Reads BLASTER (A port hex, I irq, D dma, T type) into the settings; each
// setting is stored as soon as it is accepted, so a failure keeps the ones
// before it.
uint16_t sb_read_blaster();
// The same on a given environment block (nullptr: no variable).
uint16_t sb_read_blaster_in(const char* block);

// Runs setup with these arguments and waits for it; the result is unused.
using SbSetupRunner = std::function<int(const std::vector<std::string>& args)>;

// The per-user SOUND.CFG: $XDG_CONFIG_HOME/lyrovane/SOUND.CFG, or
// ~/.config/lyrovane/SOUND.CFG when that variable is unset, empty or not an
// absolute path; the existing file's own spelling when one matches without
// regard to case. Empty when there is no home to put it in.
std::string sb_user_config_file_name();

// Set (non-empty) by the launcher for everything it starts: setup then reads
// and saves the per-user file instead of the current directory's. Setup takes
// every argument as title text, so it is told this way.
inline constexpr const char* kSetupPerUserVariable = "LYROVANE_SETUP_PER_USER";
bool setup_per_user();

// The player's and the editor's start: BLASTER, else SOUND.CFG's words taken
// as they are (no range test): the current directory's, else the per-user one. When the file is missing and may_run_setup,
// setup runs (with `title` as its only argument unless null or empty) and the
// two are read again. Anything that cannot be read as a regular file counts
// as missing; a file shorter than 8 bytes changes only the words it holds
// whole, one longer than 8 is read by its first 8 bytes.
void sb_load_config(const char* title, bool may_run_setup);
// The same with another way to run setup (tests).
void sb_load_config(const char* title, bool may_run_setup, const SbSetupRunner& run_setup);

// Setup's start: BLASTER, else SOUND.CFG (the per-user one under
// setup_per_user(), its directories made as needed; created with four zero words when no
// entry of that name exists), else defaults 220h/7/1/1; then the port and the
// card type are brought into range. True when a card counts as chosen.
bool setup_read_config();

// Setup's "Exit, Save": SOUND.CFG (the per-user one under setup_per_user()) gets the four settings when a card is
// chosen, else four zero words. Written through the atomic writer, so a
// failed save leaves the old file whole and a FIFO or device of that name is
// never replaced; a link is written through. False when it
// could not be saved, with "cannot write NAME: cause" in why_not (when given).
bool setup_save_config(bool card_chosen, std::string* why_not = nullptr);

// The name SOUND.CFG has in the current directory: an existing file's own
// spelling when one matches without regard to case, else "SOUND.CFG".
std::string sb_config_file_name();

} // namespace lyrovane
