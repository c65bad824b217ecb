// An hour of the machine clock in audio-sized blocks: the tick count must be
// exactly the PIT rate times the time, with no drift against the sample grid
// at any output rate. A silent core keeps the hour cheap; the tick grid does
// not depend on the core.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "host/card/machine_clock.h"

namespace lyrovane {
namespace {

class SilentCore : public OplCore {
public:
    void write(uint8_t, uint8_t) override {}
    void generate(int16_t* out, size_t n) override { std::memset(out, 0, n * sizeof *out); }
    unsigned delay_samples() const override { return 2; }
    OplCoreKind kind() const override { return OplCoreKind::nuked; }
};

constexpr uint64_t kHourTicks = 65543; // round(3600 * 1193182 / 65536) = round(65543.39)

TEST(ClockSoak, OneHourOfAudioGivesTheHoursTicks)
{
    for (uint32_t rate : {49716u, 44100u, 48000u}) {
        EmulatedCard card(CardConfig{});
        OplRenderer renderer(std::make_unique<SilentCore>(), rate);
        card.set_write_sink(&renderer);
        MachineClock clock(card, renderer);
        uint64_t fired = 0;
        clock.set_handler([](void* n) { ++*static_cast<uint64_t*>(n); }, &fired);
        // The audio device's period, and a ragged one as a callback may ask.
        for (size_t block : {size_t(2048), size_t(1237)}) {
            std::vector<int16_t> buf(block);
            const uint64_t hour = uint64_t(3600) * rate;
            const uint64_t start_ticks = clock.ticks(), start_pos = renderer.position();
            for (uint64_t done = 0; done < hour;) {
                const size_t n = size_t(std::min<uint64_t>(block, hour - done));
                clock.run(buf.data(), n);
                done += n;
            }
            ASSERT_EQ(renderer.position() - start_pos, hour);
            EXPECT_EQ(clock.ticks() - start_ticks, kHourTicks) << rate << " Hz, blocks of " << block;
        }
        EXPECT_EQ(fired, 2 * kHourTicks);
        EXPECT_EQ(clock.ticks(), 2 * kHourTicks);
    }
}

TEST(ClockSoak, OneHourOfSilentTicksEndsOnTheHour)
{
    // The silent clock (no audio device) fires tick k at tick_time_ns(k):
    // the hour holds ticks 1 .. 65543 and no more.
    EXPECT_LE(MachineClock::tick_time_ns(kHourTicks), 3600ull * 1000000000ull);
    EXPECT_GT(MachineClock::tick_time_ns(kHourTicks + 1), 3600ull * 1000000000ull);
    EmulatedCard card(CardConfig{});
    OplRenderer renderer(std::make_unique<SilentCore>(), 49716);
    card.set_write_sink(&renderer);
    MachineClock clock(card, renderer);
    uint64_t last_ns = 0;
    for (uint64_t k = 1; k <= kHourTicks; ++k) {
        clock.silent_tick();
        ASSERT_GT(card.now_ns(), last_ns);
        last_ns = card.now_ns();
    }
    EXPECT_EQ(clock.ticks(), kHourTicks);
    EXPECT_EQ(card.now_ns(), MachineClock::tick_time_ns(kHourTicks));
}

} // namespace
} // namespace lyrovane
