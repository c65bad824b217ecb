// Mouse and joystick as direction and button flags.
#include "tests/gfx/fakes.h"

#include <gtest/gtest.h>

namespace lyrovane::test {
namespace {

// Gathers the six flags in the order up, down, left, right, button 1, button 2. The expected lists
// in the tests below use the same order.
std::vector<int> flags(const gfx::Gfx& g)
{
    return {g.UPARROWFLAG, g.DOWNARROWFLAG, g.LEFTARROWFLAG, g.RIGHTARROWFLAG, g.BUTTON1, g.BUTTON2};
}

TEST(Interface, NoDevicesOnlyClearsTheFlags)
{
    Rig r;
    r.g.INITINTERFACE();
    EXPECT_EQ(r.g.JSFLAG, 0);
    EXPECT_EQ(r.g.MOUSEFLAG, 0);
    // Stale values, which GETINTERFACE has to clear while KBFLAG is 0.
    r.g.UPARROWFLAG = r.g.BUTTON2 = 1;
    r.g.GETINTERFACE();
    EXPECT_EQ(flags(r.g), (std::vector<int>{0, 0, 0, 0, 0, 0}));
    // With KBFLAG set the arrow flags belong to the keyboard, so the call must keep what is
    // already there.
    r.g.KBFLAG = 1;
    r.g.LEFTARROWFLAG = 1;
    r.g.GETINTERFACE();
    EXPECT_EQ(flags(r.g), (std::vector<int>{0, 0, 1, 0, 0, 0}));
}

// INITINTERFACE puts the pointer at 160, 100 and sets limits 20 away on each side. Reaching a
// limit counts: x = 180 is right and 179 is not, y = 80 is up and 81 is not. Button bit 0 goes to
// BUTTON1 and bit 1 to BUTTON2. The case at -5 needs a signed comparison to read as left.
TEST(Interface, MouseDeadZone)
{
    struct Case {
        int16_t x, y;
        uint16_t buttons;
        std::vector<int> flags; // up down left right b1 b2
    };
    for (const Case& c : {Case{160, 100, 0, {0, 0, 0, 0, 0, 0}}, Case{180, 100, 0, {0, 0, 0, 1, 0, 0}},
                          Case{179, 100, 0, {0, 0, 0, 0, 0, 0}}, Case{160, 80, 0, {1, 0, 0, 0, 0, 0}},
                          Case{160, 81, 0, {0, 0, 0, 0, 0, 0}}, Case{140, 120, 0, {0, 1, 1, 0, 0, 0}},
                          Case{200, 50, 0, {1, 0, 0, 1, 0, 0}}, Case{160, 100, 3, {0, 0, 0, 0, 1, 1}},
                          Case{-5, 300, 1, {0, 1, 1, 0, 1, 0}}}) {
        Rig r;
        r.pointer.has_mouse = true;
        r.g.INITINTERFACE();
        EXPECT_EQ(r.g.MOUSEFLAG, 1);
        EXPECT_EQ(r.pointer.mouse_x, 160);
        EXPECT_EQ(r.pointer.mouse_y, 100);
        EXPECT_EQ(r.g.MOUSEXMIN, 140);
        EXPECT_EQ(r.g.MOUSEXMAX, 180);
        EXPECT_EQ(r.g.MOUSEYMIN, 80);
        EXPECT_EQ(r.g.MOUSEYMAX, 120);
        r.pointer.mouse_x = c.x;
        r.pointer.mouse_y = c.y;
        r.pointer.buttons = c.buttons;
        // Reading the same position twice has to give the same flags, since the mouse is read as a
        // position and not as a movement.
        for (int call = 0; call < 2; ++call) { // the pointer is not moved back
            r.g.GETINTERFACE();
            EXPECT_EQ(flags(r.g), c.flags) << c.x << "," << c.y << " call " << call;
            EXPECT_EQ(r.g.MOUSEX, c.x);
            EXPECT_EQ(r.g.MOUSEY, c.y);
        }
    }
}

// The limits lie a quarter of the rest position to either side, with the fraction dropped: 100 / 4
// = 25 gives 75 and 125, and 90 / 4 = 22 gives 68 and 112.
TEST(Interface, JoystickLimitsFromTheRestPosition)
{
    Rig r;
    r.pointer.has_joystick = true;
    r.pointer.joy_x = 100;
    r.pointer.joy_y = 90;
    r.g.INITINTERFACE();
    EXPECT_EQ(r.g.JSFLAG, 1);
    EXPECT_EQ(r.g.MOUSEFLAG, 0);
    EXPECT_EQ(r.g.JOYSTICKXMIN, 75);
    EXPECT_EQ(r.g.JOYSTICKXMAX, 125);
    EXPECT_EQ(r.g.JOYSTICKYMIN, 68);
    EXPECT_EQ(r.g.JOYSTICKYMAX, 112);
    r.g.GETINTERFACE();
    EXPECT_EQ(flags(r.g), (std::vector<int>{0, 0, 0, 0, 0, 0}));
    // Both values sit exactly on a limit, which already counts as a direction.
    r.pointer.joy_x = 125;
    r.pointer.joy_y = 68;
    r.pointer.switches = 0x20; // button 1 down (0 while pressed)
    r.g.GETINTERFACE();
    EXPECT_EQ(flags(r.g), (std::vector<int>{1, 0, 0, 1, 1, 0}));
    EXPECT_EQ(r.g.JOYSTICKX, 125);
    EXPECT_EQ(r.g.JOYSTICKY, 68);
    r.pointer.switches = 0x00;
    r.g.GETINTERFACE();
    EXPECT_EQ(r.g.BUTTON2, 1);
}

// The sources are combined and not ranked: down comes from the keyboard, right from the mouse and
// left from the joystick, so left and right end up set together. Switches of 10h leave bit 5
// clear, which is button 2.
TEST(Interface, KeyboardFlagsStayAndDevicesAddMore)
{
    Rig r;
    r.pointer.has_mouse = true;
    r.pointer.has_joystick = true;
    r.pointer.joy_x = 100;
    r.pointer.joy_y = 100;
    r.g.INITINTERFACE();
    r.g.KBFLAG = 1;
    r.g.DOWNARROWFLAG = 1;
    r.pointer.mouse_x = 190; // mouse says right
    r.pointer.joy_x = 50; // joystick says left
    r.pointer.switches = 0x10; // joystick button 2
    r.g.GETINTERFACE();
    EXPECT_EQ(flags(r.g), (std::vector<int>{0, 1, 1, 1, 0, 1}));
}

TEST(Interface, JoystickThatStopsAnsweringLeavesTheMouseFlags)
{
    Rig r;
    r.pointer.has_mouse = true;
    r.pointer.has_joystick = true;
    r.g.INITINTERFACE();
    // From here joystick_switches() returns false but still fills in its argument. The flags must
    // follow the return value and ignore that byte.
    r.pointer.has_joystick = false;
    r.pointer.mouse_x = 0;
    r.pointer.switches = 0; // would press both buttons
    r.g.GETINTERFACE();
    EXPECT_EQ(flags(r.g), (std::vector<int>{0, 0, 1, 0, 0, 0}));
}

} // namespace
} // namespace lyrovane::test
