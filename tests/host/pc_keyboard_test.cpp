// SDL key presses as PC key codes, and the 16-key buffer.
#include "host/platform/pc_keyboard.h"
#include "host/platform/private/sdl_keys.h"

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <string>
#include <vector>

namespace lyrovane {
namespace {

// One key press and what map_pc_key must make of it. sc is the key's place on the keyboard, sym
// its meaning in the layout, and mod the modifiers held or locked.
struct Press {
    const char* name;
    SDL_Scancode sc;
    SDL_Keycode sym;
    uint16_t mod;
    int code; // -1: no code at all
    // Set when code is a scan code: the key's character code must then be 0, and code is compared
    // with the scan field instead.
    bool extended;
};

// SDL has separate bits for the left and right modifier keys, and the first four constants name
// one side each. The flags test needs that, since the two Shift keys set different flags.
constexpr uint16_t kL = KMOD_LSHIFT, kR = KMOD_RSHIFT, kC = KMOD_LCTRL, kA = KMOD_LALT, kN = KMOD_NUM;

// The editor's keys among them.
const Press kPresses[] = {
    {"a", SDL_SCANCODE_A, SDLK_a, 0, 'a', false},
    {"Shift+a", SDL_SCANCODE_A, SDLK_a, kL, 'A', false},
    {"Caps a", SDL_SCANCODE_A, SDLK_a, KMOD_CAPS, 'A', false},
    {"Ctrl+c", SDL_SCANCODE_C, SDLK_c, kC, 3, false},
    {"Alt+v", SDL_SCANCODE_V, SDLK_v, kA, 47, true},
    {"<", SDL_SCANCODE_COMMA, SDLK_COMMA, kL, '<', false},
    {"|", SDL_SCANCODE_BACKSLASH, SDLK_BACKSLASH, kR, '|', false},
    {"\\", SDL_SCANCODE_BACKSLASH, SDLK_BACKSLASH, 0, '\\', false},
    {"Enter", SDL_SCANCODE_RETURN, SDLK_RETURN, 0, 13, false},
    {"Esc", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, 0, 27, false},
    {"Backspace", SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, 0, 8, false},
    {"Tab", SDL_SCANCODE_TAB, SDLK_TAB, 0, 9, false},
    {"Shift+Tab", SDL_SCANCODE_TAB, SDLK_TAB, kL, 15, true},
    {"F1", SDL_SCANCODE_F1, SDLK_F1, 0, 59, true},
    {"F10", SDL_SCANCODE_F10, SDLK_F10, 0, 68, true},
    {"Shift+F1", SDL_SCANCODE_F1, SDLK_F1, kL, 84, true},
    {"Ctrl+F1", SDL_SCANCODE_F1, SDLK_F1, kC, 94, true},
    {"Alt+F1", SDL_SCANCODE_F1, SDLK_F1, kA, 104, true},
    {"F11", SDL_SCANCODE_F11, SDLK_F11, 0, 133, true},
    {"F12", SDL_SCANCODE_F12, SDLK_F12, 0, 134, true},
    {"Shift+F11", SDL_SCANCODE_F11, SDLK_F11, kL, 135, true},
    {"Shift+F12", SDL_SCANCODE_F12, SDLK_F12, kR, 136, true},
    {"Right", SDL_SCANCODE_RIGHT, SDLK_RIGHT, 0, 77, true},
    {"Shift+Right", SDL_SCANCODE_RIGHT, SDLK_RIGHT, kL, 77, true},
    {"Ctrl+Right", SDL_SCANCODE_RIGHT, SDLK_RIGHT, kC, 116, true},
    {"Shift+Ctrl+Right", SDL_SCANCODE_RIGHT, SDLK_RIGHT, kL | kC, 116, true},
    {"Ctrl+Left", SDL_SCANCODE_LEFT, SDLK_LEFT, kC, 115, true},
    {"Ctrl+Up", SDL_SCANCODE_UP, SDLK_UP, kC, 141, true},
    {"Ctrl+Down", SDL_SCANCODE_DOWN, SDLK_DOWN, kC, 145, true},
    {"Ctrl+Home", SDL_SCANCODE_HOME, SDLK_HOME, kC, 119, true},
    {"Ctrl+End", SDL_SCANCODE_END, SDLK_END, kC, 117, true},
    {"Ctrl+PgUp", SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, kC, 132, true},
    {"Ctrl+PgDn", SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, kC, 118, true},
    {"Ins", SDL_SCANCODE_INSERT, SDLK_INSERT, 0, 82, true},
    {"Shift+Ins", SDL_SCANCODE_INSERT, SDLK_INSERT, kL, 82, true},
    {"Ctrl+Ins", SDL_SCANCODE_INSERT, SDLK_INSERT, kC, 146, true},
    {"Del", SDL_SCANCODE_DELETE, SDLK_DELETE, 0, 83, true},
    {"Ctrl+Del", SDL_SCANCODE_DELETE, SDLK_DELETE, kC, 147, true},
    {"Home", SDL_SCANCODE_HOME, SDLK_HOME, 0, 71, true},
    {"PgDn", SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, 0, 81, true},
    {"Alt+Up", SDL_SCANCODE_UP, SDLK_UP, kA, 152, true},
    // Keypad: digits with Num Lock, or without it while Shift is held.
    {"keypad 7", SDL_SCANCODE_KP_7, SDLK_KP_7, 0, 71, true},
    {"keypad 7, Num Lock", SDL_SCANCODE_KP_7, SDLK_KP_7, kN, '7', false},
    {"Shift+keypad 7", SDL_SCANCODE_KP_7, SDLK_KP_7, kL, '7', false},
    {"Shift+keypad 7, Num Lock", SDL_SCANCODE_KP_7, SDLK_KP_7, kL | kN, 71, true},
    {"keypad 5", SDL_SCANCODE_KP_5, SDLK_KP_5, 0, 76, true},
    {"Ctrl+keypad 5", SDL_SCANCODE_KP_5, SDLK_KP_5, kC, 143, true},
    {"Ctrl+keypad 6", SDL_SCANCODE_KP_6, SDLK_KP_6, kC, 116, true},
    {"Shift+keypad 4", SDL_SCANCODE_KP_4, SDLK_KP_4, kR, '4', false},
    {"keypad 0", SDL_SCANCODE_KP_0, SDLK_KP_0, 0, 82, true},
    {"Ctrl+keypad 0", SDL_SCANCODE_KP_0, SDLK_KP_0, kC, 146, true},
    {"keypad .", SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, 0, 83, true},
    {"keypad +", SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS, 0, '+', false},
    {"keypad Enter", SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, 0, 13, false},
    {"Alt+keypad 1", SDL_SCANCODE_KP_1, SDLK_KP_1, kA | kN, -1, false},
    {"Shift alone", SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, kL, -1, false},
};

TEST(PcKeyMap, Codes)
{
    for (const Press& p : kPresses) {
        const PcKey k = map_pc_key(p.sc, p.sym, p.mod);
        if (p.code < 0) {
            // A press without a code may come back as no key at all, or as one whose code and scan
            // are both 0.
            EXPECT_TRUE(k.kind == PcKey::none || (k.code == 0 && k.scan == 0)) << p.name;
            continue;
        }
        EXPECT_NE(k.kind, PcKey::none) << p.name;
        EXPECT_EQ(k.code, p.extended ? 0 : p.code) << p.name;
        // The scan code is checked for extended keys only, as nothing else tells them apart.
        // Ctrl+Right, for one, must give code 0 and scan 116.
        if (p.extended) {
            EXPECT_EQ(k.scan, p.code) << p.name;
        }
    }
}

TEST(PcKeyMap, FlagsComeFromTheEventItself)
{
    struct Case {
        uint16_t mod;
        uint8_t flags;
    };
    // Left Shift gives 0x02, right Shift 0x01 and both together 0x03, while either Ctrl key gives
    // 0x04. No key is pressed beforehand, so the flags have to come from the mod argument.
    for (const Case& c :
         {Case{0, 0}, Case{kL, 0x02}, Case{kR, 0x01}, Case{kL | kR, 0x03}, Case{kC, 0x04}, Case{KMOD_RCTRL, 0x04},
          Case{kA, 0x08}, Case{kN, 0x20}, Case{KMOD_CAPS, 0x40}, Case{kL | kC, 0x06}})
        EXPECT_EQ(map_pc_key(SDL_SCANCODE_RIGHT, SDLK_RIGHT, c.mod).flags, c.flags) << c.mod;
}

TEST(PcKeyMap, AltEnterIsForTheWindow)
{
    // The main and keypad Enter keys both count, with either Alt. The separate kind keeps the
    // press from being taken for a plain Enter, code 13.
    EXPECT_EQ(map_pc_key(SDL_SCANCODE_RETURN, SDLK_RETURN, kA).kind, PcKey::fullscreen);
    EXPECT_EQ(map_pc_key(SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, KMOD_RALT).kind, PcKey::fullscreen);
}

// Returns the codes as a program would read them, so an extended key adds two entries, 0 and its
// scan code. key_waiting has to be asked before each read, because an empty keyboard reads as 27,
// which looks like a real Esc.
std::vector<int> drain(PcKeyboard& kb)
{
    std::vector<int> codes;
    while (kb.key_waiting())
        codes.push_back(kb.read_key());
    return codes;
}

TEST(PcKeyboard, ExtendedKeysReadAsZeroThenTheScanCodeWithTheirFlags)
{
    PcKeyboard kb;
    kb.key_down(SDL_SCANCODE_RIGHT, SDLK_RIGHT, kL | kC);
    // Queued without modifiers before the first read, so the 0x06 below shows that shift_flags
    // follows the key being read, not the latest press.
    kb.key_down(SDL_SCANCODE_A, SDLK_a, 0);
    EXPECT_TRUE(kb.key_waiting());
    EXPECT_EQ(kb.read_key(), 0);
    EXPECT_EQ(kb.shift_flags(), 0x06);
    EXPECT_EQ(kb.read_key(), 116);
    EXPECT_EQ(kb.read_key(), 'a');
    EXPECT_EQ(kb.shift_flags(), 0);
    EXPECT_FALSE(kb.key_waiting());
}

TEST(PcKeyboard, HoldsSixteenKeys)
{
    PcKeyboard kb;
    for (int i = 0; i < 20; ++i)
        kb.key_down(SDL_SCANCODE_F1, SDLK_F1, 0);
    // Four of the twenty presses are dropped. The sixteen kept count as one key each but read as
    // 32 codes, two for each F1. As the presses are all alike, this does not show which four are
    // lost.
    EXPECT_EQ(kb.keys_waiting(), 16);
    EXPECT_EQ(drain(kb).size(), 32u);
    kb.key_down(SDL_SCANCODE_B, SDLK_b, 0);
    EXPECT_EQ(drain(kb), (std::vector<int>{'b'}));
}

TEST(PcKeyboard, TextReplacesThePressesCharacter)
{
    PcKeyboard kb;
    // A German layout: the key left of 1 with its text.
    kb.key_down(SDL_SCANCODE_SEMICOLON, SDLK_SEMICOLON, 0);
    kb.text_input("\xC3\xB6"); // o umlaut, 94h in code page 437
    // A key of its own drops its text.
    kb.key_down(SDL_SCANCODE_KP_7, SDLK_KP_7, 0);
    // Without Num Lock this key has already been queued as Home, 0 and 71, so its text must not
    // add a '7'.
    kb.text_input("7");
    // Text without a press (an input method) is typed as it comes.
    kb.other_event();
    kb.text_input("xy");
    EXPECT_EQ(drain(kb), (std::vector<int>{0x94, 0, 71, 'x', 'y'}));
}

// Text that is no UTF-8 types nothing: an overlong form is not the letter
// it spells, and an overlong NUL does not end the text.
TEST(PcKeyboard, TextThatIsNoUtf8TypesNothing)
{
    PcKeyboard kb;
    kb.other_event();
    // The bad sequences are an overlong 'A', an overlong NUL, a surrogate half and a five-byte
    // form. The letters between them show that decoding picks up right after each. The literal is
    // split because b, c, d and e are hex digits and would otherwise be read as part of the escape
    // before them.
    kb.text_input("a\xC1\x81"
                  "b\xC0\x80"
                  "c\xED\xA0\x80"
                  "d\xF8\x88\x80\x80\x80"
                  "e");
    EXPECT_EQ(drain(kb), (std::vector<int>{'a', 'b', 'c', 'd', 'e'}));
}

TEST(PcKeyboard, CloseIsItsOwnEventAndEmptyReadsGiveEsc)
{
    PcKeyboard kb;
    EXPECT_FALSE(kb.close_requested());
    // The request adds no key, so a loop that only polls key_waiting does not notice it. Taking
    // the request also clears it.
    kb.request_close();
    EXPECT_FALSE(kb.key_waiting());
    EXPECT_TRUE(kb.take_close_request());
    EXPECT_FALSE(kb.close_requested());
    EXPECT_EQ(kb.read_key(), 27); // no window to wait on
}

TEST(PcKeyboard, FlushForgetsEverything)
{
    PcKeyboard kb;
    kb.key_down(SDL_SCANCODE_F1, SDLK_F1, 0);
    // F1 is only half read here. The flush must drop the waiting 59 too, or the next read would
    // return it as the character ';'.
    EXPECT_EQ(kb.read_key(), 0);
    kb.flush();
    EXPECT_FALSE(kb.key_waiting());
}

} // namespace
} // namespace lyrovane
