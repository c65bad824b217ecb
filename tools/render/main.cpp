// lyrovane-render: plays a song through the same engine, driver and emulated
// card as the player, into a WAV file (and optionally a VGM register log).
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <unistd.h>

#include "engine/sequencer.h"
#include "engine/song_body.h"
#include "host/card_config.h"
#include "host/checked_file.h"
#include "sound/music_system.h"
#include "host/atomic_file.h"
#include "tools/render/vgm_writer.h"

using namespace lyrovane;

namespace {

constexpr int kExitBadInput = 1;
constexpr int kExitUsage = 2;
// Largest file worth reading: a full song buffer behind the header.
constexpr size_t kMaxFile = kSongHeaderSize + kMaxSongBuffer;

const char kUsage[] =
    "Usage: lyrovane-render SONG -o OUT.wav [options]\n"
    "       lyrovane-render --dump-bank OUT.IBK [--bank FILE]\n"
    "Plays SONG (.SYP song file or .mus compiled track) on the emulated OPL2 card\n"
    "into a 16-bit mono WAV file.\n"
    "\n"
    "  -o OUT.wav       output file (required)\n"
    "  --seconds S      longest length in seconds (default 600)\n"
    "  --repeat         repeat the song; the length is then --seconds\n"
    "  --volume V       global volume 0..255 (default 255)\n"
    "  --rate HZ        sample rate, 8000..192000 (default 49716, the chip's own)\n"
    "  --core NAME      emulator core: nuked (default), woody, satoh, ken\n"
    "  --vgm OUT.vgm    also write the register stream as a VGM file\n"
    "  --trace FILE     append one line per driver call to FILE\n"
    "  --bank FILE      the instruments: a bank description or an IBK file\n"
    "                   (default: LYROVANE_BANK, ./lyrovane.bank, then\n"
    "                   $XDG_CONFIG_HOME/lyrovane/lyrovane.bank, else built-in)\n"
    "  --dump-bank OUT.IBK  write the bank in use as an IBK file\n"
    "  -h, --help       show this help\n"
    "\n"
    "Without --repeat the render stops one second after the song ends.\n"
    "LYROVANE_CARD and LYROVANE_OPL choose the card and core as for the player.\n";

struct Options {
    std::string song, out, vgm, trace, bank, dump_bank;
    bool bank_given = false;
    double seconds = 600;
    bool repeat = false;
    long volume = 255;
    long rate = 49716;
    bool core_given = false;
    OplCoreKind core = OplCoreKind::nuked;
};

int usage_error(const char* fmt, const char* arg)
{
    std::fprintf(stderr, "lyrovane-render: ");
    std::fprintf(stderr, fmt, arg);
    std::fprintf(stderr, "\nTry 'lyrovane-render --help'.\n");
    return kExitUsage;
}

bool parse_long(const char* s, long lo, long hi, long& out)
{
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(s, &end, 10);
    if (errno || end == s || *end || v < lo || v > hi)
        return false;
    out = v;
    return true;
}

// 0 on success, else the exit code.
int parse_args(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc)
                return nullptr;
            (void)name;
            return argv[++i];
        };
        if (a == "-h" || a == "--help") {
            std::fputs(kUsage, stdout);
            const LoadedBank bank = load_program_bank(o.bank_given ? o.bank.c_str() : nullptr);
            std::printf("\n%s\n", describe_bank(bank).c_str());
            std::fflush(stdout);
            print_bank_messages(bank, "lyrovane-render");
            std::exit(0);
        } else if (a == "-o" || a == "--vgm" || a == "--trace" || a == "--seconds" || a == "--volume" ||
                   a == "--rate" || a == "--core" || a == "--bank" || a == "--dump-bank") {
            const char* v = value(a.c_str());
            if (!v)
                return usage_error("%s needs a value", a.c_str());
            if (a == "-o")
                o.out = v;
            else if (a == "--vgm")
                o.vgm = v;
            else if (a == "--trace")
                o.trace = v;
            else if (a == "--bank") {
                o.bank = v;
                o.bank_given = true;
            } else if (a == "--dump-bank")
                o.dump_bank = v;
            else if (a == "--seconds") {
                char* end = nullptr;
                o.seconds = std::strtod(v, &end);
                if (end == v || *end || !(o.seconds > 0) || o.seconds > 86400)
                    return usage_error("--seconds takes a number of seconds up to 86400, not '%s'", v);
            } else if (a == "--volume") {
                if (!parse_long(v, 0, 255, o.volume))
                    return usage_error("--volume takes 0..255, not '%s'", v);
            } else if (a == "--rate") {
                if (!parse_long(v, 8000, 192000, o.rate))
                    return usage_error("--rate takes 8000..192000, not '%s'", v);
            } else if (a == "--core") {
                if (!parse_opl_core(v, o.core))
                    return usage_error("unknown core '%s' (nuked, woody, satoh, ken)", v);
                o.core_given = true;
            }
        } else if (a == "--repeat") {
            o.repeat = true;
        } else if (a.size() > 1 && a[0] == '-') {
            return usage_error("unknown option '%s'", a.c_str());
        } else if (o.song.empty()) {
            o.song = a;
        } else {
            return usage_error("more than one song given ('%s')", a.c_str());
        }
    }
    if (o.song.empty() && !o.dump_bank.empty() && o.out.empty() && o.vgm.empty() && o.trace.empty())
        return 0; // only the bank is written
    if (o.song.empty())
        return usage_error("%s", "no song given");
    if (o.out.empty())
        return usage_error("%s", "no output file given (-o OUT.wav)");
    if (o.out == o.vgm || o.out == o.trace || (!o.vgm.empty() && o.vgm == o.trace) || o.out == o.song ||
        o.vgm == o.song || (!o.dump_bank.empty() && (o.dump_bank == o.out || o.dump_bank == o.vgm ||
                                                      o.dump_bank == o.trace || o.dump_bank == o.song ||
                                                      o.dump_bank == o.bank)))
        return usage_error("%s", "the song and the output files must all be different files");
    return 0;
}

