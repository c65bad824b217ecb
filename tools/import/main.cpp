// lyrovane-import: a Standard MIDI File becomes a song file the player plays.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>

#include "base/version.h"
#include "engine/song_body.h"
#include "files/checked_file.h"
#include "music/midi_import.h"
#include "music/midi_read.h"
#include "music/midi_write.h"
#include "tools/common/cli.h"
#include "tools/common/distinct_files.h"
#include "base/shown_name.h"
#include "tools/import/capture_main.h"

using namespace lyrovane;
using namespace lyrovane::music;

namespace {

using cli::kExitBadInput;
using cli::kExitUsage;

const char kUsage[] = "Usage: lyrovane-import IN.mid -o OUT.syp [options]\n"
                      "Turns a Standard MIDI File (type 0 or 1) into a song file (.syp; a .mus name\n"
                      "writes a bare song body).\n"
                      "\n"
                      "  -o OUT.syp         output file (required)\n"
                      "  --tracks N         keep at most N tracks, 1..6 (default 6)\n"
                      "  --transpose N      move every note N semitones (-48..48)\n"
                      "  --quantize TICKS   grid for note starts in engine ticks, 1..64 (default 1;\n"
                      "                     a quarter note is 8 ticks)\n"
                      "  --start SEC        skip the first SEC seconds of the file\n"
                      "  --length SEC       take SEC seconds from there\n"
                      "  --drums N          play MIDI channel 10 (percussion) on bank instrument N,\n"
                      "                     0..15 (default: left out)\n"
                      "  --map P=I          GM program P (0..127, as in the file) plays on bank\n"
                      "                     instrument I (0..15); may be given again\n"
                      "  --keep-volume      keep the file's levels (default: the loudest track is\n"
                      "                     raised to the top volume)\n"
                      "  --report           say on stderr what was kept, merged and dropped, and the\n"
                      "                     largest timing error\n"
                      "  -h, --help         show this help\n"
                      "  --version          show the version\n"
                      "\n"
                      "A one-line summary goes to stderr always.\n";

int usage_error(const std::string& msg)
{
    return cli::usage_error("lyrovane-import", msg);
}

using cli::parse_long;

bool parse_seconds(const char* s, double& out)
{
    char* end = nullptr;
    const double v = std::strtod(s, &end);
    if (end == s || *end || !(v >= 0) || v > 86400)
        return false;
    out = v;
    return true;
}

bool ends_with(const std::string& s, const char* tail)
{
    const size_t n = std::strlen(tail);
    return s.size() >= n && ::strcasecmp(s.c_str() + s.size() - n, tail) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (asked_for_version(argc, argv, "lyrovane-import"))
        return 0;
    // A register capture (VGM, DRO, IMF), told by its content, has a path of its own.
    if (const int rc = capture::import_capture_main(argc, argv); rc >= 0)
        return rc;
    std::string in, out;
    ImportOptions o;
    bool report = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-h" || a == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (a == "--report") {
            report = true;
            continue;
        }
        if (a == "--keep-volume") {
            o.keep_volume = true;
            continue;
        }
        if (a == "-o" || a == "--tracks" || a == "--transpose" || a == "--quantize" || a == "--start" || a == "--length"
            || a == "--drums" || a == "--map") {
            if (i + 1 >= argc)
                return usage_error(a + " needs a value");
            const char* v = argv[++i];
            long n = 0;
            if (a == "-o") {
                out = v;
            } else if (a == "--tracks") {
                if (!parse_long(v, 1, kMaxTracks, n))
                    return usage_error("--tracks takes 1..6, not '" + std::string(v) + "'");
                o.tracks = int(n);
            } else if (a == "--transpose") {
                if (!parse_long(v, -48, 48, n))
                    return usage_error("--transpose takes -48..48, not '" + std::string(v) + "'");
                o.transpose = int(n);
            } else if (a == "--quantize") {
                if (!parse_long(v, 1, 64, n))
                    return usage_error("--quantize takes 1..64 ticks, not '" + std::string(v) + "'");
                o.quantize = uint32_t(n);
            } else if (a == "--start") {
                if (!parse_seconds(v, o.start))
                    return usage_error("--start takes seconds, not '" + std::string(v) + "'");
            } else if (a == "--length") {
                if (!parse_seconds(v, o.length))
                    return usage_error("--length takes seconds, not '" + std::string(v) + "'");
            } else if (a == "--drums") {
                if (!parse_long(v, 0, 15, n))
                    return usage_error("--drums takes a bank instrument 0..15, not '" + std::string(v) + "'");
                o.drums = int(n);
            } else {
                const char* eq = std::strchr(v, '=');
                long p = 0, inst = 0;
                if (!eq || !parse_long(std::string(v, eq).c_str(), 0, 127, p) || !parse_long(eq + 1, 0, 15, inst))
                    return usage_error("--map takes PROGRAM=INSTRUMENT (0..127=0..15), not '" + std::string(v) + "'");
                o.map[p] = int(inst);
            }
        } else if (a.size() > 1 && a[0] == '-') {
            return usage_error("unknown option '" + a + "'");
        } else if (in.empty()) {
            in = a;
        } else {
            return usage_error("more than one input file given ('" + a + "')");
        }
    }
    if (in.empty())
        return usage_error("no MIDI file given");
    if (out.empty())
        return usage_error("no output file given (-o OUT.syp)");
    if (in == out)
        return usage_error("the input and the output must be different files");
    if (const int rc = cli::check_distinct_files("lyrovane-import", {{"the MIDI file", in, true}, {"-o", out}}))
        return rc;
    const std::string in_shown = shown_name(in), out_shown = shown_name(out);

    std::unique_ptr<uint8_t[]> data(new uint8_t[kMaxMidiFile]); // untouched pages cost nothing
    size_t got = 0;
    const ReadStatus st = read_whole_file(in, data.get(), kMaxMidiFile, got);
    if (st != ReadStatus::ok) {
        if (st == ReadStatus::too_large)
            std::fprintf(stderr, "lyrovane-import: %s: too large (%zu bytes; at most %zu are read)\n", in_shown.c_str(),
                         got, kMaxMidiFile);
        else
            std::fprintf(stderr, "lyrovane-import: %s: %s\n", in_shown.c_str(), read_status_text(st));
        return kExitBadInput;
    }
    MidiSong song;
    std::string error;
    if (!read_midi(data.get(), got, song, error)) {
        std::fprintf(stderr, "lyrovane-import: %s: %s\n", in_shown.c_str(), error.c_str());
        return kExitBadInput;
    }
    data.reset();
    ImportResult r;
    if (!import_midi(song, o, r, error)) {
        std::fprintf(stderr, "lyrovane-import: %s: %s\n", in_shown.c_str(), error.c_str());
        return kExitBadInput;
    }
    std::vector<uint8_t> file;
    if (!ends_with(out, ".mus")) {
        file.assign(kSongHeaderSize, 0);
        std::memcpy(file.data(), kSongMagic, sizeof kSongMagic);
    }
    file.insert(file.end(), r.body.begin(), r.body.end());
    if (!write_output(out, file.data(), file.size(), error)) {
        std::fprintf(stderr, "lyrovane-import: %s\n", error.c_str());
        return kExitBadInput;
    }
    if (report)
        for (const std::string& line : r.report)
            std::fprintf(stderr, "lyrovane-import: %s\n", line.c_str());
    else if (!r.cut.empty())
        std::fprintf(stderr, "lyrovane-import: %s: %s\n", in_shown.c_str(), r.cut.c_str());
    std::fprintf(stderr, "lyrovane-import: %s: %s\n", out_shown.c_str(), r.summary.c_str());
    return 0;
}
