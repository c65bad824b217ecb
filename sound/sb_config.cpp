#include "sound/sb_config.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/checked_file.h"
#include "host/run_program.h"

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

char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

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

constexpr size_t kConfigBytes = 8;

// The first bytes of a regular file, up to cap. The whole-file reader would
// refuse a longer file, but SOUND.CFG counts by its first 8 bytes whatever
// follows. Anything that is not a readable regular file (a directory, a FIFO,
// no permission) gives false: it counts as missing.
bool read_config_prefix(const std::string& path, uint8_t* buf, size_t cap, size_t& got)
{
    got = 0;
    // O_NONBLOCK: opening a FIFO of that name must not hang the program.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    while (got < cap) {
        const ssize_t n = ::read(fd, buf + got, cap - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            got = 0;
            return false;
        }
        if (n == 0)
            break;
        got += size_t(n);
    }
    ::close(fd);
    return true;
}

uint16_t word_at(const uint8_t* b, size_t i) { return uint16_t(b[2 * i] | (b[2 * i + 1] << 8)); }

void set_words(const uint16_t w[4])
{
    g_settings.sb_port = w[0];
    g_settings.sb_irq = w[1];
    g_settings.sb_dma = w[2];
    g_settings.sb_card_type = w[3];
}

bool write_all(int fd, const uint8_t* data, size_t n)
{
    size_t done = 0;
    while (done < n) {
        const ssize_t w = ::write(fd, data + done, n - done);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        done += size_t(w);
    }
    return true;
}

// Creates the file only when no entry of that name exists: an entry that could
// not be read (a directory, a file without permission) is left alone.
void create_if_absent(const std::string& path, const uint8_t* data, size_t n)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return;
    const bool ok = write_all(fd, data, n);
    if (::close(fd) != 0 || !ok)
        ::unlink(path.c_str());
}

// Replaces path's contents through a temporary file in the same directory
// and a rename, so the old file stays whole until the new one is complete.
bool write_replacing(std::string path, const uint8_t* data, size_t n)
{
    // Through a symbolic link: replace the file it names, keep the link.
    struct stat lst;
    if (::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
        char real[PATH_MAX];
        if (::realpath(path.c_str(), real))
            path = real;
    }
    struct stat st;
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode))
        return false; // a directory or device of that name is not replaced

    const size_t slash = path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);

    static unsigned counter = 0;
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = dir + "." + base + "." + std::to_string(::getpid()) + "." + std::to_string(++counter) + ".tmp";
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    if (exists)
        (void)::fchmod(fd, st.st_mode & 07777); // the old file's permissions carry over
    bool ok = write_all(fd, data, n) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok)
        ::unlink(temp.c_str());
    return ok;
}

} // namespace

SbSettings& sb_settings() { return g_settings; }
void sb_settings_reset() { g_settings = SbSettings{}; }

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

void sb_env_block_rebuild() { env_block().build(); }

uint16_t sb_read_blaster() { return sb_read_blaster_in(sb_env_block()); }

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

std::string sb_config_file_name() { return resolve_dos_path("SOUND.CFG"); }

void sb_load_config(const char* title, bool may_run_setup)
{
    sb_load_config(title, may_run_setup,
                   [](const std::vector<std::string>& args) { return run_program_and_wait("setup", args); });
}

void sb_load_config(const char* title, bool may_run_setup, const SbSetupRunner& run_setup)
{
    if (sb_read_blaster() == SB_BLASTER_OK)
        return;
    uint8_t buf[kConfigBytes];
    size_t got = 0;
    bool ok = read_config_prefix(sb_config_file_name(), buf, sizeof buf, got);
    if (!ok && may_run_setup && run_setup) {
        std::vector<std::string> args;
        if (title && *title)
            args.emplace_back(title);
        run_setup(args);
        ok = read_config_prefix(sb_config_file_name(), buf, sizeof buf, got);
    }
    if (!ok)
        return;
    // Only whole words count; an odd last byte is ignored.
    uint16_t* targets[4] = {&g_settings.sb_port, &g_settings.sb_irq, &g_settings.sb_dma, &g_settings.sb_card_type};
    for (size_t i = 0; i < got / 2; ++i)
        *targets[i] = word_at(buf, i);
}

bool setup_read_config()
{
    bool chosen = false;
    if (sb_read_blaster() == SB_BLASTER_OK) {
        chosen = true;
    } else {
        static constexpr uint16_t kDefaults[4] = {0x220, 7, 1, 1};
        uint8_t buf[kConfigBytes] = {};
        size_t got = 0;
        const std::string name = sb_config_file_name();
        if (read_config_prefix(name, buf, sizeof buf, got)) {
            const uint16_t w[4] = {word_at(buf, 0), word_at(buf, 1), word_at(buf, 2), word_at(buf, 3)};
            chosen = w[0] != 0;
            set_words(chosen ? w : kDefaults);
        } else {
            create_if_absent(name, buf, sizeof buf); // buf is still four zero words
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

bool setup_save_config(bool card_chosen)
{
    uint16_t w[4] = {0, 0, 0, 0};
    if (card_chosen) {
        w[0] = g_settings.sb_port;
        w[1] = g_settings.sb_irq;
        w[2] = g_settings.sb_dma;
        w[3] = g_settings.sb_card_type;
    }
    uint8_t bytes[kConfigBytes];
    for (size_t i = 0; i < 4; ++i) {
        bytes[2 * i] = uint8_t(w[i] & 0xFF);
        bytes[2 * i + 1] = uint8_t(w[i] >> 8);
    }
    return write_replacing(sb_config_file_name(), bytes, sizeof bytes);
}

} // namespace lyrovane