bool ends_with_mus(const std::string& name)
{
    return name.size() >= 4 && ::strcasecmp(name.c_str() + name.size() - 4, ".mus") == 0;
}

// Loads the song body into buf; 0 or an exit code, after a one-line message.
int load_song(const std::string& name, uint8_t* buf, SongBody& body)
{
    const std::string path = find_data_file(name, installed_data_dir());
    size_t got = 0;
    const ReadStatus st = read_whole_file(path, buf, kMaxFile, got);
    const char* what = name.c_str();
    if (st == ReadStatus::too_large) {
        std::fprintf(stderr, "lyrovane-render: %s: too large for a song (%zu bytes; a song body holds at most %zu)\n",
                     what, got, kMaxSongBuffer);
        return kExitBadInput;
    }
    if (st != ReadStatus::ok) {
        std::fprintf(stderr, "lyrovane-render: %s: %s\n", what, read_status_text(st));
        return kExitBadInput;
    }
    if (ends_with_mus(name)) {
        // A compiled track ends with its STREAM_END at offset 60000 at most.
        if (got > kMaxSongBuffer + 1) {
            std::fprintf(stderr, "lyrovane-render: %s: too large for a compiled track (%zu bytes)\n", what, got);
            return kExitBadInput;
        }
        if (got == 0) {
            std::fprintf(stderr, "lyrovane-render: %s: empty file\n", what);
            return kExitBadInput;
        }
        body = {buf, uint32_t(got)};
        return 0;
    }
    if (!has_song_magic(buf, got)) {
        std::fprintf(stderr, "lyrovane-render: %s: not a song file (it does not start with \"LVS\")\n", what);
        return kExitBadInput;
    }
    if (got < kSongHeaderSize) {
        std::fprintf(stderr, "lyrovane-render: %s: too short for a song file (%zu bytes, the header alone is %zu)\n",
                     what, got, kSongHeaderSize);
        return kExitBadInput;
    }
    body = {buf + kSongHeaderSize, uint32_t(got - kSongHeaderSize)};
    return 0;
}

void put16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void put32(uint8_t* p, uint32_t v)
{
    put16(p, uint16_t(v));
    put16(p + 2, uint16_t(v >> 16));
}

