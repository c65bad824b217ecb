// The editor's playback on a hand-cranked engine: F6 plays the compiled
// score from its start in a loop, F7 stops, and nothing but F6 changes what
// is heard.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "editor/ui/playback.h"
#include "tests/editor/editor_fixture.h"
#include "tests/engine/fakes.h"

using namespace lyrovane;
using namespace lyrovane::ui;
using lyrovane::test::LogDriver;
using lyrovane::test::ManualTicks;

namespace {

// Member order matters: seq keeps to driver and ticks, and playback to all of them, so they are
// declared first. Destruction runs in reverse, which ends playback while the engine still exists.
struct Rig {
    std::unique_ptr<Editor> ed = std::make_unique<Editor>();
    LogDriver driver;
    ManualTicks ticks;
    EditorSequencer seq{driver, ticks};
    Playback playback{*ed, &seq, &ticks, &driver};
    Rig()
    {
        seq.seq_init(0x220);
        // Drops whatever the initialisation logged, so that tests which compare the whole log see
        // just what the playback did.
        driver.log.clear();
    }
    // take_notes also empties the log, so a count covers the notes since the last call. To count
    // several notes over the same ticks, take the log once and use it for each count.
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
    // Another 40 ticks would hold five more rounds of the loop, so a zero shows that it has ended.
    r.ticks.tick(40);
    EXPECT_EQ(r.ons("on 14 60 255"), 0);
}

TEST(Playback, CompilingOrEditingDuringPlayChangesNothingUntilF6)
{
    Rig r;
    r.playback.play_music();
    r.ticks.tick(2);
    // Discards the note that has already started, leaving the next count with later ones alone.
    r.driver.take_notes();
    // Edit and compile (as F2 does before saving) while it plays.
    test::set_stream(*r.ed, {72, 1, 4, 74, 1, 4, 2});
    r.ed->compile_score();
    // 16 ticks are two rounds of the old 8-tick loop, hence two more notes of 60.
    r.ticks.tick(16);
    EXPECT_EQ(r.ons("on 14 60 255"), 2) << "still the old music";
    r.playback.play_music();
    // The new score lasts 4 + 4 = 8 ticks, so one round sounds 72 and 74 once each.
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
    // The score holds nothing but its closing byte, so there is no note to start.
    test::set_stream(*r.ed, {2});
    r.playback.play_music();
    r.ticks.tick(20);
    const auto log = r.driver.take_notes();
    // Matches the start of an entry, so a note on any channel or pitch would be counted.
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& s) { return s.rfind("on ", 0) == 0; }), 0);
}

// The engine, ticks and driver are passed as pointers so that they can be missing; each call must
// then return without using them.
TEST(Playback, WithoutAnEngineNothingHappens)
{
    auto ed = std::make_unique<Editor>();
    Playback p(*ed, nullptr, nullptr, nullptr);
    p.play_music();
    p.stop_music();
    p.shutdown();
    EXPECT_FALSE(p.has_engine());
}

} // namespace

namespace {

// Works on a log already taken, so several notes can be counted over the same ticks, which
// Rig::ons cannot do.
int count(const std::vector<std::string>& log, const std::string& what)
{
    return int(std::count(log.begin(), log.end(), what));
}

TEST(Preview, TheChordAtTheCursorSoundsOnceForTheCurrentDuration)
{
    Rig r;
    test::set_stream(*r.ed, {60, 1, 8, 67, 64, 1, 32, 2});
    r.ed->cursor = 40; // the 64 of the chord 67-64
    // Differs from the chord's own duration of 32, since the preview goes by the editor's current
    // duration.
    r.ed->current_duration = 4;
    r.playback.preview(*r.ed);
    EXPECT_EQ(r.ed->cursor, 40) << "the cursor stays";
    r.ticks.tick(1);
    auto log = r.driver.take_notes();
    EXPECT_EQ(count(log, "on 14 67 255"), 1) << "within a tick of the key";
    EXPECT_EQ(count(log, "on 14 64 255"), 1);
    EXPECT_EQ(count(log, "on 14 60 255"), 0);
    // Far longer than the 4 ticks of the preview, so a loop would have sounded the chord again.
    r.ticks.tick(40);
    log = r.driver.take_notes();
    EXPECT_EQ(count(log, "on 14 67 255"), 0) << "once, not in a loop";
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& s) { return s.rfind("off 14", 0) == 0; }), 2);
}

