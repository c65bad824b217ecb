// The launcher's flow on scripted keys: what each choice starts, the player
// page's commands and what it says plays.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "assets/art.h"
#include "suite/suite_app.h"
#include "tests/gfx/fakes.h"

using namespace lyrovane;
using namespace lyrovane::suite;
using namespace lyrovane::test;

namespace {

// Scan codes of the extended keys, which arrive as a 0 followed by the code; ext() sends them in
// that form.
constexpr uint8_t kUp = 72, kDown = 80, kLeft = 75, kRight = 77, kF1 = 59;

// Feeds run_suite its keys and records what it asks for, in order, in calls. The frame loop is
// driven from take_close_request, and the player is reduced to the plays flag.
class ScriptedPlatform : public SuitePlatform {
public:
    ScriptedPlatform() : g(video, &keys_, &pointer) {}

    bool open_display() override
    {
        calls.push_back("open");
        return opens;
    }
    void close_display() override { calls.push_back("close"); }
    gfx::Gfx& graphics() override { return g; }
    PcKeySource& keys() override { return keys_; }
    gfx::Bytes font() override { return art::editor_font(); }
    // Once the script has run out, a few idle frames, then the window closes:
    // a flow that ended by its own keys never gets here.
    // One scripted key arrives a frame, typed after the window opened.
    bool take_close_request() override
    {
        // Codes not yet read hold back the next key, so a slow page loses none and one frame never
        // brings two keys.
        if (!keys_.codes.empty())
            return false;
        if (!script.empty()) {
            for (uint8_t c : script.front())
                keys_.codes.push_back(c);
            script.pop_front();
            return false;
        }
        // Two idle frames pass and the third closes the window. Further calls keep answering true,
        // so the flow cannot go on after a close.
        if (++idle < 3)
            return false;
        closed = true;
        return true;
    }
    void start_composer() override { calls.push_back("composer"); }
    void start_title() override { calls.push_back("title"); }
    void run_setup() override { calls.push_back("setup"); }
    std::vector<std::string> songs() override { return song_files; }
    int16_t lv_play(const char* song, int16_t volume, int16_t repeat) override
    {
        calls.push_back("play " + std::string(song) + " " + std::to_string(volume) + " " + std::to_string(repeat));
        // A refusal leaves plays as it was, so an old song goes on. It returns 1 just as a newly
        // started copy does; the two differ in what lv_in_mem answers before and after.
        if (refuse)
            return 1;
        const bool was = plays;
        plays = true;
        return was ? 0 : 1; // 1: a copy was started
    }
    bool lv_in_mem() override { return plays; }
    int16_t lv_off() override
    {
        calls.push_back("off");
        plays = false;
        return 0;
    }
    // The song is not cut off: plays stays set, and the result only says whether a copy was there
    // to take the command.
    int16_t lv_finish() override
    {
        calls.push_back("finish");
        return plays ? 0 : 1;
    }
    int16_t lv_repeat() override
    {
        calls.push_back("repeat");
        return plays ? 0 : 1;
    }
    int16_t lv_volume(int16_t volume) override
    {
        calls.push_back("volume " + std::to_string(volume));
        return 0;
    }

    void type(const std::string& s)
    {
        // One entry per character, so each is delivered in a frame of its own.
        for (char c : s)
            script.push_back({static_cast<uint8_t>(c)});
    }
    // Both codes form one entry and arrive together, so the 0 is never seen without its scan code.
    void ext(uint8_t scan) { script.push_back({0, scan}); }
    // Only the calls that are not the window's own.
    std::vector<std::string> actions() const
    {
        std::vector<std::string> out;
        for (const std::string& c : calls)
            if (c != "open" && c != "close")
                out.push_back(c);
        return out;
    }

    FakeVideo video;
    FakeKeys keys_;
    FakePointer pointer;
    // Must stay below video, keys_ and pointer: members are built in the order declared, and g is
    // given all three.
    gfx::Gfx g;
    std::deque<std::vector<uint8_t>> script;
    std::vector<std::string> calls;
    // The tests pick songs by position: one Down reaches WALTZ.SYP and two reach boogie.syp.
    std::vector<std::string> song_files = {"demo.syp", "WALTZ.SYP", "boogie.syp"};
    bool opens = true;
    bool plays = false;
    bool refuse = false;
    bool closed = false;
    int idle = 0;
};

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

TEST(SuitePlayer, RefusedSongIsNotNamedAsPlaying)
{
    ScriptedPlatform p;
    SuiteState st;
    // A copy is already playing, so the 1 that lv_play returns can only mean a refusal here.
    p.plays = true;
    st.playing = "demo.syp";
    p.refuse = true; // too large for the copy's buffer: the old song plays on
    p.type("p");
    p.ext(kDown);
    p.type("\r"); // then the window closes, on the player page
    run_suite(p, st);
    EXPECT_EQ(st.playing, "demo.syp");
    EXPECT_EQ(st.message, "WALTZ.SYP could not be played");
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
