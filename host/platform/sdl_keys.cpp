/*
 * Turns SDL key presses into PC key codes and feeds SDL's key and text events to a PcKeyboard. The
 * mapping is a chain of tests where the first match wins: keypad keys by scancode, then function
 * keys, editing and cursor keys, letters and the remaining printable ASCII by keycode. Small
 * builders make the result as a character, a plain code, an extended code (code 0 plus a scan) or
 * a press without a code. The shift flags are worked out in one place, for the mapped key and for
 * the keyboard's held state alike.
 */
#include "host/platform/private/sdl_keys.h"
#include "base/pc_keys.h"

#include <SDL.h>

#include <cstring>

namespace lyrovane {

namespace {

// The US layout's shifted characters, for presses that bring no text.
char shifted(char c)
{
    // The two strings pair up by position, so an edit to one needs the same edit in the other: '2'
    // is at index 2 in both and becomes '@'. Characters not listed come back unchanged.
    static constexpr char kFrom[] = "`1234567890-=[]\\;',./";
    static constexpr char kTo[] = "~!@#$%^&*()_+{}|:\"<>?";
    const char* p = std::strchr(kFrom, c);
    return p && c ? kTo[p - kFrom] : c;
}

// Indexed by letter, 'a' first, though the values follow the keyboard's rows: q is 0x10 and w is
// 0x11. Used for Alt+letter, which has a scan code but no character.
constexpr uint8_t kLetterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                     0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

PcKey make(PcKey::Kind kind, uint8_t code, uint8_t scan)
{
    PcKey k;
    k.kind = kind;
    k.code = code;
    k.scan = scan;
    return k;
}
PcKey ch(uint8_t c)
{
    return make(PcKey::character, c, 0);
}
PcKey plain(uint8_t c)
{
    return make(PcKey::key, c, 0);
}
PcKey ext(uint8_t scan)
{
    return make(PcKey::key, 0, scan);
}
PcKey nothing()
{
    return make(PcKey::key, 0, 0);
} // a press without a code: its text is dropped too

// Cursor block keys: plain, Ctrl and Alt codes.
struct Nav {
    // Zero means that the combination has no code; nav() turns it into nothing().
    uint8_t plain, ctrl, alt;
};
constexpr Nav kHome{kKeyHome, kKeyCtrlHome, kKeyAltHome}, kUp{kKeyUp, kKeyCtrlUp, kKeyAltUp},
    kPgUp{kKeyPgUp, kKeyCtrlPgUp, kKeyAltPgUp}, kLeft{kKeyLeft, kKeyCtrlLeft, kKeyAltLeft},
    kCentre{kKeyCentre, kKeyCtrlCentre, 0x00}, kRight{kKeyRight, kKeyCtrlRight, kKeyAltRight},
    kEnd{kKeyEnd, kKeyCtrlEnd, kKeyAltEnd}, kDown{kKeyDown, kKeyCtrlDown, kKeyAltDown},
    kPgDn{kKeyPgDn, kKeyCtrlPgDn, kKeyAltPgDn}, kIns{kKeyIns, kKeyCtrlIns, kKeyAltIns},
    kDel{kKeyDel, kKeyCtrlDel, kKeyAltDel};

PcKey nav(const Nav& n, bool ctrl, bool alt)
{
    // Alt wins over Ctrl when both are held.
    const uint8_t scan = alt ? n.alt : ctrl ? n.ctrl : n.plain;
    return scan ? ext(scan) : nothing();
}

} // namespace

uint8_t pc_shift_flags(uint16_t mod)
{
    // Left and right Shift keep separate flags, while either Ctrl key or either Alt key sets the
    // one shared flag.
    return static_cast<uint8_t>(((mod & KMOD_RSHIFT) ? kRightShift : 0) | ((mod & KMOD_LSHIFT) ? kLeftShift : 0)
                                | ((mod & KMOD_CTRL) ? kCtrlFlag : 0) | ((mod & KMOD_ALT) ? kAltFlag : 0)
                                | ((mod & KMOD_NUM) ? kNumLockFlag : 0) | ((mod & KMOD_CAPS) ? kCapsLockFlag : 0));
}

PcKey map_pc_key(int scancode, int32_t sym, uint16_t mod)
{
    // The lambda lets each branch return early and still have its flags filled in at the single
    // place below.
    PcKey k = [&]() -> PcKey {
        const bool shift = (mod & KMOD_SHIFT) != 0;
        const bool ctrl = (mod & KMOD_CTRL) != 0;
        const bool alt = (mod & KMOD_ALT) != 0;

        // Keypad keys are the same scancodes whatever Num Lock says; Shift
        // inverts Num Lock, as on a PC.
        struct Pad {
            int sc;
            char digit;
            Nav nav;
        };
        static constexpr Pad kPad[] = {
            {SDL_SCANCODE_KP_7, '7', kHome}, {SDL_SCANCODE_KP_8, '8', kUp},       {SDL_SCANCODE_KP_9, '9', kPgUp},
            {SDL_SCANCODE_KP_4, '4', kLeft}, {SDL_SCANCODE_KP_5, '5', kCentre},   {SDL_SCANCODE_KP_6, '6', kRight},
            {SDL_SCANCODE_KP_1, '1', kEnd},  {SDL_SCANCODE_KP_2, '2', kDown},     {SDL_SCANCODE_KP_3, '3', kPgDn},
            {SDL_SCANCODE_KP_0, '0', kIns},  {SDL_SCANCODE_KP_PERIOD, '.', kDel},
        };
        for (const Pad& p : kPad) {
            if (p.sc != scancode)
                continue;
            // Tested before Num Lock and Ctrl, so Alt silences these keys in either state.
            if (alt)
                return nothing(); // Alt+keypad digits compose a code on a PC; not here
            const bool num = (mod & KMOD_NUM) != 0;
            // With Ctrl held, Shift no longer matters: Ctrl+7 on the keypad is Ctrl+Home with Num
            // Lock off and has no code with it on.
            if (ctrl)
                return num ? nothing() : nav(p.nav, true, false);
            // Num Lock alone or Shift alone gives the digit. Both or neither give the cursor key,
            // so Shift+7 with Num Lock on is Home.
            if (num != shift)
                return ch(static_cast<uint8_t>(p.digit));
            return nav(p.nav, false, false);
        }
        switch (scancode) {
        case SDL_SCANCODE_KP_ENTER:
            return alt ? make(PcKey::fullscreen, 0, 0) : plain(ctrl ? kKeyCtrlEnter : kKeyEnter);
        case SDL_SCANCODE_KP_PLUS: return ch('+');
        case SDL_SCANCODE_KP_MINUS: return ch('-');
        case SDL_SCANCODE_KP_MULTIPLY: return ch('*');
        case SDL_SCANCODE_KP_DIVIDE: return ch('/');
        default: break;
        }

        // Function keys: plain, Shift, Ctrl and Alt each have their own codes.
        if (sym >= SDLK_F1 && sym <= SDLK_F10) {
            const int i = sym - SDLK_F1;
            // The ten codes of each group are consecutive, so the first plus an offset is enough:
            // Ctrl+F3 is kKeyCtrlF1 + 2. Alt goes before Ctrl, and Ctrl before Shift.
            return ext(static_cast<uint8_t>((alt ? kKeyAltF1 : ctrl ? kKeyCtrlF1 : shift ? kKeyShiftF1 : kKeyF1) + i));
        }
        // F11 and F12 have base codes of their own and do not continue the F1 to F10 runs.
        if (sym == SDLK_F11 || sym == SDLK_F12) {
            const int i = sym == SDLK_F12 ? 1 : 0;
            return ext(static_cast<uint8_t>((alt         ? kKeyAltF11
                                                 : ctrl  ? kKeyCtrlF11
                                                 : shift ? kKeyShiftF11
                                                         : kKeyF11)
                                            + i));
        }
        switch (sym) {
        case SDLK_RETURN: return alt ? make(PcKey::fullscreen, 0, 0) : plain(ctrl ? kKeyCtrlEnter : kKeyEnter);
        case SDLK_ESCAPE: return plain(kKeyEsc);
        case SDLK_BACKSPACE: return plain(ctrl ? kKeyCtrlBackspace : kKeyBackspace);
        // Ctrl is tested before Shift, and both give extended codes; Tab alone is a plain code.
        case SDLK_TAB: return ctrl ? ext(kKeyCtrlTab) : shift ? ext(kKeyShiftTab) : plain(kKeyTab);
        case SDLK_HOME: return nav(kHome, ctrl, alt);
        case SDLK_UP: return nav(kUp, ctrl, alt);
        case SDLK_PAGEUP: return nav(kPgUp, ctrl, alt);
        case SDLK_LEFT: return nav(kLeft, ctrl, alt);
        case SDLK_RIGHT: return nav(kRight, ctrl, alt);
        case SDLK_END: return nav(kEnd, ctrl, alt);
        case SDLK_DOWN: return nav(kDown, ctrl, alt);
        case SDLK_PAGEDOWN: return nav(kPgDn, ctrl, alt);
        case SDLK_INSERT: return nav(kIns, ctrl, alt);
        case SDLK_DELETE: return nav(kDel, ctrl, alt);
        default: break;
        }

        // SDL's keycode for a letter is the lowercase one even with Shift held, so the case is
        // worked out here.
        if (sym >= SDLK_a && sym <= SDLK_z) {
            const int i = sym - SDLK_a;
            if (alt)
                return ext(kLetterScan[i]);
            // Control codes count from 1: Ctrl+A is 1, Ctrl+C is 3, Ctrl+Z is 26.
            if (ctrl)
                return plain(static_cast<uint8_t>(i + 1));
            // Shift and Caps Lock cancel each other out: both together give a lowercase letter.
            const bool upper = shift != ((mod & KMOD_CAPS) != 0);
            return ch(static_cast<uint8_t>((upper ? 'A' : 'a') + i));
        }
        if (sym >= 0x20 && sym < 0x7F) {
            const char c = static_cast<char>(sym);
            if (alt) {
                // The top row runs on without a gap: Alt+1 is 0x78, Alt+9 is 0x80, then 0, '-' and
                // '=' take 0x81 to 0x83.
                if (c >= '1' && c <= '9')
                    return ext(static_cast<uint8_t>(0x78 + c - '1'));
                if (c == '0')
                    return ext(0x81);
                if (c == '-')
                    return ext(0x82);
                if (c == '=')
                    return ext(0x83);
                return nothing();
            }
            if (ctrl) {
                switch (c) {
                case '[': return plain(0x1B);
                case '\\': return plain(0x1C);
                case ']': return plain(0x1D);
                case '-': return plain(0x1F);
                case '2': return ext(0x03); // Ctrl+@ is NUL: extended 3 on a PC
                default: return nothing();
                }
            }
            // Caps Lock plays no part here; it affects letters only.
            return ch(static_cast<uint8_t>(shift ? shifted(c) : c));
        }
        // Kind none marks a key this mapping does not know, as distinct from nothing(), a known
        // press that has no code.
        return make(PcKey::none, 0, 0);
    }();
    k.flags = pc_shift_flags(mod);
    return k;
}

KeyEvent feed_keyboard(PcKeyboard& keyboard, const SDL_Event& event)
{
    switch (event.type) {
    case SDL_KEYDOWN: {
        const SDL_Keysym& ks = event.key.keysym;
        // The held flags are set before the press is handed over, so the keyboard already has the
        // modifiers that belong to it.
        keyboard.set_held_flags(pc_shift_flags(ks.mod));
        return keyboard.key_down(ks.scancode, ks.sym, ks.mod) == PcKey::fullscreen ? KeyEvent::fullscreen
                                                                                   : KeyEvent::taken;
    }
    // A release changes only the held flags; no key goes in for it.
    case SDL_KEYUP: keyboard.set_held_flags(pc_shift_flags(event.key.keysym.mod)); return KeyEvent::taken;
    case SDL_TEXTINPUT: keyboard.text_input(event.text.text); return KeyEvent::taken;
    // Text still being composed is not stored, but it has its own case so that it does not reach
    // other_event() and end the press's text.
    case SDL_TEXTEDITING: return KeyEvent::taken;
    default:
        // A press's text comes right behind it: anything else between ends that.
        keyboard.other_event();
        return KeyEvent::other;
    }
}

} // namespace lyrovane
