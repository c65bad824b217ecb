#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "engine/sequencer.h"
#include "sound/live/music_system.h"

namespace lyrovane {
namespace {

// Three tracks of short chords: something changes on most ticks.
std::vector<uint8_t> song_body()
{
    const std::vector<std::vector<uint8_t>> streams = {
        {60, 64, 1, 3, 62, 65, 1, 2, 1, 1, 2},
        {36, 1, 4, 43, 1, 4, 2},
        {72, 1, 1, 76, 1, 1, 79, 1, 2, 2},
    };
    std::vector<uint8_t> body(24, 0);
    const uint8_t channels[] = {0, 7, 13};
    for (size_t i = 0; i < streams.size(); ++i) {
        body[i * 6] = uint8_t(body.size());
        body[i * 6 + 2] = channels[i];
        body[i * 6 + 4] = 255;
        body.insert(body.end(), streams[i].begin(), streams[i].end());
    }
    return body;
}

MusicSystemOptions with_core(OplCoreKind core)
{
    MusicSystemOptions o;
    o.core = core;
    return o;
}

struct Played {
    MusicSystem sys;
    PlayerSequencer seq;
    std::vector<uint8_t> body = song_body();
    explicit Played(OplCoreKind core = OplCoreKind::nuked) : sys(with_core(core)), seq(sys.driver(), sys, nullptr)
    {
        seq.seq_init(0x220);
        seq.seq_start({body.data(), uint32_t(body.size())}, 255, 1);
    }
};

std::vector<int16_t> read_raw(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<int16_t> out(bytes.size() / 2);
    std::copy_n(reinterpret_cast<const int16_t*>(bytes.data()), out.size(), out.begin());
    return out;
}

// Live play through SDL's disk driver gives the samples of an offline render:
// the same ticks on the same samples, the same register writes.
TEST(MusicSystem, LivePlayEqualsTheOfflineRender)
{
    const std::string path = testing::TempDir() + "lyrovane_live_" + std::to_string(getpid()) + ".raw";
    std::remove(path.c_str());
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);

    uint64_t played = 0;
    uint32_t live_rate = 0;
    {
        Played live;
        ASSERT_EQ(live.sys.start_live(true), AudioOutput::Mode::audio);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (live.sys.clock().ticks() < 40 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        live.sys.stop_live();
        played = live.sys.renderer().position();
        live_rate = live.sys.renderer().rate();
        EXPECT_GE(live.sys.clock().ticks(), 40u);
    }
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    unsetenv("SDL_DISKAUDIODELAY");
    const std::vector<int16_t> file = read_raw(path);
    std::remove(path.c_str());
    ASSERT_GE(file.size(), played);

    Played offline;
    std::vector<int16_t> want(played);
    offline.sys.render(want.data(), want.size());

    // SDL writes whole buffers of silence before the first callback, and one
    // cut off by stopping is silence too: the first sound lines the two up.
    auto first_sound = [](const std::vector<int16_t>& v) {
        return size_t(std::find_if(v.begin(), v.end(), [](int16_t s) { return s != 0; }) - v.begin());
    };
    const size_t in_want = first_sound(want), in_file = first_sound(file);
    ASSERT_LT(in_want, want.size());
    ASSERT_GE(in_file, in_want);
    const size_t lead = in_file - in_want;
    ASSERT_GE(file.size() - lead, played);

    // The song still sounds when it is stopped: the file is the render up to
    // where the fade begins, the render under the 20 ms fade, then silence.
    const int16_t* got = file.data() + lead;
    const size_t differs = size_t(std::mismatch(want.begin(), want.end(), got).first - want.begin());
    ASSERT_LT(differs, played) << "the sounding song was faded";
    const size_t fade_len = (size_t(live_rate) * 20 + 999) / 1000;
    auto faded_from = [&](size_t start) {
        for (size_t i = start; i < played; ++i) {
            const size_t k = i - start;
            const double g = k < fade_len
                ? std::pow((1.0 + std::cos(3.14159265358979323846 * double(k) / double(fade_len))) / 2.0, 4)
                : 0.0;
            if (got[i] != int16_t(std::lround(want[i] * g)))
                return false;
        }
        return true;
    };
    // Its first samples, at a gain near 1, may equal the render's.
    bool found = false;
    for (size_t start = differs + 1; start-- > 0 && differs - start < fade_len && !found;)
        found = faded_from(start);
    EXPECT_TRUE(found) << "the render's samples up to " << differs << ", then no 20 ms fade";
    EXPECT_GE(played - differs, fade_len) << "the fade's samples and a period of silence were played";
}

std::vector<int16_t> played_in_calls(OplCoreKind core, size_t call, size_t total)
{
    Played p(core);
    std::vector<int16_t> out(total);
    for (size_t at = 0; at < total; at += call)
        p.sys.render(out.data() + at, std::min(call, total - at));
    return out;
}

// The device's period and a render's chunks cut the same samples into other
// calls; every core must give the same output whatever they are.
TEST(MusicSystem, EveryCoreSoundsTheSameWhateverTheCallsAre)
{
    constexpr size_t kTotal = 49716 * 8;
    for (OplCoreKind core : {OplCoreKind::nuked, OplCoreKind::woody, OplCoreKind::satoh, OplCoreKind::ken}) {
        const auto render = played_in_calls(core, 4096, kTotal);
        for (size_t call : {2048, 1000, 256}) {
            const auto live = played_in_calls(core, call, kTotal);
            size_t first = 0;
            while (first < kTotal && live[first] == render[first])
                ++first;
            EXPECT_EQ(first, kTotal) << opl_core_name(core) << ", calls of " << call << ": differs from sample "
                                     << first;
        }
    }
}

} // namespace
} // namespace lyrovane
