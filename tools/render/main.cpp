// lyrovane-render: plays a song through the same engine, driver and emulated
// card as the player, into a WAV file (and optionally a VGM register log).
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "base/version.h"
#include "engine/sequencer.h"
#include "engine/song_body.h"
#include "host/card/card_config.h"
#include "host/card/level_stage.h"
#include "files/atomic_file.h"
#include "files/checked_file.h"
#include "files/dos_names.h"
#include "files/paths.h"
#include "music/midi_write.h"
#include "sound/machine/music_machine.h"
#include "tools/render/audio/audio_writer.h"
#include "tools/render/loudness/loudness.h"
#include "tools/render/writers/dro_writer.h"
#include "tools/render/writers/imf_writer.h"
#include "tools/render/writers/tick_grid_sink.h"
#include "tools/render/writers/vgm_writer.h"
#include "base/bytes.h"
#include "base/mul_div.h"
#include "tools/common/cli.h"
#include "tools/common/distinct_files.h"
#include "tools/common/outputs_together.h"
#include "base/shown_name.h"
#include "sound/fm/bank_files.h"
#include "engine/offline_ports.h"

using namespace lyrovane;

namespace {

using cli::kExitBadInput;
using cli::kExitUsage;
// Largest file worth reading: a full song buffer behind the header.
constexpr size_t kMaxFile = kSongHeaderSize + kMaxSongBuffer;

const char kUsage[] =
    "Usage: lyrovane-render SONG -o OUT.wav [options]\n"
    "       lyrovane-render SONG --midi OUT.mid [options]\n"
    "       lyrovane-render --dump-bank OUT.IBK [--bank FILE]\n"
    "Plays SONG (.SYP song file or .mus compiled track) on the emulated OPL2 card\n"
    "into a 16-bit WAV file (mono unless --stereo).\n"
    "\n"
    "  -o OUT.wav       output file (required unless --midi is given): WAV, or FLAC,\n"
    "                   Ogg Vorbis, Opus or MP3 by its extension (.flac, .ogg, .opus, .mp3)\n"
    "  --format NAME    the output's format whatever its name: wav, flac, ogg, opus, mp3\n"
    "  --seconds S      longest length in seconds (default 600)\n"
    "  --repeat         repeat the song; the length is then --seconds\n"
    "  --volume V       global volume 0..255 (default 255)\n"
    "  --rate HZ        sample rate, 8000..192000 (default 49716, the chip's own)\n"
    "  --core NAME      emulator core: nuked (default), woody, satoh, ken\n"
    "  --vgm OUT.vgm    also write the register stream as a VGM file\n"
    "  --dro OUT.dro    also write the register stream as a DOSBox Raw OPL 2.0 file\n"
    "  --imf OUT.imf    also write the register stream as an IMF file (type 1)\n"
    "  --imf-rate HZ    the IMF file's rate: 560 (default, .imf) or 700 (.wlf)\n"
    "  --trace FILE     write one line per driver call to FILE\n"
    "  --midi OUT.mid   also (or only) write what the driver is told as a MIDI file\n"
    "  --bank FILE      the instruments: a bank description or an IBK file\n"
    "                   (default: LYROVANE_BANK, ./lyrovane.bank, then\n"
    "                   $XDG_CONFIG_HOME/lyrovane/lyrovane.bank, else built-in)\n"
    "  --dump-bank OUT.IBK  write the bank in use as an IBK file\n"
    "  --gain DB        amplify the WAV by DB decibels (-60..60; clips at full scale)\n"
    "  --normalize      amplify the WAV so its peak is at -1 dBFS (renders twice)\n"
    "  --loudness LUFS  amplify the WAV to this EBU R128 loudness (-60..-5; renders twice),\n"
    "                   its true peak at most -1 dBTP\n"
    "  --stereo         write the same signal in two channels\n"
    "  --quiet          no progress line on a terminal\n"
    "  -h, --help       show this help\n"
    "  --version        show the version\n"
    "\n"
    "Without --repeat the render rings out after the song: until below -60 dBFS for 50 ms, at most 2 s.\n"
    "LYROVANE_CARD and LYROVANE_OPL choose the card and core as for the player.\n";

struct Options {
    std::string song, out, vgm, dro, imf, trace, midi, bank, dump_bank;
    long imf_rate = ImfWriter::kRate;
    bool bank_given = false;
    double seconds = 600;
    bool repeat = false;
    long volume = 255;
    long rate = 49716;
    bool core_given = false;
    OplCoreKind core = OplCoreKind::nuked;
    bool gain_given = false;
    double gain_db = 0;
    bool normalize = false;
    bool loudness_given = false;
    double loudness = 0;
    bool stereo = false;
    bool quiet = false;
    bool format_given = false;
    AudioFormat format = AudioFormat::wav;
};

// fmt must hold exactly one %s, which arg fills. Callers with a fixed message pass "%s" as the
// format and the message as arg. A result longer than 511 characters is cut, not overrun.
int usage_error(const char* fmt, const char* arg)
{
    char message[512];
    std::snprintf(message, sizeof message, fmt, arg);
    return cli::usage_error("lyrovane-render", message);
}

using cli::parse_long;

// The bank's warnings name its files and quote its lines.
void print_shown_bank_messages(const LoadedBank& bank)
{
    for (const std::string& m : bank.messages)
        std::fprintf(stderr, "lyrovane-render: %s\n", shown_name(m).c_str());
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
            print_shown_bank_messages(bank);
            std::exit(0);
        } else if (a == "-o" || a == "--vgm" || a == "--dro" || a == "--imf" || a == "--imf-rate" || a == "--trace"
                   || a == "--seconds" || a == "--volume" || a == "--rate" || a == "--core" || a == "--midi"
                   || a == "--bank" || a == "--dump-bank" || a == "--gain" || a == "--format" || a == "--loudness") {
            const char* v = value(a.c_str());
            if (!v)
                return usage_error("%s needs a value", a.c_str());
            if (a == "-o")
                o.out = v;
            else if (a == "--vgm")
                o.vgm = v;
            else if (a == "--format") {
                if (!parse_audio_format(v, o.format))
                    return usage_error("unknown format '%s' (wav, flac, ogg, opus, mp3)", v);
                o.format_given = true;
            } else if (a == "--dro")
                o.dro = v;
            else if (a == "--imf")
                o.imf = v;
            else if (a == "--imf-rate") {
                if (!parse_long(v, ImfWriter::kRate, ImfWriter::kWolfRate, o.imf_rate)
                    || (o.imf_rate != ImfWriter::kRate && o.imf_rate != ImfWriter::kWolfRate))
                    return usage_error("--imf-rate takes 560 or 700, not '%s'", v);
            } else if (a == "--trace")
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
            } else if (a == "--gain") {
                char* end = nullptr;
                o.gain_db = std::strtod(v, &end);
                if (end == v || *end || !(o.gain_db >= -60 && o.gain_db <= 60))
                    return usage_error("--gain takes decibels from -60 to 60, not '%s'", v);
                o.gain_given = true;
            } else if (a == "--loudness") {
                char* end = nullptr;
                o.loudness = std::strtod(v, &end);
                if (end == v || *end || !(o.loudness >= -60 && o.loudness <= -5))
                    return usage_error("--loudness takes LUFS from -60 to -5, not '%s'", v);
                o.loudness_given = true;
            } else if (a == "--core") {
                if (!parse_opl_core(v, o.core))
                    return usage_error("unknown core '%s' (nuked, woody, satoh, ken)", v);
                o.core_given = true;
            }
        } else if (a == "--repeat") {
            o.repeat = true;
        } else if (a == "--normalize") {
            o.normalize = true;
        } else if (a == "--stereo") {
            o.stereo = true;
        } else if (a == "--quiet") {
            o.quiet = true;
        } else if (a.size() > 1 && a[0] == '-') {
            return usage_error("unknown option '%s'", a.c_str());
        } else if (o.song.empty()) {
            o.song = a;
        } else {
            return usage_error("more than one song given ('%s')", a.c_str());
        }
    }
    if (o.song.empty() && !o.dump_bank.empty() && o.out.empty() && o.vgm.empty() && o.dro.empty() && o.imf.empty()
        && o.trace.empty())
        return 0; // only the bank is written
    if (o.song.empty())
        return usage_error("%s", "no song given");
    if (o.out.empty() && o.midi.empty())
        return usage_error("%s", "no output file given (-o OUT.wav or --midi OUT.mid)");
    if (o.gain_given && o.normalize)
        return usage_error("%s", "--gain and --normalize do not go together (--normalize chooses the gain)");
    if (o.out.empty() && (!o.vgm.empty() || !o.trace.empty()))
        return usage_error("%s", "--vgm and --trace need -o OUT.wav (they come from the render)");
    if (o.out.empty() && (!o.dro.empty() || !o.imf.empty()))
        return usage_error("%s", "--dro and --imf need -o OUT.wav (they come from the render)");
    if (!o.format_given)
        o.format = audio_format_for(o.out);
    if (o.out.empty() && o.format_given)
        return usage_error("%s", "--format needs -o OUT (it is the output's format)");
    if (o.out.empty() && o.normalize)
        return usage_error("%s", "--normalize needs -o OUT.wav (it amplifies the WAV)");
    if (o.out.empty() && o.loudness_given)
        return usage_error("%s", "--loudness needs -o OUT.wav (it amplifies the WAV)");
    if (o.loudness_given && (o.gain_given || o.normalize))
        return usage_error("%s", "--loudness goes with neither --gain nor --normalize (it chooses the gain)");
    return 0;
}

