/*
 * Keeps two pages of palette indexes and a 256-colour palette in memory and turns the shown page
 * into a picture. present looks the page up in the palette, scales the result into a texture of
 * the window's output size and shows it. wait_retrace is the program's beat: it sleeps when paced,
 * counts the refresh, then presents and pumps events if a window is open. Events go to the
 * attached keyboard and pointer. visible_rgb and save_png read the same pages and palette and need
 * no window.
 */
#include "host/platform/vga_display.h"

#include "host/platform/pc_pointer.h"
#include "host/platform/png_writer.h"
#include "host/platform/private/sdl_keys.h"
#include "host/platform/private/sdl_video.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace lyrovane {

namespace {

// Integer division: 14285714 ns, about 14.3 ms.
constexpr auto kPeriod = std::chrono::nanoseconds(1000000000 / VgaDisplay::kRefreshHz);

// 6-bit DAC value to 8 bits: 63 is full white.
uint8_t widen(uint8_t v)
{
    // The top two of the six bits are repeated at the bottom, so the range ends at full white: 63
    // gives 252 + 3 = 255, 32 gives 128 + 2 = 130.
    return static_cast<uint8_t>(((v & 63) << 2) | ((v & 63) >> 4));
}

} // namespace

VgaDisplay::VgaDisplay(bool paced)
    : pages_{std::make_unique<uint8_t[]>(kVgaPageBytes), std::make_unique<uint8_t[]>(kVgaPageBytes)}, paced_(paced),
      window_(std::make_unique<SdlWindow>()), frame_(new uint32_t[kVgaPageBytes]()),
      shown_frame_(new uint32_t[kVgaPageBytes]())
{
}

VgaDisplay::~VgaDisplay()
{
    close();
}

int VgaDisplay::window_scale()
{
    if (const char* s = std::getenv("LYROVANE_SCALE")) {
        char* end = nullptr;
        const long v = std::strtol(s, &end, 10);
        // The whole text must be a number: "3" is taken, while "3x" stops at the x and falls
        // through to the warning, printed once per run.
        if (end != s && *end == 0 && v >= 1 && v <= 8)
            return static_cast<int>(v);
        static bool warned = false;
        if (!warned)
            std::fprintf(stderr, "LYROVANE_SCALE=%s: not a scale of 1 to 8, using the default\n", s);
        warned = true;
    }
    return SdlWindow::fitting_scale(kVgaWidth, kAspectHeight, 3);
}

bool VgaDisplay::display_available(std::string& why_not)
{
    if (!sdl_video_start(why_not))
        return false;
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    return true;
}

bool VgaDisplay::open(const std::string& title, std::string& why_not)
{
    if (window_->is_open())
        return true;
    // Read before set_logical_size and present, which both depend on the mode.
    scale_mode_ = scale_mode_from_env();
    if (!window_->open(title.c_str(), kVgaWidth, kAspectHeight, &VgaDisplay::window_scale, why_not))
        return false;
    renderer_ = window_->renderer();
    set_logical_size(true);
    // A zero time lies behind the clock, so the first paced wait_retrace takes its beat from now.
    next_retrace_ = {};
    present();
    return true;
}

void VgaDisplay::close()
{
    if (!window_->is_open())
        return;
    if (texture_)
        SDL_DestroyTexture(texture_);
    texture_ = nullptr;
    texture_w_ = texture_h_ = 0;
    renderer_ = nullptr;
    window_->close();
}

bool VgaDisplay::is_open() const
{
    return window_->is_open();
}

bool VgaDisplay::fullscreen() const
{
    return window_->fullscreen();
}

// Both pointers are borrowed and may be null; events for a missing device are dropped, though
// Alt+Enter still works without a keyboard.
void VgaDisplay::attach(PcKeyboard* keyboard, PcPointer* pointer)
{
    keyboard_ = keyboard;
    pointer_ = pointer;
    if (keyboard_)
        keyboard_->set_pump(this);
}

// Entering graphics mode, even when already in it, clears both pages and shows page 0. Leaving it
// keeps the pages, but the picture is black until graphics is on again. The palette is left alone
// either way.
void VgaDisplay::set_graphics_mode(bool graphics)
{
    graphics_ = graphics;
    if (graphics) {
        std::memset(pages_[0].get(), 0, kVgaPageBytes);
        std::memset(pages_[1].get(), 0, kVgaPageBytes);
        shown_ = 0;
    }
}

