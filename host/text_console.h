// A TextScreen shown in the terminal (ncursesw), and the terminal's keys read
// as PC key codes. Main thread only; one open console at a time.
#pragma once
#include "host/cp437.h"
#include "host/text_screen.h"

#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>

namespace lyrovane {

class TextConsole : public KeySource {
public:
    TextConsole() = default;
    ~TextConsole() override;
    TextConsole(const TextConsole&) = delete;
    TextConsole& operator=(const TextConsole&) = delete;

    // Standard input and standard output are both terminals.
    static bool terminal_attached();

    // Takes over the terminal (/dev/tty, else standard input and output).
    // False, with the reason, when there is none, its type is unknown or it
    // is smaller than 80x25.
    bool open(std::string& why_not);
    // The same on the given descriptors and terminal type (null: $TERM);
    // for tests on a pseudo-terminal.
    bool open_on(int in_fd, int out_fd, const char* term, std::string& why_not);
    bool is_open() const { return screen_ != nullptr; }
    // Gives the terminal back as it was. Safe to call twice.
    void close();

    // The screen that key_waiting/read_key present whenever it changed.
    void attach(const TextScreen* screen);
    // Redraws the cells that changed since the last present, and the cursor.
    void present(const TextScreen& screen);

    bool key_waiting() override;
    // Blocks until a key is there. Without an open console, or when the
    // terminal is gone, reads as Esc so a program winds down.
    uint8_t read_key() override;
    // Throws away every key already typed.
    void flush_keys();

private:
    bool start(FILE* in, FILE* out, const char* term, std::string& why_not);
    void present_if_changed();
    // Reads one terminal key into the queue; false when none was there.
    bool poll(bool block);
    void take(int status, unsigned int key);

    void* screen_ = nullptr; // ncurses SCREEN
    FILE* in_ = nullptr;
    FILE* out_ = nullptr;
    bool own_in_ = false;
    bool own_out_ = false;
    bool utf8_ = true;
    bool bright_colours_ = false; // 16 colours; else bold for the bright ones
    bool colours_ = false;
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
