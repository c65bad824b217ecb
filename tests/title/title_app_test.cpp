// The title program's flow on scripted machinery: a clock that moves one
// tick a frame, keys that arrive on given frames, a player that may stop.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/gfx/fakes.h"
#include "title/title_app.h"

using namespace lyrovane;
using namespace lyrovane::title;

namespace {

class ScriptedPlatform : public TitlePlatform {
public:
    ScriptedPlatform() : g(video, &key_buffer, &pointer) {}

    bool display_available() override { return has_display; }
    bool open_display() override
    {
        opened_after = calls;
        opened = true;
        return window_opens;
    }
    int16_t lv_setup(const char* text, int16_t force) override
    {
        calls.push_back(std::string("setup ") + text + " " + std::to_string(force));
        return 0;
    }
    int16_t lv_play(const char* song, int16_t volume, int16_t repeat) override
    {
        calls.push_back(std::string("play ") + song + " " + std::to_string(volume) + " " + std::to_string(repeat));
        if (refusals > 0) {
            --refusals;
            return 1; // the copy before plays on
        }
        const bool handed = copy_before; // to the copy that plays; else a copy started
        copy_before = false;
        played = true;
        return handed ? 0 : 1;
    }
    bool lv_in_mem() override { return (played || copy_before) && playing(frame); }
    int16_t lv_off() override
    {
        calls.push_back("off");
        copy_before = false;
        return 0;
    }
    void clear_screen() override { lines.push_back("<clear>"); }
    void write_line(const char* text) override { lines.push_back(text); }
    uint32_t clock() override { return frame; }
    gfx::Gfx& graphics() override { return g; }
    PcKeySource& keys() override { return key_buffer; }
    // The keys scripted for this frame arrive now.
    void deliver()
    {
        auto it = script.find(frame);
        if (it != script.end()) {
            for (uint8_t c : it->second)
                key_buffer.codes.push_back(c);
            script.erase(it);
        }
    }
    bool take_close_request() override
    {
        ++frame; // one frame has been shown
        frames_of.push_back(current_picture ? *current_picture : -1);
        deliver();
        return close_at && frame == close_at;
    }
    gfx::Bytes picture(int) override { return {}; }
    WipePacer* pacer() override { return nullptr; }
    void replace_program(const char* program, const char* token) override
    {
        calls.push_back(std::string("replace ") + program + " " + token);
    }

    int quit_signal() override { return quit ? quit(*this) : 0; }

    bool has_display = true;
    bool window_opens = true;
    bool copy_before = false; // a copy plays another song when the title starts
    int refusals = 0; // lv_play calls that copy refuses
    bool played = false;
    bool opened = false;
    std::vector<std::string> opened_after; // the calls made before the window opened
    std::function<int(const ScriptedPlatform&)> quit; // the signal that has arrived, 0 none
    std::function<bool(uint32_t)> playing = [](uint32_t) { return true; };
    std::map<uint32_t, std::vector<uint8_t>> script; // frame -> key codes
    uint32_t close_at = 0;
    uint32_t frame = 0;
    const int* current_picture = nullptr;
    std::vector<int> frames_of;
    std::vector<std::string> calls, lines;

    test::FakeVideo video;
    test::FakeKeys key_buffer;
    test::FakePointer pointer;
    gfx::Gfx g;
};

struct TitleRun {
    ScriptedPlatform p;
    TitleState st;
    int status = -1;
    void go()
    {
        p.current_picture = &st.shown_picture;
        p.deliver();
        status = run_title(p, st);
    }
    // How many frames each picture was shown.
    std::vector<int> durations() const
    {
        std::vector<int> d(3, 0);
        for (int pic : p.frames_of)
            if (pic >= 0)
                ++d[pic];
        return d;
    }
};

const std::vector<std::string> kEnd = {"setup Lyrovane Setup Utility 0", "play title.syp 255 0", "off",
                                       "replace KELD.EXE LVSUITE01"};

// A copy that plays a smaller song refuses the title's: it is stopped and
// the title's song started afresh; one that takes it is left alone.
TEST(Title, ARefusedTitleSongIsStartedAfresh)
{
    struct Case {
        int refusals;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {0, kEnd},
        {1,
         {"setup Lyrovane Setup Utility 0", "play title.syp 255 0", "off", "play title.syp 255 0", "off",
          "replace KELD.EXE LVSUITE01"}},
    };
    for (const Case& c : cases) {
        TitleRun r;
        r.p.copy_before = true;
        r.p.refusals = c.refusals;
        r.p.script = {{40, {27}}};
        r.go();
        EXPECT_EQ(r.p.calls, c.calls) << c.refusals << " refusals";
    }
}

TEST(Title, NoDisplay)
{
    TitleRun r;
    r.p.has_display = false;
    r.go();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.p.lines, std::vector<std::string>{"Error: VGA not detected"});
    EXPECT_TRUE(r.p.calls.empty()) << "nothing else is done";
}