void VgaDisplay::write_palette(int first, const uint8_t* rgb, int count)
{
    for (int i = 0; i < count && first + i < 256; ++i) {
        // Entries outside 0 to 255 are skipped without shifting the source: first = -2 with count
        // = 4 writes the third and fourth colours to entries 0 and 1.
        if (first + i < 0)
            continue;
        for (int c = 0; c < 3; ++c)
            dac_[3 * (first + i) + c] = rgb[3 * i + c] & 63;
    }
}

void VgaDisplay::wait_retrace()
{
    if (paced_) {
        const auto now = MonotonicClock::now();
        // Behind by more than a refresh (a slow frame, a stop in a debugger):
        // take up the beat from now rather than racing to catch up.
        if (next_retrace_ + kPeriod < now)
            next_retrace_ = now;
        // Sleeping to a fixed time rather than for a fixed length absorbs the program's own work:
        // after 5 ms of it, about 9.3 ms are slept. When late by less than a period this returns
        // at once and the beat is kept.
        std::this_thread::sleep_until(next_retrace_);
        next_retrace_ += kPeriod;
    }
    // Counted without pacing and without a window as well.
    ++retraces_;
    if (window_->is_open()) {
        present();
        pump();
    }
}

void VgaDisplay::visible_rgb(uint8_t* out) const
{
    if (!graphics_) {
        std::memset(out, 0, kVgaPageBytes * 3);
        return;
    }
    uint8_t lut[256][3];
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c)
            lut[i][c] = widen(dac_[3 * i + c]);
    const uint8_t* p = pages_[shown_].get();
    for (int i = 0; i < kVgaPageBytes; ++i, out += 3)
        std::memcpy(out, lut[p[i]], 3);
}

void VgaDisplay::present()
{
    if (!window_->is_open())
        return;
    // Each palette entry is widened once here instead of once per pixel. In text mode all 256
    // entries are opaque black, whatever the pages hold.
    uint32_t lut[256];
    for (int i = 0; i < 256; ++i)
        lut[i] = graphics_ ? 0xFF000000u | uint32_t(widen(dac_[3 * i])) << 16 | uint32_t(widen(dac_[3 * i + 1])) << 8
                | widen(dac_[3 * i + 2])
                           : 0xFF000000u;
    const uint8_t* p = pages_[shown_].get();
    for (int i = 0; i < kVgaPageBytes; ++i)
        frame_[i] = lut[p[i]];
    // The picture is scaled here, the same way as the screenshots, into a
    // texture of the window's own size that SDL copies as it is.
    int ow = 0, oh = 0;
    if (SDL_GetRendererOutputSize(renderer_, &ow, &oh) != 0 || ow <= 0 || oh <= 0)
        return;
    // Compares colours, not page bytes, so a palette change alone, as in a fade, also counts as a
    // new picture.
    const bool same = texture_ && ow == texture_w_ && oh == texture_h_
        && std::memcmp(shown_frame_.get(), frame_.get(), kVgaPageBytes * sizeof(uint32_t)) == 0;
    if (!same) {
        if (!texture_ || ow != texture_w_ || oh != texture_h_) {
            if (texture_)
                SDL_DestroyTexture(texture_);
            texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, ow, oh);
            if (!texture_)
                return;
            texture_w_ = ow;
            texture_h_ = oh;
        }
        void* pixels = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) != 0)
            return;
        // SDL gives the pitch in bytes and the scaler is passed pixels, hence the division by 4.
        // Locked pixels are write-only, which is why shown_frame_ keeps a copy to compare with.
        scaler_.scale(frame_.get(), static_cast<uint32_t*>(pixels), ow, oh, pitch / 4, scale_mode_);
        SDL_UnlockTexture(texture_);
        // An unchanged page (most passes of an editor) is not scaled again.
        std::memcpy(shown_frame_.get(), frame_.get(), kVgaPageBytes * sizeof(uint32_t));
    }
    set_logical_size(false);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
    // Has to be back on before events are polled, or mouse positions would arrive in other units.
    set_logical_size(true);
}

