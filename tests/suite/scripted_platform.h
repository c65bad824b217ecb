// The launcher's machine on scripted keys, for the flow and page tests.
#pragma once
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "assets/art.h"
#include "suite/suite_app.h"
#include "tests/gfx/fakes.h"

namespace lyrovane::test {

using namespace lyrovane::suite;

constexpr uint8_t kUp = 72, kDown = 80, kLeft = 75, kRight = 77, kF1 = 59;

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
    gfx::Bytes artwork() override { return art::title_picture(1); }
    void frame_shown(const Layout& l) override { frames.push_back(l); }
    // Once the script has run out, a few idle frames, then the window closes:
    // a flow that ended by its own keys never gets here.
    // One scripted key arrives a frame, typed after the window opened.
    bool take_close_request() override
    {
        if (at_frame && at_frame(*this, frames.size()))
            at_frame = nullptr;
        if (!keys_.codes.empty())
            return false;
        if (!script.empty()) {
            for (uint8_t c : script.front())
                keys_.codes.push_back(c);
            script.pop_front();
            return false;
        }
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
        if (bad)
            return 1; // no song: nothing changes
        if (refuse && plays)
            return 1; // too large for the copy's buffer: the old song plays on
        const bool was = plays;
        plays = true;
        return was ? 0 : 1; // 1: a copy was started
    }
    bool lv_in_mem() override { return plays; }
    bool copy_status(CopyView& out) override
    {
        if (plays)
            out = copy;
        return plays;
    }
    int16_t lv_off() override
    {
        calls.push_back("off");
        plays = false;
        return 0;
    }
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
        for (char c : s)
            script.push_back({static_cast<uint8_t>(c)});
    }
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
    gfx::Gfx g;
    std::deque<std::vector<uint8_t>> script;
    std::vector<std::string> calls;
    std::vector<Layout> frames;
    CopyView copy{"demo.syp", 910, 1820, 255, false}; // what a playing copy says of itself
    // Called before each frame with the frames shown so far; true: done.
    std::function<bool(ScriptedPlatform&, size_t)> at_frame;
    std::vector<std::string> song_files = {"demo.syp", "WALTZ.SYP", "boogie.syp"};
    bool opens = true;
    bool plays = false;
    bool refuse = false; // the playing copy takes no other song
    bool bad = false; // no song can be played
    bool closed = false;
    int idle = 0;
};

} // namespace lyrovane::test
