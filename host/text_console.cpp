/*
 * Shows a PC text screen on a terminal through ncurses and turns terminal keys into the bytes a PC
 * keyboard gives. open and open_on choose the streams; start then sets up the terminal, key
 * definitions and colour pairs, and calls close itself on failure. Drawing runs through present,
 * which compares each cell with a shadow copy and redraws only what differs. Input runs from poll
 * to take, which queues bytes for read_key. key_waiting and read_key also redraw the attached
 * screen when its version has changed, so a program waiting for keys still shows its picture.
 */
#ifndef NCURSES_WIDECHAR
// Must be set before curses.h is included, so that it declares the wide-character calls used
// below, such as setcchar and wget_wch.
#define NCURSES_WIDECHAR 1
#endif
#include "host/text_console.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <curses.h>
#include <langinfo.h>
#include <unistd.h>

namespace lyrovane {

namespace {

// Code page 437 as the code page standard gives it, with the glyphs of the
// control range (01h-1Fh, 7Fh) that the PC's character ROM shows.
constexpr char16_t kCp437[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C, // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, // 18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027, // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F, // 28
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, // 38
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047, // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, // 48
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057, // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F, // 58
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F, // 68
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077, // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, // 78
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0, // F8
};

// PC colour number (blue is 1, red 4) to the terminal's (red 1, blue 4).
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN, COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// Our own key codes for keypad sequences ncurses has no name for.
constexpr int kKeyIgnored = KEY_MAX + 1;   // keypad 5 without Num Lock: no key
// Above KEY_MAX, so it cannot clash with ncurses' own codes. take subtracts it again: kKeyCharBase
// + '+' is queued as a plain '+'.
constexpr int kKeyCharBase = KEY_MAX + 2;  // + a byte: that plain key

SCREEN* as_screen(void* p) { return static_cast<SCREEN*>(p); }

// What a PC keyboard gives for a terminal key: nothing, one code, or 0 and a
// scan code. Keypad keys read as a PC keypad without Num Lock.
int pc_scan_code(int key) {
    switch (key) {
    case KEY_UP: return 0x48;
    case KEY_DOWN: return 0x50;
    case KEY_LEFT: return 0x4B;
    case KEY_RIGHT: return 0x4D;
    case KEY_HOME: case KEY_A1: return 0x47;
    case KEY_END: case KEY_C1: return 0x4F;
    case KEY_PPAGE: case KEY_A3: return 0x49;
    case KEY_NPAGE: case KEY_C3: return 0x51;
    case KEY_IC: return 0x52;
    case KEY_DC: return 0x53;
    case KEY_BTAB: return 0x0F;
    case KEY_F(11): return 0x85;
    case KEY_F(12): return 0x86;
    default: break;
    }
    // F1 to F10 have consecutive scan codes: F5 gives 0x3B + 4 = 0x3F. F11 and F12 lie outside
    // that run and have their own cases above.
    if (key >= KEY_F(1) && key <= KEY_F(10)) return 0x3B + (key - KEY_F(1));
    // xterm's numbering: Shift F1 is F13, Ctrl F1 is F25, Alt F1 is F49.
    if (key >= KEY_F(13) && key <= KEY_F(22)) return 0x54 + (key - KEY_F(13));
    if (key >= KEY_F(25) && key <= KEY_F(34)) return 0x5E + (key - KEY_F(25));
    if (key >= KEY_F(49) && key <= KEY_F(58)) return 0x68 + (key - KEY_F(49));
    // take queues nothing for a negative result.
    return -1;
}

// An escape sequence and the key code ncurses is to report for it; start registers each entry with
// define_key.
struct KeyDef {
    const char* seq;
    int code;
};

// Sequences terminals (tmux first) send that their terminfo may not name.
// Keypad in application mode: ESC O p..y are 0..9.
const KeyDef kKeyDefs[] = {
    {"\033Op", KEY_IC},    {"\033Oq", KEY_END},   {"\033Or", KEY_DOWN}, {"\033Os", KEY_NPAGE},
    {"\033Ot", KEY_LEFT},  {"\033Ou", kKeyIgnored}, {"\033Ov", KEY_RIGHT}, {"\033Ow", KEY_HOME},
    {"\033Ox", KEY_UP},    {"\033Oy", KEY_PPAGE}, {"\033On", KEY_DC},   {"\033OM", KEY_ENTER},
    {"\033Ok", kKeyCharBase + '+'}, {"\033Om", kKeyCharBase + '-'},
    {"\033Oj", kKeyCharBase + '*'}, {"\033Oo", kKeyCharBase + '/'},
    {"\033OE", kKeyIgnored}, {"\033[E", kKeyIgnored}, {"\033[G", kKeyIgnored},
    {"\033[A", KEY_UP},    {"\033[B", KEY_DOWN},  {"\033[C", KEY_RIGHT}, {"\033[D", KEY_LEFT},
    {"\033OA", KEY_UP},    {"\033OB", KEY_DOWN},  {"\033OC", KEY_RIGHT}, {"\033OD", KEY_LEFT},
    {"\033[H", KEY_HOME},  {"\033[F", KEY_END},   {"\033OH", KEY_HOME}, {"\033OF", KEY_END},
    {"\033[1~", KEY_HOME}, {"\033[2~", KEY_IC},   {"\033[3~", KEY_DC},  {"\033[4~", KEY_END},
    {"\033[5~", KEY_PPAGE}, {"\033[6~", KEY_NPAGE}, {"\033[7~", KEY_HOME}, {"\033[8~", KEY_END},
};

// The nearest ASCII (or line-drawing) character where the locale has no UTF-8.
chtype narrow_glyph(uint8_t ch) {
    // Printable ASCII is the same in code page 437. The ACS_ values below come from a map that
    // ncurses fills when a terminal is started, so this needs an open screen.
    if (ch >= 0x20 && ch < 0x7F) return ch;
    switch (ch) {
    // Double and mixed corners share the single-line glyph, here and in the three cases below.
    case 0xC9: case 0xDA: case 0xD5: case 0xD6: return ACS_ULCORNER;
    case 0xBB: case 0xBF: case 0xB8: case 0xB7: return ACS_URCORNER;
    case 0xC8: case 0xC0: case 0xD4: case 0xD3: return ACS_LLCORNER;
    case 0xBC: case 0xD9: case 0xBE: case 0xBD: return ACS_LRCORNER;
    case 0xCD: case 0xC4: return ACS_HLINE;
    case 0xBA: case 0xB3: return ACS_VLINE;
    case 0xB0: case 0xB1: case 0xB2: return ACS_CKBOARD;
    case 0xDB: case 0xDC: case 0xDD: case 0xDE: case 0xDF: case 0xFE: return ACS_BLOCK;
    case 0x00: case 0xFF: return ' ';
    // Box tees and crossings, accented letters and the control-range glyphs end up here.
    default: return '?';
    }
}

} // namespace

char32_t cp437_to_unicode(uint8_t ch) { return kCp437[ch]; }

bool unicode_to_cp437(char32_t cp, uint8_t& ch) {
    if (cp >= 0x20 && cp < 0x7F) {
        ch = static_cast<uint8_t>(cp);
        return true;
    }
    // Starting at 7Fh leaves out the glyphs of 01h-1Fh: U+2022 gives false although the table has
    // it at 07h, so a typed symbol never turns into a control code. U+00E9 is found at 82h. On
    // false, ch is left as it was.
    for (int i = 0x7F; i < 0x100; ++i)
        if (kCp437[i] == cp) {
            ch = static_cast<uint8_t>(i);
            return true;
        }
    return false;
}

TextConsole::~TextConsole() { close(); }

bool TextConsole::terminal_attached() { return isatty(0) == 1 && isatty(1) == 1; }

bool TextConsole::open(std::string& why_not) {
    if (is_open()) return true;
    // The controlling terminal comes first, so the screen still works when standard input or
    // output is redirected.
    FILE* tty = std::fopen("/dev/tty", "r+");
    if (tty != nullptr) {
        // One stream serves both directions; only the input side is marked as owned, so that close
        // releases it once.
        own_in_ = true;
        own_out_ = false;
        if (start(tty, tty, nullptr, why_not)) return true;
        return false;
    }
    if (!terminal_attached()) {
        why_not = "no terminal: standard input and output are not both terminals";
        return false;
    }
    own_in_ = own_out_ = false;
    return start(stdin, stdout, nullptr, why_not);
}

bool TextConsole::open_on(int in_fd, int out_fd, const char* term, std::string& why_not) {
    if (is_open()) return true;
    // The streams wrap duplicates, so close can fclose them while the caller's own descriptors
    // stay open.
    FILE* in = fdopen(dup(in_fd), "r");
    FILE* out = fdopen(dup(out_fd), "w");
    if (in == nullptr || out == nullptr) {
        if (in != nullptr) std::fclose(in);
        if (out != nullptr) std::fclose(out);
        why_not = "cannot use the given descriptors";
        return false;
    }
    own_in_ = own_out_ = true;
    return start(in, out, term, why_not);
}

bool TextConsole::start(FILE* in, FILE* out, const char* term, std::string& why_not) {
    // Stored before anything can fail, because the error paths below release the streams through
    // close, which finds them here.
    in_ = in;
    out_ = out;
    // Wide characters need the user's character set; only LC_CTYPE, so
    // number formatting elsewhere stays as it was.
    if (std::strcmp(std::setlocale(LC_CTYPE, nullptr), "C") == 0) std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    // Decides in present between real code page glyphs and the narrow_glyph substitutes.
    utf8_ = codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);

