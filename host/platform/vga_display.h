// The VGA of the graphics programs: two 320x200 pages and the 6-bit palette
// in memory, shown in an SDL2 window. The shown page is scaled to 4:3 as
// host/platform/frame_scaler.h says (LYROVANE_SCALE_MODE, sharp by default), the same
// for the window and the screenshots; Alt+Enter toggles full screen. Where
// SDL's renderer would be an OpenGL drawn on the CPU (llvmpipe), SDL's
// software renderer is used instead, unless SDL_RENDER_DRIVER is set. wait_retrace
// paces the program at 70 refreshes a second by the monotonic clock and
// presents the page that is being shown. Without open() the display is
// memory only (tests, benchmarks); SDL_VIDEODRIVER=dummy opens a window
// nobody sees. LYROVANE_SCALE=N (1..8) makes the window 320N x 240N.
// Main thread only (SDL video and events).
#pragma once
#include "host/platform/frame_scaler.h"
#include "host/devices/pc_devices.h"
#include "host/platform/pc_keyboard.h"

#include <chrono>
#include "base/clock.h"
#include <cstdint>
#include <memory>
#include <string>

struct SDL_Renderer;
struct SDL_Texture;

namespace lyrovane {

class PcPointer;
class SdlWindow;

class VgaDisplay : public VideoDevice, public EventPump {
public:
    static constexpr int kRefreshHz = 70;
    static constexpr int kAspectHeight = 240; // 200 rows shown 4:3

    // paced: wait_retrace keeps to 70 Hz (off for tests and benchmarks).
    explicit VgaDisplay(bool paced = true);
    ~VgaDisplay() override;
    VgaDisplay(const VgaDisplay&) = delete;
    VgaDisplay& operator=(const VgaDisplay&) = delete;

    // Opens the window. False, with the reason, when SDL cannot give one or
    // there is no display to show it on (unless SDL_VIDEODRIVER asks for a
    // driver without one).
    bool open(const std::string& title, std::string& why_not);
    // Whether open would find a display to show the window on, asked without
    // making a window (SDL video started and stopped again).
    static bool display_available(std::string& why_not);
    bool is_open() const;
    void close();

    // Where the window's key and mouse events go.
    void attach(PcKeyboard* keyboard, PcPointer* pointer);

    uint8_t* page(int n) override { return pages_[n & 1].get(); }
    void set_graphics_mode(bool graphics) override;
    void write_palette(int first, const uint8_t* rgb, int count) override;
    void set_display_page(int n) override { shown_ = n & 1; }
    void wait_retrace() override;

    void pump() override;
    bool wait_events(int ms) override;

    // Draws the shown page into the window now.
    void present();
    // The shown page through the palette: 320 x 200 x 3 bytes (black in
    // text mode).
    void visible_rgb(uint8_t* out) const;
    // The shown page as a PNG: scale 0 gives 320x200 as in memory, N > 0 the
    // 4:3 picture at 320N x 240N, scaled as the window is.
    bool save_png(const std::string& path, int scale, std::string& why_not) const;

    int shown_page() const { return shown_; }
    bool graphics() const { return graphics_; }
    const uint8_t* palette() const { return dac_; }
    uint64_t retraces() const { return retraces_; }
    bool fullscreen() const;
    void toggle_fullscreen();
    // The window size the scale setting (or the desktop) gives.
    static int window_scale();
    // Moves the mouse pointer to a screen pixel.
    void warp_mouse(int x, int y);

private:
    void handle_event(const void* sdl_event);
    // Rows of the units SDL hands mouse positions over in: 240 for the 4:3
    // picture, 200 for whole multiples.
    int logical_height() const;
    void set_logical_size(bool on);

    std::unique_ptr<uint8_t[]> pages_[2];
    uint8_t dac_[768] = {};
    int shown_ = 0;
    bool graphics_ = false;
    bool paced_;
    uint64_t retraces_ = 0;
    MonotonicClock::time_point next_retrace_{};

    std::unique_ptr<SdlWindow> window_;
    SDL_Renderer* renderer_ = nullptr; // the window's
    SDL_Texture* texture_ = nullptr;
    std::unique_ptr<uint32_t[]> frame_;
    std::unique_ptr<uint32_t[]> shown_frame_; // what the texture holds
    FrameScaler scaler_;
    ScaleMode scale_mode_ = ScaleMode::sharp;
    int texture_w_ = 0, texture_h_ = 0;
    PcKeyboard* keyboard_ = nullptr;
    PcPointer* pointer_ = nullptr;
};

} // namespace lyrovane
