#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include "host/platform/text_console.h"
#include "base/pc_keys.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <curses.h>
#include <cerrno>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <term.h>
#include <unistd.h>

#include "host/process/quit_signal.h"

namespace lyrovane {

namespace {

// PC colour number (blue is 1, red 4) to the terminal's (red 1, blue 4).
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// Our own key codes for keypad sequences ncurses has no name for.
constexpr int kKeyIgnored = KEY_MAX + 1; // keypad 5 without Num Lock: no key
constexpr int kKeyCharBase = KEY_MAX + 2; // + a byte: that plain key

SCREEN* as_screen(void* p)
{
    return static_cast<SCREEN*>(p);
}

// What a PC keyboard gives for a terminal key: nothing, one code, or 0 and a
// scan code. Keypad keys read as a PC keypad without Num Lock.
int pc_scan_code(int key)
{
    switch (key) {
    case KEY_UP: return kKeyUp;
    case KEY_DOWN: return kKeyDown;
    case KEY_LEFT: return kKeyLeft;
    case KEY_RIGHT: return kKeyRight;
    case KEY_HOME:
    case KEY_A1: return kKeyHome;
    case KEY_END:
    case KEY_C1: return kKeyEnd;
    case KEY_PPAGE:
    case KEY_A3: return kKeyPgUp;
    case KEY_NPAGE:
    case KEY_C3: return kKeyPgDn;
    case KEY_IC: return kKeyIns;
    case KEY_DC: return kKeyDel;
    case KEY_BTAB: return kKeyShiftTab;
    case KEY_F(11): return kKeyF11;
    case KEY_F(12): return kKeyF12;
    default: break;
    }
    if (key >= KEY_F(1) && key <= KEY_F(10))
        return kKeyF1 + (key - KEY_F(1));
    // xterm's numbering: Shift F1 is F13, Ctrl F1 is F25, Alt F1 is F49.
    if (key >= KEY_F(13) && key <= KEY_F(22))
        return kKeyShiftF1 + (key - KEY_F(13));
    if (key >= KEY_F(25) && key <= KEY_F(34))
        return kKeyCtrlF1 + (key - KEY_F(25));
    if (key >= KEY_F(49) && key <= KEY_F(58))
        return kKeyAltF1 + (key - KEY_F(49));
    return -1;
}

struct KeyDef {
    const char* seq;
    int code;
};

// Sequences terminals (tmux first) send that their terminfo may not name.
// Keypad in application mode: ESC O p..y are 0..9.
const KeyDef kKeyDefs[] = {
    {"\033Op", KEY_IC},
    {"\033Oq", KEY_END},
    {"\033Or", KEY_DOWN},
    {"\033Os", KEY_NPAGE},
    {"\033Ot", KEY_LEFT},
    {"\033Ou", kKeyIgnored},
    {"\033Ov", KEY_RIGHT},
    {"\033Ow", KEY_HOME},
    {"\033Ox", KEY_UP},
    {"\033Oy", KEY_PPAGE},
    {"\033On", KEY_DC},
    {"\033OM", KEY_ENTER},
    {"\033Ok", kKeyCharBase + '+'},
    {"\033Om", kKeyCharBase + '-'},
    {"\033Oj", kKeyCharBase + '*'},
    {"\033Oo", kKeyCharBase + '/'},
    {"\033OE", kKeyIgnored},
    {"\033[E", kKeyIgnored},
    {"\033[G", kKeyIgnored},
    {"\033[A", KEY_UP},
    {"\033[B", KEY_DOWN},
    {"\033[C", KEY_RIGHT},
    {"\033[D", KEY_LEFT},
    {"\033OA", KEY_UP},
    {"\033OB", KEY_DOWN},
    {"\033OC", KEY_RIGHT},
    {"\033OD", KEY_LEFT},
    {"\033[H", KEY_HOME},
    {"\033[F", KEY_END},
    {"\033OH", KEY_HOME},
    {"\033OF", KEY_END},
    {"\033[1~", KEY_HOME},
    {"\033[2~", KEY_IC},
    {"\033[3~", KEY_DC},
    {"\033[4~", KEY_END},
    {"\033[5~", KEY_PPAGE},
    {"\033[6~", KEY_NPAGE},
    {"\033[7~", KEY_HOME},
    {"\033[8~", KEY_END},
};

// The nearest ASCII (or line-drawing) character where the locale has no UTF-8.
chtype narrow_glyph(uint8_t ch)
{
    if (ch >= 0x20 && ch < 0x7F)
        return ch;
    switch (ch) {
    case 0xC9:
    case 0xDA:
    case 0xD5:
    case 0xD6: return ACS_ULCORNER;
    case 0xBB:
    case 0xBF:
    case 0xB8:
    case 0xB7: return ACS_URCORNER;
    case 0xC8:
    case 0xC0:
    case 0xD4:
    case 0xD3: return ACS_LLCORNER;
    case 0xBC:
    case 0xD9:
    case 0xBE:
    case 0xBD: return ACS_LRCORNER;
    case 0xCD:
    case 0xC4: return ACS_HLINE;
    case 0xBA:
    case 0xB3: return ACS_VLINE;
    case 0xB0:
    case 0xB1:
    case 0xB2: return ACS_CKBOARD;
    case 0xDB:
    case 0xDC:
    case 0xDD:
    case 0xDE:
    case 0xDF:
    case 0xFE: return ACS_BLOCK;
    case 0x00:
    case 0xFF: return ' ';
    default: return '?';
    }
}

// How long the rest of an escape sequence may take to arrive, once its
// start is there.
constexpr int kSequenceByteMs = 25;
constexpr int kLongestSequence = 32;

} // namespace

TerminalStyle terminal_style(uint8_t attr, int colours)
{
    TerminalStyle st;
    const int fg = attr & 0x0F;
    st.bg = (attr >> 4) & 0x07;
    st.blink = (attr & 0x80) != 0;
    if (colours >= 16) {
        st.fg = fg;
        return st;
    }
    st.bold = fg >= 8;
    if (colours >= 8) {
        st.fg = fg & 7;
        if (fg >= 8 && st.fg == st.bg) {
            st.fg = st.bg == 0 ? 7 : 0;
            st.bold = false;
        }
        return st;
    }
    st.fg = 7;
    st.reverse = st.bg == 7 || (st.bg != 0 && (fg & 7) == 7);
    st.bg = 0;
    return st;
}

TextConsole::~TextConsole()
{
    close();
}

bool TextConsole::terminal_attached()
{
    return isatty(STDIN_FILENO) == 1;
}

bool TextConsole::open(std::string& why_not)
{
    if (is_open())
        return true;
    refusal_ = ConsoleRefusal::none;
    // The terminal itself, to draw on: a device by design, so not the
    // checked reader's.
    FILE* tty = std::fopen("/dev/tty", "r+e");
    if (tty == nullptr && terminal_attached()) {
        // No controlling terminal, but standard input is one: draw on it.
        if (const char* name = ttyname(STDIN_FILENO))
            tty = std::fopen(name, "r+e");
    }
    if (tty == nullptr) {
        why_not = "no terminal: standard input is not a terminal";
        refusal_ = ConsoleRefusal::no_terminal;
        return false;
    }
    own_in_ = true;
    own_out_ = false;
    return start(tty, tty, nullptr, why_not);
}

bool TextConsole::open_on(int in_fd, int out_fd, const char* term, std::string& why_not)
{
    if (is_open())
        return true;
    FILE* in = fdopen(dup(in_fd), "r");
    FILE* out = fdopen(dup(out_fd), "w");
    if (in == nullptr || out == nullptr) {
        if (in != nullptr)
            std::fclose(in);
        if (out != nullptr)
            std::fclose(out);
        why_not = "cannot use the given descriptors";
        return false;
    }
    own_in_ = own_out_ = true;
    return start(in, out, term, why_not);
}

bool TextConsole::start(FILE* in, FILE* out, const char* term, std::string& why_not)
{
    in_ = in;
    out_ = out;
    // Wide characters need the user's character set; only LC_CTYPE, so
    // number formatting elsewhere stays as it was.
    if (std::strcmp(std::setlocale(LC_CTYPE, nullptr), "C") == 0)
        std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    utf8_ = codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);

