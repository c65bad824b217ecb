#include "sound/card/sb_config.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "files/atomic_file.h"
#include "sound/cfg/sound_cfg.h"
#include "host/process/run_program.h"
#include "base/bytes.h"

extern char** environ;

namespace lyrovane {

namespace {

SbSettings g_settings;

// ---- environment block -------------------------------------------------------

struct EnvBlock {
    std::string text;
    bool present = false;
    EnvBlock() { build(); }
    void build()
    {
        text.clear();
        present = environ != nullptr;
        if (!present)
            return;
        for (char** e = environ; *e; ++e) {
            if (**e == '\0')
                continue; // an empty entry would end the block early
            text += *e;
            text += '\0';
        }
        text += '\0'; // the empty entry that ends the block (c_str adds one more)
    }
};

EnvBlock& env_block()
{
    static EnvBlock block;
    return block;
}

// ---- BLASTER -----------------------------------------------------------------

char upper(char c)
{
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// The first character equal to `letter` (upper case) once a..z are raised.
const char* find_letter(const char* value, char letter)
{
    for (const char* p = value; *p; ++p)
        if (upper(*p) == letter)
            return p;
    return nullptr;
}

int digit_value(char c, unsigned base)
{
    int d = -1;
    if (c >= '0' && c <= '9')
        d = c - '0';
    else if (c >= 'A' && c <= 'F')
        d = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f')
        d = c - 'a' + 10;
    return d >= 0 && unsigned(d) < base ? d : -1;
}

// A number up to the next blank or the end, kept to 16 bits. It must not
// begin with a blank or the end; any other non-digit makes it invalid.
bool read_number(const char* p, unsigned base, uint16_t& out)
{
    if (*p == '\0' || *p == ' ')
        return false;
    uint16_t v = 0;
    for (; *p != '\0' && *p != ' '; ++p) {
        const int d = digit_value(*p, base);
        if (d < 0)
            return false;
        v = uint16_t(v * base + unsigned(d));
    }
    out = v;
    return true;
}

bool letter_number(const char* value, char letter, unsigned base, uint16_t& out)
{
    const char* p = find_letter(value, letter);
    return p && read_number(p + 1, base, out);
}

// ---- SOUND.CFG -----------------------------------------------------------------

constexpr size_t kConfigBytes = SoundCfg::kBytes;

void set_words(const uint16_t w[4])
{
    g_settings.sb_port = w[0];
    g_settings.sb_irq = w[1];
    g_settings.sb_dma = w[2];
    g_settings.sb_card_type = w[3];
}

// Makes each missing directory of `dir` (an absolute path), private as
// configuration directories are; one that exists is left as it is.
void make_dirs(const std::string& dir)
{
    for (size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
        const std::string part = dir.substr(0, slash);
        // A part that cannot be made may still exist (an unwritable /home):
        // go on; the write that follows says why when the last one is missing.
        (void)::mkdir(part.c_str(), 0700);
        if (slash == std::string::npos)
            return;
    }
}

// The file setup reads and saves: the current directory's, or the per-user one.
std::string setup_file_name()
{
    return setup_per_user() ? sb_user_config_file_name() : sb_config_file_name();
}

// Creates the file only when no entry of that name exists: an entry that could
// not be read (a directory, a file without permission) is left alone.
void create_if_absent(const std::string& path, const uint8_t* data, size_t n)
{
    (void)write_file_atomically(path, data, n, nullptr, AtomicFile::Mode::create_only);
}

} // namespace

SbSettings& sb_settings()
{
    return g_settings;
}
void sb_settings_reset()
{
    g_settings = SbSettings{};
}

const char* sb_find_env(const char* block, const char* name)
{
    if (!block || !name || !*name)
        return nullptr;
    const char* entry = block;
    while (*entry != '\0') {
        const char* p = entry;
        const char* n = name;
        while (*n != '\0' && *p == *n) {
            ++p;
            ++n;
        }
        if (*n == '\0') {
            while (*p == ' ')
                ++p;
            if (*p == '=')
                return p + 1;
        }
        // p never passes this entry's NUL, so the next entry starts right after it.
        while (*p != '\0')
            ++p;
        entry = p + 1;
    }
    return nullptr;
}

const char* sb_env_block()
{
    const EnvBlock& b = env_block();
    return b.present ? b.text.c_str() : nullptr;
}

void sb_env_block_rebuild()
{
    env_block().build();
}

uint16_t sb_read_blaster()
{
    return sb_read_blaster_in(sb_env_block());
}

uint16_t sb_read_blaster_in(const char* block)
{
    const char* value = sb_find_env(block, "BLASTER");
    if (!value)
        return SB_BLASTER_MISSING;
    uint16_t n = 0;
    if (!letter_number(value, 'A', 16, n) || (n >> 8) != 0x02 || (n & 0xF0) < 0x10 || (n & 0xF0) > 0x60)
        return SB_BLASTER_BAD_PORT;
    g_settings.sb_port = uint16_t(n & 0xFFF0);
    if (!letter_number(value, 'I', 10, n) || n < 2 || n > 15)
        return SB_BLASTER_BAD_IRQ;
    g_settings.sb_irq = n;
    if (!letter_number(value, 'D', 10, n) || n > 3)
        return SB_BLASTER_BAD_DMA;
    g_settings.sb_dma = n;
    if (letter_number(value, 'T', 10, n) && n != 0)
        g_settings.sb_card_type = n;
    return SB_BLASTER_OK;
}

std::string sb_config_file_name()
{
    return sound_cfg_name();
}

std::string sb_user_config_file_name()
{
    return user_sound_cfg_name();
}

bool setup_per_user()
{
    const char* v = std::getenv(kSetupPerUserVariable);
    return v && *v;
}

void sb_load_config(const char* title, bool may_run_setup)
{
    sb_load_config(title, may_run_setup,
                   [](const std::vector<std::string>& args) { return run_program_and_wait("lyrovane-setup", args); });
}

void sb_load_config(const char* title, bool may_run_setup, const SbSetupRunner& run_setup)
{
    if (sb_read_blaster() == SB_BLASTER_OK)
        return;
    SoundCfg cfg;
    bool ok = read_sound_cfg(cfg);
    if (!ok && may_run_setup && run_setup) {
        std::vector<std::string> args;
        if (title && *title)
            args.emplace_back(title);
        run_setup(args);
        ok = read_sound_cfg(cfg);
    }
    if (!ok)
        return;
    // Only whole words count; an odd last byte is ignored.
    uint16_t* targets[4] = {&g_settings.sb_port, &g_settings.sb_irq, &g_settings.sb_dma, &g_settings.sb_card_type};
    for (size_t i = 0; i < cfg.whole_words(); ++i)
        *targets[i] = cfg.word(i);
}

bool setup_read_config()
{
    bool chosen = false;
    if (sb_read_blaster() == SB_BLASTER_OK) {
        chosen = true;
    } else {
        static constexpr uint16_t kDefaults[4] = {0x220, 7, 1, 1};
        SoundCfg cfg; // a short file: the words it lacks read as 0
        const std::string name = setup_file_name();
        if (read_sound_cfg(name, cfg)) {
            const uint16_t w[4] = {cfg.word(0), cfg.word(1), cfg.word(2), cfg.word(3)};
            chosen = w[0] != 0;
            set_words(chosen ? w : kDefaults);
        } else {
            if (!name.empty()) {
                if (setup_per_user())
                    make_dirs(name.substr(0, name.find_last_of('/')));
                const uint8_t none[kConfigBytes] = {}; // four zero words
                create_if_absent(name, none, sizeof none);
            }
            set_words(kDefaults);
        }
    }
    g_settings.sb_port &= 0xFFF0;
    const int16_t port = int16_t(g_settings.sb_port);
    if (port < 0x210 || port > 0x260)
        g_settings.sb_port = 0x220;
    if (g_settings.sb_card_type > 3)
        g_settings.sb_card_type = 3;
    else if (g_settings.sb_card_type == 0)
        g_settings.sb_card_type = 1;
    return chosen;
}

bool setup_save_config(bool card_chosen, std::string* why_not)
{
    uint16_t w[4] = {0, 0, 0, 0};
    if (card_chosen) {
        w[0] = g_settings.sb_port;
        w[1] = g_settings.sb_irq;
        w[2] = g_settings.sb_dma;
        w[3] = g_settings.sb_card_type;
    }
    uint8_t bytes[kConfigBytes];
    for (size_t i = 0; i < 4; ++i)
        put_le16(bytes + 2 * i, w[i]);
    // Setup's screen tells the user; nothing goes to the terminal it holds
    // (the cause is for the caller to say once the screen is given back).
    const std::string name = setup_file_name();
    if (name.empty()) {
        if (why_not)
            *why_not = "cannot write SOUND.CFG: no home directory for the per-user configuration";
        return false;
    }
    if (setup_per_user())
        make_dirs(name.substr(0, name.find_last_of('/')));
    std::string why;
    if (write_file_atomically(name, bytes, sizeof bytes, &why))
        return true;
    if (why_not)
        *why_not = "cannot write " + name + ": " + why;
    return false;
}

} // namespace lyrovane
