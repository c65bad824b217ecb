#include "host/platform/private/sdl_video.h"
#include "host/platform/display_lost.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

#include <cstring>

namespace lyrovane {

namespace {

bool shows_nothing(const char* driver)
{
    return SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0 || SDL_strcmp(driver, "evdev") == 0;
}

// An OpenGL that draws on the CPU costs several times what SDL's own software
// renderer does for the same picture.
bool software_opengl(SDL_Renderer* r)
{
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(r, &info) != 0 || !info.name || std::strncmp(info.name, "opengl", 6) != 0)
        return false;
    using GetString = const unsigned char* (*)(unsigned int);
    auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (!get)
        return false;
    const unsigned char* name = get(0x1F01); // GL_RENDERER
    if (!name)
        return false;
    const char* n = reinterpret_cast<const char*>(name);
    return std::strstr(n, "llvmpipe") || std::strstr(n, "softpipe") || std::strstr(n, "Software Rasterizer")
        || std::strstr(n, "SWR");
}

// The X server's extension list, read through the Xlib that SDL has loaded:
// nothing of OpenGL is loaded for it.
DisplayGl display_gl(SDL_Window* window)
{
    DisplayGl gl;
    gl.renderer_asked = SDL_getenv("SDL_RENDER_DRIVER") != nullptr;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (gl.renderer_asked || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11
        || !info.info.x11.display)
        return gl;
    void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!xlib)
        return gl;
    using QueryExtension = int (*)(Display*, const char*, int*, int*, int*);
    if (auto query = reinterpret_cast<QueryExtension>(dlsym(xlib, "XQueryExtension"))) {
        gl.extensions_read = true;
        for (const char* name : {"DRI3", "DRI2", "NV-GLX"}) {
            int opcode = 0, event = 0, error = 0;
            if (query(info.info.x11.display, name, &opcode, &event, &error))
                gl.gpu_extension = true;
        }
    }
    dlclose(xlib);
    return gl;
}

// SDL's software renderer on a window surface of its own. (SDL would put
// the software renderer's surface on a texture of an OpenGL, framebuffer
// acceleration, which costs as much as the OpenGL renderer where that runs
// on the CPU; SDL_FRAMEBUFFER_ACCELERATION, when set, still decides.)
SDL_Renderer* software_renderer(SDL_Window* window)
{
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    return SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
}

// SDL's choice, unless SDL_RENDER_DRIVER leaves it to SDL, or that choice is
// an OpenGL on the CPU: then SDL's software renderer.
SDL_Renderer* create_renderer(SDL_Window* window)
{
    const RendererChoice choice = choose_renderer(display_gl(window));
    if (choice == RendererChoice::software)
        return software_renderer(window);
    SDL_Renderer* r = SDL_CreateRenderer(window, -1, 0);
    if (r && choice == RendererChoice::sdl_pick_unless_cpu && software_opengl(r)) {
        SDL_DestroyRenderer(r);
        return software_renderer(window);
    }
    if (!r)
        r = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    return r;
}

} // namespace

RendererChoice choose_renderer(const DisplayGl& gl)
{
    if (gl.renderer_asked)
        return RendererChoice::sdl_pick;
    if (gl.extensions_read && !gl.gpu_extension)
        return RendererChoice::software;
    return RendererChoice::sdl_pick_unless_cpu;
}

bool sdl_video_start(std::string& why_not)
{
    // Say so before SDL probes (and prints the probing libraries' own complaints).
    if (!SDL_getenv("SDL_VIDEODRIVER") && !SDL_getenv("DISPLAY") && !SDL_getenv("WAYLAND_DISPLAY")) {
        why_not = "no display to open a window on (DISPLAY is not set)";
        return false;
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        why_not = std::string("no SDL video: ") + SDL_GetError();
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (driver && shows_nothing(driver) && !(asked && SDL_strcasecmp(asked, driver) == 0)) {
        why_not = "no display to open a window on";
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return false;
    }
    watch_display_loss();
    return true;
}

bool sdl_video_seen_by_user()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver != nullptr && SDL_strcmp(driver, "dummy") != 0 && SDL_strcmp(driver, "offscreen") != 0;
}

bool SdlWindow::open(const char* title, int w, int h, int (*scale)(), std::string& why_not)
{
    if (window_)
        return true;
    if (!sdl_video_start(why_not))
        return false;
    const int n = scale ? scale() : 1;
    window_ =
        SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w * n, h * n, SDL_WINDOW_RESIZABLE);
    if (!window_) {
        why_not = std::string("no window: ") + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return false;
    }
    renderer_ = create_renderer(window_);
    if (!renderer_) {
        why_not = std::string("no renderer: ") + SDL_GetError();
        close();
        return false;
    }
    SDL_StartTextInput();
    fullscreen_ = false;
    return true;
}

void SdlWindow::close()
{
    if (!window_)
        return;
    if (renderer_)
        SDL_DestroyRenderer(renderer_);
    SDL_DestroyWindow(window_);
    renderer_ = nullptr;
    window_ = nullptr;
    fullscreen_ = false;
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

void SdlWindow::toggle_fullscreen()
{
    if (!window_)
        return;
    const bool want = !fullscreen_;
    if (SDL_SetWindowFullscreen(window_, want ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0)
        fullscreen_ = want;
}

int SdlWindow::fitting_scale(int w, int h, int max)
{
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0)
        return 2;
    int scale = 1;
    while (scale < max && w * (scale + 1) <= mode.w && h * (scale + 1) <= mode.h - 64)
        ++scale;
    return scale;
}

} // namespace lyrovane
