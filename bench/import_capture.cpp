// lyrovane-import of a register capture, in memory (no file system): a
// five-minute VGM file made here, six voices busy on every tick, each note
// with its instrument written in full before its key-on (as drivers do),
// read and imported to a song and its instruments.
// Reported: the median over repetitions of the time per import.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "music/capture/capture_import.h"
#include "music/capture/capture_read.h"

using namespace lyrovane;
using namespace lyrovane::capture;

namespace {

// Register offset of each channel's modulator; its carrier sits 3 higher.
constexpr uint8_t kModulator[9] = {0x00, 0x01, 0x02, 0x08, 0x09, 0x0A, 0x10, 0x11, 0x12};

// Builds the command stream first, since the header needs its length. The fixed seed gives the
// same file on every run.
std::vector<uint8_t> five_minute_vgm()
{
    std::mt19937 rng(7);
    std::vector<uint8_t> d;
    // Command 0x61 waits a 16-bit little-endian number of samples, so n must stay below 65536.
    auto wait = [&](uint32_t n) { d.insert(d.end(), {0x61, uint8_t(n), uint8_t(n >> 8)}); };
    auto put = [&](uint8_t r, uint8_t v) { d.insert(d.end(), {0x5A, r, v}); };
    // Samples per tick at 44100 Hz, about 2422.21.
    const double per_tick = 44100.0 * 65536.0 / 1193182.0;
    uint64_t now = 0;
    uint8_t patches[24][11];
    for (auto& p : patches)
        for (uint8_t& b : p)
            b = uint8_t(rng());
    bool on[6] = {};
    for (int tick = 1; tick < int(300 * 1193182.0 / 65536.0); ++tick) {
        for (int v = 0; v < 6; ++v) {
            if (rng() % 3)
                continue; // a note holds on
            const uint8_t m = kModulator[v], c = uint8_t(m + 3);
            // 0x11 has the key-on bit 0x20 clear, which releases the old note so that the later
            // write with 0x20 starts a new one.
            if (on[v])
                put(uint8_t(0xB0 + v), 0x11);
            const uint8_t* p = patches[rng() % 24];
            const uint8_t regs[11] = {uint8_t(0x20 + m), uint8_t(0x20 + c), uint8_t(0x40 + m), uint8_t(0x40 + c),
                                      uint8_t(0x60 + m), uint8_t(0x60 + c), uint8_t(0x80 + m), uint8_t(0x80 + c),
                                      uint8_t(0xE0 + m), uint8_t(0xE0 + c), uint8_t(0xC0 + v)};
            // Entries 8 and 9, the waveform selects, keep two bits; entry 10, feedback and
            // connection, keeps four.
            for (int i = 0; i < 11; ++i)
                put(regs[i], i >= 8 && i < 10 ? p[i] & 3 : i == 10 ? p[i] & 0x0F : p[i]);
            put(uint8_t(0xA0 + v), uint8_t(rng()));
            // Key-on bit, block 2 to 5, then the top two bits of the frequency number: block 5
            // with high bits 3 gives 0x37.
            put(uint8_t(0xB0 + v), uint8_t(0x20 | (2 + rng() % 4) << 2 | (rng() & 3)));
            on[v] = true;
        }
        // Rounding the absolute time keeps the fraction from accumulating as drift: ticks 1 to 3
        // fall at 2422, 4844 and 7267, so the third wait is 2423.
        const uint64_t at = uint64_t(tick * per_tick + 0.5);
        wait(uint32_t(at - now));
        now = at;
    }
    d.push_back(0x66);
    std::vector<uint8_t> h(0x80, 0);
    std::memcpy(h.data(), "Vgm ", 4);
    // Offsets in the header count from their own field: the file end from 4, and the data start as
    // 0x34 + 0x4C = 0x80.
    const uint32_t fields[][2] = {{4, uint32_t(0x80 + d.size() - 4)}, {8, 0x151}, {0x34, 0x4C}, {0x50, 3579545}};
    for (const auto& f : fields)
        for (int i = 0; i < 4; ++i)
            h[f[0] + uint32_t(i)] = uint8_t(f[1] >> (8 * i));
    h.insert(h.end(), d.begin(), d.end());
    return h;
}

void BM_ImportFiveMinuteVgm(benchmark::State& state)
{
    // Built before the timed loop, so generating the file is not measured.
    const std::vector<uint8_t> vgm = five_minute_vgm();
    size_t notes = 0;
    for (auto _ : state) {
        // Fresh for each import, so notes from earlier iterations do not pile up.
        NoteCollector c;
        CaptureInfo info;
        std::string error;
        if (!read_capture(vgm.data(), vgm.size(), 0, c, info, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        notes = c.notes.size();
        CaptureResult r;
        if (!import_capture(info, c, music::ImportOptions(), r, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        benchmark::DoNotOptimize(r.song.body.data());
    }
    state.counters["bytes"] = double(vgm.size());
    state.counters["notes"] = double(notes);
}
BENCHMARK(BM_ImportFiveMinuteVgm)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
