// The machine's pieces are wired to each other: the window's events reach its
// keyboard and pointer, the graphics library draws on its display, and the
// quit signals count only where the program asked for them.
#include "machine/pc_machine.h"

#include "host/process/quit_signal.h"

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <csignal>
#include <cstdlib>
#include <string>

namespace lyrovane {
namespace {

// The driver's name must be in the environment before SDL's video starts, so it is set ahead of
// the test body. It is removed afterwards so that later tests in the same process do not inherit
// it.
class DummyVideo : public ::testing::Test {
protected:
    void SetUp() override { setenv("SDL_VIDEODRIVER", "dummy", 1); }
    void TearDown() override { unsetenv("SDL_VIDEODRIVER"); }
};

// SDL_PushEvent takes a non-const pointer and returns 1 when the event was queued, 0 when a filter
// dropped it. The assertion leaves just this helper, not the calling test.
void push(const SDL_Event& e)
{
    ASSERT_EQ(SDL_PushEvent(const_cast<SDL_Event*>(&e)), 1) << SDL_GetError();
}

TEST_F(DummyVideo, TheWindowsEventsReachTheMachinesDevices)
{
    PcMachine m(PcMachineOptions{false, false});
    std::string why;
    ASSERT_TRUE(PcMachine::display_available(why)) << why;
    EXPECT_FALSE(m.display().is_open()) << "asking opens no window";
    if (!m.open_window("test", why))
        GTEST_SKIP() << why;

    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.scancode = SDL_SCANCODE_UP;
    key.key.keysym.sym = SDLK_UP;
    key.key.keysym.mod = KMOD_LCTRL;
    push(key);
    EXPECT_EQ(m.held_flags() & kCtrlFlag, kCtrlFlag);
    // Up with Ctrl held takes two reads, first 0 and then the code 0x8D.
    ASSERT_TRUE(m.keyboard().key_waiting());
    EXPECT_EQ(m.keyboard().read_key(), 0);
    EXPECT_EQ(m.keyboard().read_key(), 0x8D);

    // Two presses are queued, so discarding must clear all that waits and not just one key.
    push(key);
    push(key);
    m.discard_keys();
    EXPECT_FALSE(m.keyboard().key_waiting());

    EXPECT_TRUE(m.pointer().mouse_reset()) << "a mouse while the window is open";

    gfx::Gfx& g = m.graphics();
    g.INITSVGA();
    EXPECT_TRUE(m.display().graphics()) << "the library draws on the machine's display";

    EXPECT_FALSE(m.close_requested());
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    push(quit);
    // Asking does not use the request up, but taking it does: the second take gives false.
    EXPECT_TRUE(m.close_requested()) << "the events are fetched first";
    EXPECT_TRUE(m.take_close_request());
    EXPECT_FALSE(m.take_close_request());

    m.close_window();
    EXPECT_FALSE(m.display().is_open());
    EXPECT_FALSE(m.pointer().mouse_reset());
}

TEST(PcMachine, NoDisplayNoWindow)
{
    const char* display = std::getenv("DISPLAY");
    // Copied because the pointer from getenv may no longer be valid once the variable is removed.
    const std::string saved = display ? display : "";
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    std::string why;
    EXPECT_FALSE(PcMachine::display_available(why));
    EXPECT_NE(why, "");
    if (display)
        setenv("DISPLAY", saved.c_str(), 1);
}

TEST(PcMachine, QuitSignalsCountOnlyWhereCaught)
{
    PcMachine without(PcMachineOptions{false, false});
    // One machine that catches the signals is enough to keep SIGHUP from ending the test process,
    // which is its default action. Both machines live through the same signal, and just the one
    // that asked reports it.
    PcMachine with(PcMachineOptions{false, true});
    std::raise(SIGHUP);
    EXPECT_EQ(with.quit_signal(), SIGHUP);
    EXPECT_EQ(without.quit_signal(), 0);
    // Clears the recorded signal so that it does not carry over into later tests.
    quit_signal_reset();
}

} // namespace
} // namespace lyrovane
