// libFuzzer target: the sound configuration readers. Part of the input is an
// environment block for sb_read_blaster_in, the rest is SOUND.CFG (a file of
// that name in either case, a directory of that name, or none) for the
// player's sb_load_config and setup's setup_read_config, then setup's save
// and the player's read of what it saved.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "fuzz/fuzz_dir.h"
#include "sound/card/sb_config.h"

using namespace lyrovane;

namespace {

uint16_t word(const uint8_t* b, size_t n, size_t i, uint16_t old)
{
    return 2 * i + 1 < n ? uint16_t(b[2 * i] | b[2 * i + 1] << 8) : old;
}

void clear_names()
{
    ::unlink("SOUND.CFG");
    ::unlink("sound.cfg");
    ::rmdir("SOUND.CFG");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The file is read only when BLASTER is missing.
    unsetenv("BLASTER");
    sb_env_block_rebuild();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Into the scratch directory at the first run, not at start-up: a
    // -jobs launcher runs no inputs and its workers' logs go where it stands.
    static const bool in_scratch = chdir(fuzz::make_scratch_dir("config_fuzz").c_str()) == 0;
    if (!in_scratch)
        std::abort();
    if (size < 2)
        return 0;
    // mode: low 2 bits say what SOUND.CFG is (0/1 a file spelt SOUND.CFG or
    // sound.cfg, 2 a directory, 3 absent); data[1] is the block's length.
    const uint8_t mode = data[0];
    const size_t env_n = std::min<size_t>(data[1], size - 2);
    const uint8_t* cfg = data + 2 + env_n;
    const size_t cfg_n = size - 2 - env_n;

    std::string block(reinterpret_cast<const char*>(data + 2), env_n);
    block.append(2, '\0');
    sb_settings_reset();
    const uint16_t r = sb_read_blaster_in(block.data());
    const SbSettings& s = sb_settings();
    if (r > SB_BLASTER_BAD_DMA)
        __builtin_trap();
    if (r > SB_BLASTER_BAD_PORT && (s.sb_port < 0x210 || s.sb_port > 0x260 || s.sb_port % 16))
        __builtin_trap();
    if (r > SB_BLASTER_BAD_IRQ && (s.sb_irq < 2 || s.sb_irq > 15))
        __builtin_trap();
    if (r == SB_BLASTER_OK && s.sb_dma > 3)
        __builtin_trap();

    clear_names();
    switch (mode & 3) {
    case 0:
    case 1: {
        std::FILE* f = std::fopen(mode & 1 ? "sound.cfg" : "SOUND.CFG", "wb");
        if (!f)
            std::abort();
        std::fwrite(cfg, 1, cfg_n, f);
        std::fclose(f);
        break;
    }
    case 2: ::mkdir("SOUND.CFG", 0755); break;
    default: break;
    }
    const bool is_file = (mode & 3) < 2;

    // The player: the file's whole words, the rest as they were.
    sb_settings_reset();
    const SbSettings before = sb_settings();
    sb_load_config(nullptr, false, [](const std::vector<std::string>&) -> int { __builtin_trap(); });
    const uint16_t old[4] = {before.sb_port, before.sb_irq, before.sb_dma, before.sb_card_type};
    const uint16_t now[4] = {s.sb_port, s.sb_irq, s.sb_dma, s.sb_card_type};
    for (size_t i = 0; i < 4; ++i)
        if (now[i] != (is_file ? word(cfg, std::min<size_t>(cfg_n, 8), i, old[i]) : old[i]))
            __builtin_trap();

    // Setup: whatever it read, a port and a card type it can show.
    sb_settings_reset();
    const bool chosen = setup_read_config();
    if (s.sb_port < 0x210 || s.sb_port > 0x260 || s.sb_port % 16 || s.sb_card_type < 1 || s.sb_card_type > 3)
        __builtin_trap();
    // A directory of that name is never replaced; a file (or none) is.
    const bool saved = setup_save_config(chosen);
    if (saved != ((mode & 3) != 2))
        __builtin_trap();
    if (saved) {
        const SbSettings wrote = sb_settings();
        sb_settings_reset();
        sb_load_config(nullptr, false, [](const std::vector<std::string>&) -> int { __builtin_trap(); });
        if (chosen
            && (s.sb_port != wrote.sb_port || s.sb_irq != wrote.sb_irq || s.sb_dma != wrote.sb_dma
                || s.sb_card_type != wrote.sb_card_type))
            __builtin_trap();
        if (!chosen && (s.sb_port | s.sb_irq | s.sb_dma | s.sb_card_type) != 0)
            __builtin_trap();
    }
    return 0;
}
