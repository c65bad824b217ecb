// One render: a song through the engine, driver and emulated card into
// its sound file and whatever else was asked, all committed together.
#include "tools/render/single_render.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "base/mul_div.h"
#include "base/shown_name.h"
#include "engine/offline_ports.h"
#include "engine/sequencer.h"
#include "engine/song_body.h"
#include "files/atomic_file.h"
#include "files/dos_names.h"
#include "host/card/card_config.h"
#include "host/card/level_stage.h"
#include "music/midi_write.h"
#include "sound/fm/bank_files.h"
#include "sound/machine/music_machine.h"
#include "tools/common/cli.h"
#include "tools/common/distinct_files.h"
#include "tools/common/outputs_together.h"
#include "tools/render/audio/audio_writer.h"
#include "tools/render/loudness/loudness.h"
#include "tools/render/progress.h"
#include "tools/render/song_load.h"
#include "tools/render/writers/dro_writer.h"
#include "tools/render/writers/imf_writer.h"
#include "tools/render/writers/tick_grid_sink.h"
#include "tools/render/writers/vgm_writer.h"

namespace lyrovane::render {

namespace {

using cli::kExitBadInput;
using cli::kExitUsage;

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

// The song run through the sequencer alone (no card, no sound): whether it
// plays any note within the cap and the tick on which it ends (0: it does
// not), for the warning and the progress line's expected length.
struct SongScan {
    uint64_t notes = 0;
    uint64_t end_tick = 0;
};

uint64_t tick_sample(uint64_t k, uint32_t rate)
{
    return mul_div_ceil(k, uint64_t(MachineClock::kTickDivisor) * rate, MachineClock::kPitHz);
}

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

// The tick on which the song ends when nothing stops it, the sequencer
// alone; 0 when it plays on past kLongest (it does not end by itself).
uint64_t song_end_tick(const SongBody& body, const Options& o)
{
    // Longer than any body can last: 60000 bytes of one-note chords of 255
    // ticks is about 78 hours.
    constexpr uint64_t kLongest = uint64_t(100) * 3600 * MachineClock::kPitHz / MachineClock::kTickDivisor;
    CountingDriver driver;
    HandTicks ticks;
    PlayerSequencer seq(driver, ticks, nullptr);
    seq.seq_init(0x220);
    seq.seq_start(body, int16_t(o.volume), o.repeat ? 1 : 0);
    for (uint64_t k = 1; k <= kLongest; ++k) {
        ticks.handler.fn(ticks.handler.ctx);
        if (seq.seq_ended)
            return k;
    }
    return 0;
}

std::string clock_text(double seconds, bool tenths)
{
    char buf[40];
    if (tenths) {
        const long t = std::lround(seconds * 10);
        std::snprintf(buf, sizeof buf, "%ld:%02ld.%ld", t / 600, t / 10 % 60, t % 10);
        return buf;
    }
    const long s = std::lround(seconds);
    if (s >= 3600)
        std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(buf, sizeof buf, "%ld:%02ld", s / 60, s % 60);
    return buf;
}

// When --seconds stopped the song before its end, one line saying where,
// of how long a song: "stopped at 10:00 of 27:51".
void tell_cut(const SongBody& body, const Options& o, const SongScan& scan)
{
    if (scan.end_tick && !o.repeat)
        return; // it ended within the render
    const std::string name = shown_name(o.song);
    if (o.repeat) {
        std::fprintf(stderr, "lyrovane-render: %s: stopped at %s; with --repeat it plays without end\n", name.c_str(),
                     clock_text(o.seconds, false).c_str());
        return;
    }
    const uint64_t end = song_end_tick(body, o);
    if (!end) {
        std::fprintf(stderr, "lyrovane-render: %s: stopped at %s; the song does not end by itself\n", name.c_str(),
                     clock_text(o.seconds, false).c_str());
        return;
    }
    const double length = double(MachineClock::tick_time_ns(end)) / 1e9;
    const bool tenths = clock_text(o.seconds, false) == clock_text(length, false);
    std::fprintf(stderr, "lyrovane-render: %s: stopped at %s of %s\n", name.c_str(),
                 clock_text(o.seconds, tenths).c_str(), clock_text(length, tenths).c_str());
}

// The GD3 tag: the track named after the song file, the program as its
// maker, the song file's own date (so the same song gives the same file).
VgmWriter::Tag vgm_tag(const std::string& song, const std::string& path)
{
    VgmWriter::Tag tag;
    std::string name = song.substr(song.find_last_of('/') + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    tag.title = name;
    tag.system = "Sound Blaster (YM3812)";
    tag.creator = "lyrovane-render " LYROVANE_VERSION;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        struct tm day {};
        const time_t t = st.st_mtime;
        if (::gmtime_r(&t, &day)) {
            char date[40];
            std::snprintf(date, sizeof date, "%04d/%02d/%02d", day.tm_year + 1900, day.tm_mon + 1, day.tm_mday);
            tag.date = date;
        }
    }
    return tag;
}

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

int render_song(const Options& o, const LoadedBank& bank)
{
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

    SongBody body;
    if (const int rc = load_song(o.song, body))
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
            if (AtomicFile* failed = cli::commit_together(outputs, why))
                return cannot_write(failed->path(), why.c_str());
            if (o.tell_cut || (::isatty(STDERR_FILENO) && !o.quiet))
                tell_cut(body, o, scan_song(body, o, uint64_t(std::llround(o.seconds * double(o.rate)))));
            return 0;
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
    if (o.tell_cut || (::isatty(STDERR_FILENO) && !o.quiet))
        tell_cut(body, o, scan);
    return 0;
}

} // namespace lyrovane::render
