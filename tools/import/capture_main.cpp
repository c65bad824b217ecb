/*
 * Turns one captured-music file into a song file, a set of SBI instrument files and a bank that
 * lists them. The command line is gone through twice: a lenient pass finds the input so that its
 * first bytes can tell the format, then a strict pass checks the options against that format. The
 * capture is next read into notes, converted in memory and written out, so a bad option or an
 * unreadable capture ends the run before any output is made.
 */
#include "tools/import/capture_main.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/song_body.h"
#include "files/atomic_file.h"
#include "files/checked_file.h"
#include "music/capture/capture_import.h"
#include "music/capture/capture_read.h"
#include "tools/common/cli.h"

namespace lyrovane::capture {

namespace {

const char kProgram[] = "lyrovane-import";
// Enough for an IMF type 1 file's whole first block of records.
constexpr size_t kSniffBytes = 65536 + 2;

// Both passes over the arguments rely on this list, so that in "-o a.syp b.imf" the first one
// steps over a.syp and finds b.imf. Options that are refused later belong here too, or their
// values would be taken for the input.
bool takes_value(const std::string& a)
{
    return a == "-o" || a == "--tracks" || a == "--transpose" || a == "--quantize" || a == "--start" || a == "--length"
        || a == "--drums" || a == "--map" || a == "--imf-rate" || a == "--keep" || a == "-j";
}

int usage_error(const std::string& msg)
{
    return cli::usage_error(kProgram, msg);
}

using cli::parse_seconds;

// Keeps the slash, so a file name can be appended as it is: "out/a.syp" gives "out/", and a plain
// "a.syp" gives an empty string, the current directory.
std::string directory_of(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// "out/a.b.syp" gives "a.b", as only the last ending goes. A leading dot is no ending, so ".syp"
// stays whole, and a path that ends in a slash gives "capture".
std::string stem_of(const std::string& path)
{
    const size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    return name.empty() ? std::string("capture") : name;
}

int cannot_read(const std::string& in, const std::string& why)
{
    std::fprintf(stderr, "%s: cannot read %s: %s\n", kProgram, in.c_str(), why.c_str());
    return cli::kExitBadInput;
}

} // namespace

// Returns -1, with nothing printed or written here, when help is asked for or the input is
// missing, unreadable or no capture; otherwise an exit code, 0 once the song is written.
int import_capture_main(int argc, char** argv)
{
    std::string in;
    bool rate_given = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-h" || a == "--help")
            return -1;
        if (takes_value(a)) {
            // Remembered because it changes the answer for an input that is no capture: a usage
            // error instead of -1.
            rate_given = rate_given || a == "--imf-rate";
            // A missing value just ends this loop; the second pass reports it.
            ++i;
        } else if (a.size() > 1 && a[0] == '-') {
            // Unknown options wait for the second pass as well. A lone "-" is one character long
            // and so counts as a file name.
            continue;
        } else if (in.empty()) {
            in = a;
        }
    }
    if (in.empty())
        return -1;
    std::unique_ptr<uint8_t[]> start(new uint8_t[kSniffBytes]);
    size_t got = 0;
    // When set, the count is rounded down to a multiple of four before the sniffing: 65538 bytes
    // become 65536.
    bool more = false;
    if (read_file_start(in, start.get(), kSniffBytes, got, more) != ReadStatus::ok)
        return -1;
    // A short read of a longer file: IMF type 0 looks at whole records only.
    Format format = sniff_capture(start.get(), more ? got & ~size_t(3) : got);
    start.reset();
    if (format == Format::none) {
        if (rate_given)
            return usage_error("--imf-rate is for IMF captures, and " + in + " is none");
        return -1;
    }

