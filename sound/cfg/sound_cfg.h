// SOUND.CFG as every program reads it: its first 8 bytes (four little-endian
// words: port, IRQ, DMA, card type), from the current directory or, standing
// in for it, the per-user file. What the words then mean differs by reader
// (the player's, setup's and the control library's rules); the reading is one.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace lyrovane {

struct SoundCfg {
    static constexpr size_t kBytes = 8;
    uint8_t bytes[kBytes] = {}; // what the file does not hold reads as 0
    size_t got = 0; // bytes read, at most 8

    uint16_t word(size_t i) const;
    size_t whole_words() const { return got / 2; }
};

// SOUND.CFG in the current directory, spelt as the directory spells it.
std::string sound_cfg_name();
// The per-user SOUND.CFG; empty without a home.
std::string user_sound_cfg_name();

// The first 8 bytes of the file; false (and nothing read) when it is not a
// readable regular file: a directory, a FIFO or no permission counts as missing.
bool read_sound_cfg(const std::string& path, SoundCfg& cfg);
// The current directory's file, else the per-user one.
bool read_sound_cfg(SoundCfg& cfg);

} // namespace lyrovane