TEST(Preview, AtMostASecondAndANewOneCutsTheLast)
{
    Rig r;
    r.ed->cursor = kStreamStart;
    r.ed->current_duration = 32; // 1.76 s as a note: the preview keeps to 18 ticks
    r.playback.preview(*r.ed);
    // One tick short of the limit, 17 of 18, the note must still be held; the two ticks that
    // follow take it past the limit and must release it.
    r.ticks.tick(Playback::kPreviewTicks - 1);
    auto log = r.driver.take_notes();
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& s) { return s.rfind("off", 0) == 0; }), 0);
    r.ticks.tick(2);
    log = r.driver.take_notes();
    EXPECT_EQ(count(log, "off 14 60 255"), 1);

    r.playback.preview(*r.ed);
    r.ticks.tick(3);
    // Written straight into the note under the cursor, so the second preview can be told from the
    // first, which still has most of its time to run.
    r.ed->music[kStreamStart] = 72;
    r.playback.preview(*r.ed);
    r.ticks.tick(1);
    log = r.driver.take_notes();
    EXPECT_EQ(count(log, "on 14 72 255"), 1);
    EXPECT_GE(r.ticks.max_lock_depth, 1);
}

TEST(Preview, NothingDuringPlaybackWithThePreviewOffOrOffAPitch)
{
    Rig r;
    r.ed->cursor = kStreamStart;
    test::set_stream(*r.ed, {72, 1, 8, 2});
    // The result is the new state, so a first toggle that gives false shows that the preview
    // starts switched on.
    EXPECT_FALSE(r.playback.toggle_preview());
    r.playback.preview(*r.ed);
    r.ticks.tick(4);
    EXPECT_EQ(r.driver.take_notes().size(), 0u) << "F8 turned it off";
    EXPECT_TRUE(r.playback.toggle_preview());

    r.ed->cursor = kStartPos;
    r.playback.preview(*r.ed);
    r.ticks.tick(4);
    EXPECT_EQ(r.driver.take_notes().size(), 0u) << "the start position is no note";

    r.ed->cursor = kStreamStart;
    r.playback.play_music();
    // The song playing is still 72, so a 50 in the log could come from a preview alone.
    test::set_stream(*r.ed, {50, 1, 8, 2});
    r.playback.preview(*r.ed);
    r.ticks.tick(4);
    auto log = r.driver.take_notes();
    EXPECT_EQ(count(log, "on 14 50 255"), 0) << "F6 plays: no preview";
    r.playback.stop_music();
    r.playback.preview(*r.ed);
    r.ticks.tick(1);
    log = r.driver.take_notes();
    EXPECT_EQ(count(log, "on 14 50 255"), 1) << "after F7 it sounds again";

    auto ed = std::make_unique<Editor>();
    Playback silent(*ed, nullptr, nullptr, nullptr);
    ed->cursor = kStreamStart;
    silent.preview(*ed); // no card: nothing, and no crash
}

} // namespace