    gone_ = false;
    const char* type = term != nullptr ? term : std::getenv("TERM");
    if (type == nullptr || *type == '\0') {
        why_not = "TERM is not set";
        refusal_ = ConsoleRefusal::terminal_type;
        close();
        return false;
    }
    SCREEN* sp = newterm(type, out, in);
    if (sp == nullptr) {
        why_not = std::string("unknown terminal type '") + type + "'";
        refusal_ = ConsoleRefusal::terminal_type;
        close();
        return false;
    }
    screen_ = sp;
    set_term(sp);
    // A type without cursor addressing (dumb) would scroll the screen past
    // as lines: refused like an unknown type.
    if (const char* cup = tigetstr("cup"); cup == nullptr || cup == reinterpret_cast<char*>(-1)) {
        why_not = std::string("the terminal type '") + type + "' cannot move the cursor";
        refusal_ = ConsoleRefusal::terminal_type;
        close();
        return false;
    }
    if (COLS < TextScreen::kCols || LINES < TextScreen::kRows) {
        why_not =
            "the terminal is " + std::to_string(COLS) + "x" + std::to_string(LINES) + "; at least 80x25 is needed";
        refusal_ = ConsoleRefusal::too_small;
        close();
        return false;
    }
    raw(); // Ctrl+C is a key, as under DOS
    noecho();
    nonl(); // Enter reads as 0Dh
    keypad(stdscr, TRUE);
    scrollok(stdscr, FALSE);
    set_escdelay(25);
    for (const KeyDef& d : kKeyDefs) {
        define_key(d.seq, 0); // drop what terminfo may call it
        define_key(d.seq, d.code);
    }