// Setup (when it must run) and the player come first: no window waits under
// setup's, and none opens when the song cannot play.
TEST(Title, TheWindowOpensOnceSetupAndThePlayerHaveRun)
{
    TitleRun r;
    r.p.close_at = 1;
    r.go();
    ASSERT_TRUE(r.p.opened);
    EXPECT_EQ(r.p.opened_after, (std::vector<std::string>{"setup Lyrovane Setup Utility 0", "play title.syp 255 0"}));

    TitleRun silent;
    silent.p.playing = [](uint32_t) { return false; };
    silent.go();
    EXPECT_FALSE(silent.p.opened);

    TitleRun none;
    none.p.has_display = false;
    none.go();
    EXPECT_FALSE(none.p.opened);
}

// The display went between the question and the window: the song is stopped.
TEST(Title, AWindowThatCannotOpenStopsTheSong)
{
    TitleRun r;
    r.p.window_opens = false;
    r.go();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.p.lines, std::vector<std::string>{"Error: VGA not detected"});
    EXPECT_EQ(r.p.calls, (std::vector<std::string>{"setup Lyrovane Setup Utility 0", "play title.syp 255 0", "off"}));
    EXPECT_FALSE(r.p.video.graphics);
}

TEST(Title, NoPlayerAfterPlay)
{
    TitleRun r;
    r.p.playing = [](uint32_t) { return false; };
    r.go();
    EXPECT_EQ(r.status, 1);
    const std::vector<std::string> want = {"<clear>", "Error: Sound Blaster not installed",
                                           "       or Not Enough Memory", "       or TITLE.SYP not found"};
    EXPECT_EQ(r.p.lines, want);
    EXPECT_FALSE(r.p.video.graphics) << "graphics mode never entered";
    EXPECT_EQ(r.p.calls.size(), 2u);
}

TEST(Title, WithoutKeysEachPictureStays21Seconds)
{
    TitleRun r;
    r.go();
    // The clock moves one tick a frame: 21 whole seconds are 383 ticks.
    const std::vector<int> d = r.durations();
    EXPECT_EQ(d[0], 383);
    EXPECT_EQ(d[1], 383);
    EXPECT_EQ(d[2], 383);
    EXPECT_EQ(r.p.calls, kEnd);
    // The replacement failed here (the fake returns): text mode and the message.
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(r.p.video.graphics);
    EXPECT_EQ(r.p.lines.back(), "Error: Not Enough Memory");
}

TEST(Title, KeysAdvanceEscEnds)
{
    struct Case {
        const char* what;
        std::map<uint32_t, std::vector<uint8_t>> script;
        std::vector<int> durations;
    };
    const Case cases[] = {
        {"Esc on picture 1", {{10, {27}}}, {10, 0, 0}},
        {"a key, then Esc", {{10, {'a'}}, {15, {27}}}, {10, 5, 0}},
        {"an extended key advances like any other", {{10, {0, 72}}, {15, {0, 80}}, {20, {'x'}}}, {10, 5, 5}},
        {"a key on picture 3 ends", {{5, {' '}}, {8, {' '}}, {9, {' '}}}, {5, 3, 1}},
        // 20 s into picture 1 (364 ticks) a key shows picture 2 for its full 21 s.
        {"a late key restarts the time", {{364, {'k'}}}, {364, 383, 383}},
    };
    for (const Case& c : cases) {
        TitleRun r;
        r.p.script = c.script;
        r.go();
        EXPECT_EQ(r.durations(), c.durations) << c.what;
        EXPECT_EQ(r.p.calls, kEnd) << c.what;
    }
}

TEST(Title, KeysTypedBeforeThePicturesAreDropped)
{
    TitleRun r;
    r.p.script = {{0, {27, 'a', 0, 72}}}; // waiting when the loop begins
    r.p.playing = [](uint32_t f) { return f < 50; };
    r.go();
    EXPECT_EQ(r.durations(), (std::vector<int>{50, 0, 0}));
}

