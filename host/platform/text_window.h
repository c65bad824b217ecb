// A TextScreen shown in an SDL2 window with our 8x16 font, for when no
// terminal is attached, and the window's keys read as PC key codes.
// Main thread only (SDL video and events); one open window at a time.
#pragma once
#include "host/platform/pc_keyboard.h"
#include "host/devices/text_screen.h"

#include <cstdint>
#include <memory>
#include <string>

struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

namespace lyrovane {

class SdlWindow;

// Its keys are those of the VGA window (one PcKeyboard, one mapping): a key
// reads as its character, or 0 and its scan code.
class TextWindow : public KeySource, private EventPump {
public:
    // 80 columns of 8 pixels by 25 rows of 16.
    static constexpr int kCellWidth = 8;
    static constexpr int kCellHeight = 16;
    static constexpr int kWidth = TextScreen::kCols * kCellWidth;
    static constexpr int kHeight = TextScreen::kRows * kCellHeight;
    // Like the BIOS keyboard buffer: keys past this are dropped (an
    // extended key is one key).
    static constexpr int kKeyBuffer = PcKeyboard::kBufferKeys;

    TextWindow();
    ~TextWindow() override;
    TextWindow(const TextWindow&) = delete;
    TextWindow& operator=(const TextWindow&) = delete;

    // Opens the window (SDL video; SDL_VIDEODRIVER=dummy works headless).
    // False, with the reason, when SDL cannot give one.
    bool open(std::string& why_not);
    bool is_open() const;
    // False when SDL's video driver shows nothing to anyone (dummy,
    // offscreen): a program that waits for keys there would wait for ever.
    bool seen_by_user() const;
    // The user closed the window (it stays set; the close also reads as Esc).
    bool close_requested() const { return keyboard_.close_requested(); }
    // Closes the window. Safe to call twice.
    void close();

    // The screen that present, key_waiting and read_key show.
    void attach(const TextScreen* screen);
    // Redraws when the screen changed or the blink phase flipped.
    void present();

    bool key_waiting() override;
    // Blocks until a key is there, presenting meanwhile. Without an open
    // window reads as Esc so a program winds down; so does closing it, and
    // so does a quit signal (host/process/quit_signal.h) while it waits.
    uint8_t read_key() override;
    // Throws away every key already typed.
    void flush_keys();

    // The last frame drawn, ARGB, width() x height(), for tests and screenshots.
    const uint32_t* pixels() const { return frame_.get(); }
    int width() const { return kWidth; }
    int height() const { return kHeight; }

    // Holds the blink phase (0 blinking characters hidden, 1 shown) so a
    // frame does not depend on the time; -1 follows the clock again.
    void set_blink_phase(int phase);
    bool fullscreen() const;
    void toggle_fullscreen();

private:
    // The keyboard's pump: the window's events, and a redraw while waiting.
    void pump() override;
    bool wait_events(int ms) override;
    void handle(const SDL_Event& event);
    void draw(const TextScreen& screen, bool blink_on);
    bool blink_on() const;

    std::unique_ptr<SdlWindow> window_;
    SDL_Renderer* renderer_ = nullptr; // the window's
    SDL_Texture* texture_ = nullptr;
    std::unique_ptr<uint32_t[]> frame_;
    const TextScreen* attached_ = nullptr;
    uint64_t drawn_version_ = 0;
    bool drawn_any_ = false;
    bool drawn_blink_ = true;
    bool needs_present_ = false;
    int forced_blink_ = -1;
    PcKeyboard keyboard_;
};

} // namespace lyrovane