    const char* type = term != nullptr ? term : std::getenv("TERM");
    if (type == nullptr || *type == '\0') {
        why_not = "TERM is not set";
        close();
        return false;
    }
    SCREEN* sp = newterm(type, out, in);
    if (sp == nullptr) {
        why_not = std::string("unknown terminal type '") + type + "'";
        close();
        return false;
    }
    screen_ = sp;
    set_term(sp);
    // COLS and LINES are set by newterm, so the size can be checked only now, and a refusal has to
    // shut down a started screen.
    if (COLS < TextScreen::kCols || LINES < TextScreen::kRows) {
        why_not = "the terminal is " + std::to_string(COLS) + "x" + std::to_string(LINES) +
                  "; at least 80x25 is needed";
        close();
        return false;
    }
    raw(); // Ctrl+C is a key, as under DOS
    noecho();
    nonl(); // Enter reads as 0Dh
    // Makes ncurses report an escape sequence as one KEY_ code, which take relies on.
    keypad(stdscr, TRUE);
    scrollok(stdscr, FALSE);
    // Milliseconds to wait after an ESC byte for the rest of a sequence; a lone Escape key is held
    // back that long.
    set_escdelay(25);
    for (const KeyDef& d : kKeyDefs) {
        define_key(d.seq, 0); // drop what terminfo may call it
        define_key(d.seq, d.code);
    }

