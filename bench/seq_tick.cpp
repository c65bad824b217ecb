// Cost of one sequencer tick: six tracks, each a stream of four-note chords of
// one or two ticks, so nearly every tick releases and starts chords (the FM
// driver steals voices, loads instruments and writes the card's registers).
// The tick runs as the machine clock fires it without audio: the card's time
// moves to the tick, seq_tick runs, its writes reach the emulator core.
// Reported: the median over repetitions of the time per tick, and the OPL
// register writes per tick.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/bench_util.h"
#include "engine/sequencer.h"
#include "sound/live/music_system.h"

using namespace lyrovane;

namespace {

// A body of six tracks of four-note chords, durations alternating 1 and 2.
std::vector<uint8_t> chord_song()
{
    constexpr int kChords = 1500; // 6 bytes each, six tracks: under 60000 bytes
    const uint8_t channels[kMaxTracks] = {11, 4, 3, 7, 13, 12};
    std::vector<uint8_t> body(kMaxTracks * kTrackEntrySize, 0);
    std::vector<uint8_t> streams;
    for (int t = 0; t < kMaxTracks; ++t) {
        const uint16_t offset = uint16_t(body.size() + streams.size());
        uint8_t* e = &body[size_t(t) * kTrackEntrySize];
        e[0] = uint8_t(offset);
        e[1] = uint8_t(offset >> 8);
        e[2] = channels[t];
        e[4] = 240;
        for (int c = 0; c < kChords; ++c) {
            const uint8_t root = uint8_t(36 + 6 * t + (c * 5 + t) % 12);
            streams.insert(streams.end(), {root, uint8_t(root + 4), uint8_t(root + 7), uint8_t(root + 12)});
            streams.push_back(CHORD_END);
            streams.push_back(uint8_t(1 + (c + t) % 2));
        }
        streams.push_back(STREAM_END);
    }
    body.insert(body.end(), streams.begin(), streams.end());
    return body;
}

class WriteCounter : public OplWriteSink {
public:
    void opl_write(uint64_t, uint8_t, uint8_t) override { ++count; }
    uint64_t count = 0;
};

const OplCoreKind kKinds[] = {OplCoreKind::nuked, OplCoreKind::woody, OplCoreKind::satoh, OplCoreKind::ken};

void BM_SeqTick(benchmark::State& state)
{
    static const std::vector<uint8_t> body = chord_song();
    const OplCoreKind kind = kKinds[state.range(0)];
    MusicSystemOptions mo;
    mo.core = kind;
    MusicSystem sys(mo);
    WriteCounter writes;
    sys.set_extra_sink(&writes);
    PlayerSequencer seq(sys.driver(), sys, nullptr);
    seq.seq_init(mo.card.port);
    seq.seq_start({body.data(), uint32_t(body.size())}, 255, 1); // repeats
    for (int i = 0; i < 20; ++i)
        sys.clock().silent_tick(); // past the first chords' instrument loads
    const uint64_t before = writes.count;
    for (auto _ : state)
        sys.clock().silent_tick();
    state.counters["writes_per_tick"] =
        benchmark::Counter(double(writes.count - before), benchmark::Counter::kAvgIterations);
    state.SetLabel(opl_core_name(kind));
}

BENCHMARK(BM_SeqTick)->DenseRange(0, 3)->Repetitions(15)->ReportAggregatesOnly(true)->Unit(benchmark::kNanosecond);

} // namespace

BENCHMARK_MAIN();
