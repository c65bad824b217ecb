// The launcher's flow on scripted keys: what each choice starts, the player
// page's commands and what it says plays.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "assets/art.h"
#include "suite/suite_app.h"
#include "tests/gfx/fakes.h"
#include "tests/suite/scripted_platform.h"

using namespace lyrovane;
using namespace lyrovane::suite;
using namespace lyrovane::test;

namespace {

using Script = void (*)(ScriptedPlatform&);

// The keys are a plain function pointer, so the lambdas that fill it cannot capture anything.
struct MenuCase {
    const char* name;
    Script keys;
    std::vector<std::string> actions;
    bool quits_by_key; // ended by its own keys, not by the idle close
};

class MenuTest : public ::testing::TestWithParam<MenuCase> {};

TEST_P(MenuTest, EachWayOfChoosingStartsItsProgram)
{
    ScriptedPlatform p;
    SuiteState st;
    GetParam().keys(p);
    EXPECT_EQ(run_suite(p, st), 0);
    EXPECT_EQ(p.actions(), GetParam().actions);
    // The result is 0 for either way out, so the closed flag has to tell a quit by key from the
    // idle close.
    EXPECT_EQ(p.closed, !GetParam().quits_by_key);
}

// The case names become part of the test names, so they must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    Keys, MenuTest,
    ::testing::Values(MenuCase{"EscQuits", [](ScriptedPlatform& p) { p.type("\x1b"); }, {}, true},
                      MenuCase{"QQuits", [](ScriptedPlatform& p) { p.type("q"); }, {}, true},
                      MenuCase{"LetterC", [](ScriptedPlatform& p) { p.type("c"); }, {"composer"}, false},
                      MenuCase{"LetterUpperT", [](ScriptedPlatform& p) { p.type("T"); }, {"title"}, false},
                      MenuCase{"LetterS", [](ScriptedPlatform& p) { p.type("s"); }, {"setup"}, false},
                      MenuCase{"DownEnterIsComposer",
                               [](ScriptedPlatform& p) {
                                   // The menu opens with the entry before the composer selected,
                                   // so a single step is enough.
                                   p.ext(kDown);
                                   p.type("\r");
                               },
                               {"composer"},
                               false},
                      MenuCase{"UpWrapsToQuit",
                               [](ScriptedPlatform& p) {
                                   // Going up from the first entry lands on the last one, which
                                   // quits.
                                   p.ext(kUp);
                                   p.type("\r");
                               },
                               {},
                               true},
                      MenuCase{"DownThreeTimesIsSetup",
                               [](ScriptedPlatform& p) {
                                   p.ext(kDown);
                                   p.ext(kDown);
                                   p.ext(kDown);
                                   p.type("\r");
                               },
                               {"setup"},
                               false},
                      MenuCase{"OtherLettersDoNothing", [](ScriptedPlatform& p) { p.type("xz1\x1b"); }, {}, true},
                      MenuCase{"HelpThenAKeyBackToMenu",
                               [](ScriptedPlatform& p) {
                                   p.ext(kF1);
                                   p.type("q"); // leaves the help page only
                                   p.type("q");
                               },
                               {},
                               true}),
    [](const auto& info) { return std::string(info.param.name); });

// The scripted start_composer simply returns, and run_suite takes a return as a failed start: it
// opens the window again and sets the message.
TEST(Suite, FailedStartSaysSoAndTheMenuComesBack)
{
    ScriptedPlatform p;
    SuiteState st;
    p.type("c");
    EXPECT_EQ(run_suite(p, st), 0);
    // The window goes before the composer is started and comes back after.
    EXPECT_EQ(p.calls, (std::vector<std::string>{"open", "close", "composer", "open"}));
    EXPECT_EQ(st.message, "The composer could not be started");
}

TEST(Suite, SetupRunsInTheWindowsPlace)
{
    ScriptedPlatform p;
    SuiteState st;
    p.type("s");
    run_suite(p, st);
    // The same order of calls as for the composer, but coming back from setup is the normal case
    // and leaves no message.
    EXPECT_EQ(p.calls, (std::vector<std::string>{"open", "close", "setup", "open"}));
    EXPECT_TRUE(st.message.empty());
}

TEST(Suite, NoWindowNoMenu)
{
    ScriptedPlatform p;
    // With no display, run_suite returns 1 and the typed c must start nothing.
    p.opens = false;
    SuiteState st;
    p.type("c");
    EXPECT_EQ(run_suite(p, st), 1);
    EXPECT_TRUE(p.actions().empty());
}

TEST(Suite, QuestionMarkShowsTheHelp)
{
    ScriptedPlatform p;
    SuiteState st;
    // The question mark opens the help, the space leaves it and Esc quits from the menu.
    p.type("? \x1b");
    EXPECT_EQ(run_suite(p, st), 0);
    EXPECT_TRUE(st.help_shown);
    EXPECT_FALSE(p.closed);
}

TEST(SuitePlayer, PlaysTheSelectedSongAndSteersIt)
{
    ScriptedPlatform p;
    SuiteState st;
    p.type("p"); // the player page
    p.ext(kDown); // WALTZ.SYP
    p.type("\r"); // starts a copy
    p.ext(kLeft); // softer: 239
    p.type("r"); // repeat
    p.ext(kDown);
    p.type("p"); // boogie handed to the copy, repeating
    p.type("f"); // finish: repeat off from now on
    // The first Esc leaves the player page and the second the menu.
    p.type("\x1b\x1b");
    EXPECT_EQ(run_suite(p, st), 0);
    // One volume step is 16, so 255 becomes 239. Volume and repeat are kept in the state and go
    // along with the next song, hence "239 1" for boogie.
    EXPECT_EQ(
        p.actions(),
        (std::vector<std::string>{"play WALTZ.SYP 255 0", "volume 239", "repeat", "play boogie.syp 239 1", "finish"}));
    EXPECT_EQ(st.playing, "boogie.syp");
    EXPECT_FALSE(st.repeat);
}