// The song and every output must be different files. 0 or the exit code.
int check_distinct(const Options& o, const std::string& song_path)
{
    return cli::check_distinct_files("lyrovane-render",
                                     {{"the song", o.song, true, song_path},
                                      {"--bank", o.bank_given ? o.bank : "", true},
                                      {"-o", o.out},
                                      {"--vgm", o.vgm},
                                      {"--dro", o.dro},
                                      {"--imf", o.imf},
                                      {"--trace", o.trace},
                                      {"--midi", o.midi},
                                      {"--dump-bank", o.dump_bank}});
}

// A WAV file counts its data in 32 bits: RIFF's size field holds the data
// and 36 bytes of header. 0 or the exit code.
int check_wav_fits(const Options& o)
{
    if (o.format != AudioFormat::wav)
        return 0;
    constexpr uint64_t kMaxData = uint64_t(UINT32_MAX) - 36;
    const uint64_t frame_bytes = o.stereo ? 4 : 2;
    const uint64_t frames = uint64_t(std::llround(o.seconds * double(o.rate)));
    if (frames * frame_bytes <= kMaxData)
        return 0;
    const uint64_t longest = kMaxData / frame_bytes / uint64_t(o.rate);
    std::fprintf(stderr,
                 "lyrovane-render: %g seconds at %ld Hz is more than a WAV file holds (4 GiB of samples); the longest "
                 "is %" PRIu64 " seconds at this rate\nTry 'lyrovane-render --help'.\n",
                 o.seconds, o.rate, longest);
    return kExitUsage;
}