    colours_ = has_colors();
    if (colours_ && start_color() == OK && COLORS >= 8) {
        bright_colours_ = COLORS >= 16;
        const int count = bright_colours_ ? 128 : 64;
        const int fgs = bright_colours_ ? 16 : 8;
        pair_base_ = COLOR_PAIRS > count ? 1 : 0;
        if (pair_base_ == 0)
            assume_default_colors(COLOR_WHITE, COLOR_BLACK);
        for (int bg = 0; bg < 8; ++bg)
            for (int fg = 0; fg < fgs; ++fg) {
                const int index = bg * fgs + fg;
                // Without a spare pair, pair 0 (the default) is light grey on black.
                const int pair = pair_base_ == 1 ? index + 1 : index ^ 7;
                if (pair == 0 || pair >= COLOR_PAIRS)
                    continue;
                const short f = static_cast<short>(kCursesColour[fg & 7] + (fg >= 8 ? 8 : 0));
                init_pair(static_cast<short>(pair), f, kCursesColour[bg]);
            }
    } else {
        colours_ = false; // fewer than 8 colours: monochrome
    }
    colour_count_ = !colours_ ? 0 : bright_colours_ ? 16 : 8;
    shadow_valid_ = false;
    cursor_visibility_ = -1;
    presented_any_ = false;
    return true;
}

void TextConsole::close()
{
    if (screen_ != nullptr) {
        set_term(as_screen(screen_));
        present_if_changed(); // the last picture is seen until the terminal is given back
        curs_set(1);
        endwin();
        delscreen(as_screen(screen_));
        screen_ = nullptr;
    }
    if (own_in_ && in_ != nullptr)
        std::fclose(in_);
    if (own_out_ && out_ != nullptr && out_ != in_)
        std::fclose(out_);
    in_ = out_ = nullptr;
    own_in_ = own_out_ = false;
    keys_.clear();
}

void TextConsole::attach(const TextScreen* screen)
{
    attached_ = screen;
    presented_any_ = false;
}

void TextConsole::present(const TextScreen& screen)
{
    if (!is_open())
        return;
    for (int r = 1; r <= TextScreen::kRows; ++r)
        for (int c = 1; c <= TextScreen::kCols; ++c) {
            const TextCell& cell = screen.cell(c, r);
            TextCell& old = shadow_[(r - 1) * TextScreen::kCols + (c - 1)];
            if (shadow_valid_ && old.ch == cell.ch && old.attr == cell.attr)
                continue;
            old = cell;
            const TerminalStyle st = terminal_style(cell.attr, colour_count_);
            attr_t attrs = A_NORMAL;
            if (st.blink)
                attrs |= A_BLINK;
            if (st.bold)
                attrs |= A_BOLD;
            if (st.reverse)
                attrs |= A_REVERSE;
            int pair = 0;
            if (colours_) {
                const int fgs = bright_colours_ ? 16 : 8;
                const int index = st.bg * fgs + st.fg;
                pair = pair_base_ == 1 ? index + 1 : index ^ 7;
                if (pair >= COLOR_PAIRS)
                    pair = 0;
            }
            // The bottom right cell cannot advance the cursor; ncurses still draws it.
            if (utf8_) {
                const wchar_t wc[2] = {static_cast<wchar_t>(cp437_to_unicode(cell.ch)), L'\0'};
                cchar_t cc;
                setcchar(&cc, wc, attrs, static_cast<short>(pair), nullptr);
                mvadd_wch(r - 1, c - 1, &cc);
            } else {
                mvaddch(r - 1, c - 1, narrow_glyph(cell.ch) | attrs | COLOR_PAIR(pair));
            }
        }
    shadow_valid_ = true;
    // A start line of 0 or 1 is a block cursor; otherwise an underline.
    const int visibility = screen.cursor_hidden() ? 0 : (screen.cursor_start() <= 1 ? 2 : 1);
    if (visibility != cursor_visibility_) {
        if (curs_set(visibility) == ERR && visibility == 2)
            curs_set(1);
        cursor_visibility_ = visibility;
    }
    move(screen.cursor_row() - 1, screen.cursor_col() - 1);
    refresh();
    if (&screen == attached_) {
        presented_version_ = screen.version();
        presented_any_ = true;
    }
}