TEST(SuitePlayer, StopForgetsTheNameAndVolumeStaysInRange)
{
    ScriptedPlatform p;
    SuiteState st;
    p.type("p\r");
    // While a song plays the command is sent even when the volume cannot rise, so 255 appears
    // three times.
    for (int i = 0; i < 3; ++i)
        p.ext(kRight); // already 255: stays
    p.type("s");
    // Sixteen steps of 16 take 255 down to the floor; the other four check that it stays at 0 and
    // does not wrap.
    for (int i = 0; i < 20; ++i)
        p.type("-"); // nothing plays: no command, the next song's volume
    p.type("\x1b\x1b");
    run_suite(p, st);
    EXPECT_EQ(p.actions(),
              (std::vector<std::string>{"play demo.syp 255 0", "volume 255", "volume 255", "volume 255", "off"}));
    EXPECT_EQ(st.volume, 0);
    EXPECT_TRUE(st.playing.empty());
}

// A song the copy refuses (too large for the buffer it was started with)
// plays in a copy started afresh; one that cannot play at all is said so.
TEST(SuitePlayer, RefusedSongIsStartedAfresh)
{
    struct Case {
        bool refuse, bad;
        std::vector<std::string> actions;
        std::string playing, message;
    };
    const Case cases[] = {
        {false, false, {"play WALTZ.SYP 255 0"}, "WALTZ.SYP", ""},
        {true, false, {"play WALTZ.SYP 255 0", "off", "play WALTZ.SYP 255 0"}, "WALTZ.SYP", ""},
        // lv_play cannot tell a bad file from a refusal: the old song is stopped too.
        {false, true, {"play WALTZ.SYP 255 0", "off", "play WALTZ.SYP 255 0"}, "", "WALTZ.SYP could not be played"},
    };
    for (const Case& c : cases) {
        ScriptedPlatform p;
        SuiteState st;
        p.plays = true;
        st.playing = "demo.syp";
        p.refuse = c.refuse;
        p.bad = c.bad;
        p.type("p");
        p.ext(kDown);
        p.type("\r"); // then the window closes, on the player page
        run_suite(p, st);
        EXPECT_EQ(p.actions(), c.actions);
        EXPECT_EQ(st.playing, c.playing);
        EXPECT_EQ(st.message, c.message);
    }
}

// The panel says what the copy's status record says, read again while the
// page shows: a volume set from a shell shows, and the keys go on from it.
TEST(SuitePlayer, ThePanelFollowsTheCopysStatus)
{
    ScriptedPlatform p;
    SuiteState st;
    p.plays = true;
    p.copy = {"waltz.syp", 1093, 783, 200, true};
    p.type("p");
    bool changed = false;
    p.at_frame = [&](ScriptedPlatform& q, size_t n) {
        if (n < 5)
            return false;
        q.copy.volume = 100; // lyrovane /V:100
        q.copy.position_ticks = 1821;
        changed = true;
        return true;
    };
    // Long enough for the page to look again, then one step louder.
    for (int i = 0; i < 40; ++i)
        p.script.push_back({});
    p.ext(kRight);
    run_suite(p, st);
    ASSERT_TRUE(changed);
    auto shows = [](const Layout& frame, const std::string& text) {
        return std::any_of(frame.begin(), frame.end(), [&](const Drawn& d) { return d.text == text; });
    };
    const Layout& first = p.frames.at(2);
    for (const char* text : {"Now playing", "waltz.syp", "01:00 / 00:43", "Volume 200", "Repeat on"})
        EXPECT_TRUE(shows(first, text)) << text;
    const Layout& later = p.frames.at(40);
    EXPECT_TRUE(shows(later, "Volume 100"));
    EXPECT_TRUE(shows(later, "01:40 / 00:43"));
    EXPECT_EQ(p.actions(), (std::vector<std::string>{"volume 116"}));
}

TEST(SuitePlayer, NoSongsNothingToPlay)
{
    ScriptedPlatform p;
    p.song_files.clear();
    SuiteState st;
    // The first p opens the page; Enter and the second p both ask to play from an empty list, and
    // Down has nothing to move to.
    p.type("p\rp");
    p.ext(kDown);
    p.type("\x1b\x1b");
    EXPECT_EQ(run_suite(p, st), 0);
    EXPECT_TRUE(p.actions().empty());
}

TEST(SuitePlayer, StartsOnThePlayerPageWhenAsked)
{
    ScriptedPlatform p;
    SuiteState st;
    p.type("\r\x1b");
    // Enter plays at once, with no p needed to open the page first.
    EXPECT_EQ(run_suite(p, st, kStartOnPlayer), 0);
    EXPECT_EQ(p.actions(), (std::vector<std::string>{"play demo.syp 255 0"}));
}

TEST(SuitePlayer, ASongThatEndedIsNoLongerNamed)
{
    ScriptedPlatform p;
    SuiteState st;
    // The plays flag is still false, so lv_in_mem contradicts the name and the name has to go.
    st.playing = "demo.syp"; // carried from an earlier launcher; it has ended since
    p.type("p");
    run_suite(p, st); // idles until the close, long enough to look
    EXPECT_TRUE(st.playing.empty());
}

} // namespace