    colours_ = has_colors();
    if (colours_ && start_color() == OK) {
        bright_colours_ = COLORS >= 16;
        // Eight backgrounds times 16 or 8 foregrounds. Pairs are numbered from 1 if the terminal
        // has more than count of them; otherwise pair 0, the default, must serve as one of the
        // combinations.
        const int count = bright_colours_ ? 128 : 64;
        const int fgs = bright_colours_ ? 16 : 8;
        pair_base_ = COLOR_PAIRS > count ? 1 : 0;
        if (pair_base_ == 0) assume_default_colors(COLOR_WHITE, COLOR_BLACK);
        for (int bg = 0; bg < 8; ++bg)
            for (int fg = 0; fg < fgs; ++fg) {
                // present repeats this index and pair arithmetic, and the two must agree. Light
                // grey (7) on blue (1) with 8 foregrounds is index 15: pair 16 when numbering
                // starts at 1, else 15 ^ 7 = 8. Index 7, light grey on black, becomes pair 0.
                const int index = bg * fgs + fg;
                // Without a spare pair, pair 0 (the default) is light grey on black.
                const int pair = pair_base_ == 1 ? index + 1 : index ^ 7;
                // Pair 0 has its colours from assume_default_colors. Pairs beyond the terminal's
                // limit are left out, and present uses pair 0 for them.
                if (pair == 0 || pair >= COLOR_PAIRS) continue;
                // Bright colours are the base colour plus 8: PC colour 12, light red, gives
                // COLOR_RED + 8 = 9.
                const short f = static_cast<short>(kCursesColour[fg & 7] + (fg >= 8 ? 8 : 0));
                init_pair(static_cast<short>(pair), f, kCursesColour[bg]);
            }
    } else {
        colours_ = false;
    }
    // Nothing is on the new screen yet: the next present must draw every cell, and -1 matches no
    // visibility, so the cursor is set as well.
    shadow_valid_ = false;
    cursor_visibility_ = -1;
    presented_any_ = false;
    return true;
}

