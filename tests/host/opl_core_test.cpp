#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "host/card/opl_core.h"
#include "tests/host/opl_voices.h"

namespace lyrovane {
namespace {

using test::kRate;

constexpr OplCoreKind kAll[] = {OplCoreKind::nuked, OplCoreKind::woody, OplCoreKind::satoh, OplCoreKind::ken};

std::vector<int16_t> play(OplCoreKind kind, const std::vector<test::RegWrite>& w, size_t n)
{
    auto core = make_opl_core(kind, kRate);
    // Comes before the voice writes, so that a voice asking for another waveform gets it.
    core->write(opl::kTest, opl::kWaveSelectEnable);
    test::apply(*core, w);
    std::vector<int16_t> out(n);
    core->generate(out.data(), n);
    return out;
}

// One voice on each of the nine channels, all with the same tl, which callers raise to make the
// chord quieter.
std::vector<test::RegWrite> chord(uint8_t tl)
{
    const double hz[9] = {130.81, 164.81, 196.0, 261.63, 329.63, 392.0, 523.25, 659.26, 783.99};
    std::vector<test::RegWrite> w;
    for (int ch = 0; ch < 9; ++ch) {
        auto v = test::sine_voice(ch, hz[ch], tl);
        w.insert(w.end(), v.begin(), v.end());
    }
    return w;
}

double db(double x)
{
    return 20.0 * std::log10(x);
}

struct LevelCase {
    const char* name;
    std::vector<test::RegWrite> writes;
};

class CoreLevel : public ::testing::TestWithParam<OplCoreKind> {};

// Same writes, same level: a single full tone and a nine-voice chord kept
// below the level at which satoh clips inside its own mix.
TEST_P(CoreLevel, MatchesNukedWithinHalfDecibel)
{
    const LevelCase cases[] = {
        {"tone", test::sine_voice(0, 440.0, 0)},
        {"quiet tone", test::sine_voice(3, 261.63, 20)},
        {"chord", chord(16)},
    };
    // Half a decibel is a factor of about 1.06: against a reference of 1000, results from about
    // 945 to 1059 pass. For nuked itself the two runs are the same.
    for (const LevelCase& c : cases) {
        const double ref = test::rms(play(OplCoreKind::nuked, c.writes, kRate / 2), kRate / 10);
        const double got = test::rms(play(GetParam(), c.writes, kRate / 2), kRate / 10);
        // Guards the comparison against a reference that is silent or nearly so.
        ASSERT_GT(ref, 100.0) << c.name;
        EXPECT_NEAR(db(got), db(ref), 0.5) << c.name;
    }
}

// A tone without feedback decaying towards a low sustain level, as the
// plucked and struck instruments of the bank play: ken's core on its own
// drops it 40 dB.
TEST_P(CoreLevel, DecayingToneWithoutFeedbackKeepsItsLevel)
{
    auto w = test::sine_voice(5, 261.63, 0);
    for (test::RegWrite& x : w) {
        if (x.reg == opl::reg(opl::kAttackDecay, opl::carrier(5)))
            x.value = 0xF2;
        if (x.reg == opl::reg(opl::kSustainRelease, opl::carrier(5)))
            x.value = 0xF5;
    }
    const double ref = test::rms(play(OplCoreKind::nuked, w, kRate / 2), kRate / 10);
    const double got = test::rms(play(GetParam(), w, kRate / 2), kRate / 10);
    ASSERT_GT(ref, 100.0);
    EXPECT_NEAR(db(got), db(ref), 1.0);
}

// Nine voices at full level leave headroom in the cores that do not clip
// inside: the gain alone never saturates them.
TEST_P(CoreLevel, NineFullVoicesDoNotReachFullScale)
{
    if (GetParam() == OplCoreKind::satoh)
        GTEST_SKIP() << "satoh's own mix clips past four full voices";
    std::vector<test::RegWrite> w;
    for (int ch = 0; ch < 9; ++ch) {
        auto v = test::sine_voice(ch, 110.0 * (ch + 1), 0);
        w.insert(w.end(), v.begin(), v.end());
    }
    auto out = play(GetParam(), w, kRate);
    const auto [lo, hi] = std::minmax_element(out.begin(), out.end());
    // Strict on both ends, since a clamped sample would sit exactly on the limit.
    EXPECT_LT(*hi, 32767);
    EXPECT_GT(*lo, -32768);
}

// The driver enables waveform select; half-sine (wave 1) has no negative half.
TEST_P(CoreLevel, PassesWaveformSelectThrough)
{
    auto out = play(GetParam(), test::sine_voice(0, 440.0, 0, 1), kRate / 4);
    // Leaves out the first 1000 samples, about 20 ms, so the start of the note does not count.
    const int16_t lo = *std::min_element(out.begin() + 1000, out.end());
    const int16_t hi = *std::max_element(out.begin() + 1000, out.end());
    EXPECT_GT(hi, 3000);
    // Allows a small undershoot instead of demanding zero: with a peak of 4000 the lowest sample
    // must stay above -200. A full sine would go about as far down as up and fail.
    EXPECT_GT(lo, -hi / 20);
}

// Chunked generation inside the core must not show at call boundaries.
TEST_P(CoreLevel, SplitGenerateEqualsOneCall)
{
    const auto w = chord(8);
    const auto whole = play(GetParam(), w, 5000);
    auto core = make_opl_core(GetParam(), kRate);
    core->write(opl::kTest, opl::kWaveSelectEnable);
    // Repeats the setup of play() write for write, so the splitting is the one difference between
    // the two outputs.
    test::apply(*core, w);
    std::vector<int16_t> parts(5000);
    // Adds up to 5000, with cuts after samples 1, 1000, 2024 and 3049.
    const size_t sizes[] = {1, 999, 1024, 1025, 1951};
    size_t at = 0;
    for (size_t s : sizes) {
        core->generate(parts.data() + at, s);
        at += s;
    }
    ASSERT_EQ(at, parts.size());
    EXPECT_EQ(parts, whole);
}

// The two runs use separate cores, so state shared between instances and changed by the first
// would show in the second.
TEST_P(CoreLevel, SameWritesSameSamples)
{
    const auto w = chord(0);
    EXPECT_EQ(play(GetParam(), w, 20000), play(GetParam(), w, 20000));
}

INSTANTIATE_TEST_SUITE_P(All, CoreLevel, ::testing::ValuesIn(kAll),
                         [](const auto& info) { return std::string(opl_core_name(info.param)); });

TEST(OplCoreNames, RoundTripAndRejectUnknown)
{
    for (OplCoreKind k : kAll) {
        OplCoreKind got = OplCoreKind::nuked;
        ASSERT_TRUE(parse_opl_core(opl_core_name(k), got));
        EXPECT_EQ(got, k);
        EXPECT_EQ(make_opl_core(k, kRate)->kind(), k);
    }
    // Set to woody beforehand to show that a failed parse leaves the caller's value alone.
    // Unknown, empty and null names are all refused.
    OplCoreKind got = OplCoreKind::woody;
    EXPECT_FALSE(parse_opl_core("mame", got));
    EXPECT_FALSE(parse_opl_core("", got));
    EXPECT_FALSE(parse_opl_core(nullptr, got));
    EXPECT_EQ(got, OplCoreKind::woody);
}

} // namespace
} // namespace lyrovane
