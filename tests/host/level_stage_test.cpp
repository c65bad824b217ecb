#include "host/card/level_stage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace lyrovane {
namespace {

// The plain formula the stage must match, written out again here.
int16_t expected(int32_t s, int32_t gain)
{
    const int64_t v = (int64_t(s) * gain) / 4096 - ((int64_t(s) * gain) % 4096 < 0 ? 1 : 0);
    return int16_t(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
}

// Every 16-bit input, with the cores' gains, unity, and gains that saturate
// (the eight-at-a-time path must clamp as the one-sample form does), at
// lengths that leave every possible tail.
TEST(LevelStage, EveryInputMatchesTheOneSampleFormMonoAndLeftOfStereo)
{
    const int32_t gains[] = {3650, 3641, 1818, 3644, 4096, 1, 12000, 32767};
    std::vector<int16_t> mono(65536), stereo(2 * 65536), out(65536);
    for (int i = 0; i < 65536; ++i) {
        mono[i] = int16_t(i - 32768);
        stereo[2 * i] = mono[i];
        stereo[2 * i + 1] = int16_t(32767 - i); // the right channel must not leak in
    }
    for (int32_t gain : gains) {
        for (size_t n : {size_t(65536), size_t(65535), size_t(65529), size_t(7), size_t(0)}) {
            SCOPED_TRACE(testing::Message() << "gain " << gain << " n " << n);
            std::fill(out.begin(), out.end(), int16_t(0x5a5a));
            level_samples(stereo.data(), 2, out.data(), n, gain);
            for (size_t i = 0; i < n; ++i)
                ASSERT_EQ(out[i], expected(mono[i], gain)) << "stereo, input " << mono[i];
            for (size_t i = n; i < out.size(); ++i)
                ASSERT_EQ(out[i], int16_t(0x5a5a)) << "written past n at " << i;
            std::vector<int16_t> in_place(mono);
            level_samples(in_place.data(), 1, in_place.data(), n, gain);
            for (size_t i = 0; i < n; ++i)
                ASSERT_EQ(in_place[i], expected(mono[i], gain)) << "mono in place, input " << mono[i];
            for (size_t i = n; i < in_place.size(); ++i)
                ASSERT_EQ(in_place[i], mono[i]);
            ASSERT_EQ(level_sample(mono[n ? n - 1 : 0], gain), expected(mono[n ? n - 1 : 0], gain));
        }
    }
}

// The peak of every window: the loudest sample wherever it lies (every lane
// of the eight-at-a-time path and every tail), -32768 included, silence 0.
int plain_peak(const std::vector<int16_t>& s, size_t n)
{
    int p = 0;
    for (size_t i = 0; i < n; ++i)
        p = std::max(p, std::abs(int(s[i])));
    return p;
}

TEST(LevelStage, PeakIsTheLargestMagnitudeAtEveryPlaceAndLength)
{
    const int16_t loud[] = {1, -1, 3, -3, 100, -100, 32767, -32767, -32768};
    for (size_t n : {size_t(0), size_t(1), size_t(7), size_t(8), size_t(9), size_t(16), size_t(23), size_t(64)}) {
        std::vector<int16_t> s(n, 0);
        for (size_t i = 0; i < n; ++i)
            s[i] = int16_t(int(i % 5) - 2); // a floor of magnitude 2 at most
        EXPECT_EQ(peak_level(s.data(), n), n == 0 ? 0 : 2) << "n " << n;
        for (size_t at = 0; at < n; ++at) {
            for (int16_t v : loud) {
                std::vector<int16_t> t(s);
                t[at] = v;
                const int want = plain_peak(t, n);
                ASSERT_EQ(peak_level(t.data(), n), want) << "n " << n << " at " << at << " value " << v;
                // Past n nothing counts.
                t.push_back(-32768);
                ASSERT_EQ(peak_level(t.data(), n), want) << "read past n " << n;
            }
        }
    }
    const std::vector<int16_t> silence(40, 0);
    EXPECT_EQ(peak_level(silence.data(), silence.size()), 0);
}

} // namespace
} // namespace lyrovane