// May be called repeatedly or after a start that failed halfway: each step tests its pointer
// first, and all are cleared at the end.
void TextConsole::close() {
    if (screen_ != nullptr) {
        // ncurses calls act on the current screen, so this one is selected first. The last
        // drawing, the cursor and endwin must all come before delscreen frees it.
        set_term(as_screen(screen_));
        present_if_changed(); // the last picture is seen until the terminal is given back
        curs_set(1);
        endwin();
        delscreen(as_screen(screen_));
        screen_ = nullptr;
    }
    if (own_in_ && in_ != nullptr) std::fclose(in_);
    // A stream shared by both directions may already be closed by the line above; it must not be
    // closed twice.
    if (own_out_ && out_ != nullptr && out_ != in_) std::fclose(out_);
    in_ = out_ = nullptr;
    own_in_ = own_out_ = false;
    keys_.clear();
}

// Keeps the pointer, not a copy, so the screen must outlive its attachment; null detaches it.
// Clearing presented_any_ forces a redraw even when the new screen's version number equals the old
// one's.
void TextConsole::attach(const TextScreen* screen) {
    attached_ = screen;
    presented_any_ = false;
}

void TextConsole::present(const TextScreen& screen) {
    if (!is_open()) return;
    for (int r = 1; r <= TextScreen::kRows; ++r)
        for (int c = 1; c <= TextScreen::kCols; ++c) {
            const TextCell& cell = screen.cell(c, r);
            // Screen positions count from 1, the shadow from 0, row by row: with 80 columns,
            // column 3 of row 2 is at 80 + 2 = 82.
            TextCell& old = shadow_[(r - 1) * TextScreen::kCols + (c - 1)];
            if (shadow_valid_ && old.ch == cell.ch && old.attr == cell.attr) continue;
            old = cell;
            // Bits 0-3 are the foreground, 4-6 the background and 7 blink: 0x9E is blinking yellow
            // (14) on blue (1).
            const int fg = cell.attr & 0x0F;
            const int bg = (cell.attr >> 4) & 0x07;
            attr_t attrs = (cell.attr & 0x80) != 0 ? A_BLINK : A_NORMAL;
            int pair = 0;
            if (colours_) {
                const int fgs = bright_colours_ ? 16 : 8;
                const int index = bg * fgs + (bright_colours_ ? fg : (fg & 7));
                pair = pair_base_ == 1 ? index + 1 : index ^ 7;
                // start defined no such pair, so the cell falls back to the default colours.
                if (pair >= COLOR_PAIRS) pair = 0;
                // With only eight colours bold stands in for brightness: 12 is drawn as colour 4,
                // red, in bold.
                if (!bright_colours_ && fg >= 8) attrs |= A_BOLD;
            } else if (fg >= 8) {
                attrs |= A_BOLD;
            }
            // The bottom right cell cannot advance the cursor; ncurses still draws it.
            if (utf8_) {
                // Byte 0 maps to a space in the table, so the string is never empty.
                const wchar_t wc[2] = {static_cast<wchar_t>(kCp437[cell.ch]), L'\0'};
                cchar_t cc;
                setcchar(&cc, wc, attrs, static_cast<short>(pair), nullptr);
                mvadd_wch(r - 1, c - 1, &cc);
            } else {
                mvaddch(r - 1, c - 1, narrow_glyph(cell.ch) | attrs | COLOR_PAIR(pair));
            }
        }
    // Set only after the whole pass, when every shadow cell holds what was drawn.
    shadow_valid_ = true;
    // A start line of 0 or 1 is a block cursor; otherwise an underline.
    const int visibility = screen.cursor_hidden() ? 0 : (screen.cursor_start() <= 1 ? 2 : 1);
    if (visibility != cursor_visibility_) {
        // Some terminals have no extra-visible cursor; the normal one is used then.
        if (curs_set(visibility) == ERR && visibility == 2) curs_set(1);
        cursor_visibility_ = visibility;
    }
    // Drawing moved the cursor, so it is placed last, just before refresh sends the changes;
    // ncurses counts from 0.
    move(screen.cursor_row() - 1, screen.cursor_col() - 1);
    refresh();
    // Only the attached screen's version is noted, as present_if_changed compares no other.
    if (&screen == attached_) {
        presented_version_ = screen.version();
        presented_any_ = true;
    }
}

