// CPU share of live playback: the music system plays a song through SDL audio
// (SDL_AUDIODRIVER=dummy unless set: real-time pacing, no sound card needed)
// while the main thread sleeps; the process CPU time over the audio seconds
// that the clock produced is compared with the bare core's CPU time for the
// same audio seconds of the same register stream, run flat out and paced in
// device periods as live play runs it.
//
//   bench_live_cpu [--song FILE.syp] [--seconds S] [--core NAME] [--period FRAMES]
//
// Defaults: the demo song (repeating), 10 seconds, nuked. With
// SDL_AUDIODRIVER=disk SDL_DISKAUDIODELAY=0 the device asks as fast as it can,
// which gives the live path's throughput instead.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_util.h"
#include "engine/sequencer.h"
#include "host/bare_core.h"
#include "sound/music_system.h"

using namespace lyrovane;

namespace {

double process_cpu_s()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

double wall_s()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

} // namespace

int main(int argc, char** argv)
{
    std::string song = LYROVANE_SOURCE_DIR "/assets/demo.syp";
    double seconds = 10;
    OplCoreKind kind = OplCoreKind::nuked;
    uint64_t period = 1024;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--song"))
            song = argv[i + 1];
        else if (!std::strcmp(argv[i], "--seconds"))
            seconds = std::atof(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--period") && std::atoi(argv[i + 1]) > 0)
            period = uint64_t(std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--core") && parse_opl_core(argv[i + 1], kind))
            continue;
        else
            return std::fprintf(stderr, "usage: bench_live_cpu [--song FILE] [--seconds S] [--core NAME] [--period FRAMES]\n"), 2;
    }
    if (!(seconds > 0))
        return 2;
    setenv("SDL_AUDIODRIVER", "dummy", 0);

    std::vector<uint8_t> storage;
    SongBody body;
    if (!bench::load_song_file(song, storage, body))
        return 1;

    MusicSystemOptions mo;
    mo.core = kind;
    const uint32_t rate = mo.rate;

    // Live play.
    double live_cpu = 0, live_wall = 0;
    uint64_t live_samples = 0;
    AudioOutput::Mode mode;
    {
        MusicSystem sys(mo);
        PlayerSequencer seq(sys.driver(), sys, nullptr);
        seq.seq_init(mo.card.port);
        seq.seq_start(body, 255, 1);
        mode = sys.start_live(false);
        sys.lock_tick();
        const uint64_t p0 = sys.renderer().position();
        const double c0 = process_cpu_s(), w0 = wall_s();
        sys.unlock_tick();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        sys.lock_tick();
        const uint64_t p1 = sys.renderer().position();
        live_cpu = process_cpu_s() - c0;
        live_wall = wall_s() - w0;
        sys.unlock_tick();
        sys.stop_live();
        live_samples = p1 - p0;
    }
    if (mode != AudioOutput::Mode::audio) {
        std::printf("bench_live_cpu: no audio device opened (SDL_AUDIODRIVER=%s): skipped\n",
                    std::getenv("SDL_AUDIODRIVER"));
        return 0;
    }
    const double audio_s = double(live_samples) / rate;

    // The same audio seconds offline: our render, then the bare core on its writes.
    bench::WriteRecorder rec(rate);
    double offline_cpu;
    {
        MusicSystem sys(mo);
        sys.set_extra_sink(&rec);
        PlayerSequencer seq(sys.driver(), sys, nullptr);
        seq.seq_init(mo.card.port);
        seq.seq_start(body, 255, 1);
        static int16_t chunk[1024];
        const double c0 = process_cpu_s();
        for (uint64_t done = 0; done < live_samples;) {
            const size_t n = size_t(std::min<uint64_t>(1024, live_samples - done));
            sys.render(chunk, n);
            done += n;
        }
        offline_cpu = process_cpu_s() - c0;
    }
    const double b0 = process_cpu_s();
    const uint64_t sum = run_bare_core(kind, rate, rec.writes.data(), rec.writes.size(), live_samples);
    const double bare_cpu = process_cpu_s() - b0;

    // The bare core paced as the device asks: one period of frames (--period,
    // default 1024 as the audio output asks for), then sleep until the next
    // is due. Caches and predictors go cold between periods as they do in
    // live play, which costs the fast cores the most.
    double paced_cpu;
    {
        BareCore core(kind, rate, rec.writes.data(), rec.writes.size());
        const auto start = std::chrono::steady_clock::now();
        const double c0 = process_cpu_s();
        for (uint64_t k = 1; core.position() < live_samples; ++k) {
            core.render_to(std::min(live_samples, k * period));
            std::this_thread::sleep_until(start + std::chrono::nanoseconds(k * period * 1000000000 / rate));
        }
        paced_cpu = process_cpu_s() - c0;
    }

    std::printf("live playback, %s core, SDL_AUDIODRIVER=%s, %.2f audio s in %.2f wall s (checksum %llx)\n",
                opl_core_name(kind), std::getenv("SDL_AUDIODRIVER"), audio_s, live_wall,
                static_cast<unsigned long long>(sum & 0xFFFF));
    std::printf("%-28s %12s %14s %10s\n", "form", "CPU s", "CPU per audio", "vs bare");
    std::printf("%-28s %12.3f %13.2f%% %9.3fx\n", "live (clock, tick, core)", live_cpu, 100 * live_cpu / audio_s,
                live_cpu / bare_cpu);
    std::printf("%-28s %12.3f %13.2f%% %9.3fx\n", "offline render, same audio", offline_cpu,
                100 * offline_cpu / audio_s, offline_cpu / bare_cpu);
    std::printf("%-28s %12.3f %13.2f%% %9.3fx\n", "bare core, same writes", bare_cpu, 100 * bare_cpu / audio_s, 1.0);
    std::printf("%-28s %12.3f %13.2f%% %9.3fx\n", "bare core, paced as live", paced_cpu,
                100 * paced_cpu / audio_s, paced_cpu / bare_cpu);
    std::printf("live over the paced bare core: %.3fx\n", live_cpu / paced_cpu);
    return 0;
}