void TextConsole::present_if_changed()
{
    if (attached_ == nullptr || !is_open())
        return;
    if (presented_any_ && presented_version_ == attached_->version())
        return;
    present(*attached_);
}

void TextConsole::take(int status, unsigned int key)
{
    if (status == KEY_CODE_YES) {
        const int k = static_cast<int>(key);
        if (k == KEY_RESIZE) {
            // Redraw everything: the terminal may have lost what it showed.
            shadow_valid_ = false;
            clearok(curscr, TRUE);
            presented_any_ = false;
            return;
        }
        if (k == KEY_ENTER) {
            keys_.push_back(kKeyEnter);
        } else if (k == KEY_BACKSPACE) {
            keys_.push_back(kKeyBackspace);
        } else if (k >= kKeyCharBase && k < kKeyCharBase + 0x80) {
            keys_.push_back(static_cast<uint8_t>(k - kKeyCharBase));
        } else if (const int scan = pc_scan_code(k); scan >= 0) {
            keys_.push_back(0);
            keys_.push_back(static_cast<uint8_t>(scan));
        }
        return; // keypad 5 and keys a PC keyboard has not: nothing
    }
    if (key == '\n' || key == '\r') {
        keys_.push_back(kKeyEnter);
    } else if (key == 0x7F) { // the terminal's Backspace is DEL
        keys_.push_back(kKeyBackspace);
    } else if (key < 0x80) {
        keys_.push_back(static_cast<uint8_t>(key));
    } else if (uint8_t ch = 0; unicode_to_cp437(static_cast<char32_t>(key), ch)) {
        keys_.push_back(ch);
    }
}

bool TextConsole::next_key(int timeout_ms, int& status, unsigned int& key)
{
    timeout(timeout_ms);
    wint_t wk = 0;
    status = wget_wch(stdscr, &wk);
    key = static_cast<unsigned int>(wk);
    return status != ERR;
}

void TextConsole::drop_escape_sequence(int status, unsigned int key)
{
    // Alt+key is Esc and the key; an unknown CSI (Esc [) runs to its final
    // byte, an SS3 (Esc O) is one byte more. Keys ncurses decoded after the
    // Esc (Alt+arrow) went with it.
    if (status != OK || (key != '[' && key != 'O'))
        return;
    const bool csi = key == '[';
    for (int i = 0; i < kLongestSequence; ++i) {
        if (!next_key(kSequenceByteMs, status, key))
            return;
        if (status != OK || !csi)
            return;
        if (key >= 0x40 && key <= 0x7E)
            return; // the final byte
        if (key < 0x20 || key > 0x3F)
            return; // not a parameter or intermediate byte
    }
}

bool TextConsole::poll(bool block)
{
    int idle_reads = 0;
    for (;;) {
        int status = 0;
        unsigned int key = 0;
        if (next_key(0, status, key)) {
            if (status == OK && key == kKeyEsc) {
                // ncurses has waited the escape delay for more: what came
                // with the Esc is already there, so look without waiting.
                int next_status = 0;
                unsigned int next = 0;
                if (!next_key(0, next_status, next)) {
                    take(status, key);
                    return true;
                }
                drop_escape_sequence(next_status, next);
                continue;
            }
            take(status, key);
            return true;
        }
        if (!block)
            return false;
        if (quit_signal() != 0)
            return false;
        pollfd fds[2] = {{fileno(in_), POLLIN, 0}, {quit_signal_fd(), POLLIN, 0}};
        const int n = ::poll(fds, quit_signal_fd() >= 0 ? 2 : 1, -1);
        if (n < 0) {
            if (errno == EINTR)
                continue; // a resize comes as KEY_RESIZE next
            gone_ = true;
            return false;
        }
        if (fds[1].revents != 0 || quit_signal() != 0)
            return false;
        if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
            gone_ = true;
            return false;
        }
        // Readable, yet ncurses reads nothing: the end of input.
        if (++idle_reads >= 100) {
            gone_ = true;
            return false;
        }
    }
}

bool TextConsole::key_waiting()
{
    if (!is_open())
        return false;
    present_if_changed();
    while (keys_.empty() && poll(false)) {
    }
    present_if_changed(); // after a resize
    return !keys_.empty();
}

uint8_t TextConsole::read_key()
{
    if (!is_open() && keys_.empty())
        return kKeyEsc;
    while (keys_.empty()) {
        present_if_changed();
        if (gone_ || quit_signal() != 0)
            return kKeyEsc;
        poll(true);
    }
    const uint8_t k = keys_.front();
    keys_.pop_front();
    return k;
}

void TextConsole::flush_keys()
{
    keys_.clear();
    if (!is_open())
        return;
    flushinp();
    while (poll(false)) {
    }
    keys_.clear();
}

} // namespace lyrovane
