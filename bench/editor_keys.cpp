// The editor's slowest keys on a full score: 13320 quarter notes, the end
// marker at 39996 (two bytes from the limit). Backward steps walk from the
// start of the stream and deletions move the rest of the buffer, so these are
// the keys that could cost a frame. Each iteration starts from the same
// state; what restores it (a copy of the buffer where the key changes it)
// runs with the timer paused.
// Reported: the median over repetitions of the time per key.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "editor/core/editor.h"
#include "editor/core/history.h"

using namespace lyrovane;

namespace {

constexpr uint32_t kNotes = 13320;

std::unique_ptr<Editor> full_score(uint8_t mark = 0)
{
    auto ed = std::make_unique<Editor>();
    uint32_t p = kStreamStart;
    if (mark) {
        // one-byte elements: the most elements a full score can hold
        while (p < 39996)
            ed->music[p++] = mark;
    } else {
        for (uint32_t i = 0; i < kNotes; ++i) {
            ed->music[p++] = 60;
            ed->music[p++] = CHORD_END;
            ed->music[p++] = 8;
        }
    }
    ed->music[p] = STREAM_END;
    return ed;
}

// Cursor on the last element, the view as F12 leaves it, the screen drawn.
void at_the_end(Editor& ed)
{
    ed.go_start();
    ed.go_end();
    ed.update_screen_state();
}

const char* score_label(const benchmark::State& state)
{
    return state.range(0) ? "39960 bar lines" : "13320 notes";
}

void BM_PageBackFromTheEnd(benchmark::State& state)
{
    state.SetLabel(score_label(state));
    auto ed = full_score(state.range(0) ? BAR_LINE : 0);
    at_the_end(*ed);
    const uint16_t cursor = ed->cursor, view = ed->view_start, shown = ed->last_shown;
    for (auto _ : state) {
        ed->cursor = cursor;
        ed->view_start = view;
        ed->last_shown = shown;
        ed->page_back();
        benchmark::DoNotOptimize(ed->cursor);
    }
}

void BM_GoEndFromTheStart(benchmark::State& state)
{
    state.SetLabel(score_label(state));
    auto ed = full_score(state.range(0) ? BAR_LINE : 0);
    for (auto _ : state) {
        ed->cursor = kStartPos;
        ed->view_start = kStartPos;
        ed->go_end();
        benchmark::DoNotOptimize(ed->view_start);
    }
}

void BM_SelectBackToTheStart(benchmark::State& state)
{
    state.SetLabel(score_label(state));
    auto ed = full_score(state.range(0) ? BAR_LINE : 0);
    at_the_end(*ed);
    const uint16_t cursor = ed->cursor, view = ed->view_start;
    for (auto _ : state) {
        ed->cursor = cursor;
        ed->view_start = view;
        ed->sel_start = ed->sel_end = 0;
        ed->select_back(true);
        benchmark::DoNotOptimize(ed->sel_start);
    }
}

void BM_SelectForwardToTheEnd(benchmark::State& state)
{
    state.SetLabel(score_label(state));
    auto ed = full_score(state.range(0) ? BAR_LINE : 0);
    for (auto _ : state) {
        ed->cursor = kStreamStart;
        ed->view_start = kStartPos;
        ed->sel_start = ed->sel_end = 0;
        ed->select_forward(true);
        benchmark::DoNotOptimize(ed->sel_end);
    }
}

// The second half of the score selected, the cursor on its last element.
void BM_CutHalfTheScore(benchmark::State& state)
{
    state.SetLabel(score_label(state));
    auto ed = full_score(state.range(0) ? BAR_LINE : 0);
    at_the_end(*ed);
    auto saved = std::make_unique<Editor>(*ed);
    const uint16_t half = uint16_t(kStreamStart + (state.range(0) ? 19980 : kNotes / 2 * 3));
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(ed->music, saved->music, sizeof ed->music);
        ed->cursor = saved->cursor;
        ed->view_start = saved->view_start;
        ed->sel_start = half;
        ed->sel_end = ed->stream_end();
        ed->selection_visible = 1;
        state.ResumeTiming();
        ed->cut_selection();
        benchmark::DoNotOptimize(ed->clipboard_len);
    }
}

void BM_PasteHalfTheScore(benchmark::State& state)
{
    auto ed = full_score();
    // Half of the buffer's room in the clipboard, pasted at the start.
    uint32_t notes = kNotes / 2;
    for (uint32_t p = kStreamStart + notes * 3; p < kStreamStart + kNotes * 3; ++p)
        ed->music[p] = p == kStreamStart + notes * 3 ? STREAM_END : ed->music[p];
    std::memcpy(ed->clipboard, ed->music + kStreamStart, notes * 3);
    ed->clipboard_len = uint16_t(notes * 3);
    auto saved = std::make_unique<Editor>(*ed);
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(ed->music, saved->music, sizeof ed->music);
        ed->cursor = kStreamStart;
        ed->view_start = kStartPos;
        ed->sel_start = ed->sel_end = 0;
        state.ResumeTiming();
        ed->paste_clipboard();
        benchmark::DoNotOptimize(ed->sel_end);
    }
}