    std::string out;
    music::ImportOptions o;
    bool report = false;
    uint32_t imf_rate = kImfRate;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--report") {
            report = true;
        } else if (takes_value(a)) {
            if (i + 1 >= argc)
                return usage_error(a + " needs a value");
            // Taken whatever it looks like, so "-o --report" names a file "--report". When an
            // option is repeated, the later value wins.
            const char* v = argv[++i];
            long n = 0;
            if (a == "-o") {
                out = v;
            } else if (a == "--tracks") {
                if (!cli::parse_long(v, 1, kMaxTracks, n))
                    return usage_error("--tracks takes 1..6, not '" + std::string(v) + "'");
                o.tracks = int(n);
            } else if (a == "--transpose") {
                if (!cli::parse_long(v, -48, 48, n))
                    return usage_error("--transpose takes -48..48, not '" + std::string(v) + "'");
                o.transpose = int(n);
            } else if (a == "--quantize") {
                if (!cli::parse_long(v, 1, 64, n))
                    return usage_error("--quantize takes 1..64 ticks, not '" + std::string(v) + "'");
                o.quantize = uint32_t(n);
            } else if (a == "--start" || a == "--length") {
                // The number goes straight into the chosen field, which a failed parse leaves
                // untouched.
                if (!parse_seconds(v, a == "--start" ? o.start : o.length))
                    return usage_error(a + " takes seconds, not '" + std::string(v) + "'");
            } else if (a == "--imf-rate") {
                if (!cli::parse_long(v, 100, 10000, n))
                    return usage_error("--imf-rate takes 100..10000 Hz, not '" + std::string(v) + "'");
                if (format != Format::imf0 && format != Format::imf1)
                    return usage_error("--imf-rate is for IMF captures, and " + in + " is " + format_name(format));
                imf_rate = uint32_t(n);
            } else if (a == "--keep" || a == "-j") {
                return usage_error(a + " is for MIDI files and scores, not for a capture");
            } else {
                // Just --drums and --map get this far; the other options with a value have their
                // own branches above.
                return usage_error(a + " is for MIDI files; a capture's instruments come with it");
            }
        } else if (a.size() > 1 && a[0] == '-') {
            return usage_error("unknown option '" + a + "'");
        } else if (a != in) {
            return usage_error("more than one input file given ('" + a + "')");
        }
    }
    if (out.empty())
        return usage_error("no output file given (-o OUT.syp)");
    if (in == out)
        return usage_error("the input and the output must be different files");

    // Refused by its size before a byte is read.
    std::vector<uint8_t> data;
    const ReadStatus st = read_whole_file(in, data, kMaxCaptureFile);
    if (st == ReadStatus::too_large)
        return cannot_read(in, "too large (at most " + std::to_string(kMaxCaptureFile) + " bytes are read)");
    if (st != ReadStatus::ok)
        return cannot_read(in, read_status_text(st, errno));
    NoteCollector notes;
    CaptureInfo info;
    std::string error;
    if (!read_capture(data.data(), data.size(), imf_rate, notes, info, error))
        return cannot_read(in, error);
    // Swapping with an empty vector gives the memory back before the conversion, which clear()
    // need not do.
    std::vector<uint8_t>().swap(data);
    CaptureResult r;
    if (!import_capture(info, notes, o, r, error))
        return cannot_read(in, error);

    // The instruments beside the song, then the bank that names them, the
    // song last: a song is only there with its bank.
    const std::string dir = directory_of(out), stem = stem_of(out);
    std::string bank = "# lyrovane.bank: the instruments of " + stem + ", from " + in + "\n";
    for (size_t k = 0; k < r.instruments.size(); ++k) {
        Instrument& ins = r.instruments[k];
        char name[64];
        std::snprintf(name, sizeof name, "%s-%02zu.sbi", stem.c_str(), k + 1);
        // Stored without the directory, since the bank line below uses the same name.
        ins.file = name;
        char label[32];
        std::snprintf(label, sizeof label, "%s %zu", stem.substr(0, 20).c_str(), k + 1);
        const auto sbi = sbi_bytes(ins.regs, label);
        if (!write_file_atomically(dir + ins.file, sbi.data(), sbi.size(), &error)) {
            std::fprintf(stderr, "%s: cannot write %s: %s\n", kProgram, (dir + ins.file).c_str(), error.c_str());
            return cli::kExitBadInput;
        }
        // Bank numbers start at 0 and file names at 01, so "0  song-01.sbi" is the first line.
        // Instruments past the sixteenth get a file but no line.
        if (k < 16)
            bank +=
                std::to_string(k) + (k < 10 ? "  " : " ") + ins.file + "  # " + std::to_string(ins.notes) + " notes\n";
    }
    const std::string bank_path = dir + "lyrovane.bank";
    if (!write_file_atomically(bank_path, bank.data(), bank.size(), &error)) {
        std::fprintf(stderr, "%s: cannot write %s: %s\n", kProgram, bank_path.c_str(), error.c_str());
        return cli::kExitBadInput;
    }
    std::vector<uint8_t> file;
    // The length test keeps the subtraction from wrapping on a short name. The ending matches in
    // either case, so "A.MUS" is bare too: the body without a header.
    const bool bare = out.size() >= 4 && strcasecmp(out.c_str() + out.size() - 4, ".mus") == 0;
    if (!bare) {
        // Header bytes after the magic stay zero.
        file.assign(kSongHeaderSize, 0);
        std::memcpy(file.data(), kSongMagic, sizeof kSongMagic);
    }
    file.insert(file.end(), r.song.body.begin(), r.song.body.end());
    if (!write_file_atomically(out, file.data(), file.size(), &error)) {
        std::fprintf(stderr, "%s: cannot write %s: %s\n", kProgram, out.c_str(), error.c_str());
        return cli::kExitBadInput;
    }
    if (report) {
        for (const std::string& line : r.report)
            std::fprintf(stderr, "%s: %s\n", kProgram, line.c_str());
        std::fprintf(stderr, "%s: instruments: %zu SBI files and %s\n", kProgram, r.instruments.size(),
                     bank_path.c_str());
    } else if (!r.song.cut.empty()) {
        std::fprintf(stderr, "%s: %s: %s\n", kProgram, in.c_str(), r.song.cut.c_str());
    }
    std::fprintf(stderr, "%s: %s: %s\n", kProgram, out.c_str(), r.song.summary.c_str());
    return 0;
}

} // namespace lyrovane::capture
