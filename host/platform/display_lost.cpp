#include "host/platform/display_lost.h"

#include <SDL.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

namespace lyrovane {

namespace {

DisplayLostHook g_hook = nullptr;
void* g_arg = nullptr;
bool g_lost = false;

int on_io_error(void*)
{
    if (!g_lost) { // a hook that meets the dead connection again ends here
        g_lost = true;
        const char* display = std::getenv("DISPLAY");
        std::fprintf(stderr, "%s: cannot read display %s: the X server is gone\n", program_invocation_short_name,
                     display ? display : "");
        if (g_hook)
            g_hook(g_arg);
    }
    std::fflush(nullptr);
    ::_exit(1);
}

} // namespace

void set_display_lost_hook(DisplayLostHook hook, void* arg)
{
    g_hook = hook;
    g_arg = arg;
}

void watch_display_loss()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0)
        return;
    // The library SDL loaded, without loading one or linking against it.
    void* x11 = ::dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!x11)
        return;
    using Handler = int (*)(void*);
    using SetHandler = Handler (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(::dlsym(x11, "XSetIOErrorHandler")))
        set(on_io_error);
    ::dlclose(x11); // still loaded by SDL
}

} // namespace lyrovane
