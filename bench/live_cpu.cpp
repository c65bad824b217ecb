// CPU share of live playback: the music system plays a song through SDL audio
// (SDL_AUDIODRIVER=dummy unless set: real-time pacing, no sound card needed)
// while the main thread sleeps; the process CPU time over the audio seconds
// that the clock produced is compared with the bare core's CPU time for the
// same audio seconds of the same register stream, run flat out and paced in
// device periods as live play runs it.
//
//   bench_live_cpu [--song FILE.syp] [--seconds S] [--core NAME] [--period FRAMES] [--rounds N]
//
// Defaults: the demo song (repeating), 10 seconds, nuked, one round; with
// more rounds the ratios are also given as medians over the rounds. With
// SDL_AUDIODRIVER=disk SDL_DISKAUDIODELAY=0 the device asks as fast as it can,
// which gives the live path's throughput instead.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_util.h"
#include "engine/sequencer.h"
#include "bench/floor/bare_core.h"
#include "sound/live/music_system.h"

using namespace lyrovane;

namespace {

double process_cpu_s()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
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
    uint64_t period = 2048; // the audio output's device period
    int rounds = 1;
    uint64_t checksum = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--song"))
            song = argv[i + 1];
        else if (!std::strcmp(argv[i], "--seconds"))
            seconds = std::atof(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--rounds") && std::atoi(argv[i + 1]) > 0)
            rounds = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--period") && std::atoi(argv[i + 1]) > 0)
            period = uint64_t(std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--core") && parse_opl_core(argv[i + 1], kind))
            continue;
        else
            return std::fprintf(stderr,
                                "usage: bench_live_cpu [--song FILE] [--seconds S] [--core NAME] [--period FRAMES]\n"
                                "                      [--rounds N]\n"),
                   2;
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

    // One round: live play, then the same audio seconds offline (our render,
    // the bare core flat out on its writes, the bare core paced).
    struct Round {
        double audio_s, wall_s, live, offline, bare, paced;
    };
    auto round = [&](Round& r) -> bool {
        uint64_t live_samples = 0;
        {
            MusicSystem sys(mo);
            PlayerSequencer seq(sys.driver(), sys, nullptr);
            seq.seq_init(mo.card.port);
            seq.seq_start(body, 255, 1);
            if (sys.start_live(false) != AudioOutput::Mode::audio)
                return false;
            // Let the device thread settle (first callbacks, lazy symbol binding).
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            sys.lock_tick();
            const uint64_t p0 = sys.renderer().position();
            const double c0 = process_cpu_s(), w0 = wall_s();
            sys.unlock_tick();
            std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
            sys.lock_tick();
            const uint64_t p1 = sys.renderer().position();
            r.live = process_cpu_s() - c0;
            r.wall_s = wall_s() - w0;
            sys.unlock_tick();
            sys.stop_live();
            live_samples = p1 - p0;
        }
        r.audio_s = double(live_samples) / rate;

        bench::WriteRecorder rec(rate);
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
            r.offline = process_cpu_s() - c0;
        }
        const double b0 = process_cpu_s();
        checksum ^= run_bare_core(kind, rate, rec.writes.data(), rec.writes.size(), live_samples);
        r.bare = process_cpu_s() - b0;

        // The bare core paced as the device asks: one period of frames
        // (--period, default 2048 as the audio output asks for), then sleep
        // until the next is due. Caches and predictors go cold between
        // periods as they do in live play, which costs the fast cores the most.
        BareCore core(kind, rate, rec.writes.data(), rec.writes.size());
        const auto start = std::chrono::steady_clock::now();
        const double c0 = process_cpu_s();
        for (uint64_t k = 1; core.position() < live_samples; ++k) {
            core.render_to(std::min(live_samples, k * period));
            std::this_thread::sleep_until(start + std::chrono::nanoseconds(k * period * 1000000000 / rate));
        }
        r.paced = process_cpu_s() - c0;
        checksum ^= core.checksum();
        return true;
    };

    std::printf("live playback, %s core, SDL_AUDIODRIVER=%s, %d round(s) of %.1f s\n", opl_core_name(kind),
                std::getenv("SDL_AUDIODRIVER"), rounds, seconds);
    std::printf("%5s %8s %8s | %-6s %8s %8s %8s | %9s %10s %10s\n", "round", "audio s", "wall s", "CPU %:", "live",
                "offline", "bare", "live/bare", "paced/bare", "live/paced");
    std::vector<double> live_bare, paced_bare, live_paced, live_share;
    for (int i = 0; i < rounds; ++i) {
        Round r{};
        if (!round(r)) {
            std::printf("bench_live_cpu: no audio device opened (SDL_AUDIODRIVER=%s): skipped\n",
                        std::getenv("SDL_AUDIODRIVER"));
            return 0;
        }
        live_bare.push_back(r.live / r.bare);
        paced_bare.push_back(r.paced / r.bare);
        live_paced.push_back(r.live / r.paced);
        live_share.push_back(100 * r.live / r.audio_s);
        std::printf("%5d %8.2f %8.2f | %-6s %7.2f%% %7.2f%% %7.2f%% | %8.3fx %9.3fx %9.3fx\n", i + 1, r.audio_s,
                    r.wall_s, "", 100 * r.live / r.audio_s, 100 * r.offline / r.audio_s, 100 * r.bare / r.audio_s,
                    r.live / r.bare, r.paced / r.bare, r.live / r.paced);
    }
    std::printf("median: live CPU %.2f%% of one core; live/bare %.3fx, paced bare/bare %.3fx, live/paced bare %.3fx "
                "(checksum %04llx)\n",
                median(live_share), median(live_bare), median(paced_bare), median(live_paced),
                static_cast<unsigned long long>(checksum & 0xFFFF));
    return 0;
}
