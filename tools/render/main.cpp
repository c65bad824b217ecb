// lyrovane-render: plays a song through the same engine, driver and emulated
// card as the player, into a WAV file (and optionally a VGM register log).
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <strings.h>
#include <unistd.h>

#include "engine/sequencer.h"
#include "engine/song_body.h"
#include "host/card_config.h"
#include "files/atomic_file.h"
#include "files/checked_file.h"
#include "files/dos_names.h"
#include "files/paths.h"
#include "sound/music_system.h"
#include "tools/music/midi_write.h"
#include "tools/render/vgm_writer.h"
#include "base/bytes.h"

using namespace lyrovane;

namespace {

constexpr int kExitBadInput = 1;
constexpr int kExitUsage = 2;
// Largest file worth reading: a full song buffer behind the header.
constexpr size_t kMaxFile = kSongHeaderSize + kMaxSongBuffer;

const char kUsage[] =
    "Usage: lyrovane-render SONG -o OUT.wav [options]\n"
    "       lyrovane-render SONG --midi OUT.mid [options]\n"
    "       lyrovane-render --dump-bank OUT.IBK [--bank FILE]\n"
    "Plays SONG (.SYP song file or .mus compiled track) on the emulated OPL2 card\n"
    "into a 16-bit mono WAV file.\n"
    "\n"
    "  -o OUT.wav       output file (required unless --midi is given)\n"
    "  --seconds S      longest length in seconds (default 600)\n"
    "  --repeat         repeat the song; the length is then --seconds\n"
    "  --volume V       global volume 0..255 (default 255)\n"
    "  --rate HZ        sample rate, 8000..192000 (default 49716, the chip's own)\n"
    "  --core NAME      emulator core: nuked (default), woody, satoh, ken\n"
    "  --vgm OUT.vgm    also write the register stream as a VGM file\n"
    "  --trace FILE     write one line per driver call to FILE\n"
    "  --midi OUT.mid   also (or only) write what the driver is told as a MIDI file\n"
    "  --bank FILE      the instruments: a bank description or an IBK file\n"
    "                   (default: LYROVANE_BANK, ./lyrovane.bank, then\n"
    "                   $XDG_CONFIG_HOME/lyrovane/lyrovane.bank, else built-in)\n"
    "  --dump-bank OUT.IBK  write the bank in use as an IBK file\n"
    "  -h, --help       show this help\n"
    "\n"
    "Without --repeat the render stops one second after the song ends.\n"
    "LYROVANE_CARD and LYROVANE_OPL choose the card and core as for the player.\n";

struct Options {
    std::string song, out, vgm, trace, midi, bank, dump_bank;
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
                   a == "--rate" || a == "--core" || a == "--midi" || a == "--bank" || a == "--dump-bank") {
            const char* v = value(a.c_str());
            if (!v)
                return usage_error("%s needs a value", a.c_str());
            if (a == "-o")
                o.out = v;
            else if (a == "--vgm")
                o.vgm = v;
            else if (a == "--trace")
                o.trace = v;
            else if (a == "--midi")
                o.midi = v;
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
    if (o.out.empty() && o.midi.empty())
        return usage_error("%s", "no output file given (-o OUT.wav or --midi OUT.mid)");
    if (o.out.empty() && (!o.vgm.empty() || !o.trace.empty()))
        return usage_error("%s", "--vgm and --trace need -o OUT.wav (they come from the render)");
    return 0;
}

// The song and every output must be different files: compared as the
// system knows them (device and inode after the links; for an output yet
// to be made, its resolved name), not by spelling. 0 or the exit code.
int check_distinct(const Options& o, const std::string& song_path)
{
    struct Named {
        const char* option;
        std::string name;
        FileIdentity id;
        bool input = false;
    };
    std::vector<Named> files;
    if (!o.song.empty())
        files.push_back({"the song", o.song, file_identity(song_path), true});
    if (o.bank_given)
        files.push_back({"--bank", o.bank, file_identity(o.bank), true});
    if (!o.out.empty())
        files.push_back({"-o", o.out, file_identity(o.out)});
    if (!o.vgm.empty())
        files.push_back({"--vgm", o.vgm, file_identity(o.vgm)});
    if (!o.trace.empty())
        files.push_back({"--trace", o.trace, file_identity(o.trace)});
    if (!o.midi.empty())
        files.push_back({"--midi", o.midi, file_identity(o.midi)});
    if (!o.dump_bank.empty())
        files.push_back({"--dump-bank", o.dump_bank, file_identity(o.dump_bank)});
    for (size_t i = 0; i < files.size(); ++i)
        for (size_t j = i + 1; j < files.size(); ++j)
            if (!(files[i].input && files[j].input) && same_file(files[i].id, files[j].id)) {
                std::fprintf(stderr,
                             "lyrovane-render: %s %s and %s %s are the same file: the inputs and the output files must "
                             "all be different files\nTry 'lyrovane-render --help'.\n",
                             files[i].option, files[i].name.c_str(), files[j].option, files[j].name.c_str());
                return kExitUsage;
            }
    return 0;
}

// A WAV file counts its data in 32 bits: RIFF's size field holds the data
// and 36 bytes of header. 0 or the exit code.
int check_wav_fits(const Options& o)
{
    constexpr uint64_t kMaxData = uint64_t(UINT32_MAX) - 36;
    const uint64_t frames = uint64_t(std::llround(o.seconds * double(o.rate)));
    if (frames * 2 <= kMaxData)
        return 0;
    const uint64_t longest = kMaxData / 2 / uint64_t(o.rate);
    std::fprintf(stderr,
                 "lyrovane-render: %g seconds at %ld Hz is more than a WAV file holds (4 GiB of samples); the longest "
                 "is %" PRIu64 " seconds at this rate\nTry 'lyrovane-render --help'.\n",
                 o.seconds, o.rate, longest);
    return kExitUsage;
}

int cannot_write(const std::string& name, const char* why)
{
    std::fprintf(stderr, "lyrovane-render: cannot write %s: %s\n", name.c_str(), why);
    return kExitBadInput;
}

bool ends_with_mus(const std::string& name)
{
    return name.size() >= 4 && ::strcasecmp(name.c_str() + name.size() - 4, ".mus") == 0;
}

// Loads the song body (from path, found for name) into buf; 0 or an exit
// code, after a one-line message.
int load_song(const std::string& name, const std::string& path, uint8_t* buf, SongBody& body)
{
    size_t got = 0;
    const ReadStatus st = read_whole_file(path, buf, kMaxFile, got);
    const int error = errno;
    const char* what = name.c_str();
    if (st == ReadStatus::too_large) {
        std::fprintf(stderr, "lyrovane-render: %s: too large for a song (%zu bytes; a song body holds at most %zu)\n",
                     what, got, kMaxSongBuffer);
        return kExitBadInput;
    }
    if (st != ReadStatus::ok) {
        std::fprintf(stderr, "lyrovane-render: cannot read %s: %s\n", what, read_status_text(st, error));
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


void wav_header(uint8_t* h, uint32_t rate, uint32_t frames)
{
    const uint32_t data = frames * 2;
    std::memcpy(h, "RIFF", 4);
    put_le32(h + 4, 36 + data);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put_le32(h + 16, 16);
    put_le16(h + 20, 1); // PCM
    put_le16(h + 22, 1); // mono
    put_le32(h + 24, rate);
    put_le32(h + 28, rate * 2);
    put_le16(h + 32, 2);
    put_le16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    put_le32(h + 40, data);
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
    const std::string song_path = o.song.empty() ? std::string() : find_data_file(o.song, installed_data_dir());
    if (const int rc = check_distinct(o, song_path))
        return rc;
    if (!o.dump_bank.empty()) {
        std::string why;
        if (!dump_bank_ibk(bank, o.dump_bank, why)) {
            std::fprintf(stderr, "lyrovane-render: %s: %s\n", o.dump_bank.c_str(), why.c_str());
            return kExitBadInput;
        }
    }
    if (o.song.empty())
        return 0;
    if (!o.out.empty())
        if (const int rc = check_wav_fits(o))
            return rc;

    static uint8_t file[kMaxFile];
    SongBody body;
    if (const int rc = load_song(o.song, song_path, file, body))
        return rc;

    if (!o.midi.empty()) {
        std::string error;
        const music::SongRunOptions run{int16_t(o.volume), o.repeat, o.seconds, uint32_t(o.rate)};
        if (!music::write_song_midi(body, run, o.song, o.midi, error)) {
            std::fprintf(stderr, "lyrovane-render: %s\n", error.c_str());
            return kExitBadInput;
        }
        if (o.out.empty())
            return 0;
    }

    MusicSystemOptions mo;
    mo.rate = uint32_t(o.rate);
    mo.card = card_config_from_env();
    mo.core = o.core_given ? o.core : opl_core_from_env();
    mo.bank = &bank;
    if (!mo.card.present || !mo.card.fm) {
        std::fprintf(stderr, "lyrovane-render: the configured card (LYROVANE_CARD) has no FM chip\n");
        return kExitBadInput;
    }

    // Every output is made beside its name and renamed over it only when the
    // render is whole; an interrupted render leaves none of them behind.
    AtomicFile wav, vgm_file, trace_file;
    if (!wav.open(o.out))
        return cannot_write(o.out, wav.why_not());
    VgmWriter vgm;
    if (!o.vgm.empty()) {
        if (!vgm_file.open(o.vgm))
            return cannot_write(o.vgm, vgm_file.why_not());
        if (!vgm.begin(vgm_file.file()))
            return cannot_write(o.vgm, std::strerror(errno));
    }
    if (!o.trace.empty()) {
        if (!trace_file.open(o.trace))
            return cannot_write(o.trace, trace_file.why_not());
        mo.trace_fd = fileno(trace_file.file());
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
    if (!wav.write(header, sizeof header))
        return cannot_write(o.out, wav.why_not());

    const uint64_t cap = uint64_t(std::llround(o.seconds * mo.rate));
    uint64_t end = cap;
    uint64_t done = 0;
    const bool progress = ::isatty(STDERR_FILENO);
    static int16_t chunk[4096];
    while (done < end) {
        const size_t n = size_t(std::min<uint64_t>(sizeof chunk / sizeof chunk[0], end - done));
        sys.render(chunk, n);
        if (!wav.write(chunk, n * sizeof chunk[0]))
            return cannot_write(o.out, wav.why_not());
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
    if (std::fseek(wav.file(), 0, SEEK_SET) != 0)
        return cannot_write(o.out, std::strerror(errno));
    if (!wav.write(header, sizeof header) || !wav.finish())
        return cannot_write(o.out, wav.why_not());
    if (!o.vgm.empty()) {
        if (!vgm.finish(sys.renderer().sample_time_ns(done)))
            return cannot_write(o.vgm, std::strerror(errno ? errno : EIO));
        if (!vgm_file.finish())
            return cannot_write(o.vgm, vgm_file.why_not());
    }
    if (!o.trace.empty()) {
        const int trace_error = sys.trace_error();
        sys.end_trace();
        if (trace_error)
            return cannot_write(o.trace, std::strerror(trace_error));
        if (!trace_file.finish())
            return cannot_write(o.trace, trace_file.why_not());
    }
    // All are whole before the first takes its name.
    if (!wav.commit())
        return cannot_write(o.out, wav.why_not());
    if (!o.vgm.empty() && !vgm_file.commit())
        return cannot_write(o.vgm, vgm_file.why_not());
    if (!o.trace.empty() && !trace_file.commit())
        return cannot_write(o.trace, trace_file.why_not());
    return 0;
}
