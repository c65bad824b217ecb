#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "host/platform/audio_output.h"
#include "host/card/port_bus.h"
#include "tests/host/opl_voices.h"

namespace lyrovane {
namespace {

using test::kRate;
using namespace std::chrono_literals;

struct Machine {
    Machine() : card(CardConfig{}), renderer(make_opl_core(OplCoreKind::nuked, kRate), kRate), clock(card, renderer)
    {
        card.set_write_sink(&renderer);
        clock.set_handler(&Machine::on_tick, this);
    }
    // Plays a new note every tick straight into the card.
    static void on_tick(void* self)
    {
        auto* m = static_cast<Machine*>(self);
        const uint64_t k = m->clock.ticks();
        for (const auto& w : test::sine_voice(int(k % 9), 130.0 * double(1 + k % 5), 0)) {
            m->card.port_write(0x228, w.reg);
            m->card.bus_wait(6);
            m->card.port_write(0x229, w.value);
            m->card.bus_wait(35);
        }
    }
    EmulatedCard card;
    OplRenderer renderer;
    MachineClock clock;
};

// Environment for SDL, restored afterwards.
class SdlEnv {
public:
    void set(const char* name, const char* value)
    {
        const char* old = std::getenv(name);
        saved_.push_back({name, old ? old : "", old != nullptr});
        setenv(name, value, 1);
    }
    ~SdlEnv()
    {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->had)
                setenv(it->name.c_str(), it->value.c_str(), 1);
            else
                unsetenv(it->name.c_str());
        }
    }

private:
    struct Saved {
        std::string name, value;
        bool had;
    };
    std::vector<Saved> saved_;
};

