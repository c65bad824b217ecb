// The command line of lyrovane-render: one render's options, a batch's.
#include "tools/render/options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/shown_name.h"
#include "sound/fm/bank_config.h"
#include "tools/common/cli.h"

namespace lyrovane::render {

using cli::parse_long;

// --help prints this text as it stands. The defaults and ranges in it are plain text, repeated
// from the initialisers in Options and the checks in parse_args (600 seconds, volume 0..255, rate
// 8000..192000), so a change to one has to be made in the others too.
const char kUsage[] =
    "Usage: lyrovane-render SONG -o OUT.wav [options]\n"
    "       lyrovane-render SONG --midi OUT.mid [options]\n"
    "       lyrovane-render SONG... --out-dir DIR [-j N] [--vgm] [--dro] [--imf] [--midi] [--trace] [options]\n"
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
    "  --out-dir DIR    render every SONG into DIR, each output named after its song\n"
    "                   (DIR/NAME.wav, .vgm, .dro, .imf, .mid, .trace); there --vgm,\n"
    "                   --dro, --imf, --midi and --trace take no file name\n"
    "  -j N             with --out-dir, songs rendered at once (default: one a core)\n"
    "  -h, --help       show this help\n"
    "  --version        show the version\n"
    "\n"
    "Without --repeat the render rings out after the song: until below -60 dBFS for 50 ms, at most 2 s.\n"
    "LYROVANE_CARD and LYROVANE_OPL choose the card and core as for the player.\n";

// fmt is a printf format that gets exactly one string argument, so it may hold one %s and no other
// conversion. Fixed messages go through as the argument of "%s", which keeps any percent sign in
// them from being read as a conversion. A long argument is cut so that the message fits 511
// characters.
int usage_error(const char* fmt, const char* arg)
{
    char message[512];
    std::snprintf(message, sizeof message, fmt, arg);
    return cli::usage_error("lyrovane-render", message);
}

namespace {

// A batch names its outputs itself, writes every song's sound, and leaves
// the bank's dump to a run of its own (one bank for every song). 0 or the
// exit code.
int check_batch(Options& o)
{
    // parse_args looks for --out-dir in every position, even where it is another option's value.
    // After "-o --out-dir" the batch flag is set but no directory was stored, and that ends here,
    // as does an empty directory name.
    if (o.out_dir.empty())
        return usage_error("%s", "--out-dir needs a directory");
    if (o.songs.empty())
        return usage_error("%s", "no song given");
    if (!o.out.empty())
        return usage_error("%s", "-o names one output; with --out-dir each song's is DIR/NAME.wav");
    if (!o.dump_bank.empty())
        return usage_error("%s", "--dump-bank does not go with --out-dir (the bank is the same for every song)");
    // All three options settle the amplification, so at most one may be given. This pair is tested
    // first, and the next test covers --loudness with either of them.
    if (o.gain_given && o.normalize)
        return usage_error("%s", "--gain and --normalize do not go together (--normalize chooses the gain)");
    if (o.loudness_given && (o.gain_given || o.normalize))
        return usage_error("%s", "--loudness goes with neither --gain nor --normalize (it chooses the gain)");
    // With no single output name to take an extension from, o.format stays what --format chose, or
    // the default wav.
    return 0;
}

} // namespace

// Reads the arguments in one pass after the search for --out-dir, then checks how the options
// combine, so their order on the command line rarely matters. The first error returns at once and
// leaves o partly filled. Flags are only ever set, never cleared, so o should come in freshly
// constructed. When an option with a value is repeated, the last one wins.
int parse_args(int argc, char** argv, Options& o)
{
    // --out-dir anywhere makes a batch, where the outputs' options are
    // switches: it is known before they are read.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--out-dir") == 0)
            o.batch = true;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Hands out the next argument and moves i past it, so the loop never reads a value as an
        // option or a song. A leading dash is no obstacle: "--gain -6" yields "-6". Null means the
        // option was the last argument.
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc)
                return nullptr;
            (void)name;
            return argv[++i];
        };
        // This test has to come before the branch that takes values. In "--out-dir d --vgm a.syp"
        // it sets want_vgm and leaves a.syp to be read as a song; the later branch would have
        // swallowed it as a file name. --imf-rate is not in the list and takes its value in a
        // batch too.
        if (o.batch && (a == "--vgm" || a == "--dro" || a == "--imf" || a == "--trace" || a == "--midi")) {
            (a == "--vgm"         ? o.want_vgm
                 : a == "--dro"   ? o.want_dro
                 : a == "--imf"   ? o.want_imf
                 : a == "--trace" ? o.want_trace
                                  : o.want_midi) = true;
        } else if (a == "-h" || a == "--help") {
            std::fputs(kUsage, stdout);
            // Only a --bank that stands before --help has been read by now. Without one, null is
            // passed instead of an empty name.
            const LoadedBank bank = load_program_bank(o.bank_given ? o.bank.c_str() : nullptr);
            std::printf("\n%s\n", describe_bank(bank).c_str());
            // Flushed before the messages go to stderr, so that they follow the help text when
            // both streams reach the same place.
            std::fflush(stdout);
            for (const std::string& m : bank.messages)
                std::fprintf(stderr, "lyrovane-render: %s\n", shown_name(m).c_str());
            // Ends the program here, so arguments after --help are never checked, while an error
            // before it has already returned.
            std::exit(0);
        } else if (a == "-o" || a == "--vgm" || a == "--dro" || a == "--imf" || a == "--imf-rate" || a == "--trace"
                   || a == "--seconds" || a == "--volume" || a == "--rate" || a == "--core" || a == "--midi"
                   || a == "--bank" || a == "--dump-bank" || a == "--gain" || a == "--format" || a == "--loudness"
                   || a == "--out-dir" || a == "-j") {
            const char* v = value(a.c_str());
            if (!v)
                return usage_error("%s needs a value", a.c_str());
            if (a == "-o")
                o.out = v;
            else if (a == "--out-dir")
                o.out_dir = v;
            else if (a == "-j") {
                // The range starts at 1, which keeps 0 free to mean that -j was not given.
                if (!parse_long(v, 1, 1024, o.jobs))
                    return usage_error("-j takes a number of songs at once, 1..1024, not '%s'", v);
            } else if (a == "--vgm")
                o.vgm = v;
            else if (a == "--format") {
                if (!parse_audio_format(v, o.format))
                    return usage_error("unknown format '%s' (wav, flac, ogg, opus, mp3)", v);
                // Remembered apart from the format itself, since an explicit "--format wav" must
                // still win over an output name ending in .flac.
                o.format_given = true;
            } else if (a == "--dro")
                o.dro = v;
            else if (a == "--imf")
                o.imf = v;
            else if (a == "--imf-rate") {
                // The range alone would let 600 through, so the second test accepts only its two
                // ends.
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
                // end == v means no number was found, and a character left at end means trailing
                // text, as in "10s". Writing the lower bound as !(x > 0) also refuses NaN, for
                // which every comparison is false; infinity fails the upper bound.
                if (end == v || *end || !(o.seconds > 0) || o.seconds > 86400)
                    return usage_error("--seconds takes a number of seconds up to 86400, not '%s'", v);
                o.seconds_given = true;
            } else if (a == "--volume") {
                if (!parse_long(v, 0, 255, o.volume))
                    return usage_error("--volume takes 0..255, not '%s'", v);
            } else if (a == "--rate") {
                if (!parse_long(v, 8000, 192000, o.rate))
                    return usage_error("--rate takes 8000..192000, not '%s'", v);
            } else if (a == "--gain") {
                char* end = nullptr;
                o.gain_db = std::strtod(v, &end);
                // The negated range refuses NaN as well as values outside it. "6dB" fails earlier,
                // because end stops at the d.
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
        } else {
            o.songs.push_back(a);
        }
    }
    // A batch has its own rules, and the checks below, which ask for one song and an output name,
    // would refuse it.
    if (o.batch)
        return check_batch(o);
    if (o.jobs)
        return usage_error("%s", "-j needs --out-dir (it is the number of songs rendered at once)");
    if (o.songs.size() > 1)
        return usage_error("more than one song given ('%s')", o.songs[1].c_str());
    if (!o.songs.empty())
        o.song = o.songs[0];
    // Has to come before the test for a missing song, since writing out the bank needs none.
    if (o.song.empty() && !o.dump_bank.empty() && o.out.empty() && o.vgm.empty() && o.dro.empty() && o.imf.empty()
        && o.trace.empty())
        return 0; // only the bank is written
    if (o.song.empty())
        return usage_error("%s", "no song given");
    // Past this point an empty o.out means that --midi was given, so the later tests on o.out
    // concern runs that write MIDI without sound.
    if (o.out.empty() && o.midi.empty())
        return usage_error("%s", "no output file given (-o OUT.wav or --midi OUT.mid)");
    if (o.gain_given && o.normalize)
        return usage_error("%s", "--gain and --normalize do not go together (--normalize chooses the gain)");
    if (o.out.empty() && (!o.vgm.empty() || !o.trace.empty()))
        return usage_error("%s", "--vgm and --trace need -o OUT.wav (they come from the render)");
    if (o.out.empty() && (!o.dro.empty() || !o.imf.empty()))
        return usage_error("%s", "--dro and --imf need -o OUT.wav (they come from the render)");
    // The extension decides only when --format was not given: "-o a.flac" alone takes its format
    // from the name, while "--format ogg -o a.flac" stays ogg.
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

} // namespace lyrovane::render
