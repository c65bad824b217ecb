// Renders a held chord of every bank instrument through the emulated card and
// a real OPL2 emulator core, and checks that the instruments are about equally
// loud. LYROVANE_BANK_WAV_DIR=DIR also writes each rendering as DIR/NN.wav.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/card/emulated_card.h"
#include "host/card/opl_core.h"
#include "host/card/opl_renderer.h"
#include "sound/fm/fm_bank.h"
#include "sound/fm/fm_driver.h"

namespace lyrovane {
namespace {

// The OPL2's native output rate, its 3.579545 MHz clock divided by 72.
constexpr uint32_t kRate = 49716;

void write_wav(const std::string& path, const std::vector<int16_t>& s)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return;
    const auto u32 = [&](uint32_t v) { std::fwrite(&v, 4, 1, f); };
    const auto u16 = [&](uint16_t v) { std::fwrite(&v, 2, 1, f); };
    const uint32_t bytes = static_cast<uint32_t>(s.size() * 2);
    std::fwrite("RIFF", 1, 4, f);
    // The RIFF size counts what follows it: 4 bytes of WAVE, 24 of the fmt chunk, 8 of the data
    // header, then the samples. A rendering of 74574 samples has 149148 data bytes and stores
    // 149184 here.
    u32(36 + bytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    u32(16);
    u16(1);
    u16(1);
    u32(kRate);
    u32(kRate * 2);
    u16(2);
    u16(16);
    std::fwrite("data", 1, 4, f);
    u32(bytes);
    std::fwrite(s.data(), 2, s.size(), f);
    std::fclose(f);
}

struct Rendering {
    double rms_db = -200.0; // of the held second, dB full scale
    int peak = 0;
    std::vector<int16_t> samples;
};

// One second held, then half a second of release.
bool render_instrument(int program, Rendering& out)
{
    auto core = make_opl_core(OplCoreKind::nuked, kRate);
    if (!core)
        return false;
    OplRenderer renderer(std::move(core), kRate);
    EmulatedCard card(CardConfig{});
    card.set_write_sink(&renderer);
    port_bus_attach(&card);

    FmDriver fm;
    fm.fm_init(0x220);
    fm.fm_program_change(0, static_cast<uint8_t>(program));
    const uint8_t chord[3] = {60, 64, 67};
    for (uint8_t n : chord)
        fm.fm_note_on(0, n, 127);

    // 74574 samples: 49716 for the held second, then 24858 for the release, filled by the two
    // render calls.
    out.samples.assign(kRate * 3 / 2, 0);
    renderer.render(out.samples.data(), kRate);
    // The card's clock is brought up to the renderer's position before the note-offs, so both
    // agree that the held second has passed when the key-offs are written.
    card.advance_to(renderer.sample_time_ns(renderer.position()));
    for (uint8_t n : chord)
        fm.fm_note_off(0, n, 0);
    renderer.render(out.samples.data() + kRate, kRate / 2);
    // The bus was given the address of a local card, so it is detached before that card goes out
    // of scope. The early return above comes before the attach and has nothing to undo.
    port_bus_attach(nullptr);

    double sum = 0.0;
    for (uint32_t i = 0; i < kRate; ++i)
        sum += double(out.samples[i]) * out.samples[i];
    // The added 1e-12 keeps the logarithm finite: pure silence gives -240 dB, while an RMS of
    // 3276.8 gives -20 dB.
    out.rms_db = 20.0 * std::log10(std::sqrt(sum / kRate) / 32768.0 + 1e-12);
    for (int16_t s : out.samples)
        out.peak = std::max(out.peak, std::abs(int(s)));
    return true;
}

TEST(FmBankLevel, EveryInstrumentIsWithinThreeDecibelsOfTheMedian)
{
    Rendering r[kFmBankSize];
    for (int i = 0; i < kFmBankSize; ++i)
        if (!render_instrument(i, r[i]))
            GTEST_SKIP() << "no nuked OPL core in this build";

    double sorted[kFmBankSize];
    for (int i = 0; i < kFmBankSize; ++i)
        sorted[i] = r[i].rms_db;
    // Only this copy is sorted, so r keeps its program order for the loop below.
    std::sort(sorted, sorted + kFmBankSize);
    const double median = (sorted[kFmBankSize / 2 - 1] + sorted[kFmBankSize / 2]) / 2.0;

    const char* dir = std::getenv("LYROVANE_BANK_WAV_DIR");
    for (int i = 0; i < kFmBankSize; ++i) {
        std::printf("  %2d %-18s %6.1f dBFS (%+5.1f)  peak %5d\n", i, kFmBank[i].name, r[i].rms_db,
                    r[i].rms_db - median, r[i].peak);
        EXPECT_NEAR(r[i].rms_db, median, 3.0) << kFmBank[i].name;
        EXPECT_LT(r[i].peak, 32000) << kFmBank[i].name;
        // The release ends: half a second after the key-off only a tail is left.
        double tail = 0.0;
        // The tail is the last 4971 samples, starting 0.4 s after the note-offs. With a peak of
        // 20000 it must stay below 10001; the extra 1 lets a silent rendering pass.
        for (size_t s = r[i].samples.size() - kRate / 10; s < r[i].samples.size(); ++s)
            tail = std::max(tail, std::fabs(double(r[i].samples[s])));
        EXPECT_LT(tail, 0.5 * r[i].peak + 1) << kFmBank[i].name << " does not release";
        if (dir) {
            const std::string n = std::to_string(i);
            write_wav(std::string(dir) + "/" + (n.size() < 2 ? "0" + n : n) + ".wav", r[i].samples);
        }
    }
}

} // namespace
} // namespace lyrovane
