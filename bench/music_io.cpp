// The music tools' conversions, in memory (no file system): importing a
// five-minute, sixteen-channel MIDI file made here (lyrovane-import), and a
// full 40000-byte score to MusicXML and back (lyrovane-score both ways), plus
// the score's MIDI (its compiled track played through the sequencer).
// Reported: the median over repetitions of the time per conversion.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "editor/core/editor.h"
#include "music/midi_import.h"
#include "music/midi_read.h"
#include "music/midi_write.h"
#include "music/musicxml.h"
#include "music/xml_reader.h"

using namespace lyrovane;
using namespace lyrovane::music;

namespace {

void vlq(std::vector<uint8_t>& out, uint32_t v)
{
    uint8_t tmp[5];
    int n = 0;
    tmp[n++] = v & 0x7F;
    while (v >>= 7)
        tmp[n++] = uint8_t(0x80 | (v & 0x7F));
    while (n)
        out.push_back(tmp[--n]);
}

// 300 s at 120 bpm (600 quarters, 480 ticks each) on 16 channels: each
// channel plays eighths or quarters, chords of one to three notes, a tempo
// change every 16 bars. Type 1, one track per channel.
std::vector<uint8_t> five_minute_midi()
{
    std::mt19937 rng(42);
    std::vector<std::vector<uint8_t>> tracks;
    std::vector<uint8_t> tempo;
    for (int bar = 0; bar < 150; ++bar) {
        vlq(tempo, bar == 0 ? 0 : 4 * 480);
        const uint32_t us = 500000 + uint32_t(bar / 16 % 2) * 2000;
        tempo.insert(tempo.end(), {0xFF, 0x51, 3, uint8_t(us >> 16), uint8_t(us >> 8), uint8_t(us)});
    }
    tempo.insert(tempo.end(), {0, 0xFF, 0x2F, 0});
    tracks.push_back(tempo);
    for (int ch = 0; ch < 16; ++ch) {
        std::vector<uint8_t> t = {0, uint8_t(0xC0 | ch), uint8_t(ch * 8)};
        const uint32_t step = ch % 2 ? 240 : 480;
        for (uint32_t at = 0; at < 600 * 480; at += step) {
            const int n = 1 + int(rng() % 3), base = 40 + int(rng() % 36);
            for (int k = 0; k < n; ++k) {
                vlq(t, 0);
                t.insert(t.end(), {uint8_t(0x90 | ch), uint8_t(base + 4 * k), uint8_t(60 + rng() % 60)});
            }
            for (int k = 0; k < n; ++k) {
                vlq(t, k == 0 ? step : 0);
                t.insert(t.end(), {uint8_t(0x80 | ch), uint8_t(base + 4 * k), 0});
            }
        }
        t.insert(t.end(), {0, 0xFF, 0x2F, 0});
        tracks.push_back(t);
    }
    std::vector<uint8_t> f = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, uint8_t(tracks.size()), 480 >> 8, 480 & 0xFF};
    for (const auto& t : tracks) {
        f.insert(f.end(),
                 {'M', 'T', 'r', 'k', uint8_t(t.size() >> 24), uint8_t(t.size() >> 16), uint8_t(t.size() >> 8),
                  uint8_t(t.size())});
        f.insert(f.end(), t.begin(), t.end());
    }
    return f;
}

void BM_ImportFiveMinutesSixteenChannels(benchmark::State& state)
{
    const std::vector<uint8_t> file = five_minute_midi();
    uint32_t notes = 0;
    for (auto _ : state) {
        MidiSong song;
        std::string error;
        ImportResult r;
        if (!read_midi(file.data(), file.size(), song, error) || !import_midi(song, {}, r, error))
            state.SkipWithError(error.c_str());
        notes = r.notes_read;
        benchmark::DoNotOptimize(r.body.data());
    }
    state.SetLabel(std::to_string(file.size()) + " bytes, " + std::to_string(notes) + " notes");
}
BENCHMARK(BM_ImportFiveMinutesSixteenChannels)->Unit(benchmark::kMillisecond);

// A full score: four-note chords of plain and dotted values across both
// staves, bar lines, a few repeats, a key; the end marker at 39996 or so.
std::unique_ptr<Editor> full_score()
{
    auto ed = std::make_unique<Editor>();
    ed->reset_score();
    ed->set_key_class(65, 1);
    std::mt19937 rng(3);
    static const uint8_t values[] = {8, 4, 12, 16, 2, 6};
    uint32_t p = kStreamStart, in_bar = 0;
    while (p < 39990) {
        const uint8_t base = uint8_t(45 + rng() % 30);
        for (int k = 0; k < 4; ++k)
            ed->music[p++] = uint8_t(base + 3 * k + (k == 3));
        ed->music[p++] = CHORD_END;
        const uint8_t d = values[rng() % 6];
        ed->music[p++] = d;
        in_bar += d;
        if (in_bar >= 32) {
            ed->music[p++] = rng() % 40 == 0 ? REPEAT_END : BAR_LINE;
            in_bar = 0;
        }
    }
    ed->music[p] = STREAM_END;
    return ed;
}

void BM_ScoreToMusicXml(benchmark::State& state)
{
    auto ed = full_score();
    size_t bytes = 0;
    for (auto _ : state) {
        const std::string xml = score_to_musicxml(*ed, {});
        bytes = xml.size();
        benchmark::DoNotOptimize(xml.data());
    }
    state.SetLabel("score end " + std::to_string(ed->stream_end()) + ", " + std::to_string(bytes) + " bytes of XML");
}
BENCHMARK(BM_ScoreToMusicXml)->Unit(benchmark::kMillisecond);

void BM_MusicXmlToScore(benchmark::State& state)
{
    auto ed = full_score();
    const std::string xml = score_to_musicxml(*ed, {});
    for (auto _ : state) {
        XmlDoc doc;
        std::string error;
        ScoreImportResult r;
        if (!doc.parse(xml, error) || !musicxml_to_score(doc, {}, r, error))
            state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(r.lvx.data());
    }
    state.SetLabel(std::to_string(xml.size()) + " bytes of XML");
}
BENCHMARK(BM_MusicXmlToScore)->Unit(benchmark::kMillisecond);

void BM_ScoreToMidi(benchmark::State& state)
{
    auto ed = full_score();
    ed->compile_score();
    const SongBody body{ed->compiled, uint32_t(ed->compiled_end) + 1};
    SongRunOptions run;
    run.seconds = 1e7;
    for (auto _ : state) {
        uint64_t end = 0;
        const std::vector<uint8_t> midi = midi_from_calls(run_song(body, run, end), end, "full");
        benchmark::DoNotOptimize(midi.data());
    }
    state.SetLabel("compiled end " + std::to_string(ed->compiled_end));
}
BENCHMARK(BM_ScoreToMidi)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
