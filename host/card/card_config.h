// Where the emulated card sits and which emulator core it uses, from the
// environment (LYROVANE_CARD, LYROVANE_OPL).
#pragma once
#include <cstdint>
#include <string>
#include "host/card/opl_core.h"

namespace lyrovane {

struct CardConfig {
    bool present = true; // "none": nothing answers at any port
    uint16_t port = 0x220; // 210h..260h
    bool fm = true;
    bool dsp = true;
};

// "220", "240:fm", "230:dsp", "none". False for anything else.
bool parse_card_config(const char* text, CardConfig& out);

// From LYROVANE_CARD; unset gives the default; a bad value warns on stderr
// (unless quiet) and gives the default.
CardConfig card_config_from_env(bool quiet = false);
// The same, with the warning for a bad value given back (empty when the
// value is fine) rather than printed: a program that takes the screen over
// shows it where it can be read.
CardConfig card_config_from_env(std::string& warning);
// From LYROVANE_OPL, same rules; default nuked.
OplCoreKind opl_core_from_env(bool quiet = false);

} // namespace lyrovane
