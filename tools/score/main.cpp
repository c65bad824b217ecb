// lyrovane-score: the composer's scores to MusicXML and MIDI, and MusicXML
// (one part's voice) to a score the composer loads.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

#include "base/version.h"
#include "editor/core/editor.h"
#include "files/checked_file.h"
#include "music/engrave.h"
#include "music/midi_write.h"
#include "music/musicxml.h"
#include "music/song_score.h"
#include "music/staff_join.h"
#include "music/musicxml_write.h"
#include "music/xml_reader.h"
#include "tools/common/cli.h"
#include "tools/common/distinct_files.h"
#include "tools/common/outputs_together.h"
#include "base/shown_name.h"
#include "editor/core/score_layout.h"

using namespace lyrovane;
using namespace lyrovane::music;

namespace {

using cli::kExitBadInput;
using cli::kExitUsage;

// The three forms are the three ways through main(): --from-song is looked at first, then the
// ending of the input's name decides between the other two.
const char kUsage[] = "Usage: lyrovane-score NAME.lvx [--musicxml OUT.musicxml] [--midi OUT.mid]\n"
                      "                      [--mus OUT.mus] [--pdf OUT.pdf] [--flats]\n"
                      "       lyrovane-score IN.musicxml|IN.mxl -o NAME.lvx [--part N] [--voice N]\n"
                      "                      [--written] [--mus OUT.mus]\n"
                      "       lyrovane-score --from-song SONG.syp [--musicxml OUT.musicxml] [--midi OUT.mid]\n"
                      "A composer score (.lvx) to MusicXML 3.1 or MIDI, or one voice of a MusicXML\n"
                      "part (plain or compressed) to a composer score.\n"
                      "\n"
                      "  --musicxml FILE  the score as MusicXML: a grand staff, key, time signature,\n"
                      "                   ties and repeat bar lines\n"
                      "  --midi FILE      the compiled track (repeats written out) as a MIDI file\n"
                      "  --mus FILE       the compiled track as the composer saves it\n"
                      "  --pdf FILE       the score engraved by LilyPond (musicxml2ly, then lilypond)\n"
                      "  --flats          black keys outside the key as flats (the composer's F mode;\n"
                      "                   default sharps)\n"
                      "  --from-song SONG a song's streams as the parts of one score (--musicxml, in\n"
                      "                   4/4 bars) and as lyrovane-render --midi writes it (--midi)\n"
                      "  -o NAME.lvx      the score read from MusicXML\n"
                      "  --part N         the part to read, from 1 (default 1)\n"
                      "  --voice N        the voice to read (default: the part's first, its top line)\n"
                      "  --written        a transposing part at its written pitch and key (default:\n"
                      "                   at concert pitch, as it sounds)\n"
                      "  -h, --help       show this help\n"
                      "  --version        show the version\n";

int usage_error(const std::string& msg)
{
    return cli::usage_error("lyrovane-score", msg);
}

// The line names files, so it is shown as a name is.
int bad_input(const std::string& msg)
{
    std::fprintf(stderr, "lyrovane-score: %s\n", shown_name(msg).c_str());
    return kExitBadInput;
}

// Ignores case, so "A.MXL" ends with ".mxl". The size test comes first, as a tail longer than s
// would put the pointer before the start of the string.
bool ends_with(const std::string& s, const char* tail)
{
    const size_t n = std::strlen(tail);
    return s.size() >= n && ::strcasecmp(s.c_str() + s.size() - n, tail) == 0;
}

// "dir/my.song.lvx" gives "my.song": only the last ending goes. Without a slash find_last_of()
// returns npos, and npos + 1 is 0, so the whole path is the base. A name whose only dot comes
// first, such as ".lvx", is kept whole rather than left empty.
std::string title_of(const std::string& path)
{
    std::string base = path.substr(path.find_last_of('/') + 1);
    const size_t dot = base.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
}

// Takes 1 to 1000 and leaves out alone on failure. errno is cleared first because strtol() sets it
// on overflow but doesn't reset it on success. "12x" fails on the character left at end, and an
// empty string fails because end has not moved from s.
bool parse_index(const char* s, int& out)
{
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(s, &end, 10);
    if (errno || end == s || *end || v < 1 || v > 1000)
        return false;
    out = int(v);
    return true;
}

// compiled_end is the index of the last byte, not a length: 99 there means 100 bytes. The result
// is a copy, so compiling again doesn't change it.
std::vector<uint8_t> compiled_track(Editor& ed)
{
    ed.compile_score();
    return std::vector<uint8_t>(ed.compiled, ed.compiled + size_t(ed.compiled_end) + 1);
}

// The outputs asked for (an empty name is one not asked for), all written
// or none; the exit code.
int write_outputs(const std::vector<cli::OutputBytes>& outputs)
{
    std::vector<cli::OutputBytes> asked;
    for (const cli::OutputBytes& o : outputs)
        if (!o.name.empty())
            asked.push_back(o);
    std::string error;
    // A failed write ends with the same exit code as an input that can't be read.
    return cli::write_together(asked, error) ? 0 : bad_input(error);
}

// The size of a file that was read only in part, for a message.
unsigned long long file_size(const std::string& path)
{
    struct stat st {};
    // 0 stands for a failed stat() too, so the result suits a message but no decision.
    return ::stat(path.c_str(), &st) == 0 ? (unsigned long long)st.st_size : 0;
}

// --from-song: the song's streams as one score, and its MIDI file.
int song_outputs(const std::string& song, const std::string& xml_out, const std::string& midi_out)
{
    // Static keeps a buffer of this size off the stack. body below points into it, so its contents
    // must stay as they are until both outputs are made.
    static uint8_t file[kSongHeaderSize + kMaxSongBuffer];
    size_t got = 0;
    const ReadStatus st = read_whole_file(song, file, sizeof file, got);
    if (st == ReadStatus::too_large)
        return bad_input("cannot read " + song + ": too large for a song (" + std::to_string(got)
                         + " bytes; a song body holds at most " + std::to_string(kMaxSongBuffer) + ")");
    if (st != ReadStatus::ok)
        return bad_input("cannot read " + song + ": " + read_status_text(st));
    // The length has to be checked before the body is formed: with fewer bytes than a header, got
    // - kSongHeaderSize would wrap to a huge size.
    if (!has_song_magic(file, got) || got < kSongHeaderSize)
        return bad_input("cannot read " + song + ": not a song file (" + std::to_string(got)
                         + " bytes; a song starts with \"LVS\" and an 84-byte header)");
    const SongBody body{file + kSongHeaderSize, uint32_t(got - kSongHeaderSize)};
    // Where lyrovane-render's MIDI of it ends, so both hold the same music.
    uint64_t end = 0;
    // One run serves both outputs. It sets end, which goes to the MIDI writer as it is and to
    // song_parts() divided by kMidiPerTick.
    const std::vector<DriverCall> calls = run_song(body, SongRunOptions{}, end);
    std::string xml;
    if (!xml_out.empty()) {
        auto ed = std::make_unique<Editor>();
        // The key table is zeroed after the reset, so it is empty whatever the reset puts there.
        ed->reset_score();
        std::memset(ed->key_table, 0, sizeof ed->key_table); // a song has no key
        ScoreExportOptions o;
        o.title = title_of(song);
        xml = parts_to_musicxml(*ed, song_parts(body, end / kMidiPerTick), o);
    }
    std::vector<uint8_t> midi;
    if (!midi_out.empty())
        midi = midi_from_calls(calls, end, song);
    // An output not asked for has an empty name here and no bytes, and write_outputs() drops it.
    return write_outputs({{xml_out, xml.data(), xml.size()}, {midi_out, midi.data(), midi.size()}});
}

} // namespace

