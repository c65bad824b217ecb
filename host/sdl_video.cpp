/*
 * Starts SDL video and refuses a driver that opens no visible window, checking the environment
 * before SDL starts and the chosen driver after.
 */
#include "host/private/sdl_video.h"

#include <SDL.h>

namespace lyrovane {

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
    // Such a driver passes only when SDL_VIDEODRIVER names that same one, in any letter case.
    if (driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0 ||
                   SDL_strcmp(driver, "evdev") == 0) &&
        !(asked && SDL_strcasecmp(asked, driver) == 0)) {
        why_not = "no display to open a window on";
        // Balances the successful start above, so a false result leaves no subsystem reference
        // behind.
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return false;
    }
    return true;
}

} // namespace lyrovane
