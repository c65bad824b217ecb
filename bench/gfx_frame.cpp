// A frame as the editor draws it, into the draw page in memory: BACKGROUND,
// the 42-row picture strip under the staff (full-screen format), ten staff
// lines, 40 glyphs of a 16-row font and 20 bar lines. And presenting the
// shown page to the window (SDL's dummy driver unless SDL_VIDEODRIVER says
// otherwise): the palette lookup, the texture upload and the scaled copy.
// Reported: the median CPU time of each over the repetitions (fixed
// iteration counts: repetitions of unequal length abort the statistics).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gfx/gfx.h"
#include "host/platform/vga_display.h"
#include "tools/gfx_demo/demo_assets.h"

using namespace lyrovane;

namespace {

// A 42-row strip: per plane 3360 pixels of runs (4 to 19 long) between
// single codes, as run-length pictures are.
std::vector<uint8_t> picture_strip()
{
    std::vector<uint8_t> bm(8, 0);
    uint32_t seed = 12345;
    auto next = [&]() { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int p = 0; p < 4; ++p) {
        const size_t start = bm.size();
        int pixels = 0;
        while (pixels < 3360) {
            const int left = 3360 - pixels;
            if (next() % 3 == 0 || left < 4) {
                bm.push_back(static_cast<uint8_t>(126 + next() % 18));
                ++pixels;
            } else {
                const int n = std::min<int>(left, 4 + next() % 16);
                bm.insert(bm.end(), {0xFF, static_cast<uint8_t>(126 + next() % 18), static_cast<uint8_t>(n)});
                pixels += n;
            }
        }
        const size_t len = bm.size() - start;
        bm[2 * p] = static_cast<uint8_t>(len);
        bm[2 * p + 1] = static_cast<uint8_t>(len >> 8);
    }
    return bm;
}

void BM_EditorFrame(benchmark::State& state)
{
    VgaDisplay display(false);
    gfx::Gfx g(display);
    const std::vector<uint8_t> font = demo::make_font();
    const std::vector<uint8_t> strip = picture_strip();
    g.INITSVGA();
    g.SETLIMITS(1, 1, 320, 200);
    g.INITFONT(font);
    const char* text = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn"; // 40 glyphs
    for (auto _ : state) {
        g.BACKGROUND(0);
        g.BITMAPFS(strip, 158);
        for (int i = 0; i < 10; ++i)
            g.HLINE(1, static_cast<int16_t>(40 + 8 * i + (i >= 5 ? 16 : 0)), 318, 8);
        g.FONTPRINT(text, 2, 10);
        for (int i = 0; i < 20; ++i)
            g.VLINE(static_cast<int16_t>(10 + 15 * i), 40, 88, 8);
        benchmark::DoNotOptimize(g.draw_page()[0]);
        benchmark::ClobberMemory();
    }
}

void BM_PresentPage(benchmark::State& state)
{
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    VgaDisplay display(false);
    std::string why;
    if (!display.open("bench", why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    gfx::Gfx g(display);
    g.INITSVGA();
    for (int i = 0; i < kVgaPageBytes; ++i)
        g.draw_page()[i] = static_cast<uint8_t>(i * 7);
    g.SHOWPAGE();
    for (auto _ : state)
        display.present();
    state.SetLabel(std::string("scale ") + std::to_string(VgaDisplay::window_scale()));
}

// The same with a page that changes every frame (a blinking cursor, the
// title's stars): scaled anew each time.
void BM_PresentChangingPage(benchmark::State& state)
{
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    VgaDisplay display(false);
    std::string why;
    if (!display.open("bench", why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    gfx::Gfx g(display);
    g.INITSVGA();
    for (int i = 0; i < kVgaPageBytes; ++i)
        g.draw_page()[i] = static_cast<uint8_t>(i * 7);
    g.SHOWPAGE();
    uint8_t* page = display.page(display.shown_page());
    for (auto _ : state) {
        page[0] = static_cast<uint8_t>(page[0] + 1);
        display.present();
    }
    state.SetLabel(std::string("scale ") + std::to_string(VgaDisplay::window_scale()));
}

BENCHMARK(BM_EditorFrame)
    ->Iterations(5000)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime();
BENCHMARK(BM_PresentPage)
    ->Iterations(300)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime();
BENCHMARK(BM_PresentChangingPage)
    ->Iterations(300)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime();

} // namespace

BENCHMARK_MAIN();
