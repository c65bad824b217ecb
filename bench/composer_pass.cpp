// One pass of the composer's main loop on a screen full of four-note chords
// with accidentals and ledger lines: the staff drawn whole into the draw
// page and the page shown in the window (SDL's dummy driver unless
// SDL_VIDEODRIVER says otherwise), as every pass does. And how many frames
// pass from a key event to the frame that shows what it did.
#include <benchmark/benchmark.h>

#include <filesystem>

#include <SDL2/SDL.h>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "assets/art.h"
#include "editor/core/editor.h"
#include "editor/ui/keys.h"
#include "editor/ui/recovery.h"
#include "editor/ui/staff.h"
#include "host/platform/pc_keyboard.h"
#include "host/platform/vga_display.h"

using namespace lyrovane;

namespace {

// Chords low and high (ledger lines above and below), black keys spelt with
// accidentals, in a key with two sharps so that naturals show too.
std::unique_ptr<Editor> full_screen_of_chords()
{
    auto ed = std::make_unique<Editor>();
    ed->key_add(1);
    ed->key_add(1);
    uint32_t p = kStreamStart;
    const uint8_t chords[2][4] = {{37, 44, 61, 66}, {42, 66, 82, 90}};
    for (int i = 0; i < 40; ++i) {
        for (uint8_t q : chords[i % 2])
            ed->music[p++] = q;
        ed->music[p++] = CHORD_END;
        ed->music[p++] = i % 3 == 0 ? 12 : 4;
    }
    ed->music[p] = STREAM_END;
    ed->cursor = ed->view_start = kStreamStart;
    ed->update_screen_state();
    return ed;
}

struct Screen {
    VgaDisplay display{false};
    PcKeyboard keyboard;
    gfx::Gfx g{display, &keyboard};
    bool open(benchmark::State& state)
    {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        std::string why;
        if (!display.open("bench", why)) {
            state.SkipWithError(why.c_str());
            return false;
        }
        display.attach(&keyboard, nullptr);
        keyboard.set_pump(&display);
        g.INITSVGA();
        g.SETLIMITS(1, 1, 320, 200);
        g.INITFONT(art::editor_font());
        return true;
    }
};

void BM_ComposerPass(benchmark::State& state)
{
    Screen s;
    if (!s.open(state))
        return;
    auto ed = full_screen_of_chords();
    for (auto _ : state) {
        ed->blink_phase ^= 1;
        ed->last_shown = ui::draw_staff(*ed, s.g, 0, art::staff_strip());
        benchmark::ClobberMemory();
    }
    state.SetLabel("scale " + std::to_string(VgaDisplay::window_scale()));
}

struct NoDialogs : EditorPrompts {
    uint16_t ask_unsaved(const char*) override { return 0; }
    bool ask_name(const char*, const char*, char (&)[kPromptNameSize]) override { return false; }
    uint16_t ask_overwrite() override { return 0; }
    bool pick_file(const char*, const char*, char (&)[kPromptNameSize]) override { return false; }
};
struct NoActions : ui::EditorActions {
    void show_help() override {}
    void play_music() override {}
    void stop_music() override {}
};

// Frames from an SDL key press (Up and Down in turn: the pitch at the cursor
// a staff step up or down) to the first frame that shows it, in the loop's
// own order: key first, then the redraw.
void BM_KeyToFrame(benchmark::State& state)
{
    Screen s;
    if (!s.open(state))
        return;
    auto ed = full_screen_of_chords();
    NoDialogs dialogs;
    NoActions actions;
    std::vector<uint8_t> before(kVgaPageBytes);
    int64_t frames = 0, presses = 0;
    for (auto _ : state) {
        ed->last_shown = ui::draw_staff(*ed, s.g, 0, art::staff_strip());
        std::memcpy(before.data(), s.g.visible_page(), kVgaPageBytes);
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.scancode = presses % 2 ? SDL_SCANCODE_DOWN : SDL_SCANCODE_UP;
        e.key.keysym.sym = presses % 2 ? SDLK_DOWN : SDLK_UP;
        SDL_PushEvent(&e);
        int n = 0;
        do {
            if (s.keyboard.key_waiting()) {
                ui::EditorKey k{s.keyboard.read_key(), false};
                if (k.code == 0)
                    k = {s.keyboard.read_key(), true};
                ui::dispatch_key(*ed, k, false, dialogs, actions);
            }
            ed->last_shown = ui::draw_staff(*ed, s.g, 0, art::staff_strip());
            ++n;
        } while (std::memcmp(before.data(), s.g.visible_page(), kVgaPageBytes) == 0 && n < 10);
        frames += n;
        ++presses;
    }
    state.counters["frames_per_key"] = double(frames) / double(presses);
}

// The recovery copy's share of a pass on a full 40000-byte score: a look at
// an unchanged score (the key table and the buffer copied and compared, once
// a second while modified), and a look that finds it changed and hands a
// copy to the writer thread (at most every 30 s). The file is written on that
// thread; the figure is the main thread's CPU.
uint64_t g_bench_now = 0;
uint64_t bench_clock()
{
    return g_bench_now;
}

std::unique_ptr<Editor> full_score()
{
    auto ed = std::make_unique<Editor>();
    uint32_t p = kStreamStart;
    while (p + 3 <= 39996) {
        ed->music[p++] = 60;
        ed->music[p++] = CHORD_END;
        ed->music[p++] = 8;
    }
    ed->music[p] = STREAM_END;
    ed->modified = 1;
    return ed;
}

void recovery_look(benchmark::State& state, bool change)
{
    char dir[] = "/tmp/bench_recovery_XXXXXX";
    if (!mkdtemp(dir)) {
        state.SkipWithError("no scratch directory");
        return;
    }
    auto ed = full_score();
    {
        ui::Recovery r(std::string(dir) + "/lyrovane", bench_clock);
        if (!r.open()) {
            state.SkipWithError("no recovery directory");
            return;
        }
        r.after_pass(*ed);
        r.wait_idle();
        for (auto _ : state) {
            g_bench_now += ui::Recovery::kIntervalMs;
            if (change)
                ed->music[kStreamStart] ^= 1;
            r.after_pass(*ed);
            state.PauseTiming();
            r.wait_idle();
            state.ResumeTiming();
        }
        r.discard();
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

void BM_RecoveryLookUnchanged(benchmark::State& state)
{
    recovery_look(state, false);
}
void BM_RecoveryLookChanged(benchmark::State& state)
{
    recovery_look(state, true);
}

BENCHMARK(BM_RecoveryLookUnchanged)
    ->Iterations(200)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecoveryLookChanged)
    ->Iterations(50)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ComposerPass)
    ->Iterations(300)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime();
BENCHMARK(BM_KeyToFrame)
    ->Iterations(100)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime();

} // namespace

BENCHMARK_MAIN();