int cannot_write(const std::string& name, const char* why)
{
    std::fprintf(stderr, "lyrovane-render: cannot write %s: %s\n", shown_name(name).c_str(), why);
    return kExitBadInput;
}

// The forms of the bank dump's and the MIDI file's own messages.
int cannot_write_output(const std::string& name, const char* why)
{
    std::fprintf(stderr, "lyrovane-render: %s: cannot write: %s\n", shown_name(name).c_str(), why);
    return kExitBadInput;
}

// The whole of bytes into f, opened for name; false after the message.
bool write_whole(AtomicFile& f, const std::string& name, const void* bytes, size_t n)
{
    errno = 0;
    if (f.open(name) && f.write(bytes, n))
        return true;
    cannot_write_output(name, f.why_not());
    return false;
}

// Ignores case, so "TUNE.MUS" counts as well. The length test comes first because the pointer
// would otherwise start before a name shorter than four characters.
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
    const std::string shown = shown_name(name);
    const char* what = shown.c_str();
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

// The song run through the sequencer alone (no card, no sound): whether it
// plays any note within the cap and the tick on which it ends (0: it does
// not), for the warning and the progress line's expected length.
struct SongScan {
    uint64_t notes = 0;
    // Ticks are numbered from 1, which leaves 0 free to mean that no end was found.
    uint64_t end_tick = 0;
};

// Turns a tick number into a position in the output: k * kTickDivisor / kPitHz is the tick's time
// in seconds, and times rate it is a sample index. The multiplication comes before the division,
// so rounding happens once and does not add up from tick to tick.
uint64_t tick_sample(uint64_t k, uint32_t rate)
{
    return mul_div_ceil(k, uint64_t(MachineClock::kTickDivisor) * rate, MachineClock::kPitHz);
}