TEST(Title, TheSongsEndEndsTheProgram)
{
    TitleRun r;
    r.p.script = {{5, {'a'}}};
    r.p.playing = [](uint32_t f) { return f < 40; }; // the player leaves on picture 2
    r.go();
    EXPECT_EQ(r.durations(), (std::vector<int>{5, 35, 0}));
    EXPECT_EQ(r.p.calls, kEnd);
}

TEST(Title, ClosingTheWindowActsAsEsc)
{
    TitleRun r;
    r.p.close_at = 30;
    r.go();
    EXPECT_EQ(r.durations(), (std::vector<int>{30, 0, 0}));
    EXPECT_EQ(r.p.calls, kEnd);
}

// SIGINT, SIGTERM and SIGHUP end the program wherever they arrive: the song
// stopped once it plays, text mode back, 128 + the signal, and KELD.EXE is
// not started (Esc would start it).
TEST(Title, QuitSignalsEndWithoutTheNextProgram)
{
    const auto after_call = [](const char* prefix, int sig) {
        return [prefix, sig](const ScriptedPlatform& p) {
            for (const std::string& c : p.calls)
                if (c.rfind(prefix, 0) == 0)
                    return sig;
            return 0;
        };
    };
    const auto at_frame = [](uint32_t f, int sig) {
        return [f, sig](const ScriptedPlatform& p) { return p.frame >= f ? sig : 0; };
    };
    struct Case {
        const char* what;
        std::function<int(const ScriptedPlatform&)> quit;
        std::vector<std::string> calls;
        int frames;
    };
    const std::vector<std::string> played = {"setup Lyrovane Setup Utility 0", "play title.syp 255 0", "off"};
    const Case cases[] = {
        {"SIGINT while setup runs: nothing is started",
         after_call("setup", SIGINT),
         {"setup Lyrovane Setup Utility 0"},
         0},
        {"SIGTERM while the player starts: it is stopped", after_call("play", SIGTERM), played, 0},
        {"SIGHUP on picture 1", at_frame(30, SIGHUP), played, 30},
        {"SIGINT on picture 2", at_frame(400, SIGINT), played, 400},
    };
    for (const Case& c : cases) {
        TitleRun r;
        r.p.quit = c.quit;
        r.p.script = {{200, {'a'}}};
        r.go();
        SCOPED_TRACE(c.what);
        int sig = 0;
        for (int s : {SIGINT, SIGTERM, SIGHUP})
            if (c.quit(r.p) == s)
                sig = s;
        EXPECT_EQ(r.status, 128 + sig);
        EXPECT_EQ(r.p.calls, c.calls);
        EXPECT_EQ(static_cast<int>(r.p.frames_of.size()), c.frames);
        EXPECT_FALSE(r.p.video.graphics) << "text mode again";
        EXPECT_TRUE(r.p.lines.empty()) << "no message";
    }
}

// A signal while lv_off waits for the player after Esc, or one that the
// platform met just before the exec: the suite ends, no next program.
TEST(Title, SignalDuringTheHandOverStartsNoNextProgram)
{
    struct Case {
        const char* what;
        const char* after; // the signal is there once this call was made
    };
    const Case cases[] = {{"SIGTERM while the player stops", "off"}, {"SIGTERM at the exec", "replace"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TitleRun r;
        r.p.script = {{40, {27}}};
        r.p.playing = [](uint32_t) { return true; };
        const std::string prefix = c.after;
        r.p.quit = [prefix](const ScriptedPlatform& p) {
            for (const std::string& call : p.calls)
                if (call.rfind(prefix, 0) == 0)
                    return SIGTERM;
            return 0;
        };
        r.go();
        EXPECT_EQ(r.status, 128 + SIGTERM);
        EXPECT_FALSE(r.p.video.graphics) << "text mode again";
        EXPECT_TRUE(r.p.lines.empty()) << "no message";
        if (prefix == "off") {
            for (const std::string& call : r.p.calls)
                EXPECT_NE(call.rfind("replace", 0), 0u) << "the next program was started";
        }
    }
}

TEST(Title, OpeningShowsTheFirstPictureOnWhiteThenGrowsIt)
{
    TitleRun r;
    r.p.script = {{0, {27}}};
    r.p.close_at = 1;
    r.go();
    // The starfield is in the limits; PANOUT left the screen equal to the draw page.
    EXPECT_EQ(r.p.g.LEFTLINE, 1);
    EXPECT_EQ(r.p.g.BOTTOMLINE, 200);
    EXPECT_GE(r.p.video.retraces, 3);
}

} // namespace
