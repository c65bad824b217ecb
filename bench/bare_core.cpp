// The bare emulator core against our renderer, on the same register stream.
//
//   bench_bare_core [benchmark flags]
//       In-process: for each core, our music system rendering the demo song
//       into memory, and the bare core fed that render's writes. The
//       audio_s counter is audio seconds per CPU second (times real time).
//   bench_bare_core --vgm FILE --core NAME [--rate HZ]
//       One bare render of a VGM register stream (our --vgm export), for
//       timing as a whole process; prints the sample count and a checksum.
#include <benchmark/benchmark.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "engine/sequencer.h"
#include "bench/floor/bare_core.h"
#include "sound/live/music_system.h"

using namespace lyrovane;

namespace {

constexpr uint32_t kRate = 49716;
constexpr double kSeconds = 10;

std::vector<uint8_t> g_song_storage;
SongBody g_song;

const OplCoreKind kKinds[] = {OplCoreKind::nuked, OplCoreKind::woody, OplCoreKind::satoh, OplCoreKind::ken};

// Our render of the song into memory; the writes go to `recorder` if given.
uint64_t render_ours(OplCoreKind kind, uint64_t samples, bench::WriteRecorder* recorder)
{
    MusicSystemOptions mo;
    mo.rate = kRate;
    mo.core = kind;
    MusicSystem sys(mo);
    if (recorder)
        sys.set_extra_sink(recorder);
    PlayerSequencer seq(sys.driver(), sys, nullptr);
    seq.seq_init(mo.card.port);
    seq.seq_start(g_song, 255, 1);
    static int16_t chunk[4096];
    uint64_t sum = 0;
    for (uint64_t done = 0; done < samples;) {
        const size_t n = size_t(std::min<uint64_t>(4096, samples - done));
        sys.render(chunk, n);
        sum += uint16_t(chunk[n - 1]);
        done += n;
    }
    return sum;
}

void BM_Ours(benchmark::State& state)
{
    const auto kind = kKinds[state.range(0)];
    const uint64_t samples = uint64_t(kSeconds * kRate);
    for (auto _ : state)
        benchmark::DoNotOptimize(render_ours(kind, samples, nullptr));
    state.counters["audio_s"] = benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
    state.SetLabel(opl_core_name(kind));
}

void BM_BareCore(benchmark::State& state)
{
    const auto kind = kKinds[state.range(0)];
    const uint64_t samples = uint64_t(kSeconds * kRate);
    bench::WriteRecorder rec(kRate);
    render_ours(kind, samples, &rec);
    for (auto _ : state)
        benchmark::DoNotOptimize(run_bare_core(kind, kRate, rec.writes.data(), rec.writes.size(), samples));
    state.counters["audio_s"] = benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
    state.SetLabel(opl_core_name(kind));
}

void cores(benchmark::internal::Benchmark* b)
{
    for (int i = 0; i < 4; ++i)
        b->Arg(i);
    b->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Repetitions(3)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_Ours)->Apply(cores);
BENCHMARK(BM_BareCore)->Apply(cores);

int run_vgm(int argc, char** argv)
{
    std::string vgm, core = "nuked";
    long rate = kRate;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--vgm"))
            vgm = argv[i + 1];
        else if (!std::strcmp(argv[i], "--core"))
            core = argv[i + 1];
        else if (!std::strcmp(argv[i], "--rate"))
            rate = std::strtol(argv[i + 1], nullptr, 10);
        else
            return std::fprintf(stderr, "bench_bare_core: unknown option %s\n", argv[i]), 2;
    }
    OplCoreKind kind;
    if (!parse_opl_core(core.c_str(), kind) || rate < 8000 || rate > 192000)
        return std::fprintf(stderr, "bench_bare_core: bad --core or --rate\n"), 2;
    bench::VgmStream s;
    if (!bench::read_vgm(vgm, s))
        return std::fprintf(stderr, "bench_bare_core: %s: not a readable VGM stream\n", vgm.c_str()), 1;
    const std::vector<BareWrite> writes = s.at_rate(uint32_t(rate));
    const uint64_t total = s.total_at_rate(uint32_t(rate));
    const uint64_t sum = run_bare_core(kind, uint32_t(rate), writes.data(), writes.size(), total);
    std::printf("bare %s: %zu writes, %" PRIu64 " samples at %ld Hz, checksum %016" PRIx64 "\n", core.c_str(),
                writes.size(), total, rate, sum);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (!std::strcmp(argv[i], "--vgm"))
            return run_vgm(argc, argv);
    const char* song = std::getenv("LYROVANE_BENCH_SONG");
    if (!bench::load_song_file(song ? song : LYROVANE_SOURCE_DIR "/assets/demo.syp", g_song_storage, g_song))
        return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