namespace {

// A quick run of previews talks to the voices only: an init or reset of the
// driver (every voice's frequency to 0, instrument 0 reloaded) would cut the
// last preview's release with a step in the output.
TEST(Preview, ARunOfPreviewsNeverReinitialisesTheChip)
{
    Rig r;
    test::set_stream(*r.ed, {60, 1, 8, 64, 67, 1, 8, 2});
    // Alternates between the single note at 36 and the chord at 39 and 40, entering the chord once
    // from each pitch; both must sound the whole chord.
    const uint8_t cursors[] = {kStreamStart, kStreamStart + 3, kStreamStart, kStreamStart + 4};
    for (uint8_t c : cursors) {
        r.ed->cursor = c;
        r.playback.preview(*r.ed);
        // Two ticks are too few for a preview to end by itself, so the next one has to release it
        // before it starts its own notes.
        r.ticks.tick(2);
    }
    r.ticks.tick(20);
    std::vector<std::string> expected = {"on 14 60 255",  "off 14 60 255", "on 14 64 255",  "on 14 67 255",
                                         "off 14 64 255", "off 14 67 255", "on 14 60 255",  "off 14 60 255",
                                         "on 14 64 255",  "on 14 67 255",  "off 14 64 255", "off 14 67 255"};
    // Compares the full log in order, so an init or reset entry between the notes would fail it.
    EXPECT_EQ(r.driver.log, expected) << "notes on and off only, each off once";

    // F6 still starts the song as it always has, and ends the preview: its
    // note is released once, never again by the preview's timer.
    r.ed->cursor = kStreamStart;
    r.playback.preview(*r.ed);
    // The song becomes 72, so a release of 60 from here on can belong to the preview alone.
    r.ed->music[kStreamStart] = 72;
    r.driver.log.clear();
    r.playback.play_music();
    ASSERT_FALSE(r.driver.log.empty());
    EXPECT_EQ(r.driver.log[0], "off 14 60 255") << "the preview released first";
    EXPECT_EQ(count(r.driver.log, "init 220"), 1) << "F6's start initialises the chip";
    // Runs past the 18-tick limit, when a preview timer still in place would release the note a
    // second time.
    r.ticks.tick(30);
    r.playback.stop_music();
    r.ticks.tick(30);
    EXPECT_EQ(count(r.driver.take_notes(), "off 14 60 255"), 1);
}

TEST(Preview, ShutdownGivesTheTickVectorBack)
{
    Rig r;
    // A copy of the handler hooked before the preview, to show that the preview puts its own in
    // its place.
    const TickHandler before = r.ticks.handler;
    r.ed->cursor = kStreamStart;
    r.playback.preview(*r.ed);
    EXPECT_NE(r.ticks.handler.ctx, before.ctx) << "the preview's timer is hooked";
    r.playback.shutdown();
    EXPECT_EQ(r.ticks.handler.fn, nullptr) << "neither the preview nor the engine is left on the vector";
    // No tick has run since the preview began, so this release comes from the shutdown and not
    // from the timer.
    EXPECT_EQ(count(r.driver.take_notes(), "off 14 60 255"), 1);
}

} // namespace

// The element sounding, tick by tick, is the one whose pitch the engine
// last turned on: through a repeat (played twice) and round the loop.
TEST(Playback, ThePlayingElementFollowsWhatIsHeard)
{
    Rig r;
    // |: C D :| E: C D C D E, 24 ticks a loop.
    test::set_stream(*r.ed, {6, 60, 1, 4, 62, 1, 4, 5, 64, 1, 8, 2});
    EXPECT_EQ(r.playback.play_element(), -1) << "nothing plays";
    r.playback.play_music();
    std::vector<int> heard;
    for (int t = 0; t < 48; ++t) {
        r.ticks.tick(1);
        for (const std::string& s : r.driver.take_notes())
            if (s.rfind("on 14 ", 0) == 0)
                heard.assign(1, std::stoi(s.substr(6)));
        ASSERT_EQ(heard.size(), 1u) << "tick " << t;
        const int32_t at = r.playback.play_element();
        ASSERT_GE(at, int32_t(kStreamStart)) << "tick " << t;
        EXPECT_EQ(r.ed->at(uint32_t(at)), heard[0]) << "tick " << t;
    }
    r.playback.stop_music();
    EXPECT_EQ(r.playback.play_element(), -1);
}

// From the cursor: the chord compiled from the element at the cursor first,
// the loop from there; on the D inside the repeat, D then C D E.
TEST(Playback, FromTheCursorTheLoopStartsAtItsElement)
{
    struct Case {
        uint16_t cursor;
        std::vector<int> first;
    };
    const Case cases[] = {{44, {64, 64}}, {40, {62, 60, 62, 64, 62}}, {35, {60, 62, 60, 62, 64, 60}}};
    for (const Case& c : cases) {
        Rig r;
        test::set_stream(*r.ed, {6, 60, 1, 4, 62, 1, 4, 5, 64, 1, 8, 2});
        r.ed->cursor = c.cursor;
        r.playback.play_music(true);
        std::vector<int> ons;
        for (int t = 0; t < 40 && ons.size() < c.first.size(); ++t) {
            r.ticks.tick(1);
            for (const std::string& s : r.driver.take_notes())
                if (s.rfind("on 14 ", 0) == 0)
                    ons.push_back(std::stoi(s.substr(6)));
        }
        EXPECT_EQ(ons, c.first) << "cursor " << c.cursor;
        EXPECT_EQ(r.ed->cursor, c.cursor) << "the cursor stays";
    }
}