template <class Pred>
bool wait_for(Pred done, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

off_t file_size(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_size : 0;
}

// Live output through SDL's disk driver is the offline render, byte for byte.
TEST(AudioOutput, DiskDriverOutputEqualsOfflineRender)
{
    const std::string path = testing::TempDir() + "lyrovane_audio_" + std::to_string(getpid()) + ".raw";
    std::remove(path.c_str());
    SdlEnv env;
    env.set("SDL_AUDIODRIVER", "disk");
    env.set("SDL_DISKAUDIOFILE", path.c_str());
    env.set("SDL_DISKAUDIODELAY", "0");

    const size_t n = kRate / 2; // ten ticks or so
    Machine live;
    {
        AudioOutput out(live.clock);
        ASSERT_EQ(out.start(true), AudioOutput::Mode::audio);
        EXPECT_EQ(out.mode(), AudioOutput::Mode::audio);
        // The file starts with the silence SDL writes before the device
        // runs; wait for n rendered samples beyond a few such buffers.
        EXPECT_TRUE(wait_for([&] { return file_size(path) >= off_t((n + 4 * 4096) * 2); }, 20s));
        out.stop();
        EXPECT_EQ(out.mode(), AudioOutput::Mode::stopped);
    }
    const uint64_t ticks_at_stop = live.clock.ticks();
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(live.clock.ticks(), ticks_at_stop); // nothing runs after stop()

    std::vector<int16_t> file;
    {
        std::ifstream f(path, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        file.resize(bytes.size() / 2);
        std::memcpy(file.data(), bytes.data(), file.size() * 2);
    }
    std::remove(path.c_str());

    // SDL plays whole buffers of silence until the device is unpaused, and a
    // buffer that stop() cuts off is silence too; between them comes what the
    // callback rendered. The first sound lines the two up.
    const size_t played = live.renderer.position();
    ASSERT_GE(played, n);
    ASSERT_GE(file.size(), played);

    Machine offline;
    std::vector<int16_t> want(played);
    offline.clock.run(want.data(), played);
    EXPECT_GT(offline.clock.ticks(), 5u);
    EXPECT_EQ(offline.clock.ticks(), ticks_at_stop);

    auto first_sound = [](const std::vector<int16_t>& v) {
        return size_t(std::find_if(v.begin(), v.end(), [](int16_t s) { return s != 0; }) - v.begin());
    };
    const size_t in_want = first_sound(want), in_file = first_sound(file);
    ASSERT_LT(in_want, want.size());
    ASSERT_GE(in_file, in_want);
    const size_t lead = in_file - in_want;
    ASSERT_GE(file.size() - lead, played) << "everything rendered reached the file";
    EXPECT_TRUE(std::equal(want.begin(), want.end(), file.begin() + long(lead)));
    EXPECT_TRUE(std::all_of(file.begin() + long(lead + played), file.end(), [](int16_t s) { return s == 0; }));
}

TEST(AudioOutput, NoDeviceWarnsOnceAndTicksSilently)
{
    SdlEnv env;
    env.set("SDL_AUDIODRIVER", "nonexistent");
    Machine m;
    AudioOutput out(m.clock);
    testing::internal::CaptureStderr();
    ASSERT_EQ(out.start(false), AudioOutput::Mode::silent);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(out.start(false), AudioOutput::Mode::silent); // already running

    // About 18 ticks a second against the monotonic clock.
    ASSERT_TRUE(wait_for(
        [&] {
            out.lock();
            const bool ok = m.clock.ticks() >= 3;
            out.unlock();
            return ok;
        },
        3s));
    out.lock();
    EXPECT_GE(m.card.now_ns(), MachineClock::tick_time_ns(m.clock.ticks()));
    EXPECT_EQ(m.renderer.pending(), 0u);
    out.unlock();

    out.stop();
    const uint64_t at_stop = m.clock.ticks();
    std::this_thread::sleep_for(120ms);
    EXPECT_EQ(m.clock.ticks(), at_stop);
}

TEST(AudioOutput, QuietFallbackSaysNothing)
{
    SdlEnv env;
    env.set("SDL_AUDIODRIVER", "nonexistent");
    Machine m;
    AudioOutput out(m.clock);
    testing::internal::CaptureStderr();
    EXPECT_EQ(out.start(true), AudioOutput::Mode::silent);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// While main-line code holds the lock (nested), no tick runs.
TEST(AudioOutput, LockKeepsTheTickOut)
{
    SdlEnv env;
    env.set("SDL_AUDIODRIVER", "nonexistent");
    Machine m;
    AudioOutput out(m.clock);
    out.lock(); // before start: still the same lock
    ASSERT_EQ(out.start(true), AudioOutput::Mode::silent);
    out.lock();
    const uint64_t before = m.clock.ticks();
    std::this_thread::sleep_for(150ms); // nearly three tick periods
    EXPECT_EQ(m.clock.ticks(), before);
    out.unlock();
    std::this_thread::sleep_for(80ms);
    EXPECT_EQ(m.clock.ticks(), before); // one level still held
    out.unlock();
    EXPECT_TRUE(wait_for(
        [&] {
            out.lock();
            const bool moved = m.clock.ticks() > before;
            out.unlock();
            return moved;
        },
        2s));
}

// Main-line code may stop playback while it holds the lock.
TEST(AudioOutput, StopWithTheLockHeldReturns)
{
    const std::string path = testing::TempDir() + "lyrovane_audio_lock_" + std::to_string(getpid()) + ".raw";
    for (const char* driver : {"nonexistent", "disk"}) {
        SdlEnv env;
        env.set("SDL_AUDIODRIVER", driver);
        env.set("SDL_DISKAUDIOFILE", path.c_str());
        env.set("SDL_DISKAUDIODELAY", "0");
        Machine m;
        AudioOutput out(m.clock);
        out.start(true);
        EXPECT_NE(out.mode(), AudioOutput::Mode::stopped);
        std::this_thread::sleep_for(10ms); // let the callback or thread get going
        out.lock();
        out.stop();
        out.unlock();
        EXPECT_EQ(out.mode(), AudioOutput::Mode::stopped) << driver;
    }
    std::remove(path.c_str());
}

TEST(AudioOutput, StopWithoutStartAndTwice)
{
    Machine m;
    AudioOutput out(m.clock);
    EXPECT_EQ(out.mode(), AudioOutput::Mode::stopped);
    out.stop();
    out.stop();
    EXPECT_EQ(m.clock.ticks(), 0u);
}

} // namespace
} // namespace lyrovane
