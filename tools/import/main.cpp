// lyrovane-import: a Standard MIDI File or a MusicXML score becomes a song
// file the player plays; many at once with --out-dir.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <semaphore>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "base/version.h"
#include "engine/song_body.h"
#include "files/checked_file.h"
#include "music/midi_import.h"
#include "music/midi_read.h"
#include "music/midi_write.h"
#include "music/musicxml_notes.h"
#include "tools/common/batch_runner.h"
#include "tools/common/cli.h"
#include "tools/common/distinct_files.h"
#include "base/shown_name.h"
#include "tools/import/capture_main.h"

using namespace lyrovane;
using namespace lyrovane::music;

namespace {

using cli::kExitBadInput;
using cli::kExitUsage;

// The limits in this text are only words: main enforces them in its own parse calls, so a changed
// range has to be changed in both places.
const char kUsage[] = "Usage: lyrovane-import IN.mid -o OUT.syp [options]\n"
                      "       lyrovane-import IN... --out-dir DIR [-j N] [options]\n"
                      "Turns a Standard MIDI File (type 0 or 1) into a song file (.syp; a .mus name\n"
                      "writes a bare song body). A MusicXML score (.musicxml, .xml, .mxl) is read as\n"
                      "well: each part's voices are its tracks, played in order (repeats unfolded).\n"
                      "\n"
                      "  -o OUT.syp         output file (required for one input without --out-dir)\n"
                      "  --out-dir DIR      write each input as DIR/NAME.syp, NAME its own without\n"
                      "                     the extension\n"
                      "  -j N               import N files at once, 1..256 (default: the cores)\n"
                      "  --keep LIST        keep only these source tracks, comma-separated: N or tN\n"
                      "                     a track (a score's part) by number as --report counts\n"
                      "                     them, cN the notes of channel N, else a track's name as\n"
                      "                     given; may be given again\n"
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
                      "  --report           say on stderr where each source track went, what was\n"
                      "                     kept, merged and dropped, and the largest timing error\n"
                      "  -h, --help         show this help\n"
                      "  --version          show the version\n"
                      "\n"
                      "A one-line summary goes to stderr always.\n";

int usage_error(const std::string& msg)
{
    return cli::usage_error("lyrovane-import", msg);
}

using cli::parse_long;

using cli::parse_seconds;

// Case is ignored, so OUT.MUS counts as .mus. The size test must come first: a name shorter than
// the tail would otherwise put the pointer before its start.
bool ends_with(const std::string& s, const char* tail)
{
    const size_t n = std::strlen(tail);
    return s.size() >= n && ::strcasecmp(s.c_str() + s.size() - n, tail) == 0;
}

// One input made into a song file's bytes.
struct Imported {
    // The exact bytes to write: a header and the body, or the body alone for a .mus name.
    std::vector<uint8_t> file;
    // Kept beside the bytes because its report, cut and summary are only told once the file is
    // written.
    ImportResult r;
};

// The input read whole and imported, by its content: a MIDI file, else a
// MusicXML score (plain or compressed). False with the line to show.
bool import_file(const std::string& in, const std::string& out, const ImportOptions& o, Imported& im,
                 std::string& error)
{
    const std::string in_shown = shown_name(in);
    // new without parentheses leaves the bytes unset, while std::make_unique would zero the whole
    // kMaxMidiFile buffer and so touch every page even for a small input.
    std::unique_ptr<uint8_t[]> data(new uint8_t[kMaxMidiFile]); // untouched pages cost nothing
    size_t got = 0;
    const ReadStatus st = read_whole_file(in, data.get(), kMaxMidiFile, got);
    if (st != ReadStatus::ok) {
        if (st == ReadStatus::too_large)
            error = in_shown + ": too large (" + std::to_string(got) + " bytes; at most " + std::to_string(kMaxMidiFile)
                + " are read)";
        else
            error = in_shown + ": " + read_status_text(st);
        return false;
    }
    MidiSong song;
    std::string why;
    // Exactly one reader runs, and both fill the same MidiSong, so from here on a score and a MIDI
    // file take one path.
    const bool ok = looks_like_score(data.get(), got) ? read_score_notes(data.get(), got, song, why)
                                                      : read_midi(data.get(), got, song, why);
    // The input buffer is given back before the import starts, which matters when many jobs run at
    // once. Nothing below may use data.
    data.reset();
    // A reader's failure skips import_midi, so why still holds the reader's own reason; otherwise
    // it holds the import's.
    if (!ok || !import_midi(song, o, im.r, why)) {
        error = in_shown + ": " + why;
        return false;
    }
    // Every name but .mus gets a header of kSongHeaderSize bytes, zero except for the magic at its
    // start. Batch outputs end in .syp, so they always have one.
    if (!ends_with(out, ".mus")) {
        im.file.assign(kSongHeaderSize, 0);
        std::memcpy(im.file.data(), kSongMagic, sizeof kSongMagic);
    }
    // Appending serves both kinds: after the header if there is one, else at offset 0, as both
    // callers pass a fresh Imported.
    im.file.insert(im.file.end(), im.r.body.begin(), im.r.body.end());
    return true;
}

// What a finished import says, each line after "lyrovane-import: "; with
// several inputs the report's lines name their input.
std::vector<std::string> result_lines(const std::string& in, const std::string& out, const ImportResult& r, bool report,
                                      bool batch)
{
    // The else below belongs to the test of report, not to the loop: r.cut gets a line of its own
    // only without --report. So a plain run gives one line, or two when something was cut.
    std::vector<std::string> lines;
    const std::string in_shown = shown_name(in), out_shown = shown_name(out);
    if (report)
        for (const std::string& line : r.report)
            lines.push_back(batch ? in_shown + ": " + line : line);
    else if (!r.cut.empty())
        lines.push_back(in_shown + ": " + r.cut);
    // The summary comes last and is named by the output, while the lines before it speak of the
    // input.
    lines.push_back(out_shown + ": " + r.summary);
    return lines;
}

// DIR/NAME.syp for an input NAME.EXT anywhere.
std::string output_in(const std::string& dir, const std::string& in)
{
    // With dir "out", "songs/a.b.mid" loses its folder and its last extension and becomes
    // "out/a.b.syp".
    const size_t slash = in.find_last_of('/');
    std::string name = slash == std::string::npos ? in : in.substr(slash + 1);
    // A dot in first place is no extension: ".mid" keeps its whole name and becomes ".mid.syp"
    // rather than ".syp".
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    std::string path = dir;
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += name;
    path += ".syp";
    return path;
}

// Makes one level only: a missing parent fails with mkdir's own error. An existing directory is as
// good as a new one.
bool make_directory(const std::string& dir)
{
    if (::mkdir(dir.c_str(), 0777) == 0 || errno == EEXIST) {
        // EEXIST only says that the name is taken, perhaps by a plain file, so what stands there
        // is looked at before it is accepted.
        struct stat st;
        if (::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            return true;
        // A successful stat leaves no useful errno, so the reason for the message below is set by
        // hand.
        errno = ENOTDIR;
    }
    std::fprintf(stderr, "lyrovane-import: cannot write %s: %s\n", shown_name(dir).c_str(), std::strerror(errno));
    return false;
}

// Every input into DIR, up to jobs at once; 1 when any failed.
int import_batch(const std::vector<std::string>& ins, const std::string& dir, unsigned jobs, const ImportOptions& o,
                 bool report)
{
    // outs runs parallel to ins: one index names an input and its output throughout, in the checks
    // and in the jobs.
    std::vector<std::string> outs;
    std::vector<cli::NamedFile> files;
    outs.reserve(ins.size());
    for (size_t i = 0; i < ins.size(); ++i) {
        // Each new name is compared with all earlier ones, since folders and extensions are
        // dropped: "a/x.mid" and "b/x.xml" would both be DIR/x.syp, and one would replace the
        // other.
        outs.push_back(output_in(dir, ins[i]));
        for (size_t j = 0; j < i; ++j)
            if (outs[j] == outs[i])
                return usage_error(ins[j] + " and " + ins[i] + " would both be written as " + outs[i]
                                   + ": give inputs of different names");
    }
    // Files that are read carry true; the outputs added after them leave that flag at its default.
    for (size_t i = 0; i < ins.size(); ++i)
        files.push_back({"the input", ins[i], true});
    for (const std::string& out : outs)
        files.push_back({"the output", out});
    // Comes before make_directory, so that a refused batch does not leave a new directory behind.
    if (const int rc = cli::check_distinct_files("lyrovane-import", files))
        return rc;
    if (!make_directory(dir))
        return kExitBadInput;
    std::vector<std::string> names;
    for (const std::string& in : ins)
        names.push_back(shown_name(in));
    // At most 8 writes at once: the signal clean-up knows 16 temporary files
    // at a time, so each is one it removes if Ctrl+C comes mid-write.
    std::counting_semaphore<8> writing(8);
    // Jobs may overlap, so each call keeps its song, error and result in locals and only reads
    // what it captures by reference. The semaphore is the one captured thing that changes, and it
    // is made for that.
    const size_t failed = cli::run_batch("lyrovane-import", names, jobs, [&](size_t i) {
        cli::BatchResult res;
        Imported im;
        std::string error;
        // A failed import ends this job before the write, so no output is written for it and its
        // error line is its whole result.
        if (!import_file(ins[i], outs[i], o, im, error)) {
            res.ok = false;
            res.lines.push_back(error);
            return res;
        }
        {
            // The slot is taken only after the import, so with -j 256 the reading and converting
            // still run side by side and just the writes queue up.
            writing.acquire();
            const bool written = write_output(outs[i], im.file.data(), im.file.size(), error);
            // Released before the result is looked at, so a failed write gives its slot back too.
            writing.release();
            if (!written) {
                res.ok = false;
                res.lines.push_back(error);
                return res;
            }
        }
        res.lines = result_lines(ins[i], outs[i], im.r, report, true);
        return res;
    });
    // The number of failures is not passed on: one or ten give the same exit code.
    return failed ? kExitBadInput : 0;
}

} // namespace

// Captures are tried first, then all options are read, then the combinations are checked, and only
// then is a batch or a single import started. No MIDI or score input is opened while options are
// still being parsed.
int main(int argc, char** argv)
{
    if (asked_for_version(argc, argv, "lyrovane-import"))
        return 0;
    // This needs a pass of its own over argv, because the capture path is chosen before the
    // options are parsed below.
    bool to_dir = false;
    for (int i = 1; i < argc; ++i)
        to_dir = to_dir || std::strcmp(argv[i], "--out-dir") == 0;
    // A register capture (VGM, DRO, IMF), told by its content, has a path of
    // its own; many files at once are MIDI files and scores.
    if (!to_dir)
        if (const int rc = capture::import_capture_main(argc, argv); rc >= 0)
            return rc;
    std::vector<std::string> ins;
    std::string out, out_dir;
    ImportOptions o;
    bool report = false;
    // Zero means that -j was not given; the option itself cannot yield it, as its range starts at
    // 1.
    unsigned jobs = 0;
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
        // An option with a value must be listed here and also get a branch below. One that is only
        // listed here would fall into the last else and be read as --map.
        if (a == "-o" || a == "--tracks" || a == "--transpose" || a == "--quantize" || a == "--start" || a == "--length"
            || a == "--drums" || a == "--map" || a == "--keep" || a == "--out-dir" || a == "-j") {
            if (i + 1 >= argc)
                return usage_error(a + " needs a value");
            // The next argument is taken whatever it looks like, which is what lets "--transpose
            // -12" through.
            const char* v = argv[++i];
            long n = 0;
            if (a == "-o") {
                out = v;
            } else if (a == "--out-dir") {
                out_dir = v;
                // Refused here because an empty out_dir later means that no batch was asked for.
                if (out_dir.empty())
                    return usage_error("--out-dir needs a directory");
            } else if (a == "-j") {
                if (!parse_long(v, 1, 256, n))
                    return usage_error("-j takes 1..256, not '" + std::string(v) + "'");
                jobs = unsigned(n);
            } else if (a == "--keep") {
                const std::string list = v;
                // "t2,Bass" gives "t2" with the comma at 2, then goes on from 3 and takes "Bass"
                // to the end. An empty item, as in "1,,2" or after a trailing comma, is an error.
                // Items of a repeated --keep add to the list.
                for (size_t from = 0;;) {
                    const size_t comma = list.find(',', from);
                    const std::string item = list.substr(from, comma == std::string::npos ? comma : comma - from);
                    if (item.empty())
                        return usage_error("--keep takes a comma-separated list, not '" + list + "'");
                    o.keep.push_back(item);
                    if (comma == std::string::npos)
                        break;
                    from = comma + 1;
                }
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
                // For "25=3", the text before the sign is copied to get a terminated "25", the
                // rest "3" is parsed in place, and map[25] becomes 3. Without a sign, the test
                // stops before eq is used.
                const char* eq = std::strchr(v, '=');
                long p = 0, inst = 0;
                if (!eq || !parse_long(std::string(v, eq).c_str(), 0, 127, p) || !parse_long(eq + 1, 0, 15, inst))
                    return usage_error("--map takes PROGRAM=INSTRUMENT (0..127=0..15), not '" + std::string(v) + "'");
                // The range check above keeps the index within 0..127. A later --map for the same
                // program replaces the earlier one.
                o.map[p] = int(inst);
            }
        } else if (a.size() > 1 && a[0] == '-') {
            return usage_error("unknown option '" + a + "'");
        } else {
            ins.push_back(a);
        }
    }
    if (ins.empty())
        return usage_error("no MIDI file given");
    const bool batch = !out_dir.empty();
    if (batch && !out.empty())
        return usage_error("-o names one output and --out-dir a directory for them: give one of the two");
    if (!batch && ins.size() > 1)
        return usage_error("more than one input file given ('" + ins[1] + "')");
    if (batch) {
        // hardware_concurrency may return 0 when it cannot tell, and a batch needs at least one
        // job.
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        return import_batch(ins, out_dir, jobs ? jobs : cores, o, report);
    }
    const std::string& in = ins[0];
    if (out.empty())
        return usage_error("no output file given (-o OUT.syp)");
    // Compares spelling only: "a.mid" and "./a.mid" pass here and go on to the check below.
    if (in == out)
        return usage_error("the input and the output must be different files");
    if (const int rc = cli::check_distinct_files("lyrovane-import", {{"the MIDI file", in, true}, {"-o", out}}))
        return rc;
    Imported im;
    std::string error;
    // The output is not touched until the whole song has been converted in memory.
    if (!import_file(in, out, o, im, error)) {
        std::fprintf(stderr, "lyrovane-import: %s\n", error.c_str());
        return kExitBadInput;
    }
    if (!write_output(out, im.file.data(), im.file.size(), error)) {
        std::fprintf(stderr, "lyrovane-import: %s\n", error.c_str());
        return kExitBadInput;
    }
    // Told only after the write succeeded, so the summary never speaks of a file that was not
    // written.
    for (const std::string& line : result_lines(in, out, im.r, report, false))
        std::fprintf(stderr, "lyrovane-import: %s\n", line.c_str());
    return 0;
}