// Reads all the arguments first, then goes one of three ways: a song to song_outputs(), a MusicXML
// file to a composer score, or a composer score to its exports. Options that don't belong to the
// chosen way are refused rather than ignored, and this happens before the input is read. Each way
// builds its results in memory and hands them to write_outputs() in a single call at the end, so
// an error found earlier leaves the output files untouched.
int main(int argc, char** argv)
{
    // The loop below doesn't know --version and would refuse it as an unknown option.
    if (asked_for_version(argc, argv, "lyrovane-score"))
        return 0;
    std::string in, xml_out, midi_out, mus_out, pdf_out, lvx_out, song_in;
    ScoreExportOptions xo;
    ScoreImportOptions io;
    // Needed because the part has a default of 1, so its value can't show whether --part was
    // given. The voice needs no such flag: parse_index() gives 1 or more, and 0 means not given.
    bool part_given = false;
    // Arguments are taken from left to right, so a repeated option keeps its last value, and
    // --help works only if nothing before it was wrong.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-h" || a == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (a == "--flats") {
            xo.flats = true;
        } else if (a == "--written") {
            io.written = true;
        } else if (a == "--musicxml" || a == "--midi" || a == "--mus" || a == "--pdf" || a == "-o" || a == "--part"
                   || a == "--voice" || a == "--from-song") {
            if (i + 1 >= argc)
                return usage_error(a + " needs a value");
            // The next argument is the value whatever it looks like: "--midi --flats" names a file
            // "--flats". An empty value leaves an output as if it had not been asked for.
            const char* v = argv[++i];
            if (a == "--musicxml")
                xml_out = v;
            else if (a == "--midi")
                midi_out = v;
            else if (a == "--mus")
                mus_out = v;
            else if (a == "--pdf")
                pdf_out = v;
            else if (a == "-o")
                lvx_out = v;
            else if (a == "--from-song")
                song_in = v;
            else if (a == "--part") {
                if (!parse_index(v, io.part))
                    return usage_error("--part takes a number from 1, not '" + std::string(v) + "'");
                part_given = true;
            } else if (!parse_index(v, io.voice)) {
                // Only --voice can get here: the outer condition lets eight names in, and the
                // other seven are handled above.
                return usage_error("--voice takes a number from 1, not '" + std::string(v) + "'");
            }
        } else if (a.size() > 1 && a[0] == '-') {
            // A lone "-" is not an option, as the length test leaves it to be taken as the input's
            // name.
            return usage_error("unknown option '" + a + "'");
        } else if (in.empty()) {
            in = a;
        } else {
            return usage_error("more than one input file given ('" + a + "')");
        }
    }
    if (!song_in.empty()) {
        // With --from-song the input is the option's value, so a name standing by itself is a
        // second input.
        if (!in.empty())
            return usage_error("more than one input file given ('" + in + "')");
        if (!mus_out.empty() || !pdf_out.empty() || !lvx_out.empty() || part_given || io.voice || io.written
            || xo.flats)
            return usage_error("--from-song takes --musicxml and --midi only");
        if (xml_out.empty() && midi_out.empty())
            return usage_error("no output given (--musicxml or --midi)");
        if (xml_out == song_in || midi_out == song_in)
            return usage_error("the input and the outputs must be different files");
        // The test above has ruled out that both are empty, so equal names here mean one real file
        // asked for twice.
        if (xml_out == midi_out)
            return usage_error("the outputs must be different files");
        // A result other than 0 is the exit code. The same shape is used for the .lvx and MusicXML
        // ways below.
        if (const int rc = cli::check_distinct_files(
                "lyrovane-score", {{"the song", song_in, true}, {"--musicxml", xml_out}, {"--midi", midi_out}}))
            return rc;
        return song_outputs(song_in, xml_out, midi_out);
    }
    if (in.empty())
        return usage_error("no input file given");
    // The name alone decides, not the content. Whatever has another ending is taken for a composer
    // score and has to pass the layout check further down.
    const bool from_xml = ends_with(in, ".musicxml") || ends_with(in, ".xml") || ends_with(in, ".mxl");
    // in is not empty at this point, so an output not asked for can't match it.
    for (const std::string* out : {&xml_out, &midi_out, &mus_out, &pdf_out, &lvx_out})
        if (*out == in)
            return usage_error("the input and the outputs must be different files");
    // Each comparison first asks that a name is set, since two outputs not asked for are both
    // empty and would count as equal. The -o file is compared only with --mus, the one other
    // output its way accepts.
    if ((!xml_out.empty() && (xml_out == midi_out || xml_out == mus_out)) || (!midi_out.empty() && midi_out == mus_out)
        || (!lvx_out.empty() && lvx_out == mus_out)
        || (!pdf_out.empty() && (pdf_out == xml_out || pdf_out == midi_out || pdf_out == mus_out)))
        return usage_error("the outputs must be different files");
    if (const int rc = cli::check_distinct_files("lyrovane-score",
                                                 {{from_xml ? "the MusicXML file" : "the score", in, true},
                                                  {"--musicxml", xml_out},
                                                  {"--midi", midi_out},
                                                  {"--mus", mus_out},
                                                  {"--pdf", pdf_out},
                                                  {"-o", lvx_out}}))
        return rc;

    // Both ways below share this editor. A composer score is read straight into its file_buffer; a
    // MusicXML input needs it only to compile the --mus track.
    auto ed = std::make_unique<Editor>();
    std::string error;
    if (from_xml) {
        if (lvx_out.empty())
            return usage_error("no output score given (-o NAME.lvx)");
        if (!xml_out.empty() || !midi_out.empty() || !pdf_out.empty() || xo.flats)
            return usage_error("--musicxml, --midi, --pdf and --flats take a .lvx score");
        // The buffer is not zeroed, so only its first got bytes mean anything.
        std::unique_ptr<uint8_t[]> data(new uint8_t[kMaxXmlInput]);
        size_t got = 0;
        const ReadStatus st = read_whole_file(in, data.get(), kMaxXmlInput, got);
        if (st == ReadStatus::too_large)
            return bad_input(in + ": too large (at most " + std::to_string(kMaxXmlInput) + " bytes are read)");
        if (st != ReadStatus::ok)
            return bad_input(in + ": " + read_status_text(st));
        std::string inflated;
        // text looks into data, or into inflated for a compressed file. inflated is declared
        // outside the branch so that it outlives it and is still there for the parser.
        std::string_view text(reinterpret_cast<const char*>(data.get()), got);
        // A zip archive starts with these four bytes. The content decides here, not the name, so a
        // compressed file named .xml is unpacked as well. The length test keeps memcmp() within
        // the bytes read.
        if (got >= 4 && std::memcmp(data.get(), "PK\3\4", 4) == 0) {
            if (!read_mxl(data.get(), got, inflated, error))
                return bad_input(in + ": " + error);
            text = inflated;
        }
        XmlDoc doc;
        if (!doc.parse(text, error))
            return bad_input(in + ": " + error);
        // For a plain file text points into this buffer, so it must not be used from here on.
        data.reset();
        ScoreImportResult r;
        if (!read_score(doc, io, r, error))
            return bad_input(in + ": " + error);
        std::vector<uint8_t> mus;
        if (!mus_out.empty()) {
            // The track is compiled from the bytes that go to the -o file. take_score_file() is
            // given only a length, so they must be in file_buffer before the call; the minimum
            // keeps the copy inside that buffer.
            size_t n = std::min(r.lvx.size(), sizeof ed->file_buffer);
            std::memcpy(ed->file_buffer, r.lvx.data(), n);
            ed->take_score_file(n);
            mus = compiled_track(*ed);
        }
        if (const int rc = write_outputs({{lvx_out, r.lvx.data(), r.lvx.size()}, {mus_out, mus.data(), mus.size()}}))
            return rc;
        // These lines come after the write, so a failed write isn't followed by a summary of a
        // score that was not saved. They go to stderr, leaving stdout unused.
        if (!r.cut.empty())
            std::fprintf(stderr, "lyrovane-score: %s: %s\n", shown_name(in).c_str(), r.cut.c_str());
        std::fprintf(stderr, "lyrovane-score: %s: %s\n", shown_name(lvx_out).c_str(), r.summary.c_str());
        return 0;
    }

    // Comes before the test for a missing output, so a score given with -o alone is told that -o
    // is wrong here, not that no output was named.
    if (!lvx_out.empty() || part_given || io.voice)
        return usage_error("-o, --part and --voice take a MusicXML file");
    if (io.written)
        return usage_error("--written takes a MusicXML file");
    if (xml_out.empty() && midi_out.empty() && mus_out.empty() && pdf_out.empty())
        return usage_error("no output given (--musicxml, --midi, --mus or --pdf)");
    size_t got = 0;
    bool more = false;
    // Reads no more than the buffer holds; more tells whether the file goes on after that, and
    // such a file is refused below.
    const ReadStatus st = read_file_start(in, ed->file_buffer, sizeof ed->file_buffer, got, more);
    if (st != ReadStatus::ok)
        return bad_input(in + ": " + read_status_text(st));
    if (got < kMinScoreFile)
        return bad_input(in + ": too short for a score file (" + std::to_string(got)
                         + " bytes; the key table and "
                           "track table alone are 292)");
    // Only a score is taken: another file (a WAV, a text, zeros) would give
    // an empty export and no word. A file larger than any score is not read
    // further than the buffer.
    if (more)
        return bad_input("cannot read " + in + ": not a score file (" + std::to_string(file_size(in))
                         + " bytes; a score file holds at most " + std::to_string(kMaxScoreFile) + ")");
    const std::string problem = score_layout_problem(ed->file_buffer, got);
    if (!problem.empty())
        return bad_input("cannot read " + in + ": not a score file (" + problem + ")");
    // The editor takes the score only after the size and layout checks. The exports below all work
    // from this one loaded state.
    ed->take_score_file(got);
    std::string xml;
    // Also entered for --pdf alone, because the title set here is copied into the engraving
    // options. The xml text is then dropped by write_outputs(), as its name is empty.
    if (!xml_out.empty() || !pdf_out.empty()) {
        xo.title = title_of(in);
        xml = score_to_musicxml(*ed, xo);
    }
    // Engraved first: a failure leaves every output as it was.
    std::vector<uint8_t> pdf;
    if (!pdf_out.empty()) {
        // A copy of the options, so exact_bars shapes only the text to be engraved. The --musicxml
        // output keeps the bars it was exported with above.
        ScoreExportOptions exact = xo;
        exact.exact_bars = true;
        const EngraveStatus es = engrave_pdf(score_to_musicxml(*ed, exact), pdf, error);
        if (es == EngraveStatus::missing)
            return bad_input("--pdf " + error);
        if (es != EngraveStatus::ok)
            return bad_input("cannot write " + pdf_out + ": " + error);
    }
    std::vector<uint8_t> midi;
    if (!midi_out.empty()) {
        // Compiled here as well as in compiled_track(), so neither output depends on the other
        // being asked for. body points into the editor's compiled bytes, so nothing may compile
        // again until run_song() is done with it.
        ed->compile_score();
        const SongBody body{ed->compiled, uint32_t(ed->compiled_end) + 1};
        SongRunOptions run;
        // In seconds, this is about 115 days.
        run.seconds = 1e7; // a compiled track always ends
        uint64_t end = 0;
        const std::vector<DriverCall> calls = run_song(body, run, end);
        midi = midi_from_calls(calls, end, title_of(in));
    }
    std::vector<uint8_t> mus;
    if (!mus_out.empty())
        mus = compiled_track(*ed);
    // All four results are ready by now, so a failure in engraving or compiling can't leave some
    // files new and others old.
    return write_outputs({{xml_out, xml.data(), xml.size()},
                          {midi_out, midi.data(), midi.size()},
                          {mus_out, mus.data(), mus.size()},
                          {pdf_out, pdf.data(), pdf.size()}});
}
