// The user's choice of the sixteen instruments: a bank description
// (lyrovane.bank), found and loaded the same way by every program that
// sounds the chip.
//
//   # one line per instrument; instruments not named keep the built-in voice
//   14 VIBES.SBI          an SBI file
//   0  GM.IBK:3           instrument 3 (0..127) of an IBK bank
//   7  builtin:13         a built-in voice (0..15)
//
// File names are taken relative to the description's own directory. Where a
// bank file is asked for directly, an IBK (told by its first bytes) gives
// instruments 0..15 from its records 0..15.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include "files/checked_file.h"
#include "files/dos_names.h"
#include "sound/fm/bank_files.h"
#include "sound/fm/fm_bank.h"

namespace lyrovane {

constexpr size_t kMaxBankDescription = 64 * 1024;
constexpr size_t kMaxBankMessages = 16; // then one line counts the rest

struct LoadedBank {
    FmInstrument voice[kFmBankSize];
    char name[kFmBankSize][kSbiNameSize + 1] = {};
    int builtin[kFmBankSize]; // the built-in voice it is, or -1 (from a file)
    std::string from[kFmBankSize]; // "VIBES.SBI", "GM.IBK:3"; empty for a built-in voice
    std::string path; // the description or IBK read; empty: none
    std::string origin; // how it was found: "LYROVANE_BANK", "--bank", ...
    bool failed = false; // the bank file itself could not be taken
    bool whole_ibk = false; // an IBK given as the bank
    std::vector<std::string> messages; // one line each, without the program's name
    size_t unshown = 0; // bad lines past kMaxBankMessages

    LoadedBank(); // the built-in bank
    int replaced() const; // instruments that are not their own built-in voice
    // Name for an IBK record: the built-in voices' short names, else the file's (cut to 8).
    const char* ibk_name(int i) const;
};

// What reads the files a description names: the checked reader, or a fake.
using BankReader = std::function<ReadStatus(const std::string& path, uint8_t* buf, size_t cap, size_t& got)>;
ReadStatus read_bank_part(const std::string& path, uint8_t* buf, size_t cap, size_t& got);

// One description's text into bank (display: the name messages use; dir:
// where relative file names are looked up). Bad lines leave their
// instrument as it was and add one message naming the line.
void parse_bank_description(const char* text, size_t size, const std::string& display, const std::string& dir,
                            const BankReader& reader, LoadedBank& bank);

// A description or an IBK, by its first bytes. False (bank.failed, one
// message) when the file itself cannot be taken; the bank is then built-in.
bool load_bank_file(const std::string& path, LoadedBank& bank, const BankReader& reader = read_bank_part);

// Where the user's bank is: LYROVANE_BANK=FILE, else ./lyrovane.bank, else
// $XDG_CONFIG_HOME/lyrovane/lyrovane.bank ($HOME/.config without it).
// Empty path: none of them (an empty LYROVANE_BANK counts as unset).
struct BankLocation {
    std::string path, origin;
};
BankLocation find_user_bank();

// The bank a program plays: the file given (render's --bank), else the
// user's, else the built-in one.
LoadedBank load_program_bank(const char* path_given = nullptr);

// Each message as "program: message" on stderr.
void print_bank_messages(const LoadedBank& bank, const char* program);

// The bank as an IBK file (atomically replaced). False with a one-line
// reason in why.
bool dump_bank_ibk(const LoadedBank& bank, const std::string& path, std::string& why);

// One line for --help: which bank is in use and what it replaces.
std::string describe_bank(const LoadedBank& bank);

} // namespace lyrovane
