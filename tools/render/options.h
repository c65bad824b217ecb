// lyrovane-render's command line: what one render, or a batch of them, is
// asked to make.
#pragma once
#include <string>
#include <vector>

#include "host/card/opl_core.h"
#include "tools/render/audio/audio_writer.h"
#include "tools/render/writers/imf_writer.h"

namespace lyrovane::render {

struct Options {
    std::string song, out, vgm, dro, imf, trace, midi, bank, dump_bank;
    long imf_rate = ImfWriter::kRate;
    bool bank_given = false;
    double seconds = 600;
    bool seconds_given = false;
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
    // Say on the terminal when --seconds stops the song before its end.
    bool tell_cut = false;

    // A batch (--out-dir): every song, each output named after its song in
    // out_dir; the register files, MIDI and trace asked for by switches.
    bool batch = false;
    std::vector<std::string> songs;
    std::string out_dir;
    long jobs = 0; // 0: one a core
    bool want_vgm = false, want_dro = false, want_imf = false, want_trace = false, want_midi = false;
};

extern const char kUsage[];

// 0 when the command line is whole, else the exit code after the message.
// --help is answered here (the program ends).
int parse_args(int argc, char** argv, Options& o);

// "lyrovane-render: MESSAGE" with the hint to --help; the usage exit code.
int usage_error(const char* fmt, const char* arg);

} // namespace lyrovane::render