bool VgaDisplay::save_png(const std::string& path, int scale, std::string& why_not) const
{
    std::vector<uint8_t> rgb(kVgaPageBytes * 3);
    visible_rgb(rgb.data());
    // The plain 320x200 picture, without scaling or aspect correction.
    if (scale <= 0)
        return write_png(path, rgb.data(), kVgaWidth, kVgaHeight, why_not);
    const int w = kVgaWidth * scale, h = kAspectHeight * scale;
    // With scale 3 the picture is 960 x 720. The cast makes the product a size_t, so a large scale
    // does not overflow int here.
    std::vector<uint32_t> argb(kVgaPageBytes), big(static_cast<size_t>(w) * h);
    for (int i = 0; i < kVgaPageBytes; ++i)
        argb[i] = 0xFF000000u | uint32_t(rgb[3 * i]) << 16 | uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
    FrameScaler scaler;
    // The mode comes from the environment, not from scale_mode_, which is set only by open; a
    // display without a window thus saves in the requested mode too.
    scaler.scale(argb.data(), big.data(), w, h, w, scale_mode_from_env());
    std::vector<uint8_t> out(big.size() * 3);
    for (size_t i = 0; i < big.size(); ++i) {
        out[3 * i] = uint8_t(big[i] >> 16);
        out[3 * i + 1] = uint8_t(big[i] >> 8);
        out[3 * i + 2] = uint8_t(big[i]);
    }
    return write_png(path, out.data(), w, h, why_not);
}

void VgaDisplay::toggle_fullscreen()
{
    if (!window_->is_open())
        return;
    window_->toggle_fullscreen();
    present();
}

void VgaDisplay::warp_mouse(int x, int y)
{
    if (!window_->is_open())
        return;
    int wx = 0, wy = 0;
    // Aims at the pixel's centre. In the 4:3 modes rows are stretched by 240/200, so row 100
    // becomes 100.5 * 1.2 = 120.6.
    SDL_RenderLogicalToWindow(renderer_, static_cast<float>(x) + 0.5f,
                              (static_cast<float>(y) + 0.5f) * logical_height() / kVgaHeight, &wx, &wy);
    SDL_WarpMouseInWindow(window_->window(), wx, wy);
}

int VgaDisplay::logical_height() const
{
    return scale_mode_ == ScaleMode::integer ? kVgaHeight : kAspectHeight;
}

void VgaDisplay::set_logical_size(bool on)
{
    // The mouse is handed over in these units; drawing is done in the
    // output's own pixels.
    if (on) {
        SDL_RenderSetLogicalSize(renderer_, kVgaWidth, logical_height());
        SDL_RenderSetIntegerScale(renderer_, scale_mode_ == ScaleMode::integer ? SDL_TRUE : SDL_FALSE);
    } else {
        SDL_RenderSetLogicalSize(renderer_, 0, 0);
    }
}

void VgaDisplay::handle_event(const void* e)
{
    const SDL_Event& event = *static_cast<const SDL_Event*>(e);
    if (keyboard_) {
        if (feed_keyboard(*keyboard_, event) == KeyEvent::fullscreen)
            toggle_fullscreen();
    } else if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_RETURN && (event.key.keysym.mod & KMOD_ALT)) {
        toggle_fullscreen();
    }
    switch (event.type) {
    case SDL_QUIT:
        // Only records the request; the window stays open until close().
        if (keyboard_)
            keyboard_->request_close();
        break;
    case SDL_MOUSEMOTION:
        // Turns logical rows back into screen rows: in 4:3, 120 * 200 / 240 = 100; with whole
        // multiples the row is unchanged.
        if (pointer_)
            pointer_->on_motion(event.motion.x, event.motion.y * kVgaHeight / logical_height());
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (pointer_)
            pointer_->on_button(event.button.button, event.type == SDL_MOUSEBUTTONDOWN);
        break;
    case SDL_MOUSEWHEEL:
        // A flipped wheel reports its sign reversed, so it is turned back and the pointer sees one
        // direction for both settings.
        if (pointer_)
            pointer_->on_wheel(event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y);
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            present();
        // Keys let go in another window never send their release here.
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST && keyboard_)
            keyboard_->set_held_flags(0);
        break;
    default: break;
    }
}

// Without a keyboard the queue is emptied. With one, a full key buffer holds back mouse and window
// events too, since they share SDL's queue.
void VgaDisplay::pump()
{
    if (!window_->is_open())
        return;
    SDL_Event event;
    // Events past a full key buffer wait in SDL's queue until keys are read.
    while ((!keyboard_ || keyboard_->keys_waiting() < PcKeyboard::kBufferKeys) && SDL_PollEvent(&event))
        handle_event(&event);
}

bool VgaDisplay::wait_events(int ms)
{
    if (!window_->is_open())
        return false;
    SDL_Event event;
    // The first event is handled even when the key buffer is full; pump then takes the rest as far
    // as there is room. A timeout also returns true: false means only that no window is open.
    if (SDL_WaitEventTimeout(&event, ms)) {
        handle_event(&event);
        pump();
    }
    return true;
}

} // namespace lyrovane