void TextConsole::present_if_changed() {
    if (attached_ == nullptr || !is_open()) return;
    if (presented_any_ && presented_version_ == attached_->version()) return;
    present(*attached_);
}

// Translates one result of wget_wch: KEY_CODE_YES marks a function key or event, any other status
// a character. It may queue no byte, one or two.
void TextConsole::take(int status, unsigned int key) {
    if (status == KEY_CODE_YES) {
        const int k = static_cast<int>(key);
        if (k == KEY_RESIZE) {
            // Redraw everything: the terminal may have lost what it showed.
            shadow_valid_ = false;
            // Makes the next refresh clear the terminal and repaint it whole, instead of sending
            // differences from what ncurses believes is there.
            clearok(curscr, TRUE);
            presented_any_ = false;
            return;
        }
        if (k == KEY_ENTER) {
            keys_.push_back(0x0D);
        } else if (k == KEY_BACKSPACE) {
            keys_.push_back(0x08);
        } else if (k >= kKeyCharBase && k < kKeyCharBase + 0x80) {
            keys_.push_back(static_cast<uint8_t>(k - kKeyCharBase));
        } else if (const int scan = pc_scan_code(k); scan >= 0) {
            // An extended key takes two bytes, so Up is queued as 0, then 48h, and needs two
            // read_key calls.
            keys_.push_back(0);
            keys_.push_back(static_cast<uint8_t>(scan));
        }
        return; // keypad 5 and keys a PC keyboard has not: nothing
    }
    if (key == '\n' || key == '\r') {
        keys_.push_back(0x0D);
    } else if (key == 0x7F) {
        // Many terminals send DEL for the Backspace key; a PC gives 08h.
        keys_.push_back(0x08);
    } else if (key < 0x80) {
        keys_.push_back(static_cast<uint8_t>(key));
    } else if (uint8_t ch = 0; unicode_to_cp437(static_cast<char32_t>(key), ch)) {
        // Characters missing from the code page are dropped: the euro sign, for example, queues
        // nothing.
        keys_.push_back(ch);
    }
}

// True means that an event was taken, not that a key was queued: a resize or an ignored key also
// gives true, so callers check keys_ themselves.
bool TextConsole::poll(bool block) {
    timeout(block ? -1 : 0);
    wint_t key = 0;
    const int status = wget_wch(stdscr, &key);
    if (status == ERR) return false;
    take(status, static_cast<unsigned int>(key));
    return true;
}

bool TextConsole::key_waiting() {
    if (!is_open()) return false;
    present_if_changed();
    // Events that queue nothing are skipped until a key is found or no input is left; this does
    // not wait.
    while (keys_.empty() && poll(false)) {
    }
    present_if_changed(); // after a resize
    return !keys_.empty();
}

uint8_t TextConsole::read_key() {
    // With no terminal to read from, Escape is returned rather than waiting for ever.
    if (!is_open() && keys_.empty()) return 0x1B;
    // Counts failures in a row: the hundredth gives Escape, so a lost terminal cannot hold the
    // caller here. Any event taken starts the count again.
    int failures = 0;
    while (keys_.empty()) {
        present_if_changed();
        if (!poll(true)) {
            // A blocking read fails only when the terminal is gone.
            if (++failures >= 100) return 0x1B;
        } else {
            failures = 0;
        }
    }
    // Gives one byte; after a 0 the scan code is still queued for the next call.
    const uint8_t k = keys_.front();
    keys_.pop_front();
    return k;
}

void TextConsole::flush_keys() {
    keys_.clear();
    if (!is_open()) return;
    // Drops unread typing; the loop then takes whatever ncurses still reports, so a resize among
    // it is still noted, and the queue is cleared again for any keys that came with it.
    flushinp();
    while (poll(false)) {
    }
    keys_.clear();
}

} // namespace lyrovane
