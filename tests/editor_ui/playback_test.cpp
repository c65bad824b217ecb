// The editor's playback on a hand-cranked engine: F6 plays the compiled
// score from its start in a loop, F7 stops, and nothing but F6 changes what
// is heard.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "editor/ui/playback.h"
#include "tests/editor/editor_fixture.h"
#include "tests/engine/fakes.h"

using namespace lyrovane;
using namespace lyrovane::ui;
using lyrovane::test::LogDriver;
using lyrovane::test::ManualTicks;

namespace {

struct Rig {
    std::unique_ptr<Editor> ed = std::make_unique<Editor>();
    LogDriver driver;
    ManualTicks ticks;
    EditorSequencer seq{driver, ticks};
    Playback playback{*ed, &seq, &ticks};
    Rig()
    {
        seq.seq_init(0x220);
        driver.log.clear();
    }
    int ons(const std::string& what)
    {
        const auto log = driver.take_notes();
        return int(std::count(log.begin(), log.end(), what));
    }
};

TEST(Playback, TheStartScoreLoopsMiddleC)
{
    Rig r;
    r.playback.play_music();
    r.ticks.tick(8 * 5);
    // One quarter note of pitch 60 (8 ticks), five times, on channel 14.
    EXPECT_EQ(r.ons("on 14 60 255"), 5);
    r.playback.stop_music();
    r.ticks.tick(40);
    EXPECT_EQ(r.ons("on 14 60 255"), 0);
}

TEST(Playback, CompilingOrEditingDuringPlayChangesNothingUntilF6)
{
    Rig r;
    r.playback.play_music();
    r.ticks.tick(2);
    r.driver.take_notes();
    // Edit and compile (as F2 does before saving) while it plays.
    test::set_stream(*r.ed, {72, 1, 4, 74, 1, 4, 2});
    r.ed->compile_score();
    r.ticks.tick(16);
    EXPECT_EQ(r.ons("on 14 60 255"), 2) << "still the old music";
    r.playback.play_music();
    r.ticks.tick(8);
    const auto log = r.driver.take_notes();
    EXPECT_EQ(std::count(log.begin(), log.end(), "on 14 72 255"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "on 14 74 255"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "on 14 60 255"), 0);
    EXPECT_GE(r.ticks.max_lock_depth, 1) << "the copy is taken with the tick held off";
}

TEST(Playback, AnEmptyScorePlaysNothingAndStopIsHarmless)
{
    Rig r;
    r.playback.stop_music(); // nothing playing
    test::set_stream(*r.ed, {2});
    r.playback.play_music();
    r.ticks.tick(20);
    const auto log = r.driver.take_notes();
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& s) { return s.rfind("on ", 0) == 0; }),
              0);
}

TEST(Playback, WithoutAnEngineNothingHappens)
{
    auto ed = std::make_unique<Editor>();
    Playback p(*ed, nullptr, nullptr);
    p.play_music();
    p.stop_music();
    p.shutdown();
    EXPECT_FALSE(p.has_engine());
}

} // namespace
