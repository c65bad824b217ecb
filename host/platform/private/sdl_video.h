// Starting SDL's video for a window that someone can see, and the window
// itself: one bring-up for both windows (the VGA window, setup's text window).
#pragma once
#include <string>

struct SDL_Window;
struct SDL_Renderer;

namespace lyrovane {

// SDL video and events started, on a driver that shows its windows. Without
// a desktop (no DISPLAY or WAYLAND_DISPLAY), or when SDL falls back to a
// driver that shows nothing, false with the reason: a window nobody sees
// would wait for keys forever. Only an explicit SDL_VIDEODRIVER (tests,
// screenshots) may choose such a driver. Each true wants one
// SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS).
bool sdl_video_start(std::string& why_not);
// False when the running video driver shows nothing to anyone (dummy,
// offscreen): a program waiting for keys there would wait for ever.
bool sdl_video_seen_by_user();

// What a window's display says of its OpenGL before any is loaded: loading
// one to ask it (Mesa, and LLVM for llvmpipe) costs some 65 MB that stay.
struct DisplayGl {
    bool renderer_asked = false; // SDL_RENDER_DRIVER is set
    bool extensions_read = false; // an X server's extension list was read
    bool gpu_extension = false; // and it offers DRI2, DRI3 or NV-GLX
};
enum class RendererChoice {
    sdl_pick, // SDL's own pick, as asked
    software, // SDL's software renderer: any OpenGL here runs on the CPU
    sdl_pick_unless_cpu, // SDL's pick, unless its OpenGL says it runs on the CPU
};
// An X server without DRI2, DRI3 or a vendor's GLX can only have its OpenGL
// drawn by Mesa on the CPU (llvmpipe, softpipe). Elsewhere only the OpenGL
// itself can tell.
RendererChoice choose_renderer(const DisplayGl& gl);

// A resizable window centred on the desktop with its renderer and text input
// on. The renderer is the one SDL picks, except that an OpenGL drawn on the
// CPU (llvmpipe, softpipe) gives way to SDL's software renderer, which costs
// a fraction of it, unless SDL_RENDER_DRIVER asks for a renderer; where the
// display shows that it has no other OpenGL, none is loaded (choose_renderer).
// Main thread only. Textures made on the renderer must go before close().
class SdlWindow {
public:
    SdlWindow() = default;
    ~SdlWindow() { close(); }
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    // Starts SDL video (sdl_video_start) and opens a window of w x h pixels
    // times scale(), which is asked once video runs (the desktop's size is
    // known then). False with the reason, and nothing left open, when any
    // step fails.
    bool open(const char* title, int w, int h, int (*scale)(), std::string& why_not);
    // Destroys renderer and window and stops SDL video. Safe to call twice.
    void close();
    bool is_open() const { return window_ != nullptr; }

    SDL_Window* window() const { return window_; }
    SDL_Renderer* renderer() const { return renderer_; }

    bool fullscreen() const { return fullscreen_; }
    // Alt+Enter: the desktop's size and back.
    void toggle_fullscreen();

    // The largest whole scale, up to max, at which w x h fits the desktop
    // with room for a title bar and panels; 2 when the desktop is unknown.
    // Needs SDL video.
    static int fitting_scale(int w, int h, int max);

private:
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    bool fullscreen_ = false;
};

} // namespace lyrovane
