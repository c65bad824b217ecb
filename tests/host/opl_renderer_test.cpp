#include <gtest/gtest.h>

#include <vector>

#include "base/mul_div.h"
#include "host/card/opl_renderer.h"
#include "tests/host/opl_voices.h"

namespace lyrovane {
namespace {

using test::kRate;

// The level register of channel 0's carrier: a write there is heard at once.
constexpr uint8_t kCarrierLevel = opl::reg(opl::kLevel, opl::carrier(0));

// Outputs, for every sample, how many writes it had received before that
// sample: the output shows exactly where each write was applied.
class CountingCore : public OplCore {
public:
    explicit CountingCore(unsigned delay, std::vector<test::RegWrite>* log = nullptr) : delay_(delay), log_(log) {}
    void write(uint8_t reg, uint8_t value) override
    {
        ++writes_;
        if (log_)
            log_->push_back({reg, value});
    }
    void generate(int16_t* out, size_t n) override
    {
        for (size_t i = 0; i < n; ++i)
            out[i] = static_cast<int16_t>(writes_ + 1); // 0 is left for the padding
    }
    unsigned delay_samples() const override { return delay_; }
    OplCoreKind kind() const override { return OplCoreKind::nuked; }

private:
    unsigned delay_;
    std::vector<test::RegWrite>* log_;
    int writes_ = 0;
};

std::vector<int16_t> render(OplRenderer& r, size_t n)
{
    std::vector<int16_t> out(n);
    r.render(out.data(), n);
    return out;
}

// Index of the first sample that shows `count` writes.
size_t first_with(const std::vector<int16_t>& out, int count)
{
    for (size_t i = 0; i < out.size(); ++i)
        if (out[i] == count + 1)
            return i;
    return out.size();
}

TEST(OplRenderer, WriteAppliedBeforeTheSampleItsTimeFallsOn)
{
    OplRenderer r(std::make_unique<CountingCore>(0), kRate);
    const uint64_t t100 = r.sample_time_ns(100);
    r.opl_write(t100, 1, 1); // exactly sample 100's time: before sample 100
    r.opl_write(t100 + 1, 2, 2); // a nanosecond later: before sample 101
    r.opl_write(r.sample_time_ns(3000) - 1, 3, 3);
    auto out = render(r, 4000);
    const size_t lat = OplRenderer::kLatencySamples;
    EXPECT_EQ(out[0], 0); // padding before the core starts
    EXPECT_EQ(first_with(out, 1), 100 + lat);
    EXPECT_EQ(first_with(out, 2), 101 + lat);
    EXPECT_EQ(first_with(out, 3), 3000 + lat);
    EXPECT_EQ(r.position(), 4000u);
}

TEST(OplRenderer, CoreDelayIsTakenOut)
{
    // A core that shows writes two samples late gets no padding.
    OplRenderer r(std::make_unique<CountingCore>(2), kRate);
    r.opl_write(r.sample_time_ns(50), 1, 1);
    auto out = render(r, 100);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(first_with(out, 1), 50u); // the core adds its own two samples
}

TEST(OplRenderer, LateWriteLandsOnTheNextSample)
{
    for (unsigned delay : {0u, 2u}) {
        OplRenderer r(std::make_unique<CountingCore>(delay), kRate);
        render(r, 1000);
        r.opl_write(0, 1, 1);
        auto out = render(r, 100);
        // A counting core that claims a delay of 2 shows writes at once; a real
        // one adds those two samples itself.
        const size_t shown = delay == 0 ? 0 + OplRenderer::kLatencySamples : 0;
        EXPECT_EQ(first_with(out, 1), shown) << delay;
    }
}

TEST(OplRenderer, SplitRenderEqualsOneCall)
{
    auto writes_into = [](OplRenderer& r) {
        for (int i = 0; i < 200; ++i)
            r.opl_write(uint64_t(i) * 123457, uint8_t(i), 0);
    };
    OplRenderer a(std::make_unique<CountingCore>(0), kRate);
    OplRenderer b(std::make_unique<CountingCore>(0), kRate);
    writes_into(a);
    writes_into(b);
    auto whole = render(a, 2000);
    std::vector<int16_t> parts;
    for (size_t n : {1, 1, 5, 300, 1, 1024, 668}) {
        auto p = render(b, n);
        parts.insert(parts.end(), p.begin(), p.end());
    }
    EXPECT_EQ(parts, whole);
}

TEST(OplRenderer, FullQueueAppliesOldestAndLosesNothing)
{
    std::vector<test::RegWrite> log;
    OplRenderer r(std::make_unique<CountingCore>(0, &log), kRate);
    const size_t n = OplRenderer::kQueueSize + 5;
    const uint64_t later = r.sample_time_ns(100);
    for (size_t i = 0; i < n; ++i)
        r.opl_write(later, uint8_t(i), uint8_t(i >> 8));
    ASSERT_EQ(log.size(), 5u); // the five oldest went in early
    EXPECT_EQ(r.pending(), OplRenderer::kQueueSize);
    render(r, 200);
    ASSERT_EQ(log.size(), n);
    for (size_t i = 0; i < n; ++i) {
        EXPECT_EQ(log[i].reg, uint8_t(i));
        EXPECT_EQ(log[i].value, uint8_t(i >> 8));
    }
}

TEST(OplRenderer, ApplyPendingHandsEverythingToTheCore)
{
    std::vector<test::RegWrite> log;
    OplRenderer r(std::make_unique<CountingCore>(0, &log), kRate);
    r.opl_write(1000000000, 1, 2);
    r.opl_write(2000000000, 3, 4);
    r.apply_pending();
    EXPECT_EQ(log.size(), 2u);
    EXPECT_EQ(r.pending(), 0u);
    EXPECT_EQ(r.position(), 0u);
}

struct TimeCase {
    uint32_t rate;
    uint64_t sample;
    uint64_t time_ns;
};

class SampleTime : public ::testing::TestWithParam<TimeCase> {};

TEST_P(SampleTime, ExactBothWays)
{
    const TimeCase& c = GetParam();
    OplRenderer r(std::make_unique<CountingCore>(0), c.rate);
    EXPECT_EQ(r.sample_time_ns(c.sample), c.time_ns);
    EXPECT_EQ(r.sample_at(c.time_ns), c.sample);
    EXPECT_EQ(r.sample_at(c.time_ns + 1), c.sample + 1);
}

// Values past 2^64 / 1e9 samples (about four days) need the wide products.
INSTANTIATE_TEST_SUITE_P(Table, SampleTime,
                         ::testing::Values(TimeCase{49716, 0, 0}, TimeCase{49716, 1, 20114},
                                           TimeCase{49716, 49716, 1000000000}, TimeCase{44100, 441, 10000000},
                                           TimeCase{48000, 48000ull * 86400 * 30, 1000000000ull * 86400 * 30},
                                           TimeCase{49716, 49716ull * 86400 * 10, 1000000000ull * 86400 * 10}));

// Against the wide products themselves: around whole seconds (where the
// split falls), around whole samples, and far out, at the rates in use and
// odd ones.
TEST(SampleTime, AgreesWithTheWideProducts)
{
    const uint32_t rates[] = {8000, 11025, 22050, 44100, 48000, 49716, 96000, 192000, 65537, 4294967295u};
    const uint64_t bases[] = {0, 1000000000ull, 1000000000ull * 3600, 1000000000ull * 86400 * 365 * 50};
    for (uint32_t rate : rates) {
        OplRenderer r(std::make_unique<CountingCore>(0), rate);
        for (uint64_t base : bases) {
            for (uint64_t d = 0; d < 3000; ++d) {
                for (const uint64_t t : {base + d, base > d ? base - d : 0, base + d * 7919}) {
                    ASSERT_EQ(r.sample_at(t), mul_div_ceil(t, rate, 1000000000u)) << rate << " " << t;
                    ASSERT_EQ(r.sample_time_ns(t), mul_div_floor(t, 1000000000u, rate)) << rate << " " << t;
                }
            }
        }
    }
}

class RealCores : public ::testing::TestWithParam<OplCoreKind> {};

// A volume change on a held tone: every core shows it first on the same sample,
// whether the write was queued early or arrived late.
TEST_P(RealCores, WriteShowsOnTheSameSampleForEveryCore)
{
    auto run = [&](bool change, bool late) {
        OplRenderer r(make_opl_core(GetParam(), kRate), kRate);
        for (const auto& w : test::sine_voice(0, 440.0, 0))
            r.opl_write(0, w.reg, w.value);
        std::vector<int16_t> out(4000);
        if (change && !late)
            r.opl_write(r.sample_time_ns(2500), kCarrierLevel, 0x20);
        r.render(out.data(), 2500);
        if (change && late)
            r.opl_write(r.sample_time_ns(1000), kCarrierLevel, 0x20);
        r.render(out.data() + 2500, 1500);
        return out;
    };
    const auto ref = run(false, false);
    for (bool late : {false, true}) {
        const auto got = run(true, late);
        size_t first = 0;
        while (first < ref.size() && ref[first] == got[first])
            ++first;
        EXPECT_EQ(first, 2500 + OplRenderer::kLatencySamples) << opl_core_name(GetParam()) << " late " << late;
    }
}

INSTANTIATE_TEST_SUITE_P(All, RealCores,
                         ::testing::Values(OplCoreKind::nuked, OplCoreKind::woody, OplCoreKind::satoh,
                                           OplCoreKind::ken),
                         [](const auto& info) { return std::string(opl_core_name(info.param)); });

} // namespace
} // namespace lyrovane