void wav_header(uint8_t* h, uint32_t rate, uint32_t frames)
{
    const uint32_t data = frames * 2;
    std::memcpy(h, "RIFF", 4);
    put32(h + 4, 36 + data);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, 1); // PCM
    put16(h + 22, 1); // mono
    put32(h + 24, rate);
    put32(h + 28, rate * 2);
    put16(h + 32, 2);
    put16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, data);
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    if (const int rc = parse_args(argc, argv, o))
        return rc;

    const LoadedBank bank = load_program_bank(o.bank_given ? o.bank.c_str() : nullptr);
    print_bank_messages(bank, "lyrovane-render");
    if (o.bank_given && bank.failed)
        return kExitBadInput;
    if (!o.dump_bank.empty()) {
        std::string why;
        if (!dump_bank_ibk(bank, o.dump_bank, why)) {
            std::fprintf(stderr, "lyrovane-render: %s: %s\n", o.dump_bank.c_str(), why.c_str());
            return kExitBadInput;
        }
        if (o.song.empty())
            return 0;
    }

    static uint8_t file[kMaxFile];
    SongBody body;
    if (const int rc = load_song(o.song, file, body))
        return rc;

    MusicSystemOptions mo;
    mo.rate = uint32_t(o.rate);
    mo.card = card_config_from_env();
    mo.core = o.core_given ? o.core : opl_core_from_env();
    if (!o.trace.empty())
        mo.trace_path = o.trace.c_str();
    mo.bank = &bank;
    if (!mo.card.present || !mo.card.fm) {
        std::fprintf(stderr, "lyrovane-render: the configured card (LYROVANE_CARD) has no FM chip\n");
        return kExitBadInput;
    }

    AtomicFile wav, vgm_file;
    if (!wav.open(o.out)) {
        std::fprintf(stderr, "lyrovane-render: %s: cannot write: %s\n", o.out.c_str(), std::strerror(errno));
        return kExitBadInput;
    }
    VgmWriter vgm;
    if (!o.vgm.empty()) {
        if (!vgm_file.open(o.vgm) || !vgm.begin(vgm_file.file())) {
            std::fprintf(stderr, "lyrovane-render: %s: cannot write: %s\n", o.vgm.c_str(), std::strerror(errno));
            return kExitBadInput;
        }
    }

    MusicSystem sys(mo);
    if (!o.vgm.empty())
        sys.set_extra_sink(&vgm);
    PlayerSequencer seq(sys.driver(), sys, nullptr);
    sys.set_tick_counter(seq.tick_counter());
    seq.seq_init(mo.card.port);
    seq.seq_start(body, int16_t(o.volume), o.repeat ? 1 : 0);

    uint8_t header[44];
    wav_header(header, mo.rate, 0);
    std::fwrite(header, 1, sizeof header, wav.file());

    const uint64_t cap = uint64_t(std::llround(o.seconds * mo.rate));
    uint64_t end = cap;
    uint64_t done = 0;
    const bool progress = ::isatty(STDERR_FILENO);
    static int16_t chunk[4096];
    while (done < end) {
        const size_t n = size_t(std::min<uint64_t>(sizeof chunk / sizeof chunk[0], end - done));
        sys.render(chunk, n);
        if (std::fwrite(chunk, sizeof chunk[0], n, wav.file()) != n) {
            std::fprintf(stderr, "lyrovane-render: %s: write failed: %s\n", o.out.c_str(), std::strerror(errno));
            return kExitBadInput;
        }
        done += n;
        if (seq.seq_ended && end == cap) {
            // One second of release after the tick that ended the song.
            const uint64_t last_tick = sys.tick_sample(sys.clock().ticks());
            end = std::min(cap, last_tick + mo.rate);
        }
        if (progress && (done / n) % 64 == 0)
            std::fprintf(stderr, "\rlyrovane-render: %.1f s", double(done) / mo.rate);
    }
    if (progress)
        std::fprintf(stderr, "\rlyrovane-render: %.1f s, done\n", double(done) / mo.rate);

    wav_header(header, mo.rate, uint32_t(done));
    if (std::fseek(wav.file(), 0, SEEK_SET) != 0 || std::fwrite(header, 1, sizeof header, wav.file()) != sizeof header ||
        !wav.commit()) {
        std::fprintf(stderr, "lyrovane-render: %s: write failed: %s\n", o.out.c_str(), std::strerror(errno));
        return kExitBadInput;
    }
    if (!o.vgm.empty() && (!vgm.finish(sys.renderer().sample_time_ns(done)) || !vgm_file.commit())) {
        std::fprintf(stderr, "lyrovane-render: %s: write failed: %s\n", o.vgm.c_str(), std::strerror(errno));
        return kExitBadInput;
    }
    return 0;
}