// Calls the tick handler directly, once per tick, instead of waiting for an emulated clock. Volume
// and repeat are passed just as run_render passes them, so the end found here is that of the song
// as it will be rendered. Ticks at or past the cap are not run, which also bounds the loop for a
// song that does not end.
SongScan scan_song(const SongBody& body, const Options& o, uint64_t cap)
{
    CountingDriver driver;
    HandTicks ticks;
    PlayerSequencer seq(driver, ticks, nullptr);
    seq.seq_init(0x220);
    seq.seq_start(body, int16_t(o.volume), o.repeat ? 1 : 0);
    SongScan scan;
    for (uint64_t k = 1; tick_sample(k, uint32_t(o.rate)) < cap; ++k) {
        ticks.handler.fn(ticks.handler.ctx);
        if (seq.seq_ended) {
            scan.end_tick = k;
            break;
        }
    }
    scan.notes = driver.notes;
    return scan;
}

// One line on a terminal: seconds made of the expected length and the speed,
// redrawn at most ten times a second, gone at the end.
class Progress {
public:
    Progress(bool on, double expected_s, int passes) : on_(on), expected_(expected_s), passes_(passes) {}
    void start_pass(int pass)
    {
        pass_ = pass;
        start_ = std::chrono::steady_clock::now();
        last_ = start_ - std::chrono::seconds(1);
    }
    void update(uint64_t done, uint32_t rate)
    {
        if (!on_)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (now - last_ < std::chrono::milliseconds(100))
            return;
        last_ = now;
        const double made = double(done) / rate;
        const double spent = std::chrono::duration<double>(now - start_).count();
        const double part = expected_ > 0 ? std::min(1.0, made / expected_) : 0;
        char bar[21];
        const int full = int(part * 20);
        for (int i = 0; i < 20; ++i)
            bar[i] = i < full ? '#' : '.';
        bar[20] = 0;
        char pass[24] = "";
        if (passes_ > 1)
            std::snprintf(pass, sizeof pass, "pass %d of %d ", pass_, passes_);
        char line[160];
        std::snprintf(line, sizeof line, "lyrovane-render: %s[%s] %.1f of %.1f s, %.0fx real time", pass, bar, made,
                      expected_, spent > 0 ? made / spent : 0.0);
        // One column short of the width: a full line would wrap on some
        // terminals, and every redraw would leave the line before behind.
        struct winsize ws {};
        if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_col - 1u < std::strlen(line))
            line[ws.ws_col - 1] = 0;
        std::fprintf(stderr, "\r%s\033[K", line);
        drawn_ = true;
    }
    void clear()
    {
        if (drawn_)
            std::fputs("\r\033[K", stderr);
        drawn_ = false;
    }

private:
    bool on_;
    double expected_;
    int passes_;
    int pass_ = 1;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point start_, last_;
};

// The GD3 tag: the track named after the song file, the program as its
// maker, the song file's own date (so the same song gives the same file).
VgmWriter::Tag vgm_tag(const std::string& song, const std::string& path)
{
    VgmWriter::Tag tag;
    // Works without a slash too: npos + 1 wraps to 0 and the whole name is kept.
    std::string name = song.substr(song.find_last_of('/') + 1);
    const size_t dot = name.find_last_of('.');
    // Only the last suffix goes, so "songs/intro.v2.syp" becomes "intro.v2". A name whose only dot
    // is its first character stays whole instead of becoming empty.
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    tag.title = name;
    tag.system = "Sound Blaster (YM3812)";
    tag.creator = "lyrovane-render " LYROVANE_VERSION;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        struct tm day {};
        const time_t t = st.st_mtime;
        // UTC, so the time zone of the computer does not change the file. When the date can't be
        // had, the tag goes without one and the render carries on.
        if (::gmtime_r(&t, &day)) {
            char date[40];
            std::snprintf(date, sizeof date, "%04d/%02d/%02d", day.tm_year + 1900, day.tm_mon + 1, day.tm_mday);
            tag.date = date;
        }
    }
    return tag;
}

// Scales, rounds to the nearest integer and then limits: 20000 with a factor of 2 gives 40000,
// stored as 32767. Limiting must come before the cast, which would otherwise wrap a loud sample to
// the opposite sign.
int16_t amplified(int16_t s, double factor)
{
    const long v = std::lround(double(s) * factor);
    return int16_t(std::clamp<long>(v, -32768, 32767));
}

// -60 dBFS in 16-bit samples.
constexpr double kQuiet = 32768.0 / 1000.0;
// The chip's own rate, the render's default.
constexpr uint32_t kChipRate = 49716;