void BM_StepBackAtTheEnd(benchmark::State& state)
{
    auto ed = full_score(state.range(0) ? BAR_LINE : 0);
    at_the_end(*ed);
    const uint16_t cursor = ed->cursor;
    for (auto _ : state) {
        ed->cursor = cursor;
        ed->step_back();
        benchmark::DoNotOptimize(ed->cursor);
    }
    state.SetLabel(score_label(state));
}

void BM_CursorLeftAtTheEnd(benchmark::State& state)
{
    auto ed = full_score(state.range(0) ? BAR_LINE : 0);
    at_the_end(*ed);
    const uint16_t cursor = ed->cursor, view = ed->view_start;
    for (auto _ : state) {
        ed->cursor = cursor;
        ed->view_start = view;
        ed->cursor_left();
        benchmark::DoNotOptimize(ed->cursor);
    }
    state.SetLabel(score_label(state));
}

// Del on the first note: the whole buffer moves down.
void BM_DeleteAtTheStart(benchmark::State& state)
{
    auto ed = full_score();
    auto saved = std::make_unique<Editor>(*ed);
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(ed->music, saved->music, sizeof ed->music);
        ed->cursor = kStreamStart;
        state.ResumeTiming();
        ed->remove_at_cursor();
        benchmark::DoNotOptimize(ed->cursor);
    }
}

// The compile of F2 and F6 on the full score.
void BM_CompileFullScore(benchmark::State& state)
{
    auto ed = full_score();
    for (auto _ : state)
        benchmark::DoNotOptimize(ed->compile_score());
}

// A score of 39960 repeat ends: each one replays all before it.
void BM_CompileRepeatEnds(benchmark::State& state)
{
    auto ed = full_score(REPEAT_END);
    for (auto _ : state)
        benchmark::DoNotOptimize(ed->compile_score());
}

#define EDITOR_KEY(b) BENCHMARK(b)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond)

EDITOR_KEY(BM_PageBackFromTheEnd)->Arg(0)->Arg(1);
EDITOR_KEY(BM_GoEndFromTheStart)->Arg(0)->Arg(1);
EDITOR_KEY(BM_SelectBackToTheStart)->Arg(0)->Arg(1);
EDITOR_KEY(BM_SelectForwardToTheEnd)->Arg(0)->Arg(1);
EDITOR_KEY(BM_CutHalfTheScore)->Arg(0)->Arg(1);
EDITOR_KEY(BM_PasteHalfTheScore);
EDITOR_KEY(BM_StepBackAtTheEnd)->Arg(0)->Arg(1);
EDITOR_KEY(BM_CursorLeftAtTheEnd)->Arg(0)->Arg(1);
EDITOR_KEY(BM_DeleteAtTheStart);
EDITOR_KEY(BM_CompileFullScore);
EDITOR_KEY(BM_CompileRepeatEnds);

// A note inserted at the start of the full score as the key loop does it
// (the state taken before, the step recorded after), then Ctrl+Z and Ctrl+Y:
// each moves the whole rest of the score.
void BM_InsertUndoRedoAtTheStart(benchmark::State& state)
{
    auto ed = full_score();
    ed->music[39990] = STREAM_END; // room for one more note
    auto history = std::make_unique<EditHistory>();
    for (auto _ : state) {
        history->before_key(*ed);
        ed->insert_note();
        history->after_key(*ed);
        history->undo(*ed);
        history->redo(*ed);
        history->undo(*ed);
        benchmark::DoNotOptimize(ed->music[36]);
    }
}

// Ctrl+Z then Ctrl+Y alone, of a clear of the full score (the largest step:
// the whole score comes back).
void BM_UndoRedoOfAClear(benchmark::State& state)
{
    auto ed = full_score();
    auto history = std::make_unique<EditHistory>();
    history->before_key(*ed);
    ed->reset_score();
    history->after_key(*ed);
    for (auto _ : state) {
        history->undo(*ed);
        history->redo(*ed);
        benchmark::DoNotOptimize(ed->music[36]);
    }
}
EDITOR_KEY(BM_InsertUndoRedoAtTheStart);
EDITOR_KEY(BM_UndoRedoOfAClear);

} // namespace

BENCHMARK_MAIN();
