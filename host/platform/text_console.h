// A TextScreen shown in the terminal (ncursesw), and the terminal's keys read
// as PC key codes. Main thread only; one open console at a time.
#pragma once
#include "base/cp437.h"
#include "host/devices/text_screen.h"

#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>

namespace lyrovane {

// How a cell is drawn on a terminal of 0 (none), 8 or 16 colours: terminal
// colour numbers in the PC's order (blue 1, red 4), with bold, reverse video
// and blink. Without colours, white or light grey on a coloured background
// (the setup menu's selected item, its headers, the title box) is reverse
// video; with 8, a bright foreground loses its bright bit and becomes bold,
// and one that would then equal its background is drawn in black (on black:
// light grey) so it stays readable. (A colour drawn on itself on purpose
// stays as it is.)
struct TerminalStyle {
    int fg = 7;
    int bg = 0;
    bool bold = false;
    bool reverse = false;
    bool blink = false;
    bool operator==(const TerminalStyle&) const = default;
};
TerminalStyle terminal_style(uint8_t attr, int colours);

// Why open() refused the terminal.
enum class ConsoleRefusal {
    none,
    no_terminal, // standard input is not a terminal, and /dev/tty cannot be opened
    terminal_type, // TERM unset, unknown, or a type without cursor addressing (dumb)
    too_small, // smaller than 80x25
};

class TextConsole : public KeySource {
public:
    TextConsole() = default;
    ~TextConsole() override;
    TextConsole(const TextConsole&) = delete;
    TextConsole& operator=(const TextConsole&) = delete;

    // Standard input is a terminal: the user typed the command there. Standard
    // output may go elsewhere (setup > log); the screen goes to /dev/tty.
    static bool terminal_attached();

    // Takes over the terminal (/dev/tty, else standard input's terminal).
    // False, with the reason, when there is none, its type is unknown or has
    // no cursor addressing, or it is smaller than 80x25; refusal() says which.
    bool open(std::string& why_not);
    // The same on the given descriptors and terminal type (null: $TERM);
    // for tests on a pseudo-terminal.
    bool open_on(int in_fd, int out_fd, const char* term, std::string& why_not);
    bool is_open() const { return screen_ != nullptr; }
    // Gives the terminal back as it was. Safe to call twice.
    void close();
    ConsoleRefusal refusal() const { return refusal_; }
    // The terminal went away (hung up, closed) while it was open.
    bool gone() const { return gone_; }

    // The screen that key_waiting/read_key present whenever it changed.
    void attach(const TextScreen* screen);
    // Redraws the cells that changed since the last present, and the cursor.
    void present(const TextScreen& screen);

    // Alt with a key, and escape sequences the console does not know, give
    // no key; Esc alone (nothing after it within the escape delay) is Esc.
    bool key_waiting() override;
    // Blocks until a key is there. Without an open console, when the terminal
    // is gone or a quit signal arrived (host/process/quit_signal.h), reads as Esc so
    // a program winds down.
    uint8_t read_key() override;
    // Throws away every key already typed.
    void flush_keys();

private:
    bool start(FILE* in, FILE* out, const char* term, std::string& why_not);
    void present_if_changed();
    // Reads one terminal key into the queue; false when none was there (or,
    // blocking, when the terminal is gone or a quit signal arrived).
    bool poll(bool block);
    // One key from ncurses within timeout_ms (0: only what is there).
    bool next_key(int timeout_ms, int& status, unsigned int& key);
    // Reads and drops what follows an Esc that came with more behind it.
    void drop_escape_sequence(int status, unsigned int key);
    void take(int status, unsigned int key);

    void* screen_ = nullptr; // ncurses SCREEN
    FILE* in_ = nullptr;
    FILE* out_ = nullptr;
    bool own_in_ = false;
    bool own_out_ = false;
    bool utf8_ = true;
    bool bright_colours_ = false; // 16 colours; else bold for the bright ones
    bool colours_ = false;
    int colour_count_ = 0; // 0 (monochrome), 8 or 16: how cells are drawn
    ConsoleRefusal refusal_ = ConsoleRefusal::none;
    bool gone_ = false;
    int pair_base_ = 1; // 0 when pair 0 itself stands for light grey on black
    int cursor_visibility_ = -1;
    const TextScreen* attached_ = nullptr;
    uint64_t presented_version_ = 0;
    bool presented_any_ = false;
    bool shadow_valid_ = false;
    TextCell shadow_[TextScreen::kCols * TextScreen::kRows];
    std::deque<uint8_t> keys_;
};

} // namespace lyrovane