// The song through a fresh machine, in chunks handed to `take` (each holds
// at most one tick until the song's end, so that tick is known). Without
// --repeat it rings out after that tick (below); the cap stops it
// otherwise. `tail`, from a render at the chip's rate, decides the end.
struct Rendered {
    bool taken = true; // take() never failed
    uint64_t frames = 0;
    uint64_t end_ns = 0; // emulated time of the end
    uint64_t end_tick = 0; // the tick on which the song ended (0: it did not)
    uint64_t files_end_ns = 0; // where a repeating render's register files end (0: at the render's end)
    uint64_t end_window = 0; // the 10 ms window the tail ended on (0: --seconds ended it)
    bool faded = false;
    int trace_error = 0;
};

template <class Take>
Rendered run_render(const SongBody& body, const Options& o, const MusicSystemOptions& mo, VgmWriter* vgm,
                    const std::vector<OplWriteSink*>& files, uint64_t pass_end_tick, uint64_t cap, double quiet_level,
                    const Rendered* tail, Progress& progress, Take&& take)
{
    Rendered r;
    MusicMachine sys(mo);
    TickGridSink grid(sys.clock(), sys.renderer());
    for (OplWriteSink* f : files)
        grid.add(f);
    if (!grid.empty())
        sys.set_extra_sink(&grid);
    // The last pass boundary the render reaches ends the register files.
    if (pass_end_tick) {
        grid.stop_at_tick(pass_end_tick);
        r.files_end_ns = MachineClock::tick_time_ns(pass_end_tick);
    }
    PlayerSequencer seq(sys.driver(), sys, nullptr);
    sys.set_tick_counter(seq.tick_counter());
    seq.seq_init(mo.card.port);
    seq.seq_start(body, int16_t(o.volume), o.repeat ? 1 : 0);
    if (vgm && o.repeat)
        vgm->set_loop(MachineClock::tick_time_ns(1));
    static int16_t chunk[4096];
    // The end: --seconds, or after the song's last tick as the player ends
    // its sound: once the output has been below -60 dBFS (quiet, in the
    // render's own samples before the gain) for 50 ms, at most 2 s on. Both
    // count in 10 ms windows from the start, so the length is the same at
    // every rate. A stop while the output still sounds fades it over the
    // last 20 ms, so that no render ends in a step.
    const uint32_t rate = mo.rate;
    auto window_end = [rate](uint64_t k) { return mul_div_ceil(k, rate, 100); };
    const uint64_t fade_len = mul_div_ceil(20, rate, 1000);
    uint64_t end = cap;
    uint64_t fade_start = end > fade_len ? end - fade_len : 0;
    bool end_known = false, fading = false;
    uint64_t window = 1;
    int peak = 0, quiet_windows = 0;
    uint64_t& done = r.frames;
    while (done < end) {
        uint64_t n = std::min<uint64_t>(sizeof chunk / sizeof chunk[0], end - done);
        if (!end_known)
            n = std::min<uint64_t>(n, sys.tick_sample(sys.clock().ticks() + 1) + 1 - done);
        n = std::min<uint64_t>(n, window_end(window) - done);
        if (fade_start > done)
            n = std::min<uint64_t>(n, fade_start - done);
        sys.render(chunk, size_t(n));
        peak = std::max(peak, peak_level(chunk, size_t(n)));
        if (fading)
            for (size_t i = 0; i < n; ++i) {
                const double t = double(done + i - fade_start) / double(end - fade_start);
                const double g = std::pow((1.0 + std::cos(3.14159265358979323846 * t)) / 2.0, 4);
                chunk[i] = int16_t(std::lround(chunk[i] * g));
            }
        if (!take(chunk, size_t(n))) {
            r.taken = false;
            return r;
        }
        done += n;
        if (done == window_end(window)) {
            quiet_windows = peak < quiet_level ? quiet_windows + 1 : 0;
            peak = 0;
            ++window;
            if (end_known && quiet_windows >= 5 && !fading && !tail) {
                end = done;
                r.end_window = window - 1;
            }
        }
        if (!end_known && seq.seq_ended) {
            end_known = true;
            r.end_tick = sys.clock().ticks();
            const uint64_t at_most = sys.tick_sample(r.end_tick) + 2 * uint64_t(rate);
            uint64_t k = window;
            while (window_end(k) < at_most)
                ++k;
            if (tail && tail->end_window)
                k = tail->end_window;
            end = std::min(cap, std::max(done, window_end(k)));
            r.end_window = end == cap ? 0 : k;
            fade_start = end > fade_len ? end - fade_len : 0;
            quiet_windows = 0;
        }
        if (done == fade_start && done < end) {
            fading = tail ? tail->faded : !(quiet_windows >= 5 && peak < quiet_level);
            r.faded = fading;
        }
        progress.update(done, mo.rate);
    }
    r.end_ns = sys.renderer().sample_time_ns(done);
    if (pass_end_tick)
        grid.release_all(r.files_end_ns);
    r.trace_error = sys.trace_error();
    sys.end_trace();
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    if (asked_for_version(argc, argv, "lyrovane-render"))
        return 0;
    Options o;
    if (const int rc = parse_args(argc, argv, o))
        return rc;

    const LoadedBank bank = load_program_bank(o.bank_given ? o.bank.c_str() : nullptr);
    print_shown_bank_messages(bank);
    if (o.bank_given && bank.failed)
        return kExitBadInput;
    const std::string song_path = o.song.empty() ? std::string() : find_data_file(o.song, installed_data_dir());
    if (const int rc = check_distinct(o, song_path))
        return rc;
    // Every output is made beside its name and renamed over it only when all
    // are whole (cli::commit_together): a failed or interrupted render leaves
    // every old file as it was and no new one.
    AtomicFile bank_file, midi_file, wav, vgm_file, dro_file, imf_file, trace_file;
    auto asked = [](const std::string& name, AtomicFile& f) { return name.empty() ? nullptr : &f; };
    const std::vector<AtomicFile*> outputs{
        asked(o.dump_bank, bank_file), asked(o.midi, midi_file), asked(o.out, wav),         asked(o.vgm, vgm_file),
        asked(o.dro, dro_file),        asked(o.imf, imf_file),   asked(o.trace, trace_file)};
    if (!o.dump_bank.empty()) {
        const char* names[kFmBankSize];
        for (int i = 0; i < kFmBankSize; ++i)
            names[i] = bank.ibk_name(i);
        uint8_t ibk[kIbkSize];
        write_ibk(bank.voice, names, ibk);
        if (!write_whole(bank_file, o.dump_bank, ibk, sizeof ibk))
            return kExitBadInput;
    }
    if (o.song.empty()) {
        std::string why;
        AtomicFile* failed = cli::commit_together(outputs, why);
        return failed ? cannot_write_output(o.dump_bank, why.c_str()) : 0;
    }
    if (!o.out.empty())
        if (const int rc = check_wav_fits(o))
            return rc;

    static uint8_t file[kMaxFile];
    SongBody body;
    if (const int rc = load_song(o.song, song_path, file, body))
        return rc;

    if (!o.midi.empty()) {
        const music::SongRunOptions run{int16_t(o.volume), o.repeat, o.seconds, uint32_t(o.rate)};
        uint64_t end = 0;
        const std::vector<music::DriverCall> calls = music::run_song(body, run, end);
        const std::vector<uint8_t> bytes = music::midi_from_calls(calls, end, o.song);
        if (!write_whole(midi_file, o.midi, bytes.data(), bytes.size()))
            return kExitBadInput;
        if (o.out.empty()) {
            std::string why;
            AtomicFile* failed = cli::commit_together(outputs, why);
            return failed ? cannot_write(failed->path(), why.c_str()) : 0;
        }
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

    const uint64_t cap = uint64_t(std::llround(o.seconds * mo.rate));
    const SongScan scan = scan_song(body, o, cap);
    if (track_entry(body, 0).offset == 0)
        std::fprintf(stderr, "lyrovane-render: warning: %s has no track: nothing to play, the render is silence\n",
                     shown_name(o.song).c_str());
    else if (scan.notes == 0)
        std::fprintf(stderr,
                     "lyrovane-render: warning: %s plays no note (its tracks are empty): the render is silence\n",
                     shown_name(o.song).c_str());
    const uint64_t expected = scan.end_tick ? std::min(cap, tick_sample(scan.end_tick, mo.rate) + mo.rate) : cap;
    Progress progress(::isatty(STDERR_FILENO) && !o.quiet, double(expected) / mo.rate,
                      o.normalize || o.loudness_given ? 2 : 1);

    // --normalize: a first pass, with no output at all, finds the peak.
    double factor = o.gain_given ? std::pow(10.0, o.gain_db / 20.0) : 1.0;
    if (o.normalize) {
        MusicSystemOptions quiet = mo;
        quiet.trace_path = ""; // not even LYROVANE_TRACE
        quiet.trace_fd = -1;
        int peak = 0;
        progress.start_pass(1);
        run_render(body, o, quiet, nullptr, {}, 0, cap, kQuiet, nullptr, progress, [&](const int16_t* s, size_t n) {
            for (size_t i = 0; i < n; ++i)
                peak = std::max(peak, std::abs(int(s[i])));
            return true;
        });
        if (peak > 0)
            factor = 32768.0 * std::pow(10.0, -1.0 / 20.0) / peak;
    }
    // --loudness: the first pass measures as EBU R128 does. Where the target
    // would put the true peak above -1 dBTP, the render takes the highest
    // loudness that keeps it, and says so: a limiter would reshape the
    // chip's envelopes, and a plain gain keeps the render the chip's sound.
    if (o.loudness_given) {
        MusicSystemOptions quiet = mo;
        quiet.trace_path = "";
        quiet.trace_fd = -1;
        LoudnessMeter meter(mo.rate, o.stereo ? 2 : 1);
        static int16_t pair[2 * 4096];
        progress.start_pass(1);
        run_render(body, o, quiet, nullptr, {}, 0, cap, kQuiet, nullptr, progress, [&](const int16_t* s, size_t n) {
            if (!o.stereo) {
                meter.add(s, n);
                return true;
            }
            for (size_t i = 0; i < n; ++i)
                pair[2 * i] = pair[2 * i + 1] = s[i];
            meter.add(pair, n);
            return true;
        });
        const double measured = meter.integrated(), peak = meter.true_peak();
        if (std::isfinite(measured)) {
            // A tenth of a dB below the ceiling: the gain's rounding to
            // 16 bits and other meters' oversampling differ by a little.
            constexpr double kCeiling = -1.0, kMargin = 0.1;
            double gain = o.loudness - measured;
            if (peak + gain > kCeiling - kMargin) {
                gain = kCeiling - kMargin - peak;
                std::fprintf(stderr,
                             "lyrovane-render: %s at %.1f LUFS would peak at %+.1f dBTP; it is at %.1f LUFS, the "
                             "loudest that keeps its true peak at %.0f dBTP\n",
                             shown_name(o.out).c_str(), o.loudness, peak + o.loudness - measured, measured + gain,
                             kCeiling);
            }
            factor = std::pow(10.0, gain / 20.0);
        }
    }
    const bool amplify = factor != 1.0;

    if (!wav.open(o.out))
        return cannot_write(o.out, wav.why_not());
    // stdio's own 4 KiB buffer costs a system call for every 2048 samples;
    // 256 KiB makes that one in 64.
    static char wav_buffer[256 * 1024];
    std::setvbuf(wav.file(), wav_buffer, _IOFBF, sizeof wav_buffer);
    VgmWriter vgm;
    if (!o.vgm.empty()) {
        if (!vgm_file.open(o.vgm))
            return cannot_write(o.vgm, vgm_file.why_not());
        if (!vgm.begin(vgm_file.file()))
            return cannot_write(o.vgm, std::strerror(errno));
    }
    DroWriter dro;
    ImfWriter imf(uint32_t(o.imf_rate));
    std::vector<OplWriteSink*> files;
    if (!o.vgm.empty())
        files.push_back(&vgm);
    if (!o.dro.empty())
        files.push_back(&dro);
    if (!o.imf.empty())
        files.push_back(&imf);
    for (auto [name, file] : {std::pair{&o.dro, &dro_file}, std::pair{&o.imf, &imf_file}})
        if (!name->empty() && !file->open(*name))
            return cannot_write(*name, file->why_not());
    if (!o.trace.empty()) {
        if (!trace_file.open(o.trace))
            return cannot_write(o.trace, trace_file.why_not());
        mo.trace_fd = fileno(trace_file.file());
    }

    const VgmWriter::Tag tag = vgm_tag(o.song, song_path);
    const std::string program = "lyrovane-render " LYROVANE_VERSION;
    AudioWriter audio;
    if (!audio.open(wav.file(), o.format, mo.rate, o.stereo ? 2 : 1, tag.title, program))
        return cannot_write(o.out, audio.why().c_str());

    // A repeating render's register files hold whole passes: a pass is the
    // song once through (its first chord sounds on tick 1, its end is the
    // next pass's tick 1), as many as the render holds, at least one.
    uint64_t pass_end = 0;
    if (o.repeat && !files.empty()) {
        Options once = o;
        once.repeat = false;
        const SongScan one = scan_song(body, once, cap);
        if (one.end_tick > 1) {
            const uint64_t pass = one.end_tick - 1;
            uint64_t passes = 1;
            while (tick_sample(1 + (passes + 1) * pass, mo.rate) <= cap)
                ++passes;
            if (tick_sample(1 + passes * pass, mo.rate) <= cap)
                pass_end = 1 + passes * pass;
        }
    }
    // The tail's end and fade are decided at the chip's own rate, whose
    // samples every core makes without resampling: a level near -60 dBFS
    // crosses it a window sooner or later at another rate.
    Rendered tail;
    const bool own_rate = mo.rate == kChipRate;
    if (!own_rate) {
        MusicSystemOptions chip = mo;
        chip.rate = kChipRate;
        chip.trace_path = "";
        chip.trace_fd = -1;
        const uint64_t chip_cap = uint64_t(std::llround(o.seconds * chip.rate));
        Progress none(false, 0, 1);
        tail = run_render(body, o, chip, nullptr, {}, 0, chip_cap, kQuiet / factor, nullptr, none,
                          [](const int16_t*, size_t) { return true; });
    }
    static int16_t frames[2 * 4096];
    progress.start_pass(o.normalize || o.loudness_given ? 2 : 1);
    const Rendered r = run_render(body, o, mo, o.vgm.empty() ? nullptr : &vgm, files, pass_end, cap, kQuiet / factor,
                                  own_rate ? nullptr : &tail, progress, [&](int16_t* s, size_t n) {
                                      if (amplify)
                                          for (size_t i = 0; i < n; ++i)
                                              s[i] = amplified(s[i], factor);
                                      if (!o.stereo)
                                          return audio.write(s, n);
                                      for (size_t i = 0; i < n; ++i)
                                          frames[2 * i] = frames[2 * i + 1] = s[i];
                                      return audio.write(frames, n);
                                  });
    progress.clear();
    if (!r.taken)
        return cannot_write(o.out, audio.why().c_str());
    if (!audio.close())
        return cannot_write(o.out, audio.why().c_str());
    if (!wav.finish())
        return cannot_write(o.out, wav.why_not());
    // The register files end where the sound does, in time rather than
    // samples: the tail's last 10 ms window (decided at the chip's rate),
    // or --seconds.
    const uint64_t cap_ns = uint64_t(std::llround(o.seconds * 1e9));
    const uint64_t files_end_ns = r.files_end_ns ? r.files_end_ns
        : r.end_window                           ? std::min(cap_ns, r.end_window * 10000000u)
                                                 : cap_ns;
    if (!o.dro.empty()) {
        const std::vector<uint8_t> bytes = dro.finish(files_end_ns, tag.title, program);
        if (bytes.empty())
            return cannot_write(o.dro, "more registers written than a DOSBox Raw OPL file maps");
        if (!dro_file.write(bytes.data(), bytes.size()) || !dro_file.finish())
            return cannot_write(o.dro, dro_file.why_not());
    }
    if (!o.imf.empty()) {
        const std::vector<uint8_t> bytes = imf.finish(files_end_ns, tag.title, program);
        if (bytes.empty())
            return cannot_write(o.imf, "more register writes than an IMF file of type 1 holds (16383)");
        if (!imf_file.write(bytes.data(), bytes.size()) || !imf_file.finish())
            return cannot_write(o.imf, imf_file.why_not());
    }
    if (!o.vgm.empty()) {
        if (!vgm.finish(files_end_ns, tag))
            return cannot_write(o.vgm, std::strerror(errno ? errno : EIO));
        if (!vgm_file.finish())
            return cannot_write(o.vgm, vgm_file.why_not());
    }
    if (!o.trace.empty()) {
        if (r.trace_error)
            return cannot_write(o.trace, std::strerror(r.trace_error));
        if (!trace_file.finish())
            return cannot_write(o.trace, trace_file.why_not());
    }
    // All are whole before the first takes its name.
    std::string why;
    if (AtomicFile* failed = cli::commit_together(outputs, why))
        return cannot_write(failed->path(), why.c_str());
    return 0;
}
